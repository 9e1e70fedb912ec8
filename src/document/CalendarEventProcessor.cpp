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
            if (m_source.iterations(event) <= 0) {
                m_source.deleteEvent(event);
                break;
            }
            const QDateTime before = m_source.date(event);
            m_source.enterOccurrence(event);
            ++entered;
            if (m_onEntered)
                m_onEntered(event);
            m_source.advance(event);
            // A 'None' event keeps its date: it was entered once and is done for this pass.
            if (!event->isDeleted() && m_source.date(event) == before)
                break;
        }
    }
    return entered;
}

} // namespace wf
