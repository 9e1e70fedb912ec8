#include "legacy/KXTimerTask.h"

#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/SliceTimer.h"
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace wf {

std::shared_ptr<KXTimerTask> KXTimerTask::create() { return create(nullptr, {}, {}); }

std::shared_ptr<KXTimerTask> KXTimerTask::create(std::shared_ptr<void> target, Selector selector,
                                                 TerminationSelector terminationSelector) {
    return std::make_shared<KXTimerTask>(Passkey{}, std::move(target), std::move(selector),
                                         std::move(terminationSelector));
}

KXTimerTask::KXTimerTask(Passkey, std::shared_ptr<void> target, Selector selector,
                         TerminationSelector terminationSelector)
    : m_processingInterval(defaultProcessingInterval()), m_target(std::move(target)), m_selector(std::move(selector)),
      m_terminationSelector(std::move(terminationSelector)) {}

KXTimerTask::~KXTimerTask() {
    if (!hasTerminated())
        terminateWithStatus(StatusTerminated);
}

double KXTimerTask::defaultProcessingInterval() {
    const QVariant value = UserDefaults::standard().objectForKey(DefaultTimeIntervalKey);
    bool ok = false;
    const double seconds = value.isValid() ? value.toDouble(&ok) : 0.0;
    return ok && seconds >= 0.0 ? seconds : FallbackProcessingInterval;
}

void KXTimerTask::setDefaultProcessingInterval(double seconds) {
    UserDefaults::standard().setDouble(seconds, DefaultTimeIntervalKey);
}

void KXTimerTask::launch() {
    m_state = StateRunning;
    m_startTime = Clock::current().currentDateTime();
    if (!m_timer)
        m_timer = std::make_unique<SliceTimer>([this] { runTimer(); }, "KXTimerTask");
    m_timer->setModalDepthAllowed(m_modalDepthAllowed);
    m_timer->setModalScope(m_modalScope);
    // The timer keeps the task alive until it ends.
    m_self = weak_from_this().lock();
    m_timer->start();
}

void KXTimerTask::run() {
    const std::shared_ptr<KXTimerTask> self = weak_from_this().lock();
    m_state = StateRunning;
    m_startTime = Clock::current().currentDateTime();
    while (!hasTerminated())
        runWithTimeInterval(m_processingInterval);
}

bool KXTimerTask::suspend() {
    WF_ASSERT(m_state == StateRunning);
    m_state = StateSuspended;
    return true;
}

bool KXTimerTask::resume() {
    if (m_state != StateSuspended)
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Illegal attempt to resume a task that wasn't suspended."));
    m_state = StateRunning;
    return true;
}

void KXTimerTask::terminateWithStatus(int32_t status) {
    if (hasTerminated()) {
        log::warning(QStringLiteral("Ignoring attempt to terminate a terminated task."));
        return;
    }
    // The termination callback may drop the owner's last reference to this task and to its target.
    const std::shared_ptr<KXTimerTask> self = weak_from_this().lock();
    const std::shared_ptr<void> target = m_target;
    m_state = StateTerminated;
    m_terminationStatus = Status(status);
    if (m_timer)
        m_timer->stop();
    if (m_terminationSelector) {
        const TerminationSelector terminated = m_terminationSelector;
        guarded([&] { terminated(*this); }, "KXTimerTask termination");
    }
    m_target.reset();
    releaseSelf();
}

void KXTimerTask::releaseSelf() {
    if (!m_self)
        return;
    // Dropped inside the timer's own tick, the last reference would destroy the firing timer: let the
    // event loop drop it.
    std::shared_ptr<KXTimerTask> self = std::move(m_self);
    if (QCoreApplication::instance() && self.use_count() == 1)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = std::move(self)] {}, Qt::QueuedConnection);
}

void KXTimerTask::fail(const QString& reason, const QVariantMap& userInfo) {
    log::error(reason);
    m_terminationReason = reason;
    m_terminationUserInfo = userInfo;
    terminateWithStatus(StatusFailure);
}

void KXTimerTask::runWithTimeInterval(double seconds) {
    Clock& clock = Clock::current();
    const double start = clock.now();
    if (isSuspended() || hasTerminated())
        return;
    const std::shared_ptr<KXTimerTask> self = weak_from_this().lock();
    const std::shared_ptr<void> target = m_target;
    // Everything a slice makes is stamped with one "now", read once: the wall clock and its zone cost a
    // system call each.
    const HeldNow now;
    try {
        for (;;) {
            const bool willYield = clock.now() - start >= seconds;
            const bool more = m_selector ? m_selector(*this, willYield) : false;
            if (hasTerminated())
                return; // the step ended its own task
            if (!more) {
                terminateWithStatus(StatusSuccess);
                return;
            }
            if (willYield || isSuspended() || std::exchange(m_endsSlice, false))
                return;
        }
    } catch (const Exception& e) {
        if (!hasTerminated())
            fail(e.reason(), e.userInfo());
    } catch (const std::exception& e) {
        if (!hasTerminated())
            fail(QString::fromUtf8(e.what()), {});
    } catch (...) {
        if (!hasTerminated())
            fail(QStringLiteral("unknown exception"), {});
    }
}

void KXTimerTask::runTimer() {
    // A slice between turns of the event loop ends within 35 ms whatever the configured length: the window
    // answers during an import. A run to the end keeps the configured length.
    runWithTimeInterval(SliceTimer::turnShare(std::min(m_processingInterval, BackgroundSliceLimit)));
}

} // namespace wf
