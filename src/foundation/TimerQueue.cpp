/*
 * Works through a deque of objects in slices limited by time, calling back after each object and
 * when a run suspends or finishes. beginProcessing() runs the first slice directly and starts the
 * timer only if objects remain; processTimer() then runs one slice per tick until the deque is
 * empty or the target is gone. Callbacks may add objects, invalidate the queue or drop their
 * reference to it, so the processing methods hold a shared reference to the queue while they run.
 */
#include "foundation/TimerQueue.h"

#include "platform/core/EventGuard.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace wf {

std::shared_ptr<TimerQueue> TimerQueue::create(QObject* target) {
    WF_ASSERT(target != nullptr);
    return std::make_shared<TimerQueue>(Passkey{}, target);
}

// Public because std::make_shared has to call it, yet the private Passkey keeps outside code from
// using it. shared_from_this() works only on a queue owned by a shared_ptr.
TimerQueue::TimerQueue(Passkey, QObject* target)
    : m_target(target), m_timer([this] { processTimer(); }, "TimerQueue"),
      m_contextsGoingAway(ObjectContext::WillGoAwayNotification, nullptr,
                          [this](const Notification& n) { contextWillGoAway(n.sender); }) {}

// Compares the context by address only. The total count stays as it was, so currentIndex() counts
// dropped objects as passed.
void TimerQueue::contextWillGoAway(const void* context) {
    const auto belongs = [context](const QVariant& value) {
        const auto* object = dynamic_cast<const ManagedObject*>(toObject(value));
        return object && static_cast<const void*>(object->managedObjectContext()) == context;
    };
    std::erase_if(m_pending, belongs);
    if (belongs(m_userInfo))
        m_userInfo.clear();
}

void TimerQueue::releaseLater(std::shared_ptr<TimerQueue> queue) {
    // The last reference dropped inside the queue's own timer tick would destroy that timer while it
    // fires; hand it to the event loop instead.
    if (queue.use_count() > 1 || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [queue = std::move(queue)] {}, Qt::QueuedConnection);
}

void TimerQueue::setIsTimerInstalled(bool installed) {
    if (installed) {
        if (!m_self)
            m_self = shared_from_this();
        return;
    }
    // During a tick processTimer() holds a reference too, so this one is simply dropped and the
    // final release is left to the end of the tick.
    releaseLater(std::move(m_self));
    m_self.reset();
}

void TimerQueue::addObjects(const QVariantList& objects) {
    if (!objects.isEmpty())
        m_invalidated = false;
    m_pending.insert(m_pending.end(), objects.begin(), objects.end());
    m_totalCount += uint32_t(objects.size());
}

void TimerQueue::addObjectsToFront(const QVariantList& objects) {
    if (!objects.isEmpty())
        m_invalidated = false;
    m_pending.insert(m_pending.begin(), objects.begin(), objects.end());
    m_totalCount += uint32_t(objects.size());
}

bool TimerQueue::containsObject(const QVariant& object) const {
    return std::find(m_pending.begin(), m_pending.end(), object) != m_pending.end();
}

void TimerQueue::send(const QueueCallback& callback) {
    if (!callback || !m_target)
        return;
    // Inside a tick the caller is the event loop, so exceptions are caught here; otherwise they go
    // on to whoever started the processing.
    if (m_inTick)
        guarded([&] { callback(*this); }, "TimerQueue callback");
    else
        callback(*this);
}

void TimerQueue::sendProcessed(const QVariant& object) {
    if (!m_didProcessObject || !m_target)
        return;
    if (m_inTick)
        guarded([&] { m_didProcessObject(*this, object); }, "TimerQueue callback");
    else
        m_didProcessObject(*this, object);
}

bool TimerQueue::processWithInterval(double seconds) {
    const std::shared_ptr<TimerQueue> self = shared_from_this(); // a callback may let go of the queue
    const SliceTimer::Budget budget(seconds);
    // Clears a request left over from an earlier slice, which would otherwise end this one after
    // its first object.
    m_endSlice = false;
    while (!m_pending.empty()) {
        // The object leaves the deque before its callback, which may itself change the deque. In a
        // run of three, the first callback sees a count of 2 and a currentIndex() of 1.
        const QVariant object = std::move(m_pending.front());
        m_pending.pop_front();
        sendProcessed(object);
        if (budget.isSpent() || std::exchange(m_endSlice, false))
            break;
    }
    return m_pending.empty();
}

void TimerQueue::stopTimer() {
    m_timer.stop();
    setIsTimerInstalled(false);
}

void TimerQueue::processTimer() {
    std::shared_ptr<TimerQueue> self = shared_from_this();
    struct InTick {
        bool& flag;
        explicit InTick(bool& f) : flag(f) { flag = true; }
        ~InTick() { flag = false; }
    };
    {
        InTick inTick(m_inTick);
        if (m_pending.empty() || !m_target) {
            // Invalidated, or nobody left to tell: the run ends quietly.
            m_pending.clear();
            stopTimer();
        } else if (processWithInterval(SliceTimer::turnShare(m_processingInterval))) {
            // The timer stops before the finish callback, so that a new run begun in that callback
            // can install it again and is not stopped afterwards.
            stopTimer();
            if (!m_invalidated)
                send(m_didFinish);
        } else if (!m_target) {
            m_pending.clear();
            stopTimer();
        } else {
            send(m_didSuspend);
        }
    }
    releaseLater(std::move(self));
}

bool TimerQueue::beginProcessing() {
    const std::shared_ptr<TimerQueue> self = shared_from_this();
    m_totalCount = count();
    m_invalidated = false;
    // An empty queue answers true without a finish callback, whereas
    // beginProcessingInBackground(false) does send one.
    if (m_pending.empty())
        return true;
    if (processWithInterval(m_processingInterval)) {
        if (!m_invalidated)
            send(m_didFinish);
        return true;
    }
    send(m_didSuspend);
    if (!isTimerInstalled()) {
        setIsTimerInstalled(true);
        m_timer.start();
    }
    return false;
}

bool TimerQueue::beginProcessingInBackground(bool background) {
    if (background)
        return beginProcessing();
    const std::shared_ptr<TimerQueue> self = shared_from_this();
    m_invalidated = false;
    // Slices follow each other without returning to the event loop, and no suspend callback is
    // sent between them.
    while (!processWithInterval(m_processingInterval)) {
    }
    if (!m_invalidated)
        send(m_didFinish);
    return true;
}

void TimerQueue::invalidate() {
    m_pending.clear();
    // Lets a slice emptied by this call be told from one that ran to its end, so no finish is
    // reported.
    m_invalidated = true;
}

} // namespace wf
