/*
 * Drives a task that does its work in small steps, grouped into slices limited by a time budget,
 * and checks how it starts, pauses and ends. A Job supplies the step and termination callbacks,
 * records what it is told and moves a manual clock, so slice lengths don't depend on real time. A
 * test runs one slice directly, runs the task to its end with run(), or launches it and lets the
 * event loop fire its timer. A task ends when a step answers false, when a step throws, when it is
 * terminated or when it is destroyed, and the handler is expected once.
 */
#include "legacy/KXTimerTask.h"

#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "support/TestClock.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace wf;
using namespace wf::test;

namespace {

// A job of `steps` steps, each costing `cost` seconds on the manual clock; records what it is told.
struct Job {
    // Keeps a reference to the clock, so the tests declare the clock before the job.
    explicit Job(ManualClock& clock, int steps, double cost) : clock(clock), remaining(steps), cost(cost) {}

    // Returns whether more steps remain: a job of 3 steps answers true, true, false. The call is
    // recorded before the hook runs, so a step whose hook throws still counts as a call.
    bool step(KXTimerTask& task, bool willYield) {
        calls << (willYield ? QStringLiteral("Y") : QStringLiteral("n"));
        clock.advance(cost);
        // The hook is optional, and calling an empty std::function would throw. It gets the call's
        // number counted from 1.
        if (onStep)
            onStep(task, calls.size());
        return --remaining > 0;
    }
    // Copies status and state while the handler runs, which shows that both are already final when
    // the owner is told.
    void terminated(KXTimerTask& task) {
        ++terminations;
        statusSeen = task.terminationStatus();
        stateSeen = task.state();
    }

    ManualClock& clock;
    int remaining;
    double cost;
    QStringList calls;
    int terminations = 0;
    // -1 means the handler has not run.
    int statusSeen = -1;
    int stateSeen = -1;
    std::function<void(KXTimerTask&, int)> onStep;
};

// Only creates the task; no step runs until the test runs or launches it.
std::shared_ptr<KXTimerTask> taskFor(const std::shared_ptr<Job>& job) {
    return KXTimerTask::create(job, &Job::step, &Job::terminated);
}

} // namespace

// How a slice divides a job into calls, and what each call is told.
TEST(KXTimerTaskSlice, CallsAndWillYieldFollowTheBudget) {
    struct Case {
        const char* name;
        double interval;
        double cost;
        int steps;
        QStringList firstSlice;
        bool terminatedAfterFirstSlice;
        // The default 0 never matches, because calls are numbered from 1.
        int endsSliceAt = 0; // the call that ends its slice itself
    };
    // With a budget of 0.3 and steps of 0.1, three calls use up the time and the fourth is told to
    // yield and ends the slice. With a budget of 0 that is true of the first call. A job that
    // finishes early never hears "Y", since the flag speaks of time and not of the last step.
    const Case cases[] = {
        {"zero interval: one call, already told to yield", 0.0, 0.0, 5, {"Y"}, false},
        {"budget reached after three calls", 0.3, 0.1, 10, {"n", "n", "n", "Y"}, false},
        {"step answers no first: ends in that slice", 1.0, 0.0, 1, {"n"}, true},
        {"job shorter than the slice", 10.0, 0.1, 3, {"n", "n", "n"}, true},
        {"a step that waits ends its slice", 10.0, 0.1, 10, {"n", "n"}, false, 2},
        {"the end of the job wins over the end of the slice", 10.0, 0.1, 2, {"n", "n"}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        auto job = std::make_shared<Job>(clock, c.steps, c.cost);
        job->onStep = [&c](KXTimerTask& task, int call) {
            if (call == c.endsSliceAt)
                task.endSlice();
        };
        auto task = taskFor(job);
        task->setProcessingInterval(c.interval);
        // Runs one slice right here, with no event loop, so the recorded calls are exactly that
        // slice.
        task->runWithTimeInterval(c.interval);
        EXPECT_EQ(job->calls, c.firstSlice);
        EXPECT_EQ(task->hasTerminated(), c.terminatedAfterFirstSlice);
        if (c.terminatedAfterFirstSlice) {
            EXPECT_TRUE(task->hasTerminatedWithSuccess());
            EXPECT_EQ(job->terminations, 1);
            EXPECT_EQ(job->statusSeen, KXTimerTask::StatusSuccess);
            EXPECT_EQ(job->stateSeen, KXTimerTask::StateTerminated);
            // An ended task lets go of its target, so it can't keep its owner alive.
            EXPECT_EQ(task->target(), nullptr);
        }
    }
}

TEST(KXTimerTaskLaunch, RunsOneStepPerFiringWithZeroIntervalAndEndsOnce) {
    TestClock clock;
    auto job = std::make_shared<Job>(clock, 4, 0.0);
    std::weak_ptr<KXTimerTask> weak;
    {
        auto task = taskFor(job);
        task->setProcessingInterval(0.0);
        // Watches the task without owning it; once this block ends, the test holds no strong
        // reference.
        weak = task;
        task->launch();
        EXPECT_TRUE(task->isRunning());
        EXPECT_TRUE(task->startTime().isValid());
    }
    // The timer keeps the launched task alive.
    ASSERT_TRUE(runEventLoopUntil([&] { return job->terminations == 1; }));
    // Each firing runs a slice with no budget, so it makes one call that is already told to yield.
    EXPECT_EQ(job->calls, QStringList({"Y", "Y", "Y", "Y"}));
    EXPECT_EQ(job->statusSeen, KXTimerTask::StatusSuccess);
    // The other half of the ownership rule: after the end the timer must release the task too.
    EXPECT_TRUE(runEventLoopUntil([&] { return weak.expired(); }));
}

TEST(KXTimerTaskLaunch, SuspendedTaskRunsNoStepUntilResumed) {
    TestClock clock;
    auto job = std::make_shared<Job>(clock, 3, 0.0);
    auto task = taskFor(job);
    task->setProcessingInterval(0.0);
    // The task suspends itself from inside its first step.
    job->onStep = [](KXTimerTask& t, int call) {
        if (call == 1)
            t.suspend();
    };
    task->launch();
    ASSERT_TRUE(runEventLoopUntil([&] { return job->calls.size() == 1; }));
    // Fires the timer by hand, so the test doesn't rest on whether real firings happen to arrive
    // while suspended.
    for (int i = 0; i < 5; ++i)
        task->runTimer(); // firings while suspended
    EXPECT_EQ(job->calls.size(), 1);
    EXPECT_TRUE(task->isSuspended());
    EXPECT_TRUE(task->resume());
    ASSERT_TRUE(runEventLoopUntil([&] { return task->hasTerminated(); }));
    // One step before the pause and two after it: none was lost or repeated.
    EXPECT_EQ(job->calls.size(), 3);
    EXPECT_TRUE(task->hasTerminatedWithSuccess());
}

TEST(KXTimerTaskFailure, AnyExceptionInAStepEndsWithStatusTwoAndItsReason) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString reason;
    };
    const Case cases[] = {
        {"platform exception",
         [] {
             Exception::raise(ExceptionName::Generic, QStringLiteral("bad record"), {{"line", 7}});
         },
         QStringLiteral("bad record")},
        {"standard exception", [] { throw std::runtime_error("out of range"); }, QStringLiteral("out of range")},
    };
    for (const Case& c : cases) {
        // Each exception is tried both with a direct run and from the event loop, since a throwing
        // step is reached by a different route in each.
        for (bool background : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (background ? " (launch)" : " (run)"));
            TestClock clock;
            log::Capture capture;
            auto job = std::make_shared<Job>(clock, 10, 0.0);
            // Throws in the second of ten steps, so exactly two calls show that the failure
            // stopped the job.
            job->onStep = [&](KXTimerTask&, int call) {
                if (call == 2)
                    c.raise();
            };
            auto task = taskFor(job);
            task->runInBackground(background);
            // After a direct run the task has already ended and this is true at once; only the
            // launched one needs the loop.
            ASSERT_TRUE(runEventLoopUntil([&] { return task->hasTerminated(); }));
            EXPECT_TRUE(task->hasTerminatedWithFailure());
            EXPECT_EQ(task->terminationReason(), c.reason);
            EXPECT_EQ(job->terminations, 1);
            EXPECT_EQ(job->calls.size(), 2);
            EXPECT_TRUE(capture.contains(c.reason));
        }
    }
    TestClock clock;
    auto job = std::make_shared<Job>(clock, 10, 0.0);
    job->onStep = [](KXTimerTask&, int) {
        Exception::raise(ExceptionName::Generic, QStringLiteral("x"), {{QStringLiteral("line"), 7}});
    };
    auto task = taskFor(job);
    task->run();
    // The exception's extra data reaches the task along with its reason.
    EXPECT_EQ(task->terminationUserInfo().value(QStringLiteral("line")).toInt(), 7);
}

TEST(KXTimerTaskTermination, SecondTerminationWarnsOnceAndCallsNothing) {
    TestClock clock;
    log::Capture capture;
    auto job = std::make_shared<Job>(clock, 10, 0.0);
    auto task = taskFor(job);
    task->launch();
    // Comes before the event loop has had a chance to run, so the job ends without a single step.
    task->terminate();
    task->terminateWithStatus(KXTimerTask::StatusFailure);
    EXPECT_EQ(job->terminations, 1);
    // The first termination decides the status; the later failure is ignored with a warning and
    // does not call the handler again.
    EXPECT_EQ(task->terminationStatus(), KXTimerTask::StatusTerminated);
    EXPECT_EQ(capture.lines().filter(QStringLiteral("Ignoring attempt to terminate a terminated task.")).size(), 1);
    // A stopped task runs no more steps.
    EXPECT_TRUE(runEventLoopUntil([&] { return false; }, std::chrono::milliseconds(30)) == false);
    EXPECT_TRUE(job->calls.isEmpty());
}

TEST(KXTimerTaskTermination, StepThatTerminatesItsOwnTaskIsNotCalledAgain) {
    TestClock clock;
    auto job = std::make_shared<Job>(clock, 10, 0.0);
    job->onStep = [](KXTimerTask& t, int call) {
        if (call == 2)
            t.terminate();
    };
    auto task = taskFor(job);
    // The steps cost no time, so this budget never runs out and only the termination can stop the
    // calls at two.
    task->setProcessingInterval(100.0);
    task->run();
    EXPECT_EQ(job->calls.size(), 2);
    // The step itself still answers true after terminating, and that answer must not bring the
    // task back or change its status.
    EXPECT_EQ(task->terminationStatus(), KXTimerTask::StatusTerminated);
    EXPECT_EQ(job->terminations, 1);
}

TEST(KXTimerTaskTermination, DestroyingANewTaskTerminatesItWithStatusThree) {
    TestClock clock;
    auto job = std::make_shared<Job>(clock, 10, 0.0);
    { auto task = taskFor(job); }
    // The block dropped the only reference to a task that never ran, so the handler was called
    // from the task's destruction.
    EXPECT_EQ(job->terminations, 1);
    EXPECT_EQ(job->statusSeen, KXTimerTask::StatusTerminated);
}

TEST(KXTimerTaskTermination, HandlerMayDropTheLastReferencesToTaskAndTarget) {
    TestClock clock;
    // The owner holds the task; the task holds the owner; the handler breaks the cycle.
    struct Owner {
        std::shared_ptr<KXTimerTask> task;
        int steps = 0;
        bool step(KXTimerTask&, bool) { return ++steps < 3; }
        // Drops the owner's reference to the task while the task is still calling this handler, so
        // task and owner must both survive until the call returns.
        void ended(KXTimerTask&) { task.reset(); }
    };
    std::weak_ptr<Owner> weakOwner;
    std::weak_ptr<KXTimerTask> weakTask;
    for (bool background : {false, true}) {
        {
            auto owner = std::make_shared<Owner>();
            owner->task = KXTimerTask::create(owner, &Owner::step, &Owner::ended);
            weakOwner = owner;
            weakTask = owner->task;
            // When this block ends, the local owner pointer is gone and only the cycle or the
            // timer can keep the pair alive.
            owner->task->runInBackground(background);
        }
        // If either object leaked, this would stay false until the wait ran out.
        EXPECT_TRUE(runEventLoopUntil([&] { return weakOwner.expired() && weakTask.expired(); }));
    }
}

TEST(KXTimerTaskRun, RunsToTheEndWhileRunningWithAStartTime) {
    TestClock clock;
    auto job = std::make_shared<Job>(clock, 7, 0.05);
    auto task = taskFor(job);
    task->setProcessingInterval(0.1);
    // Starts true and is only ever lowered, so on its own it would pass without any step; the
    // count of seven calls rules that out.
    bool sawRunning = true;
    job->onStep = [&](KXTimerTask& t, int) { sawRunning = sawRunning && t.isRunning() && t.startTime().isValid(); };
    // Seven steps of 0.05 take 0.35 seconds against an interval of 0.1, so run() has to go on past
    // the first budget before it returns.
    task->run();
    EXPECT_TRUE(sawRunning);
    EXPECT_TRUE(task->hasTerminatedWithSuccess());
    EXPECT_EQ(job->calls.size(), 7);
}

TEST(KXTimerTaskState, MisuseOfSuspendAndResumeRaises) {
    // A new task is neither running nor suspended, so both calls are misuse.
    auto task = KXTimerTask::create();
    EXPECT_THROW(task->suspend(), Exception);
    // Caught by hand because the text of the reason is checked, not only the throw.
    try {
        task->resume();
        FAIL() << "resume of a task that was not suspended";
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Illegal attempt to resume a task that wasn't suspended."));
    }
}

TEST(KXTimerTaskDefaults, DefaultIntervalComesFromTheUserDefault) {
    // Removes any stored value first, so the fallback of 0.1 is what gets read.
    UserDefaults::standard().removeObject(KXTimerTask::DefaultTimeIntervalKey);
    EXPECT_DOUBLE_EQ(KXTimerTask::defaultProcessingInterval(), 0.1);
    KXTimerTask::setDefaultProcessingInterval(0.25);
    // A new task takes its interval from the stored default.
    EXPECT_DOUBLE_EQ(KXTimerTask::create()->processingInterval(), 0.25);
    // The standard defaults are shared, so the value is removed again to keep it out of other
    // tests.
    UserDefaults::standard().removeObject(KXTimerTask::DefaultTimeIntervalKey);
}
