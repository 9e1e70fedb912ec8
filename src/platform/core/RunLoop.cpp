/*
 * Pumps Qt events in passes and tests the condition before each, so one already met returns
 * without running any.
 */
#include "platform/core/RunLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace wf {

bool runEventLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() >= bound.count())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        // processEvents does not deliver deleteLater requests, so without this call a condition
        // awaiting such a destruction could time out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace wf
