#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/core/SliceTimer.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace wf {

// A first-in, first-out queue of objects handed one by one to a target in time slices on the main
// event loop, so the interface keeps answering during long work. The target is held weakly: once it
// is destroyed nothing is sent to it and a running queue drops its remaining work. While its timer
// runs the queue keeps itself alive. Objects of a context that goes away leave the queue at once, so work
// queued from a closed document never reaches its freed objects. Main thread only; always made through
// create().
class TimerQueue : public Object, public std::enable_shared_from_this<TimerQueue> {
    struct Passkey {};

public:
    using ProcessCallback = std::function<void(TimerQueue& queue, const QVariant& object)>;
    using QueueCallback = std::function<void(TimerQueue& queue)>;

    static constexpr double DefaultProcessingInterval = 0.33;

    // target must not be null.
    static std::shared_ptr<TimerQueue> create(QObject* target);
    TimerQueue(Passkey, QObject* target);

    double processingInterval() const { return m_processingInterval; }
    void setProcessingInterval(double seconds) { m_processingInterval = seconds; }
    // See SliceTimer::setModalDepthAllowed.
    void setModalDepthAllowed(int depth) { m_timer.setModalDepthAllowed(depth); }
    void setModalScope(const ModalScope& scope) { m_timer.setModalScope(scope); }

    // Null once the target is gone.
    QObject* target() const { return m_target.data(); }

    // Each callback is optional and is sent only while the target lives. The member-function forms
    // check at once that the target is a T.
    const ProcessCallback& didProcessObjectSelector() const { return m_didProcessObject; }
    void setDidProcessObjectSelector(ProcessCallback callback) { m_didProcessObject = std::move(callback); }
    template <std::derived_from<QObject> T>
    void setDidProcessObjectSelector(void (T::*method)(TimerQueue&, const QVariant&)) {
        T* target = targetAs<T>();
        m_didProcessObject = [target, method](TimerQueue& q, const QVariant& o) { (target->*method)(q, o); };
    }
    const QueueCallback& didSuspendSelector() const { return m_didSuspend; }
    void setDidSuspendSelector(QueueCallback callback) { m_didSuspend = std::move(callback); }
    template <std::derived_from<QObject> T> void setDidSuspendSelector(void (T::*method)(TimerQueue&)) {
        m_didSuspend = bindQueueMethod(targetAs<T>(), method);
    }
    const QueueCallback& didFinishSelector() const { return m_didFinish; }
    void setDidFinishSelector(QueueCallback callback) { m_didFinish = std::move(callback); }
    template <std::derived_from<QObject> T> void setDidFinishSelector(void (T::*method)(TimerQueue&)) {
        m_didFinish = bindQueueMethod(targetAs<T>(), method);
    }

    const QVariant& userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariant& userInfo) { m_userInfo = userInfo; }

    // true holds a reference to the queue itself, false lets it go (at the next turn of the event loop
    // when that was the last one, so a queue never disappears inside its own tick).
    bool isTimerInstalled() const { return m_self != nullptr; }
    void setIsTimerInstalled(bool installed);

    void addObjects(const QVariantList& objects);
    // The first of objects becomes the front.
    void addObjectsToFront(const QVariantList& objects);
    QVariant frontObject() const { return m_pending.empty() ? QVariant() : m_pending.front(); }
    QVariant lastObject() const { return m_pending.empty() ? QVariant() : m_pending.back(); }
    bool isEmpty() const { return m_pending.empty(); }
    uint32_t count() const { return uint32_t(m_pending.size()); }
    bool containsObject(const QVariant& object) const;
    uint32_t totalCount() const { return m_totalCount; }
    uint32_t currentIndex() const { return m_totalCount - count(); }

    // One slice: at least one object, then more while no more than seconds have passed and no callback asked
    // to end it. Answers whether the queue is now empty. Callback exceptions reach the caller.
    bool processWithInterval(double seconds);
    // Called from a callback: the slice in progress ends after the object being processed.
    void endSlice() { m_endSlice = true; }
    // One tick of the timer; what a callback throws is logged and the run goes on.
    void processTimer();
    // Answers true when the queue was emptied before returning; else the timer carries on.
    bool beginProcessing();
    // false: processes everything before returning and answers true.
    bool beginProcessingInBackground(bool background);
    // Drops every pending object; the run ends at the next tick without the finish callback, unless objects
    // are added again before it, which makes a new run that finishes as usual.
    void invalidate();

private:
    template <class T> T* targetAs() const {
        T* target = dynamic_cast<T*>(m_target.data());
        WF_ASSERT(target != nullptr);
        return target;
    }
    template <class T> static QueueCallback bindQueueMethod(T* target, void (T::*method)(TimerQueue&)) {
        return [target, method](TimerQueue& q) { (target->*method)(q); };
    }
    void send(const QueueCallback& callback);
    void sendProcessed(const QVariant& object);
    void stopTimer();
    // Drops the pending objects (and a user info) that belong to the context going away.
    void contextWillGoAway(const void* context);
    static void releaseLater(std::shared_ptr<TimerQueue> queue);

    std::deque<QVariant> m_pending;
    double m_processingInterval = DefaultProcessingInterval;
    QPointer<QObject> m_target;
    ProcessCallback m_didProcessObject;
    QueueCallback m_didSuspend;
    QueueCallback m_didFinish;
    uint32_t m_totalCount = 0;
    QVariant m_userInfo;
    std::shared_ptr<TimerQueue> m_self;
    bool m_invalidated = false;
    bool m_inTick = false;
    bool m_endSlice = false;
    SliceTimer m_timer;
    NotificationObservation m_contextsGoingAway;
};

} // namespace wf
