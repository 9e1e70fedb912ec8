#pragma once

#include <QDateTime>
#include <QList>
#include <functional>

namespace wf {

class CalendarEventSource;
class ManagedObject;

// Enters the occurrences of calendar events that have fallen due, oldest first for each event; an event due with
// no occurrence left is entered once and deleted, one without a transaction only deleted. An event is
// followed only while it stays due and keeps moving: once it is deleted, or its date does not change when it
// is advanced, its loop ends. A pass enters at most MaximumPerPass occurrences; more() then answers true and
// the rest wait for the next pass.
class CalendarEventProcessor {
public:
    static constexpr int MaximumPerPass = 500;

    explicit CalendarEventProcessor(CalendarEventSource& source) : m_source(source) {}

    // Called for each occurrence entered, after it is entered and before the event moves on.
    void setOnEntered(std::function<void(ManagedObject*)> onEntered) { m_onEntered = std::move(onEntered); }

    // One pass up to now; answers the number of occurrences entered.
    int run(const QDateTime& now);
    bool more() const { return m_more; }
    // Whether any event was due at the start of the last pass.
    bool hadDueEvents() const { return m_hadDue; }

private:
    CalendarEventSource& m_source;
    std::function<void(ManagedObject*)> m_onEntered;
    bool m_more = false;
    bool m_hadDue = false;
};

} // namespace wf
