#pragma once

#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/ModalDepth.h"

#include <QTimer>
#include <functional>

namespace wf {

// The engine of a time-sliced worker: a repeating zero-interval timer whose ticks run through the
// event guard and do nothing while a modal session that holds its work is open. The worker measures each slice with a
// Budget read from the current clock.
class SliceTimer {
public:
    using Tick = std::function<void()>;

    // While modal the timer polls at this interval (milliseconds) instead of spinning.
    static constexpr int ModalPollInterval = 20;

    // An elapsed-time budget started at construction.
    class Budget {
    public:
        explicit Budget(double seconds, Clock& clock = Clock::current())
            : m_clock(clock), m_start(clock.now()), m_seconds(seconds) {}
        double elapsed() const { return m_clock.now() - m_start; }
        // Spent once strictly more than the budget has elapsed.
        bool isSpent() const { return elapsed() > m_seconds; }

    private:
        Clock& m_clock;
        double m_start;
        double m_seconds;
    };

    explicit SliceTimer(Tick tick, const char* where = "time slice", GuardFailureHandler onFailure = {});
    SliceTimer(const SliceTimer&) = delete;
    SliceTimer& operator=(const SliceTimer&) = delete;

    // Starting a running timer changes nothing: there is only ever one.
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    // The next tick waits this long (milliseconds), letting the window paint first; later ticks follow at once.
    void deferNextTick(int milliseconds);

    void setFailureHandler(GuardFailureHandler onFailure) { m_onFailure = std::move(onFailure); }
    // Ticks also while up to this many modal sessions are open: the work of a session that holds the document
    // (a sliced import or repair) runs under it, and waits only for sessions opened above it.
    void setModalDepthAllowed(int depth) { m_depthAllowed = depth; }
    // The sessions it waits for, and that the allowed depth counts: by default every one.
    void setModalScope(const ModalScope& scope) { m_scope = scope; }

    // The ticks of every slice timer that fall due together run in one turn of the event loop, so they share
    // TurnSeconds of it: the length a later tick of a turn may give its slice is what is left of that, never more
    // than it asks for and never less than MinimumShare, so that every worker moves on. The first tick of a turn,
    // and anything outside a tick, gets all it asks for.
    static constexpr double TurnSeconds = 0.035;
    static constexpr double MinimumShare = 0.004;
    static double turnShare(double seconds);

private:
    void fire();
    bool waits() const;

    QTimer m_timer;
    Tick m_tick;
    const char* m_where;
    GuardFailureHandler m_onFailure;
    int m_depthAllowed = 0;
    ModalScope m_scope;
};

} // namespace wf
