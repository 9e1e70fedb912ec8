#include "document/CalendarEventProcessor.h"

#include "document/CalendarEventSource.h"
#include "platform/store/ManagedObject.h"

namespace wf {

int CalendarEventProcessor::run(const QDateTime& now) {
    m_more = false;
    auto isDue = [&](ManagedObject* event) {
        if (event->isDeleted())
            return false;
        const QDateTime date = m_source.date(event);
        return date.isValid() && date <= now;
    };
    QList<ManagedObject*> due;
    for (ManagedObject* event : m_source.calendarEvents())
        if (isDue(event))
            due.append(event);
    m_hadDue = !due.isEmpty();
    int entered = 0;
    for (ManagedObject* event : due) {
        while (isDue(event)) {
            if (entered >= MaximumPerPass) {
                m_more = true;
                return entered;
            }
            // A schedule kept with no occurrence left (as older books hold one) still holds a transaction the
            // user typed: it is entered once, then goes.
            const bool spent = m_source.iterations(event) <= 0;
            const QDateTime before = m_source.date(event);
            if (m_source.enterOccurrence(event)) {
                ++entered;
                if (m_onEntered)
                    m_onEntered(event);
            }
            if (spent) {
                if (!event->isDeleted())
                    m_source.deleteEvent(event);
                break;
            }
            m_source.advance(event);
            // A 'None' event keeps its date: it was entered once and is done for this pass.
            if (!event->isDeleted() && m_source.date(event) == before)
                break;
        }
    }
    return entered;
}

} // namespace wf
