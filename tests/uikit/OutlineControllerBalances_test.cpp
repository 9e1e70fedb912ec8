/*
 * Drives the running balances of an OutlineController through a scripted delegate and compares the
 * resulting figures as text. Adding a row starts a walk over the tree in display order; its ticks
 * ask the delegate for values, and a finished walk reports through didUpdateRunningBalance. A test
 * sets hooks on the Delegate inside a Register, adds rows, then calls settle, which runs the event
 * loop until the walk is over, before it reads the figures. Tests about timing call
 * handleRunningBalanceTimer themselves and move a TestClock from inside the value hook, so that
 * how far a tick gets depends on counted rows, not on the machine.
 */
#include "foundation/MoneyValue.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/RunLoop.h"
#include "support/TestClock.h"
#include "support/TestCurrency.h"
#include "support/TestRow.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineControllerRunningBalanceDelegate.h"
#include "uikit/OutlineEnumerator.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;
using wf::test::TestRow;

namespace {

const QString Balance = QStringLiteral("balance");

// Values are the rows' "value"; the rest is set per test.
struct Delegate : OutlineControllerRunningBalanceDelegate {
    // An empty hook makes its method answer nullopt, which leaves the choice to the controller:
    // rows then count, nothing resets, and the sum starts without an opening amount.
    std::function<std::optional<bool>(OutlineItem&)> include;
    std::function<std::optional<bool>(OutlineItem&)> reset;
    std::function<std::optional<QVariant>(OutlineItem&)> opening;
    // Runs inside the request for a value, before the value is handed over. Tests move the clock
    // here, so that time seems to pass with each row asked.
    std::function<void(OutlineItem&)> onValue;
    std::function<void(OutlineController&, const QString&)> onUpdate;
    int updates = 0;
    // Names of the rows whose values were requested, in order, added up over successive walks.
    // Rows left out by include do not appear, so this shows where a walk began and how far a tick
    // went.
    QStringList asked;

    QVariant runningBalanceValueForItem(OutlineController&, const QString&, OutlineItem& item) override {
        if (auto* row = objectAs<TestRow>(item.object()))
            asked << row->name;
        if (onValue)
            onValue(item);
        auto* row = objectAs<TestRow>(item.object());
        return row ? row->value : QVariant();
    }
    // Counts the report before running the hook, so that a walk restarted by the hook comes after
    // a count that already includes this report.
    void didUpdateRunningBalance(OutlineController& c, const QString& key) override {
        ++updates;
        if (onUpdate)
            onUpdate(c, key);
    }
    std::optional<bool> runningBalanceShouldIncludeItem(OutlineController&, const QString&, OutlineItem& i) override {
        return include ? include(i) : std::nullopt;
    }
    std::optional<bool> runningBalanceShouldResetFromItem(OutlineController&, const QString&, OutlineItem& i) override {
        return reset ? reset(i) : std::nullopt;
    }
    std::optional<QVariant> runningBalanceOpeningBalanceForItem(OutlineController&, const QString&,
                                                                OutlineItem& i) override {
        return opening ? opening(i) : std::nullopt;
    }
};

// Members are destroyed in reverse order, so the controller goes first, while the delegate it
// points to and the rows behind its items still exist. Keep it declared last.
struct Register {
    TestClock clock;
    // A deque leaves its elements in place when it grows at the end, so row pointers handed out
    // earlier stay good; a vector could move the rows.
    std::deque<TestRow> rows;
    Delegate delegate;
    OutlineController controller;
    // Registers before rows are added, because adding a row starts a walk only for a key already
    // registered, and registering starts none by itself.
    Register() {
        controller.setRunningBalanceDelegate(&delegate);
        controller.registerRunningBalance(Balance);
    }
    OutlineItemPtr add(const QString& name, const QVariant& value, OutlineItem* into = nullptr) {
        TestRow* row = &rows.emplace_back(name, value);
        return (into ? into : &controller)->addObject(row->variant());
    }
    OutlineItemPtr group(const QString& name) {
        TestRow* row = &rows.emplace_back(name, QVariant());
        return controller.addObject(row->variant(), true);
    }
    bool settle() {
        return runEventLoopUntil([&] { return !controller.isRunningBalanceWalking(Balance); });
    }
};

// Gives "-" for a missing balance and "?" for money without an amount, so that neither can pass
// for a zero.
QString figure(const OutlineItem& item) {
    const QVariant v = item.attributeValueForKey(Balance);
    if (!v.isValid())
        return QStringLiteral("-");
    if (v.metaType() == QMetaType::fromType<MoneyValue>()) {
        const auto amount = v.value<MoneyValue>().amount();
        return amount ? amount->toString() : QStringLiteral("?");
    }
    return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>().toString() : v.toString();
}

// Depth first puts a container's figure before those of its members: g1 holding a and b reads g1,
// a, b. The root's figure comes last and is read from the controller itself.
QString figures(OutlineController& controller) {
    QStringList parts;
    OutlineEnumerator e = controller.depthFirstEnumerator();
    while (OutlineItemPtr item = e.nextObject())
        parts << figure(*item);
    parts << QStringLiteral("root ") + figure(controller);
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST(RunningBalances, AddToTheOpeningBalanceInDisplayOrder) {
    Register r;
    r.delegate.opening = [](OutlineItem&) { return QVariant(100); };
    r.add(QStringLiteral("a"), 10);
    r.add(QStringLiteral("b"), -5);
    r.add(QStringLiteral("c"), 20);
    ASSERT_TRUE(r.settle());
    // 100 + 10 = 110, then 105, then 125, and the root's figure includes the opening balance too.
    // Three additions made before the event loop runs share one walk, hence one report.
    EXPECT_EQ(figures(r.controller), QStringLiteral("110 105 125 root 125"));
    EXPECT_EQ(r.delegate.updates, 1);
}

TEST(RunningBalances, DecimalsAddExactly) {
    Register r;
    r.add(QStringLiteral("a"), QVariant::fromValue(*Decimal::fromString(std::string_view("0.1"))));
    r.add(QStringLiteral("b"), 0.2);
    r.add(QStringLiteral("c"), QVariant::fromValue(*Decimal::fromString(std::string_view("12345678901234567890.01"))));
    ASSERT_TRUE(r.settle());
    // Sums stay decimal even when a value arrives as a double: 0.1 + 0.2 gives 0.3. The last sum
    // has 22 digits, more than a double can hold, so a detour through double would show.
    EXPECT_EQ(figures(r.controller), QStringLiteral("0.1 0.3 12345678901234567890.31 root 12345678901234567890.31"));
}

TEST(RunningBalances, ResetsStartEachGroupAgainAndTheRootSumsEveryValue) {
    Register r;
    OutlineItemPtr g1 = r.group(QStringLiteral("g1"));
    OutlineItemPtr g2 = r.group(QStringLiteral("g2"));
    r.add(QStringLiteral("a"), 5, g1.get());
    r.add(QStringLiteral("b"), 7, g1.get());
    r.add(QStringLiteral("c"), 1, g2.get());
    r.add(QStringLiteral("d"), 2, g2.get());
    // True for the first member of each container: a starts at 5 and b makes 12, then c starts
    // again at 1 and d makes 3. The root ignores resets and has 5 + 7 + 1 + 2 = 15.
    r.delegate.reset = [](OutlineItem& item) { return item.container()->indexOfItem(&item) == 0; };
    // Groups are left out: they get their figures from their members only.
    r.delegate.include = [](OutlineItem& item) { return !item.expandable(); };
    ASSERT_TRUE(r.settle());
    EXPECT_EQ(figures(r.controller), QStringLiteral("12 5 12 3 1 3 root 15"));
    // A row left out is not asked for its value at all, rather than asked and then ignored.
    EXPECT_FALSE(r.delegate.asked.contains(QStringLiteral("g1")));
}

TEST(RunningBalances, ASumThatCannotBeMadeStaysBlankUntilTheNextReset) {
    TestCurrency usd(QStringLiteral("USD")), eur(QStringLiteral("EUR"));
    auto money = [](const TestCurrency& c, int amount) {
        return QVariant::fromValue(MoneyValue(nullptr, {}, &c, Decimal(amount), nullptr, {}, nullptr, {}));
    };
    Register r;
    OutlineItemPtr g1 = r.group(QStringLiteral("g1"));
    OutlineItemPtr g2 = r.group(QStringLiteral("g2"));
    r.add(QStringLiteral("a"), money(usd, 5), g1.get());
    r.add(QStringLiteral("b"), money(eur, 7), g1.get()); // no common currency with a
    r.add(QStringLiteral("c"), money(eur, 1), g1.get()); // would restart from 1 if blanks were zeros
    r.add(QStringLiteral("d"), money(eur, 2), g2.get());
    r.add(QStringLiteral("e"), money(eur, 3), g2.get());
    r.delegate.include = [](OutlineItem& item) { return !item.expandable(); };
    r.delegate.reset = [](OutlineItem& item) { return item.container()->indexOfItem(&item) == 0; };
    ASSERT_TRUE(r.settle());
    // In order: g1 blank, a 5, b and c blank, g2 5, d 2, e 5. The reset at d makes sums possible
    // again, but the root spans both groups and stays blank.
    EXPECT_EQ(figures(r.controller), QStringLiteral("- 5 - - 5 2 5 root -"));

    // Unlike kinds: a number after money.
    Register mixed;
    // With no reset hook the blank that starts at the number lasts to the end, even for c, whose
    // currency is that of a. Such a walk still completes and reports.
    mixed.add(QStringLiteral("a"), money(usd, 5));
    mixed.add(QStringLiteral("b"), 3);
    mixed.add(QStringLiteral("c"), money(usd, 1));
    ASSERT_TRUE(mixed.settle());
    EXPECT_EQ(figures(mixed.controller), QStringLiteral("5 - - root -"));
    EXPECT_EQ(mixed.delegate.updates, 1);
}

TEST(RunningBalances, AnInsertionMidWalkRestartsItAndOnlyTheNewWalkReports) {
    Register r;
    for (int i = 0; i < 600; ++i)
        r.add(QStringLiteral("r%1").arg(i), 1);
    // Each row costs 1 ms against a budget of 35 ms. The clock is compared after the 1st row and
    // next after the 257th, when 257 ms have passed, so the tick ends there.
    r.delegate.onValue = [&](OutlineItem&) { r.clock.advance(0.001); };
    ASSERT_TRUE(r.settle());
    r.delegate.updates = 0;
    r.controller.invalidateRunningBalance(Balance);
    r.controller.handleRunningBalanceTimer(Balance); // stops after the 257th row, part way
    EXPECT_TRUE(r.controller.isRunningBalanceWalking(Balance));
    // The insertion drops the partial sum: the new walk counts from the start and gives 600 + 1000
    // = 1600, while the dropped walk makes no report.
    r.add(QStringLiteral("late"), 1000);
    ASSERT_TRUE(r.settle());
    EXPECT_EQ(r.delegate.updates, 1);
    EXPECT_EQ(figure(r.controller), QStringLiteral("1600"));
}

// The clock is compared after rows 1, 257 and 513. At 0.035 / 200 s a row, 257 rows take about 45
// ms and end the tick; at 0.035 / 400 they take about 22 ms, so it runs on to row 513. When no
// time passes, all 600 rows fit.
TEST(RunningBalances, ATickYieldsOnlyAtEvery256thRow) {
    struct Case {
        double secondsPerRow;
        int rowsInFirstTick;
    } cases[] = {{0.5, 1}, {0.035 / 200.0, 257}, {0.035 / 400.0, 513}, {0.0, 600}}; // a tick's budget: 35 ms
    for (const Case& c : cases) {
        Register r;
        for (int i = 0; i < 600; ++i)
            r.add(QStringLiteral("r%1").arg(i), 1);
        r.delegate.onValue = [&](OutlineItem&) { r.clock.advance(c.secondsPerRow); };
        r.controller.handleRunningBalanceTimer(Balance);
        EXPECT_EQ(r.delegate.asked.size(), c.rowsInFirstTick) << c.secondsPerRow;
        if (c.rowsInFirstTick < 600) {
            r.controller.handleRunningBalanceTimer(Balance);
            ASSERT_GT(r.delegate.asked.size(), c.rowsInFirstTick);
            // The second tick goes on where the first stopped. Names count from 0, so after 257
            // rows the next one is r257.
            EXPECT_EQ(r.delegate.asked.at(c.rowsInFirstTick), QStringLiteral("r%1").arg(c.rowsInFirstTick));
        }
        ASSERT_TRUE(r.settle());
        EXPECT_EQ(figure(r.controller), QStringLiteral("600"));
    }
}

TEST(RunningBalances, TheBudgetIsSharedByTheRegisteredKeys) {
    Register r;
    // The keys share one delegate, but only the timer of Balance is called and the event loop does
    // not run, so asked holds the rows of that one walk.
    r.controller.registerRunningBalance(QStringLiteral("clearedBalance"));
    r.controller.registerRunningBalance(QStringLiteral("currentBalance"));
    for (int i = 0; i < 600; ++i)
        r.add(QStringLiteral("r%1").arg(i), 1);
    // 0.15 s by the 257th row: within 0.33 s, beyond 0.11 s.
    r.delegate.onValue = [&](OutlineItem&) { r.clock.advance(0.15 / 257.0); };
    r.controller.handleRunningBalanceTimer(Balance);
    EXPECT_EQ(r.delegate.asked.size(), 257);
}

TEST(RunningBalances, UnknownKeysRaiseAndChangeNothing) {
    Register r;
    OutlineItemPtr a = r.add(QStringLiteral("a"), 1);
    ASSERT_TRUE(r.settle());
    try {
        r.controller.invalidateRunningBalance(QStringLiteral("nope"), a.get());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(),
                  QStringLiteral("Unknown balance key \"nope\". Did you forget to invoke registerRunningBalance:?"));
    }
    EXPECT_EQ(figure(*a), QStringLiteral("1"));
}

TEST(RunningBalances, RegisteringAgainStopsTheWalkAndARestartFromTheReportRuns) {
    Register r;
    r.add(QStringLiteral("a"), 1);
    EXPECT_TRUE(r.controller.isRunningBalanceWalking(Balance));
    // Adding the row started a walk; registering the key again stops it and starts no other, hence
    // the explicit invalidation further down.
    r.controller.registerRunningBalance(Balance);
    EXPECT_FALSE(r.controller.isRunningBalanceWalking(Balance));

    int restarts = 0;
    // Restarts from inside the first report only, as doing so each time would never end. The
    // second report shows that the restarted walk ran.
    r.delegate.onUpdate = [&](OutlineController& c, const QString& key) {
        if (restarts++ == 0)
            c.invalidateRunningBalance(key);
    };
    r.controller.invalidateRunningBalance(Balance);
    ASSERT_TRUE(runEventLoopUntil([&] { return r.delegate.updates == 2; }));
    EXPECT_TRUE(r.settle());
}

TEST(RunningBalances, AGoneControllerNeverCallsItsDelegate) {
    Delegate delegate;
    {
        OutlineController controller;
        controller.setRunningBalanceDelegate(&delegate);
        controller.registerRunningBalance(Balance);
        controller.addObject(QStringLiteral("a"));
        EXPECT_TRUE(controller.isRunningBalanceWalking(Balance));
    }
    bool spun = false;
    // exchange gives false at the first check and true afterwards. The second wait never comes
    // true and so lasts its 20 ms, leaving time for a tick still queued.
    runEventLoopUntil([&] { return std::exchange(spun, true); }, std::chrono::milliseconds(50));
    runEventLoopUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(delegate.updates, 0);
}

// A walk under way holds its tree: once the owner lets go, the tree goes after the walk's last tick, not inside it.
TEST(RunningBalances, ATreeLetGoMidWalkGoesOnceTheWalkEnds) {
    TestClock clock;
    Delegate delegate;
    std::deque<TestRow> rows;
    auto controller = std::make_shared<OutlineController>();
    controller->setRunningBalanceDelegate(&delegate);
    controller->registerRunningBalance(Balance);
    for (int i = 0; i < 3; ++i)
        controller->addObject(rows.emplace_back(QStringLiteral("r%1").arg(i), 1).variant());
    // Half a second overruns the budget at the check after the first row, so the tick stops with
    // two of the three rows still to ask.
    delegate.onValue = [&](OutlineItem&) { clock.advance(0.5); };
    controller->handleRunningBalanceTimer(Balance);
    ASSERT_EQ(delegate.asked.size(), 1);
    std::weak_ptr<OutlineController> weak = controller;
    controller.reset();
    EXPECT_TRUE(runEventLoopUntil([&] { return weak.expired(); }));
    EXPECT_EQ(delegate.asked.size(), 3);
}

// A changed leaf restarts the walk at itself, and the figures end as a walk from the top gives them.
TEST(RunningBalances, AWalkRestartedAtAChangedLeafEndsWithTheFiguresOfAWalkFromTheTop) {
    // Row indexes follow the order in which the rows are made below: 0 G1, 1 a, 2 b, 3 c, 4 d, 5
    // G2, 6 e, 7 f, 8 g. b starts out excluded. Without resets, firstAsked is the earliest changed
    // leg, or the next counted row if that leg is now left out.
    const struct Case {
        const char* name;
        std::function<QStringList(std::deque<TestRow>&, QSet<QString>& excluded)> change; // the legs changed
        bool resets;
        const char* firstAsked;
    } cases[] = {
        {"the first leg",
         [](auto& rows, auto&) {
             rows[1].value = 11;
             return QStringList{"a"};
         },
         false, "a"},
        {"a leg in a group",
         [](auto& rows, auto&) {
             rows[3].value = -20;
             return QStringList{"c"};
         },
         false, "c"},
        {"the last leg",
         [](auto& rows, auto&) {
             rows[8].value = 4;
             return QStringList{"g"};
         },
         false, "g"},
        {"a leg left out now counts",
         [](auto&, auto& excluded) {
             excluded.remove("b");
             return QStringList{"b"};
         },
         false, "b"},
        {"the first leg now left out",
         [](auto&, auto& excluded) {
             excluded.insert("a");
             return QStringList{"a"};
         },
         false, "c"},
        {"a group's last leg now left out",
         [](auto&, auto& excluded) {
             excluded.insert("c");
             return QStringList{"c"};
         },
         false, "d"},
        {"two legs, the later first",
         [](auto& rows, auto&) {
             // Both invalidations come before the event loop runs, and the walk has to begin at
             // the earlier row, c; starting at f would leave c and d with old figures.
             rows[7].value = 9;
             rows[3].value = 0;
             return QStringList{"f", "c"};
         },
         false, "c"},
        {"resets start every walk at the top",
         [](auto& rows, auto&) {
             rows[3].value = 1;
             return QStringList{"c"};
         },
         true, "G1"},
    };
    for (const Case& c : cases) {
        Register r;
        QSet<QString> excluded{QStringLiteral("b")};
        r.delegate.include = [&](OutlineItem& i) {
            auto* row = objectAs<TestRow>(i.object());
            return std::optional<bool>(row && !excluded.contains(row->name));
        };
        r.delegate.opening = [](OutlineItem&) {
            return std::optional<QVariant>(QVariant::fromValue(Decimal(int64_t(100))));
        };
        if (c.resets)
            r.delegate.reset = [](OutlineItem& i) {
                return std::optional<bool>(i.container()->itemAtIndex(0).get() == &i);
            };
        OutlineItemPtr g1 = r.group(QStringLiteral("G1"));
        r.add(QStringLiteral("a"), 10, g1.get());
        r.add(QStringLiteral("b"), -5, g1.get());
        r.add(QStringLiteral("c"), 20, g1.get());
        r.add(QStringLiteral("d"), 7);
        OutlineItemPtr g2 = r.group(QStringLiteral("G2"));
        r.add(QStringLiteral("e"), 1, g2.get());
        r.add(QStringLiteral("f"), 2, g2.get());
        r.add(QStringLiteral("g"), -3);
        ASSERT_TRUE(r.settle());
        r.delegate.asked.clear();
        for (const QString& name : c.change(r.rows, excluded)) {
            for (TestRow& row : r.rows)
                if (row.name == name)
                    r.controller.invalidateRunningBalance(Balance, r.controller.itemForObject(row.variant()).get());
        }
        ASSERT_TRUE(r.settle()) << c.name;
        ASSERT_FALSE(r.delegate.asked.isEmpty()) << c.name;
        EXPECT_EQ(r.delegate.asked.first(), QString::fromLatin1(c.firstAsked)) << c.name;
        const QString restarted = figures(r.controller);
        // Naming no item walks the whole tree again, which gives the reference. In the second case
        // c goes from a's 110 to 90; a restart that lost the 110 would differ here.
        r.controller.invalidateRunningBalance(Balance);
        ASSERT_TRUE(r.settle());
        EXPECT_EQ(restarted, figures(r.controller)) << c.name;
    }
}

TEST(RunningBalances, RowsARestartedWalkHasNotReachedArePendingUntilItDoes) {
    Register r;
    for (int i = 0; i < 6; ++i)
        r.add(QStringLiteral("r%1").arg(i), 10);
    ASSERT_TRUE(r.settle());
    auto item = [&](int i) { return r.controller.itemForObject(r.rows[i].variant()); };
    r.rows[2].value = 15;
    // r0 and r1 stay at 10 and 20. The walk resumes at r2, where 20 + 15 = 35, and ends at r5 with
    // 65.
    r.controller.invalidateRunningBalance(Balance, item(2).get());
    // Rows above the change keep their figures; the changed row and those below wait for the walk.
    EXPECT_FALSE(r.controller.isRunningBalancePending(Balance, *item(1)));
    EXPECT_TRUE(r.controller.isRunningBalancePending(Balance, *item(2)));
    EXPECT_TRUE(r.controller.isRunningBalancePending(Balance, *item(5)));
    ASSERT_TRUE(r.settle());
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(r.controller.isRunningBalancePending(Balance, *item(i))) << i;
    EXPECT_EQ(item(5)->attributeValueForKey(Balance).value<Decimal>(), Decimal(int64_t(65)));
}
