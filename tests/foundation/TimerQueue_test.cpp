/*
 * Pins a queue that hands its objects one at a time to a target, either all at once or in time
 * slices driven by a timer. The fixture's manual clock advances by a set cost per object, so the
 * length of a slice can be computed, while the event loop runs the later slices. Target records
 * the callbacks as a list of events, and most tests compare that list. The rest covers lifetime: a
 * running queue holds itself, and it must let go after finishing, after being invalidated or when
 * its target dies.
 */
#include "foundation/TimerQueue.h"

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "support/EventLoop.h"
#include "support/TestClock.h"

#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace wf;
using namespace wf::test;

namespace {

// Records what the queue tells it. Each processed object costs `cost` seconds on the manual clock.
class Target : public QObject {
public:
    explicit Target(ManualClock& clock) : clock(clock) {}

    // The event is recorded and the time spent before the hook runs, so an object whose hook
    // raises still counts as processed.
    void processed(TimerQueue& queue, const QVariant& object) {
        events << object.toString();
        clock.advance(cost);
        if (onProcessed)
            onProcessed(queue, object);
    }
    // The index is part of the event, so a test can see how far the run had come when the slice
    // ended.
    void suspended(TimerQueue& queue) { events << QStringLiteral("suspend@%1").arg(queue.currentIndex()); }
    void finished(TimerQueue&) {
        events << QStringLiteral("finish");
        if (onFinished)
            onFinished();
    }

    QStringList processedObjects() const {
        // The events share one list to keep their order, so objects are told apart by text: a
        // label must not begin with "suspend" or be "finish".
        QStringList objects;
        for (const QString& e : events)
            if (!e.startsWith(QStringLiteral("suspend")) && e != QStringLiteral("finish"))
                objects << e;
        return objects;
    }
    // Matches by prefix because a suspend event ends in an index that varies.
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& e : events)
            n += e.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Held by reference, so the clock must outlive the target.
    ManualClock& clock;
    double cost = 0.1;
    QStringList events;
    std::function<void(TimerQueue&, const QVariant&)> onProcessed;
    std::function<void()> onFinished;
};

// Its member has the right signature but belongs to a class that is not the target's, which is
// what the registration must refuse.
class Other : public QObject {
public:
    void finished(TimerQueue&) {}
};

// Both ends are included. The objects are made as text so that they compare directly with what
// labels gives for the same bounds.
QVariantList numbers(int from, int to) {
    QVariantList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}

QStringList labels(int from, int to) {
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}

// Gives each test a queue wired to a recording target. The callbacks are registered here, so a
// test that needs other ones creates its own queue.
class TimerQueueTest : public ::testing::Test {
protected:
    TimerQueueTest() : target(clock), queue(TimerQueue::create(&target)) {
        queue->setDidProcessObjectSelector(&Target::processed);
        queue->setDidSuspendSelector(&Target::suspended);
        queue->setDidFinishSelector(&Target::finished);
    }

    // The order matters: the target takes a reference to the clock and the queue a pointer to the
    // target, so they are built in this order and destroyed in the reverse one.
    TestClock clock;
    Target target;
    std::shared_ptr<TimerQueue> queue;
};

} // namespace

TEST_F(TimerQueueTest, QueueKeepsOrderAndCounts) {
    EXPECT_DOUBLE_EQ(queue->processingInterval(), 0.33);
    EXPECT_EQ(queue->target(), &target);
    EXPECT_FALSE(queue->frontObject().isValid());
    queue->addObjects({"x", "y"});
    // The objects go in front as a block that keeps its own order, a then b, and not reversed as
    // separate insertions at the front would leave them.
    queue->addObjectsToFront({"a", "b"});
    EXPECT_EQ(queue->frontObject().toString(), QStringLiteral("a"));
    EXPECT_EQ(queue->lastObject().toString(), QStringLiteral("y"));
    EXPECT_EQ(queue->count(), 4u);
    EXPECT_EQ(queue->totalCount(), 4u);
    EXPECT_TRUE(queue->containsObject(QStringLiteral("x")));
    EXPECT_FALSE(queue->containsObject(QStringLiteral("z")));

    target.cost = 0;
    // With false the whole queue is worked off inside the call, so the events are complete when it
    // returns, without a turn of the event loop.
    EXPECT_TRUE(queue->beginProcessingInBackground(false));
    EXPECT_EQ(target.events, (QStringList{"a", "b", "x", "y", "finish"}));
    EXPECT_EQ(queue->currentIndex(), 4u);
}

TEST_F(TimerQueueTest, ASliceTakesAtLeastOneObjectThenRunsUntilItsTimeIsOverspent) {
    struct Case {
        double interval;
        double cost;
        uint32_t processed;
    };
    // Objects are processed while no more than the interval has elapsed.
    for (const Case& c :
         {Case{0.33, 0.1, 4}, Case{0.3, 0.1, 4}, Case{0.0, 0.1, 1}, Case{0.0, 0.0, 10}, Case{0.33, 5.0, 1}}) {
        // At 0.33 and 0.1 the elapsed time after three objects is 0.3, so a fourth is taken, and
        // 0.4 then ends the slice. With 0.3 the third object just reaches the limit, which still
        // lets a fourth through. When neither interval nor cost is above zero, the limit is never
        // passed and all ten are processed.
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << " cost " << c.cost);
        // Drops what the previous row left in the queue; otherwise the count below would not start
        // from ten.
        queue->invalidate();
        target.cost = c.cost;
        queue->addObjects(numbers(1, 10));
        const bool empty = queue->processWithInterval(c.interval);
        EXPECT_EQ(10 - queue->count(), c.processed);
        EXPECT_EQ(empty, c.processed == 10);
    }
}

TEST_F(TimerQueueTest, BeginningAnEmptyQueueSendsNothingAndInstallsNoTimer) {
    EXPECT_TRUE(queue->beginProcessing());
    EXPECT_FALSE(queue->isTimerInstalled());
    // A time-sliced begin on an empty queue does not report a finish, unlike processing at once,
    // which the next test shows to do so.
    EXPECT_TRUE(target.events.isEmpty());
}

TEST_F(TimerQueueTest, ProcessingAtOnceFinishesOnceWithoutSuspendingEvenWhenEmpty) {
    EXPECT_TRUE(queue->beginProcessingInBackground(false));
    EXPECT_EQ(target.events, QStringList{"finish"});

    target.events.clear();
    queue->addObjects(numbers(1, 10));
    EXPECT_TRUE(queue->beginProcessingInBackground(false));
    EXPECT_EQ(target.processedObjects(), labels(1, 10));
    EXPECT_EQ(target.count("suspend"), 0);
    EXPECT_EQ(target.events.last(), QStringLiteral("finish"));
    EXPECT_FALSE(queue->isTimerInstalled());
}

TEST_F(TimerQueueTest, ATimeSlicedRunSuspendsBetweenSlicesAndFinishesAfterTheTimerStops) {
    queue->addObjects(numbers(1, 10));
    // The first slice runs inside this call. False means that objects are left and a timer will
    // take them.
    EXPECT_FALSE(queue->beginProcessing());
    EXPECT_EQ(queue->totalCount(), 10u);
    EXPECT_EQ(queue->currentIndex(), 4u);
    EXPECT_EQ(target.events.last(), QStringLiteral("suspend@4"));
    EXPECT_TRUE(queue->isTimerInstalled());

    // Starts as true so that the check below fails unless the callback ran and saw the timer gone.
    bool timerInstalledAtFinish = true;
    target.onFinished = [&] { timerInstalledAtFinish = queue->isTimerInstalled(); };
    ASSERT_TRUE(runEventLoopUntil([&] { return target.count("finish") == 1; }));
    EXPECT_EQ(target.count("suspend"), 2); // slices of 4, 4 and 2
    // Four objects and their suspend fill places 0 to 4, the next four fill 5 to 8, so the second
    // suspend is at 9.
    EXPECT_EQ(target.events[9], QStringLiteral("suspend@8"));
    EXPECT_FALSE(timerInstalledAtFinish);
    EXPECT_EQ(target.processedObjects(), labels(1, 10));
    // A timer left running would send a second finish within these turns.
    runTurns(5);
    EXPECT_EQ(target.count("finish"), 1);
}

TEST_F(TimerQueueTest, RunningQueueKeepsItselfAliveOnceAndOnlyWhileItRuns) {
    queue->addObjects(numbers(1, 10));
    EXPECT_FALSE(queue->beginProcessing());
    // Beginning again restarts the count but takes no second timer (nor a second self-reference).
    EXPECT_FALSE(queue->beginProcessing());
    // The first begin took four of the ten, so the restarted count sees the six that remained. The
    // second begin works off four of those at once and leaves two for the timer.
    EXPECT_EQ(queue->totalCount(), 6u);
    EXPECT_TRUE(queue->isTimerInstalled());

    std::weak_ptr<TimerQueue> weak = queue;
    // Gives up the last outside reference; the queue now lives through its own reference alone.
    queue.reset();
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(runEventLoopUntil([&] { return target.count("finish") == 1; }));
    EXPECT_EQ(target.processedObjects().size(), 10);
    // Waited for separately, because the queue is still in use while it sends the finish and may
    // be released only after the callback returns.
    EXPECT_TRUE(runEventLoopUntil([&] { return weak.expired(); }));
}

TEST_F(TimerQueueTest, TheCreatorMayLetGoOfTheQueueInsideTheFinishCallback) {
    queue->addObjects(numbers(1, 10));
    queue->beginProcessing();
    std::weak_ptr<TimerQueue> weak = queue;
    // Drops the outside reference while the queue is calling out. The queue must hold itself until
    // the call is over, or it would go on running in freed memory.
    target.onFinished = [&] { queue.reset(); };
    ASSERT_TRUE(runEventLoopUntil([&] { return target.count("finish") == 1; }));
    EXPECT_TRUE(runEventLoopUntil([&] { return weak.expired(); }));
}

TEST_F(TimerQueueTest, InvalidateEndsTheRunWithoutFurtherCallbacks) {
    struct Case {
        const char* label;
        bool insideCallback;
    };
    for (const Case& c : {Case{"between ticks", false}, Case{"inside a process callback", true}}) {
        SCOPED_TRACE(c.label);
        target.events.clear();
        auto q = TimerQueue::create(&target);
        q->setDidProcessObjectSelector(&Target::processed);
        q->setDidSuspendSelector(&Target::suspended);
        q->setDidFinishSelector(&Target::finished);
        q->addObjects(numbers(1, 20));
        ASSERT_FALSE(q->beginProcessing());
        if (c.insideCallback) {
            // The first slice takes 1 to 4 in beginProcessing and the second starts at 5, so
            // invalidating at 6 stops that slice after two objects: six processed here against
            // four in the other case.
            target.onProcessed = [](TimerQueue& queue, const QVariant& object) {
                if (object.toString() == QStringLiteral("6"))
                    queue.invalidate();
            };
        } else {
            q->invalidate();
        }
        std::weak_ptr<TimerQueue> weak = q;
        q.reset();
        // Nothing outside holds the queue now, so its expiry shows that invalidating also released
        // its reference to itself.
        ASSERT_TRUE(runEventLoopUntil([&] { return weak.expired(); }));
        EXPECT_EQ(target.count("finish"), 0);
        EXPECT_EQ(target.processedObjects().size(), c.insideCallback ? 6 : 4);
        target.onProcessed = nullptr;
    }
}

TEST_F(TimerQueueTest, AQueueInvalidatedAndRefilledFinishesItsNextRun) {
    queue->addObjects(numbers(1, 3));
    // Empties the queue without marking it as ended for good: 1 to 3 are gone, while the later
    // objects run and finish as usual.
    queue->invalidate();
    queue->addObjects(numbers(4, 5));
    EXPECT_TRUE(queue->beginProcessing());
    EXPECT_EQ(target.events, (QStringList{"4", "5", "finish"}));
}

TEST_F(TimerQueueTest, ATargetDestroyedWithoutInvalidateIsNeverCalledAgain) {
    // The callbacks are lambdas that do not touch the target, so a call made after its death would
    // be counted here instead of crashing.
    auto doomed = std::make_unique<QObject>();
    int processed = 0, suspended = 0, finished = 0;
    auto q = TimerQueue::create(doomed.get());
    q->setDidProcessObjectSelector([&](TimerQueue&, const QVariant&) {
        ++processed;
        clock.advance(0.1);
    });
    q->setDidSuspendSelector([&](TimerQueue&) { ++suspended; });
    q->setDidFinishSelector([&](TimerQueue&) { ++finished; });
    q->addObjects(numbers(1, 10));
    ASSERT_FALSE(q->beginProcessing());
    ASSERT_EQ(processed, 4);
    // The timer is still installed at this point. Its next tick must find the target gone, send
    // nothing and release the queue.
    doomed.reset();
    EXPECT_EQ(q->target(), nullptr);
    std::weak_ptr<TimerQueue> weak = q;
    q.reset();
    EXPECT_TRUE(runEventLoopUntil([&] { return weak.expired(); }));
    EXPECT_EQ(processed, 4);
    EXPECT_EQ(suspended, 1);
    EXPECT_EQ(finished, 0);
}

TEST_F(TimerQueueTest, ATargetDestroyedByItsOwnCallbackStopsTheSlice) {
    auto doomed = std::make_unique<Target>(clock);
    int afterDeath = 0;
    auto q = TimerQueue::create(doomed.get());
    q->setDidProcessObjectSelector([&](TimerQueue& queue, const QVariant& object) {
        // The hook destroys the target at "2" and goes on running, since it belongs to the queue.
        // An object handed over after that, or a suspend or finish, would raise the counter.
        if (!doomed)
            ++afterDeath;
        else if (object.toString() == QStringLiteral("2"))
            doomed.reset();
    });
    q->setDidSuspendSelector([&](TimerQueue&) { ++afterDeath; });
    q->setDidFinishSelector([&](TimerQueue&) { ++afterDeath; });
    q->addObjects(numbers(1, 10));
    q->beginProcessingInBackground(false);
    EXPECT_EQ(afterDeath, 0);
}

TEST_F(TimerQueueTest, SlicesWaitWhileModal) {
    queue->addObjects(numbers(1, 10));
    ASSERT_FALSE(queue->beginProcessing());
    {
        // The event loop keeps turning while the session is open, so the timer has its chances to
        // fire, but no slice may run. The run resumes once the session goes out of scope.
        ModalSession modal;
        runTurns(20);
        EXPECT_EQ(queue->currentIndex(), 4u);
    }
    EXPECT_TRUE(runEventLoopUntil([&] { return target.count("finish") == 1; }));
}

TEST_F(TimerQueueTest, ObjectsAddedDuringASliceJoinTheRun) {
    target.onProcessed = [](TimerQueue& queue, const QVariant& object) {
        if (object.toString() == QStringLiteral("2"))
            queue.addObjectsToFront({"2a", "2b"});
    };
    queue->addObjects(numbers(1, 3));
    target.cost = 0;
    EXPECT_TRUE(queue->beginProcessing());
    EXPECT_EQ(target.events, (QStringList{"1", "2", "2a", "2b", "3", "finish"}));
    EXPECT_EQ(queue->totalCount(), 5u);
}

TEST_F(TimerQueueTest, ExceptionsFromCallbacksAreLoggedAtTheTimerAndTheRunGoesOn) {
    log::Capture capture;
    // Object 7 falls in the second slice, which the timer runs. There is no caller to receive the
    // exception there, so it is logged, and the remaining objects must still be processed.
    target.onProcessed = [](TimerQueue&, const QVariant& object) {
        if (object.toString() == QStringLiteral("7"))
            Exception::raise(ExceptionName::Generic, QStringLiteral("bad object 7"));
    };
    queue->addObjects(numbers(1, 10));
    ASSERT_FALSE(queue->beginProcessing());
    ASSERT_TRUE(runEventLoopUntil([&] { return target.count("finish") == 1; }));
    EXPECT_EQ(target.processedObjects().size(), 10);
    EXPECT_TRUE(capture.contains(QStringLiteral("Error: NSGenericException: bad object 7")));
}

TEST_F(TimerQueueTest, ExceptionsReachADirectCaller) {
    target.onProcessed = [](TimerQueue&, const QVariant&) { throw std::runtime_error("direct"); };
    queue->addObjects(numbers(1, 3));
    EXPECT_THROW(queue->beginProcessingInBackground(false), std::runtime_error);
    // The object is taken off the queue before its callback runs, so the one that threw is gone
    // and two remain. A later run would not meet it again.
    EXPECT_EQ(queue->count(), 2u);
}

TEST_F(TimerQueueTest, CallbacksMustBeMembersOfTheTarget) {
    // The mismatch is refused when the callback is registered, not later when it would be called
    // on an object of the wrong class.
    EXPECT_THROW(queue->setDidFinishSelector(&Other::finished), Exception);
    queue->setUserInfo(QStringLiteral("search"));
    EXPECT_EQ(queue->userInfo().toString(), QStringLiteral("search"));
}

namespace {

TEST_F(TimerQueueTest, ARunInvalidatedAndRefilledBeforeItsNextTickFinishes) {
    queue->addObjects(numbers(1, 10));
    ASSERT_FALSE(queue->beginProcessing());
    // The timer of the first run is still pending here. The refilled queue is picked up by that
    // timer without another begin.
    queue->invalidate();
    queue->addObjects(numbers(11, 12));
    // Waits for the timer to go and not for the finish, so a run that stopped without its finish
    // would be caught by the count below.
    ASSERT_TRUE(runEventLoopUntil([&] { return !queue->isTimerInstalled(); }));
    EXPECT_EQ(target.processedObjects(), labels(1, 4) + labels(11, 12));
    EXPECT_EQ(target.count("finish"), 1);
}

} // namespace
