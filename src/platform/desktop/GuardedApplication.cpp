/*
 * Sends each event's delivery through the guard; when a handler throws, the event counts as not
 * handled.
 */
#include "platform/desktop/GuardedApplication.h"

#include "platform/core/EventGuard.h"

namespace wf {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); }, "event handler");
    return handled;
}

} // namespace wf
