#pragma once

#include "document/CalendarEventSource.h"

namespace wf {

class AccountingDocument;

// The document's own calendar events: each due occurrence becomes a journal entry of the general journal built
// from the event's scheduled transactions.
class ModelCalendarEventSource : public CalendarEventSource {
public:
    explicit ModelCalendarEventSource(AccountingDocument& document) : m_document(document) {}

    QList<ManagedObject*> calendarEvents() override;
    QDateTime date(ManagedObject* event) override;
    int iterations(ManagedObject* event) override;
    bool enterOccurrence(ManagedObject* event) override;
    void advance(ManagedObject* event) override;
    void deleteEvent(ManagedObject* event) override;

private:
    AccountingDocument& m_document;
};

} // namespace wf
