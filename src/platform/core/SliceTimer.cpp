#include "platform/core/SliceTimer.h"

#include "platform/core/ModalDepth.h"

namespace wf {

SliceTimer::SliceTimer(Tick tick, const char* where, GuardFailureHandler onFailure)
    : m_tick(std::move(tick)), m_where(where), m_onFailure(std::move(onFailure)) {
    m_timer.setSingleShot(false);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fire(); });
}

void SliceTimer::start() {
    if (!m_timer.isActive())
        m_timer.start(waits() ? ModalPollInterval : 0);
}

void SliceTimer::stop() { m_timer.stop(); }

void SliceTimer::deferNextTick(int milliseconds) {
    if (m_timer.isActive() && !waits())
        m_timer.setInterval(milliseconds);
}

bool SliceTimer::waits() const { return ModalDepth::depth() > m_depthAllowed; }

void SliceTimer::fire() {
    if (waits()) {
        if (m_timer.interval() != ModalPollInterval)
            m_timer.setInterval(ModalPollInterval);
        return;
    }
    if (m_timer.interval() != 0)
        m_timer.setInterval(0);
    // Copies, so that a tick that destroys this timer's owner leaves nothing dangling.
    Tick tick = m_tick;
    GuardFailureHandler onFailure = m_onFailure;
    guarded(tick, m_where, onFailure);
}

} // namespace wf
