/*
 * Checks the queue that matches sales of securities to the lots they were bought in. Trades made
 * through the books queue one group per security and account, and the manager works each group in
 * steps, driven by a timer, by a direct call, or by the closing of an undo group. The tests read
 * the units allocated to a sale to see whether matching has run. They also cover time budgets,
 * restarts, disabling, closed documents, failing steps and undo.
 */
#include "platform/core/Log.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/store/Notifying.h"
#include "support/InvestmentBooks.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

class CapitalGainsManagerTest : public ::testing::Test {
protected:
    // Declared before the books, so it is ready when the first trade is queued and still exists
    // while the books are torn down with work pending.
    ScopedCapitalGainsManager manager;
    InvestmentBooks books;
    Security* acme = books.security(QStringLiteral("ACME"));
};

// Purchases have positive units and sales negative ones. Both ACME trades share one group, so
// three trades give two groups, and the direct call finishes both without waiting for the timer.
TEST_F(CapitalGainsManagerTest, OneEntryPerGroupAndOneMatching) {
    InvestmentTransaction* lot = books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    Security* other = books.security(QStringLiteral("OTHR"));
    books.trade(other, 1, 3, 1.0);
    EXPECT_EQ(manager->pendingGroupCount(), 2) << "two securities in one account";
    EXPECT_TRUE(manager->isPending(lot->capitalGainsGroup()));
    EXPECT_TRUE(manager->isTimerActive());
    manager->processPendingCapitalGainsObjects();
    EXPECT_EQ(manager->statistics().groupsFinished, 2);
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{4});
    EXPECT_TRUE(runEventLoopUntil([&] { return !manager->isTimerActive(); })) << "the timer finds the queue empty";
}

TEST_F(CapitalGainsManagerTest, TicksWorkInSlicesOnTheEventLoop) {
    TestClock clock;
    // Work queued without undo is the timer's alone: no step closes to finish it.
    const UndoManager::Paused paused(books.context->undoManager());
    for (int d = 1; d <= 5; ++d)
        books.trade(acme, d, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 6, -12, 7.0);
    // Without time passing, one tick works the whole group.
    EXPECT_TRUE(runEventLoopUntil([&] { return manager->pendingGroupCount() == 0; }));
    // One lot is used up before the next is touched: 12 sold units take all 10 of one lot and 2 of
    // another.
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), (QList<double>{10, 2}));
    EXPECT_TRUE(runEventLoopUntil([&] { return !manager->isTimerActive(); }));

    // No work while a modal session is open.
    sale->setUnits(-11);
    {
        ModalSession modal;
        // The condition is never true, so the event loop runs for the full 50 milliseconds and
        // gives the timer its chance to tick.
        runEventLoopUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(manager->pendingGroupCount(), 1);
    }
    EXPECT_TRUE(runEventLoopUntil([&] { return manager->pendingGroupCount() == 0; }));
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), (QList<double>{10, 1}));
}

// Each call takes at least one step, so even a budget of zero gets through the queue. This group
// needs three, and the return value turns true when nothing is left.
TEST_F(CapitalGainsManagerTest, ABudgetOfZeroStillTakesOneStep) {
    books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    const CapitalGainsGroup group = sale->capitalGainsGroup();
    EXPECT_FALSE(manager->processWithInterval(0.0));
    ASSERT_NE(manager->operationForGroup(group), nullptr);
    EXPECT_EQ(manager->operationForGroup(group)->steps(), 1);
    EXPECT_FALSE(manager->processWithInterval(0.0));
    EXPECT_TRUE(sale->investmentLotAllocations().isEmpty()) << "nothing is stored before the last step";
    EXPECT_TRUE(manager->processWithInterval(0.0));
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{4});
}

TEST_F(CapitalGainsManagerTest, QueueingAGroupUnderWayStartsItOver) {
    books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    const CapitalGainsGroup group = sale->capitalGainsGroup();
    // Two of the three steps are done here, so the change below meets an operation that is close
    // to storing its results.
    manager->processWithInterval(0.0);
    manager->processWithInterval(0.0);
    ASSERT_NE(manager->operationForGroup(group), nullptr);
    sale->setUnits(-6);
    EXPECT_EQ(manager->operationForGroup(group), nullptr) << "the operation under way is dropped";
    // Clears the earlier figures, so the count of 1 below shows that the restarted group finished
    // once and the dropped operation did not.
    manager->resetStatistics();
    manager->processPendingCapitalGainsObjects();
    EXPECT_EQ(manager->statistics().groupsFinished, 1) << "results are written once";
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{6});
}

TEST_F(CapitalGainsManagerTest, DisabledCalculationsDropChangesAndEnableIsChecked) {
    manager->disableCapitalGainCalculations();
    EXPECT_FALSE(manager->capitalGainCalculationsEnabled());
    books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    EXPECT_EQ(manager->pendingGroupCount(), 0);
    EXPECT_FALSE(manager->isTimerActive());
    // Ends the single disable above. The calls have to pair up, so the second enable further down
    // raises, and calculations must still be enabled afterwards.
    manager->enableCapitalGainCalculations();
    manager->processPendingCapitalGainsObjects();
    EXPECT_TRUE(sale->investmentLotAllocations().isEmpty()) << "dropped, not deferred";
    try {
        manager->enableCapitalGainCalculations();
        FAIL() << "enabling without a disable raises";
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(),
                  QStringLiteral(
                      "Error: Illegal attempt to enable a CapitalGainsManager without a previous disable request."));
    }
    EXPECT_TRUE(manager->capitalGainCalculationsEnabled());
}

TEST_F(CapitalGainsManagerTest, AContextClosedWithQueuedWorkLeavesNothingBehind) {
    {
        InvestmentBooks other;
        Security* s = other.security(QStringLiteral("GONE"));
        other.trade(s, 1, 10, 5.0);
        other.trade(s, 2, -3, 6.0);
        // The other document's group is the only one queued at this point, so it is certain to be
        // the one under way when its context closes. The ACME trade is queued afterwards for that
        // reason.
        manager->processWithInterval(0.0); // an operation under way
        books.trade(acme, 1, 10, 5.0);
        EXPECT_EQ(manager->pendingGroupCount(), 2);
    }
    EXPECT_EQ(manager->pendingGroupCount(), 1) << "only the open document's group stays";
    manager->processPendingCapitalGainsObjects();
    // A step that still reached for objects of the closed context would show up here as a failure.
    EXPECT_EQ(manager->statistics().failures, 0);
}

TEST_F(CapitalGainsManagerTest, AFailingStepIsLoggedAndItsGroupDroppedWhileOthersGoOn) {
    Security* other = books.security(QStringLiteral("OTHR"));
    books.trade(other, 1, 10, 5.0);
    InvestmentTransaction* hostile = books.trade(other, 2, -1, 5.0);
    books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    // A setter that raises while the results are stored, as a decimal fault would.
    NotificationObservation raising(Notifying::DidUpdateNotification, books.context.get(), [&](const Notification& n) {
        // Both object and key have to match, so the fault hits one group only. The observer is
        // installed after the trades, whose own changes would otherwise raise.
        if (objectAs<ManagedObject>(n.userInfo.value(Notifying::ObjectKey)) == hostile->transaction() &&
            n.userInfo.value(Notifying::KeyKey).toString() == QLatin1String("amount"))
            Exception::raise(ExceptionName::InvalidArgument, QStringLiteral("decimal overflow"));
    });
    log::Capture capture;
    manager->processPendingCapitalGainsObjects();
    // The failed group leaves the queue too and is not tried again.
    EXPECT_EQ(manager->pendingGroupCount(), 0);
    EXPECT_EQ(manager->statistics().failures, 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("Error: Capital gains of security \"OTHR\", account \"Brokerage\"")))
        << capture.lines().join('\n').toStdString();
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{4}) << "the other group went on";
    EXPECT_EQ(InvestmentBooks::allocatedUnits(hostile), QList<double>{1}) << "what was stored before the fault stays";
}

// The matching a step queues is done before the step closes and recorded in it: Undo and Redo put lots and
// gains back with the units and queue nothing, and the matching is no step of its own.
TEST_F(CapitalGainsManagerTest, AStepsMatchingIsPartOfItsUndo) {
    UndoManager* undo = books.context->undoManager();
    undo->setGroupsByEvent(false);
    // Closes groups that were opened automatically, so the levels below are exactly those the test
    // opens.
    while (undo->groupingLevel() > 0)
        undo->endUndoGrouping();
    undo->beginUndoGrouping();
    books.trade(acme, 1, 10, 5.0);
    books.trade(acme, 2, 10, 6.0);
    InvestmentTransaction* sale = books.trade(acme, 3, -15, 7.0);
    undo->endUndoGrouping();
    // The lots and their first matching are already stored when this step closes. Clearing the
    // history leaves the next step as the only one that can be undone.
    undo->removeAllActions();
    ASSERT_EQ(InvestmentBooks::allocatedUnits(sale), (QList<double>{10, 5}));

    undo->beginUndoGrouping();
    sale->setUnits(-8);
    EXPECT_TRUE(manager->isPendingWithUndo(sale->capitalGainsGroup()));
    // The nested group closes at an inner level, where matching would run before the step is
    // complete.
    undo->beginUndoGrouping();
    undo->endUndoGrouping();
    EXPECT_EQ(manager->pendingGroupCount(), 1) << "a nested group closing leaves the work to the step";
    undo->endUndoGrouping();
    EXPECT_EQ(manager->pendingGroupCount(), 0);
    ASSERT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{8});

    undo->undo();
    EXPECT_DOUBLE_EQ(sale->units(), -15.0);
    EXPECT_EQ(manager->pendingGroupCount(), 0) << "undo restores the matching; it queues nothing";
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), (QList<double>{10, 5}));
    // 10 units at 5 and 5 units at 6 cost 80. Sold at 7, the 15 units bring 105, which leaves the
    // gain of 25 checked next.
    EXPECT_DOUBLE_EQ(sale->bookValue(), -80.0);
    EXPECT_DOUBLE_EQ(sale->realizedGain(), 25.0);
    EXPECT_TRUE(sale->transaction()->balanced());
    EXPECT_FALSE(undo->canUndo()) << "the matching was no step of its own";

    undo->redo();
    EXPECT_EQ(manager->pendingGroupCount(), 0);
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{8});
}

} // namespace
