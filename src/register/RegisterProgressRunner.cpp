/*
 * Works through a list on the calling thread, pausing at intervals to report and let window events
 * run. Callbacks and events may destroy the runner, so its lifetime token is checked before
 * members are touched again.
 */
#include "register/RegisterProgressRunner.h"

#include "platform/core/Clock.h"
#include "register/LedgerTransactionsViewController.h"

namespace wf {

namespace {
// How long the runner works before it reports and lets the window breathe.
constexpr double ProgressInterval = 0.33;
} // namespace

RegisterProgressRunner::RegisterProgressRunner(LedgerTransactionsViewController& pane) : m_pane(pane) {}

bool RegisterProgressRunner::performSelector(const PerformSelector& selector, const QVariantList& items, bool inReverse,
                                             const PerformProgress& didSuspend, const PerformProgress& didEnd,
                                             const QVariant& context) {
    // The window may close while its events are handled: after that nothing of this pane is touched.
    const std::weak_ptr<int> alive = m_lifetime;
    const QVariantList work = items;
    std::unique_ptr<RegisterModalSession> session = m_pane.view() ? m_pane.view()->beginModalSession() : nullptr;
    m_isPerformingSelector = true;
    Clock& clock = Clock::current();
    double noted = clock.now();
    bool stopped = false;
    const qsizetype count = work.size();
    for (qsizetype n = 0; n < count && !stopped; ++n) {
        const qsizetype index = inReverse ? count - 1 - n : n;
        if (selector)
            selector(work[index], context);
        if (alive.expired())
            return false;
        if (clock.now() - noted < ProgressInterval)
            continue;
        if (didSuspend)
            didSuspend(work, int(index));
        if (session)
            session->run();
        if (alive.expired())
            return false;
        // The flag is read only here, so clearing it ends the loop after a report, not at the next
        // item.
        stopped = !m_isPerformingSelector;
        // Taken after the events, so time spent on them does not shorten the next stretch of work.
        noted = clock.now();
    }
    session.reset();
    // A reverse run also ends with count - 1, though index 0 was done last; an empty list gives
    // -1.
    if (!stopped && didEnd)
        didEnd(work, int(count - 1));
    if (alive.expired())
        return false;
    m_isPerformingSelector = false;
    return !stopped;
}

} // namespace wf
