/*
 * Checks the parts that let work run from the event loop without an escaping exception ending it.
 * guarded turns a throw into a log line, a GuardFailure for the handler and a false result, and
 * connectGuarded and singleShotGuarded give slots the same protection. SliceTimer shows it for
 * repeated ticks, which also pause while a ModalSession is open and share out the time of one
 * turn. Tests that judge elapsed time move a clock by hand, so their figures do not depend on the
 * speed of the machine, while the ticks themselves come from a running event loop.
 */
#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SliceTimer.h"
#include "support/EventLoop.h"
#include "support/TestClock.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace wf;
using namespace wf::test;

namespace {

struct ThrowCase {
    const char* label;
    std::function<void()> thrower;
    QString name;
    // Compared as a prefix, because the logged line goes on after the reason with the place where
    // the work ran.
    QString reason;
};

} // namespace

TEST(EventGuard, CatchesEveryKindOfExceptionLogsItAndTellsTheHandler) {
    const std::vector<ThrowCase> cases = {
        {"wf::Exception", [] { Exception::raise(ExceptionName::Generic, QStringLiteral("boom")); },
         QStringLiteral("NSGenericException"), QStringLiteral("boom")},
        {"assertion", [] { WF_ASSERT(1 == 2); }, QStringLiteral("NSInternalInconsistencyException"),
         QStringLiteral("Invalid parameter not satisfying: 1 == 2")},
        {"std::exception", [] { throw std::runtime_error("bad thing"); }, QStringLiteral("std::exception"),
         QStringLiteral("bad thing")},
        {"anything else", [] { throw 42; }, QStringLiteral("unknown exception"), QString()},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.label);
        log::Capture capture;
        std::vector<GuardFailure> failures;
        const bool ok = guarded(c.thrower, "test entry", [&](const GuardFailure& f) { failures.push_back(f); });
        EXPECT_FALSE(ok);
        // Has to end the test on a mismatch, since first() below needs a line to be there; the
        // check on failures.size() does the same for failures[0].
        ASSERT_EQ(capture.lines().size(), 1);
        EXPECT_TRUE(
            capture.lines().first().startsWith(QStringLiteral("Error: ") + c.name + QStringLiteral(": ") + c.reason))
            << capture.lines().first().toStdString();
        EXPECT_TRUE(capture.contains(QStringLiteral("test entry")));
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].name, c.name);
        EXPECT_TRUE(failures[0].reason.startsWith(c.reason));
        EXPECT_EQ(failures[0].where, QStringLiteral("test entry"));
    }
}

TEST(EventGuard, NormalReturnLogsNothingAndCallsNoHandler) {
    log::Capture capture;
    int ran = 0, failed = 0;
    EXPECT_TRUE(guarded([&] { ++ran; }, "test", [&](const GuardFailure&) { ++failed; }));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(EventGuard, AThrowingFailureHandlerIsContainedToo) {
    log::Capture capture;
    // The handler runs inside the guard's protection too: its own throw becomes a second log line
    // after the first, and the caller still sees nothing but false.
    EXPECT_FALSE(guarded([] { throw std::runtime_error("first"); }, "entry",
                         [](const GuardFailure&) { throw std::runtime_error("second"); }));
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_TRUE(capture.lines()[0].contains(QStringLiteral("first")));
    EXPECT_TRUE(capture.lines()[1].contains(QStringLiteral("second")));
}

TEST(EventGuard, GuardedConnectionKeepsTheTimerRunningAfterAThrow) {
    log::Capture capture;
    QTimer timer;
    timer.setInterval(0);
    int ticks = 0;
    connectGuarded(
        &timer, &QTimer::timeout, &timer,
        [&] {
            // Only the first tick throws. Reaching three ticks shows that the exception neither
            // left the slot, which Qt does not support, nor stopped the timer or cut the
            // connection.
            if (++ticks == 1)
                throw std::runtime_error("first tick fails");
        },
        "test timer");
    timer.start();
    EXPECT_TRUE(runEventLoopUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(capture.contains(QStringLiteral("Error: std::exception: first tick fails (in test timer)")));
}

TEST(EventGuard, GuardedConnectionPassesSignalArgumentsAndAcceptsFewer) {
    QObject sender;
    QString seen;
    int withoutArguments = 0;
    connectGuarded(
        &sender, &QObject::objectNameChanged, &sender, [&](const QString& name) { seen = name; }, "name");
    // As with a plain Qt connection, a slot may take fewer arguments than the signal sends, so the
    // one rename below has to reach both slots.
    connectGuarded(
        &sender, &QObject::objectNameChanged, &sender, [&] { ++withoutArguments; }, "name");
    sender.setObjectName(QStringLiteral("renamed"));
    EXPECT_EQ(seen, QStringLiteral("renamed"));
    EXPECT_EQ(withoutArguments, 1);
}

TEST(EventGuard, SingleShotRunsGuardedAndNotAfterItsContextIsGone) {
    log::Capture capture;
    bool ran = false, orphanRan = false;
    QObject context;
    singleShotGuarded(
        0, &context,
        [&] {
            ran = true;
            throw std::runtime_error("late");
        },
        "single shot");
    {
        // This context dies at the closing brace, before the event loop has run at all, so its
        // call is still pending and must be dropped along with it.
        QObject gone;
        singleShotGuarded(
            0, &gone, [&] { orphanRan = true; }, "orphan");
    }
    EXPECT_TRUE(runEventLoopUntil([&] { return ran; }));
    // The wait above ends as soon as ran is set. The extra turns give the orphan call time to show
    // itself before it is checked.
    runTurns(3);
    EXPECT_FALSE(orphanRan);
    EXPECT_TRUE(capture.contains(QStringLiteral("late")));
}

TEST(Clock, ManualClockIsCurrentForItsScopeOnly) {
    Clock& system = Clock::current();
    ManualClock outer(QDateTime(QDate(2005, 3, 1), QTime(12, 0), Qt::UTC));
    {
        ScopedClock useOuter(outer);
        EXPECT_EQ(&Clock::current(), &outer);
        // Moves both readings of the clock: now() goes from 0 to 1.5, and the date from 12:00:00
        // to 12:00:01.500.
        outer.advance(1.5);
        EXPECT_DOUBLE_EQ(Clock::current().now(), 1.5);
        EXPECT_EQ(Clock::current().currentDateTime(), QDateTime(QDate(2005, 3, 1), QTime(12, 0, 1, 500), Qt::UTC));
        // Declared before the scope that installs it, so that it outlives its time as the current
        // clock. Each ScopedClock puts back the clock it found, which is outer here and the system
        // clock further down.
        ManualClock inner;
        {
            ScopedClock useInner(inner);
            EXPECT_EQ(&Clock::current(), &inner);
        }
        EXPECT_EQ(&Clock::current(), &outer);
    }
    EXPECT_EQ(&Clock::current(), &system);
}

TEST(Clock, SystemClockIsMonotonic) {
    Clock& clock = Clock::current();
    const double a = clock.now();
    const double b = clock.now();
    // Two readings in a row may be equal, so monotonic means only that time never goes back.
    EXPECT_LE(a, b);
    EXPECT_TRUE(clock.currentDateTime().isValid());
}

TEST(ModalDepth, SessionsNestAndUnwind) {
    EXPECT_FALSE(ModalDepth::isModal());
    {
        ModalSession outer;
        {
            ModalSession inner;
            EXPECT_EQ(ModalDepth::depth(), 2);
        }
        EXPECT_TRUE(ModalDepth::isModal());
    }
    EXPECT_FALSE(ModalDepth::isModal());
    // A leave without a matching enter raises and leaves the depth at 0. If it went to -1, the
    // next session would only bring it back to 0 and not count as modal.
    EXPECT_THROW(ModalDepth::leave(), Exception);
    EXPECT_EQ(ModalDepth::depth(), 0);
}

TEST(SliceBudget, IsSpentOnlyOnceMoreThanTheBudgetHasElapsed) {
    TestClock clock;
    SliceTimer::Budget budget(0.25);
    EXPECT_FALSE(budget.isSpent());
    clock.advance(0.25);
    // The limit itself still belongs to the budget: 0.25 elapsed of 0.25 is not spent, 0.251 is.
    EXPECT_FALSE(budget.isSpent());
    clock.advance(0.001);
    EXPECT_TRUE(budget.isSpent());
    EXPECT_NEAR(budget.elapsed(), 0.251, 1e-12);

    SliceTimer::Budget none(0.0);
    // By the same strict comparison even an empty budget is unspent while no time has passed,
    // since 0 is not more than 0.
    EXPECT_FALSE(none.isSpent());
}

TEST(SliceTimer, TicksUntilStoppedAndSurvivesAThrowingTick) {
    log::Capture capture;
    int ticks = 0, failures = 0;
    SliceTimer timer(
        [&] {
            ++ticks;
            if (ticks == 2)
                Exception::raise(ExceptionName::Generic, QStringLiteral("slice failed"));
        },
        "test slices", [&](const GuardFailure&) { ++failures; });
    timer.start();
    // Starting a running timer again must be harmless: the single stop below still has to end all
    // ticking.
    timer.start();
    EXPECT_TRUE(timer.isActive());
    // Tick 2 raises, so a count of 4 can only be reached if the timer went on past it.
    EXPECT_TRUE(runEventLoopUntil([&] { return ticks >= 4; }));
    timer.stop();
    const int stoppedAt = ticks;
    runTurns(5);
    EXPECT_EQ(ticks, stoppedAt);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("Error: NSGenericException: slice failed (in test slices)")));
}

TEST(SliceTimer, TicksAreNoOpsWhileModalAndResumeAfter) {
    int ticks = 0;
    SliceTimer timer([&] { ++ticks; });
    {
        ModalSession modal;
        timer.start();
        runTurns(30);
        EXPECT_EQ(ticks, 0);
        // The timer stays active although no tick is counted, which is why it resumes below
        // without a second start.
        EXPECT_TRUE(timer.isActive());
    }
    EXPECT_TRUE(runEventLoopUntil([&] { return ticks >= 3; }));
}

TEST(SliceTimer, AModalSessionOpenedWhileRunningPausesIt) {
    int ticks = 0;
    SliceTimer timer([&] { ++ticks; });
    timer.start();
    ASSERT_TRUE(runEventLoopUntil([&] { return ticks >= 1; }));
    {
        ModalSession modal;
        const int before = ticks;
        runTurns(30);
        EXPECT_EQ(ticks, before);
    }
    // Read once the session has closed, so the wait needs a tick that really ran afterwards.
    const int after = ticks;
    EXPECT_TRUE(runEventLoopUntil([&] { return ticks > after; }));
}

TEST(SliceTimer, ATickMayDestroyTheTimer) {
    auto timer = std::make_unique<SliceTimer>([] {});
    int ticks = 0;
    timer = std::make_unique<SliceTimer>([&] {
        ++ticks;
        // Destroys the timer whose callback is still running. The count is raised first, and
        // nothing captured is used after the reset.
        timer.reset();
    });
    timer->start();
    EXPECT_TRUE(runEventLoopUntil([&] { return !timer; }));
    runTurns(3);
    EXPECT_EQ(ticks, 1);
}

TEST(SliceTimer, TicksThatFallDueTogetherShareOneTurn) {
    TestClock clock;
    // The first worker spends most of the turn; the second then gets what is left, never less than the least
    // share; on the next turn the first asks again in full. Outside a tick, all that is asked for is given.
    std::vector<double> firstShares, secondShares;
    SliceTimer first([&] {
        // The share is asked for before the clock moves, so it reflects only what earlier ticks of
        // the turn used. The first worker gets 0.035 and spends 0.030, which leaves 0.035 - 0.030
        // = 0.005 for the second.
        firstShares.push_back(SliceTimer::turnShare(0.035));
        clock.advance(0.030);
    });
    SliceTimer second([&] {
        secondShares.push_back(SliceTimer::turnShare(0.035));
        clock.advance(0.010);
    });
    first.start();
    second.start();
    ASSERT_TRUE(runEventLoopUntil([&] { return secondShares.size() >= 3; }));
    first.stop();
    second.stop();
    // The loop below reads three entries of each list, and the wait above counted only those of
    // the second.
    ASSERT_GE(firstShares.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(firstShares[i], 0.035) << i;
        EXPECT_NEAR(secondShares[i], 0.005, 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(SliceTimer::turnShare(0.035), 0.035);

    // A turn already spent leaves each later tick its least share.
    SliceTimer heavy([&] { clock.advance(0.1); });
    std::vector<double> lateShares;
    SliceTimer late([&] { lateShares.push_back(SliceTimer::turnShare(0.035)); });
    heavy.start();
    late.start();
    ASSERT_TRUE(runEventLoopUntil([&] { return lateShares.size() >= 2; }));
    // The heavy tick's 0.1 is more than the 0.035 asked for, so nothing is left over and the least
    // share is given instead of zero or a negative time.
    EXPECT_DOUBLE_EQ(lateShares[1], SliceTimer::MinimumShare);
}
