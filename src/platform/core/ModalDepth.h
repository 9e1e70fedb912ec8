#pragma once

namespace wf {

// How many modal sessions (sheets, alerts, tracking menus) are open. Default-mode timers do not
// fire while one is: their ticks check isModal() and do nothing. Main thread only.
class ModalDepth {
public:
    static int depth();
    static bool isModal() { return depth() > 0; }

    // Prefer ModalSession; leave() without a matching enter() raises.
    static void enter();
    static void leave();
};

// Raises the modal depth for its lifetime.
class ModalSession {
public:
    ModalSession() { ModalDepth::enter(); }
    ~ModalSession() { ModalDepth::leave(); }
    ModalSession(const ModalSession&) = delete;
    ModalSession& operator=(const ModalSession&) = delete;
};

} // namespace wf
