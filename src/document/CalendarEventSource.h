#pragma once

#include <QDateTime>
#include <QList>

namespace wf {

class ManagedObject;

// What entering due scheduled transactions needs of a document's calendar events.
class CalendarEventSource {
public:
    virtual ~CalendarEventSource() = default;
    virtual QList<ManagedObject*> calendarEvents() = 0;
    // Invalid when the event has no date.
    virtual QDateTime date(ManagedObject* event) = 0;
    virtual int iterations(ManagedObject* event) = 0;
    // Enters one occurrence as a journal entry of the general journal; false when the event holds no transaction.
    virtual bool enterOccurrence(ManagedObject* event) = 0;
    // Moves the event to its next occurrence and uses one up; an event with none left deletes itself.
    virtual void advance(ManagedObject* event) = 0;
    virtual void deleteEvent(ManagedObject* event) = 0;
};

} // namespace wf
