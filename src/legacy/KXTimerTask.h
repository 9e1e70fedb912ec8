#pragma once

#include "platform/core/ModalDepth.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>

namespace wf {

class SliceTimer;

// Runs one long job on the main thread in time slices: the step is called again and again, told whether it
// is the last call of its slice, until it answers false, throws, or the task is stopped from outside. The
// termination callback runs exactly once, after the state and status are set. Always made through create():
// a launched task keeps itself alive through its timer until it ends, and a task keeps itself and its
// target alive until the call that ended it returns.
class KXTimerTask : public std::enable_shared_from_this<KXTimerTask> {
    struct Passkey {};

public:
    enum State : int32_t { StateNew = 0, StateRunning = 1, StateSuspended = 2, StateTerminated = 3 };
    enum Status : int32_t { StatusNone = 0, StatusSuccess = 1, StatusFailure = 2, StatusTerminated = 3 };

    // Answers true while work remains.
    using Selector = std::function<bool(KXTimerTask& task, bool willYield)>;
    using TerminationSelector = std::function<void(KXTimerTask& task)>;

    static inline const QString DefaultTimeIntervalKey = QStringLiteral("KXTimerTaskDefaultTimeInterval");
    static constexpr double FallbackProcessingInterval = 0.1;
    // The longest slice a launched task runs before the event loop has a turn.
    static constexpr double BackgroundSliceLimit = 0.035;

    static std::shared_ptr<KXTimerTask> create();
    // target is kept alive until the task terminates; either selector may be empty.
    static std::shared_ptr<KXTimerTask> create(std::shared_ptr<void> target, Selector selector,
                                               TerminationSelector terminationSelector);
    // Member-function form: the target is the object whose methods are called.
    template <class T>
    static std::shared_ptr<KXTimerTask> create(std::shared_ptr<T> target, bool (T::*step)(KXTimerTask&, bool),
                                               void (T::*terminated)(KXTimerTask&) = nullptr) {
        T* raw = target.get();
        Selector s = step ? Selector([raw, step](KXTimerTask& t, bool y) { return (raw->*step)(t, y); }) : Selector();
        TerminationSelector ts;
        if (terminated)
            ts = [raw, terminated](KXTimerTask& t) { (raw->*terminated)(t); };
        return create(std::shared_ptr<void>(std::move(target)), std::move(s), std::move(ts));
    }

    KXTimerTask(Passkey, std::shared_ptr<void> target, Selector selector, TerminationSelector terminationSelector);
    // A task that never terminated is terminated with status 3 first, so its termination callback runs.
    ~KXTimerTask();
    KXTimerTask(const KXTimerTask&) = delete;
    KXTimerTask& operator=(const KXTimerTask&) = delete;

    // The user default in seconds, else 0.1.
    static double defaultProcessingInterval();
    static void setDefaultProcessingInterval(double seconds);

    double processingInterval() const { return m_processingInterval; }
    void setProcessingInterval(double seconds) { m_processingInterval = seconds; }
    // See SliceTimer::setModalDepthAllowed; given before launch.
    void setModalDepthAllowed(int depth) { m_modalDepthAllowed = depth; }
    void setModalScope(const ModalScope& scope) { m_modalScope = scope; }
    const QDateTime& startTime() const { return m_startTime; }
    State state() const { return m_state; }
    const std::shared_ptr<void>& target() const { return m_target; }
    void setTarget(std::shared_ptr<void> target) { m_target = std::move(target); }
    const Selector& selector() const { return m_selector; }
    void setSelector(Selector selector) { m_selector = std::move(selector); }
    const TerminationSelector& terminationSelector() const { return m_terminationSelector; }
    void setTerminationSelector(TerminationSelector selector) { m_terminationSelector = std::move(selector); }
    // A step may change the user info in place (the export cursor lives there).
    QVariant& userInfo() { return m_userInfo; }
    const QVariant& userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariant& userInfo) { m_userInfo = userInfo; }
    Status terminationStatus() const { return m_terminationStatus; }
    QString terminationReason() const { return m_terminationReason; }
    const QVariantMap& terminationUserInfo() const { return m_terminationUserInfo; }

    bool isRunning() const { return m_state == StateRunning; }
    bool isSuspended() const { return m_state == StateSuspended; }
    bool hasTerminated() const { return m_state == StateTerminated; }
    bool hasTerminatedWithSuccess() const { return hasTerminated() && m_terminationStatus == StatusSuccess; }
    bool hasTerminatedWithFailure() const { return hasTerminated() && m_terminationStatus == StatusFailure; }

    // Starts the task on the event loop; slices follow each other as fast as the loop allows.
    void launch();
    // Runs slices back to back until the task has terminated.
    void run();
    void runInBackground(bool background) { background ? launch() : run(); }
    bool suspend();
    bool resume();
    void terminate() { terminateWithStatus(StatusTerminated); }
    // A second termination is ignored with a warning.
    void terminateWithStatus(int32_t status);
    // One slice of the given length.
    void runWithTimeInterval(double seconds);
    // Called by a step that waits on something outside the main thread: the slice ends once the step returns,
    // so the event loop has its turn instead of the slice spending its time waiting.
    void endSlice() { m_endsSlice = true; }
    // The timer's tick: one slice of processingInterval, at most BackgroundSliceLimit.
    void runTimer();

private:
    void fail(const QString& reason, const QVariantMap& userInfo);
    void releaseSelf();

    State m_state = StateNew;
    bool m_endsSlice = false;
    double m_processingInterval;
    std::unique_ptr<SliceTimer> m_timer;
    ModalScope m_modalScope;
    int m_modalDepthAllowed = 0;
    QDateTime m_startTime;
    std::shared_ptr<void> m_target;
    Selector m_selector;
    QVariant m_userInfo;
    TerminationSelector m_terminationSelector;
    QString m_terminationReason;
    QVariantMap m_terminationUserInfo;
    Status m_terminationStatus = StatusNone;
    std::shared_ptr<KXTimerTask> m_self; // held while launched
};

} // namespace wf
