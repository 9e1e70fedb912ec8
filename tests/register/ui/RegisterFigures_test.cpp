#include "../support/RegisterWindow.h"
#include "model/CalendarDateInterval.h"
#include "platform/core/Clock.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "support/EventLoop.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <optional>

using namespace wf;

namespace {

using Register = LedgerTransactionsViewController;

// A clock whose every reading takes a fiftieth of a second: each slice of a walk spends its time on its first
// row, so a walk of many rows takes many turns, as on a big book.
class SlowClock : public ManualClock {
public:
    using ManualClock::ManualClock;
    double now() override {
        advance(0.02);
        return ManualClock::now();
    }
};

struct Window : test::RegisterWindow {
    Window() : RegisterWindow(QDateTime(QDate(2026, 3, 10), QTime(9, 0))) {}

    OutlineController& tree() { return *pane->controller().outlineController(); }
    bool walking(const QString& key) { return tree().isRunningBalanceWalking(key); }
    bool settled() {
        return runEventLoopUntil(
            [&] {
                return !walking(Register::BalanceKey) && !walking(Register::ClearedBalanceKey) &&
                       !walking(Register::CurrentBalanceKey);
            },
            std::chrono::milliseconds(60000));
    }
    // The cleared figure's walk run to its end by hand while the balance's has only begun: a walk with fewer
    // rows to sum ends first on a big book.
    void endClearedWalkFirst() {
        tree().handleRunningBalanceTimer(Register::BalanceKey);
        ASSERT_TRUE(walking(Register::BalanceKey));
        for (int tick = 0; walking(Register::ClearedBalanceKey) && tick < 100000; ++tick)
            tree().handleRunningBalanceTimer(Register::ClearedBalanceKey);
        ASSERT_FALSE(walking(Register::ClearedBalanceKey));
        ASSERT_TRUE(walking(Register::BalanceKey));
    }
    void click(const QString& identifier) {
        QHeaderView* header = pane->outlineView()->header();
        const int logical = pane->model()->columnForIdentifier(identifier);
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                        header->viewport()->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &event);
        }
    }
    QStringList column(const QString& identifier) {
        QStringList out;
        for (OutlineItem* row : pane->visibleRows())
            out << pane->cellText(row, identifier);
        return out;
    }
};

} // namespace

TEST(RegisterFigures, TheBalanceCaptionNeverShowsASumStillBeingWorkedOut) {
    Window w;
    for (int day = 1; day <= 20; ++day)
        w.books.entry(w.books.checking, w.books.groceries, 10, QDate(2026, 2, day));
    w.open();
    ASSERT_TRUE(w.settled());
    const QString whole = w.pane->balanceCaption(0);
    EXPECT_EQ(whole, QStringLiteral("Balance: 200.00"));

    // Rows come in as an import's slice brings them; the balance is summed again in many turns.
    SlowClock slow(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedSlow(slow);
    for (int i = 0; i < 300; ++i)
        w.books.entry(w.books.checking, w.books.rent, 1, QDate(2026, 3, 1 + i % 28));
    w.books.context->processPendingChanges();
    w.endClearedWalkFirst();
    EXPECT_EQ(w.pane->balanceCaption(0), whole) << "the last whole figure stays while the new one is summed";
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.pane->balanceCaption(0), QStringLiteral("Balance: 500.00"));

    // Opened afresh there is no whole figure yet: the caption says it is being worked out.
    w.pane->controller().setAccounts({w.books.checking});
    ASSERT_TRUE(w.pane->controller().reloadWithTimeout(86400));
    w.endClearedWalkFirst();
    EXPECT_EQ(w.pane->balanceCaption(0), QStringLiteral("Balance: Calculating%1").arg(QChar(0x2026)));
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.pane->balanceCaption(0), QStringLiteral("Balance: 500.00"));
}

TEST(RegisterFigures, AfterASortNoRowShowsTheFigureOfTheOrderBefore) {
    Window w;
    w.books.entry(w.books.checking, w.books.groceries, 100, QDate(2026, 3, 1));
    w.books.entry(w.books.checking, w.books.groceries, -30, QDate(2026, 3, 2));
    w.books.entry(w.books.checking, w.books.groceries, -10, QDate(2026, 3, 3));
    w.open();
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.column("balance"), (QStringList{"100.00", "70.00", "60.00"}));
    w.click("creditAmount");
    // Until the sum in the new order reaches them, the rows show no figure rather than the old one.
    EXPECT_EQ(w.column("balance"), (QStringList{"", "", ""}));
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.column("creditAmount"), (QStringList{"10.00", "30.00", ""}));
    EXPECT_EQ(w.column("balance"), (QStringList{"-10.00", "-40.00", "60.00"}));
}

TEST(RegisterFigures, TheRowsOfADayStandAlikeWhicheverSortTheUserComesBackFrom) {
    Window w;
    // Made in this order on one day, each with its own withdrawal.
    for (const double amount : {-30.0, -10.0, -20.0, -40.0, -5.0})
        w.books.entry(w.books.checking, w.books.groceries, amount, QDate(2026, 3, 4));
    w.books.entry(w.books.checking, w.books.groceries, 500, QDate(2026, 3, 1));
    w.open();
    ASSERT_TRUE(w.settled());
    const QStringList loaded = w.column("creditAmount");
    const QStringList balances = w.column("balance");
    EXPECT_EQ(loaded, (QStringList{"", "30.00", "10.00", "20.00", "40.00", "5.00"})) << "as they were made";
    for (const char* from : {"creditAmount", "debitAmount", "name", "balance", "transferAccount"}) {
        SCOPED_TRACE(from);
        w.click(QString::fromLatin1(from));
        ASSERT_TRUE(w.settled());
        w.click(QStringLiteral("date"));
        ASSERT_TRUE(w.settled());
        EXPECT_EQ(w.column("creditAmount"), loaded);
        EXPECT_EQ(w.column("balance"), balances);
    }
}

TEST(RegisterFigures, SortedByBalanceEachRowShowsTheBalanceAfterItByDateAndFollowsAChange) {
    Window w;
    w.books.entry(w.books.checking, w.books.groceries, 100, QDate(2026, 3, 1));
    LedgerTransaction* second = w.books.entry(w.books.checking, w.books.groceries, -30, QDate(2026, 3, 2));
    w.books.entry(w.books.checking, w.books.groceries, -10, QDate(2026, 3, 3));
    w.open();
    ASSERT_TRUE(w.settled());
    w.click("balance");
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.column("balance"), (QStringList{"60.00", "70.00", "100.00"}));
    EXPECT_EQ(w.pane->balanceCaption(0), QStringLiteral("Balance: 60.00"));
    // A changed amount moves the balances after it by date, and the rows with them. One leg is changed straight
    // in the books, the other left as it was.
    w.plantedFaults = {test::BookInvariant::EntriesBalance, test::BookInvariant::NetWorthIsEquity,
                       test::BookInvariant::NoErrorsFound};
    second->setAmount(50);
    w.books.context->processPendingChanges();
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.column("balance"), (QStringList{"100.00", "140.00", "150.00"}));
    EXPECT_EQ(w.column("creditAmount"), (QStringList{"", "10.00", ""}));
    EXPECT_EQ(w.pane->balanceCaption(0), QStringLiteral("Balance: 140.00"));
}

// Rows that come in one change, as an import's slice brings them, before rows already there: each row ends at
// its place by the balances after them all.
TEST(RegisterFigures, SortedByBalanceRowsThatComeTogetherStandByTheNewBalances) {
    Window w;
    w.books.entry(w.books.checking, w.books.groceries, 100, QDate(2026, 3, 1));
    w.books.entry(w.books.checking, w.books.groceries, -30, QDate(2026, 3, 2));
    w.books.entry(w.books.checking, w.books.groceries, -10, QDate(2026, 3, 3));
    w.open();
    ASSERT_TRUE(w.settled());
    w.click("balance");
    ASSERT_TRUE(w.settled());
    w.books.entry(w.books.checking, w.books.groceries, 500, QDate(2026, 2, 28));
    w.books.entry(w.books.checking, w.books.groceries, -200, QDate(2026, 3, 2));
    w.books.entry(w.books.checking, w.books.groceries, 5, QDate(2026, 3, 4));
    w.books.context->processPendingChanges();
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.column("balance"), (QStringList{"360.00", "365.00", "370.00", "500.00", "570.00", "600.00"}));
    EXPECT_EQ(w.column("creditAmount"), (QStringList{"10.00", "", "200.00", "", "30.00", ""}));
    EXPECT_EQ(w.pane->balanceCaption(0), QStringLiteral("Balance: 365.00"));
}

// An import's slice brings hundreds of rows in one change: sorted by balance they stand, with their figures, as in
// a register opened afresh on the same books.
TEST(RegisterFigures, SortedByBalanceHundredsOfRowsInOneChangeStandAsInAFreshRegister) {
    Window w;
    for (int day = 1; day <= 20; ++day)
        w.books.entry(w.books.checking, w.books.groceries, 10 * day - 75, QDate(2026, 2, day));
    w.open();
    ASSERT_TRUE(w.settled());
    w.click("balance");
    ASSERT_TRUE(w.settled());
    ASSERT_TRUE(w.pane->controller().sortsByBalance());
    // Before, among and after the rows there.
    for (int i = 0; i < 300; ++i)
        w.books.entry(w.books.checking, w.books.groceries, (i % 7) * 13 - 40, QDate(2026, 1, 20).addDays(i % 60));
    w.books.context->processPendingChanges();
    ASSERT_TRUE(w.settled());
    const QStringList columns{"date", "debitAmount", "creditAmount", "balance"};
    QList<QStringList> shown;
    for (const QString& column : columns)
        shown << w.column(column);
    ASSERT_EQ(shown.first().size(), 320);
    const QString caption = w.pane->balanceCaption(0);

    w.open();
    ASSERT_TRUE(w.settled());
    if (!w.pane->controller().sortsByBalance())
        w.click("balance");
    ASSERT_TRUE(w.settled());
    for (qsizetype i = 0; i < columns.size(); ++i)
        EXPECT_EQ(w.column(columns[i]), shown[i]) << columns[i].toStdString();
    EXPECT_EQ(w.pane->balanceCaption(0), caption);
}

// An import's slices come while its session holds the books, their entries still under way: the rows they
// bring are placed but drawn only once the session ends. A small change under a sheet is drawn at once.
TEST(RegisterFigures, HundredsOfRowsComingUnderAModalSessionAreDrawnOnceItEnds) {
    Window w;
    w.open();
    ASSERT_TRUE(w.settled());
    QWidget* viewport = w.pane->outlineView()->viewport();
    std::optional<ModalSession> modal(std::in_place, w.books.document.get(), ModalDepth::Role::Document);
    w.books.entry(w.books.checking, w.books.groceries, -5, QDate(2026, 3, 1));
    w.books.context->processPendingChanges();
    EXPECT_TRUE(viewport->updatesEnabled()) << "one row";
    for (int i = 0; i < 300; ++i)
        w.books.entry(w.books.checking, w.books.groceries, 2, QDate(2026, 3, 2));
    w.books.context->processPendingChanges();
    EXPECT_EQ(w.tree().totalNumberOfItems(), 301);
    EXPECT_FALSE(viewport->updatesEnabled());
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(viewport->updatesEnabled()) << "drawn while the session held the books";
    modal.reset();
    ASSERT_TRUE(runEventLoopUntil([&] { return viewport->updatesEnabled(); }));
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.column("balance").last(), QStringLiteral("595.00"));
}

// Under an import's modal session its rows go in unsorted, under any sort, and the register is sorted once as the
// session ends: then, and after the import's last change that comes only after it, they stand with their figures
// as in a register opened afresh.
TEST(RegisterFigures, RowsComingUnderAModalSessionStandUnderEverySortAsInAFreshRegister) {
    const struct {
        const char* column;
        int clicks;
    } sorts[] = {{"balance", 1}, {"balance", 2}, {"date", 2}, {"creditAmount", 1}, {"debitAmount", 2}, {"name", 1}};
    const QStringList columns{"date", "name", "debitAmount", "creditAmount", "balance"};
    for (const auto& sort : sorts) {
        SCOPED_TRACE(std::string(sort.column) + " clicked " + std::to_string(sort.clicks));
        Window w;
        for (int day = 1; day <= 20; ++day)
            w.books.entry(w.books.checking, w.books.groceries, 10 * day - 75, QDate(2026, 2, day),
                          QStringLiteral("Shop %1").arg(day % 4));
        w.open();
        ASSERT_TRUE(w.settled());
        for (int click = 0; click < sort.clicks; ++click)
            w.click(QString::fromLatin1(sort.column));
        ASSERT_TRUE(w.settled());
        const QStringList keys = w.tree().sortKeyPaths();
        const bool ascending = w.tree().sortsInAscendingOrder();
        ASSERT_FALSE(keys.isEmpty());
        std::optional<ModalSession> modal(std::in_place, w.books.document.get(), ModalDepth::Role::Document);
        // Before, among and after the rows there; then a small change while the sort is still owed.
        for (int i = 0; i < 300; ++i)
            w.books.entry(w.books.checking, w.books.groceries, (i % 7) * 13 - 40, QDate(2026, 1, 20).addDays(i % 60),
                          QStringLiteral("Import %1").arg(i % 5));
        w.books.context->processPendingChanges();
        for (int i = 0; i < 3; ++i)
            w.books.entry(w.books.checking, w.books.rent, 7 - i, QDate(2026, 2, 10 + i), QStringLiteral("Late"));
        w.books.context->processPendingChanges();
        modal.reset();
        // The import's last slice is announced after its session has ended.
        for (int i = 0; i < 2; ++i)
            w.books.entry(w.books.checking, w.books.rent, -3 - i, QDate(2026, 1, 25 + i), QStringLiteral("Last"));
        w.books.context->processPendingChanges();
        ASSERT_TRUE(w.settled());
        QList<QStringList> shown;
        for (const QString& column : columns)
            shown << w.column(column);
        ASSERT_EQ(shown.first().size(), 325);
        const QString caption = w.pane->balanceCaption(0);

        w.open();
        ASSERT_TRUE(w.settled());
        for (int click = 0;
             click < 3 && (w.tree().sortKeyPaths() != keys || w.tree().sortsInAscendingOrder() != ascending); ++click) {
            w.click(QString::fromLatin1(sort.column));
            ASSERT_TRUE(w.settled());
        }
        ASSERT_EQ(w.tree().sortKeyPaths(), keys);
        ASSERT_EQ(w.tree().sortsInAscendingOrder(), ascending);
        for (qsizetype i = 0; i < columns.size(); ++i)
            EXPECT_EQ(w.column(columns[i]), shown[i]) << columns[i].toStdString();
        EXPECT_EQ(w.pane->balanceCaption(0), caption);
    }
}

// An undone import takes hundreds of rows away in one change, the rows that leave together: the register is left
// as one opened afresh on the same books.
TEST(RegisterFigures, HundredsOfRowsUndoneInOneStepLeaveTheRowsOfAFreshRegister) {
    Window w;
    for (int day = 1; day <= 20; ++day)
        w.books.entry(w.books.checking, w.books.groceries, 10 * day - 75, QDate(2026, 2, day));
    w.books.context->processPendingChanges();
    w.books.undoManager()->removeAllActions();
    w.open();
    ASSERT_TRUE(w.settled());
    w.click("balance");
    ASSERT_TRUE(w.settled());
    const QStringList columns{"date", "debitAmount", "creditAmount", "balance"};
    QList<QStringList> before;
    for (const QString& column : columns)
        before << w.column(column);
    {
        const UndoManager::Step step(w.books.undoManager(), QStringLiteral("Import"), UndoManager::Step::Separate);
        for (int i = 0; i < 300; ++i)
            w.books.entry(w.books.checking, w.books.groceries, (i % 7) * 13 - 40, QDate(2026, 1, 20).addDays(i % 60));
    }
    w.books.context->processPendingChanges();
    ASSERT_TRUE(w.settled());
    ASSERT_EQ(w.column("date").size(), 320);
    ASSERT_TRUE(w.send(QStringLiteral("undo:")));
    ASSERT_TRUE(w.settled());
    for (qsizetype i = 0; i < columns.size(); ++i)
        EXPECT_EQ(w.column(columns[i]), before[i]) << columns[i].toStdString();
    EXPECT_EQ(w.tree().totalNumberOfItems(), 20);
}

TEST(RegisterFigures, TheBalanceCaptionShowsTheWholeBalanceAsTheColumnShowsTheLastRows) {
    // The account's currency sets the places: the caption may not fall back to two of its own.
    for (int places : {2, 0, 3}) {
        SCOPED_TRACE(places);
        Window w;
        Currency* currency = w.books.currency(QStringLiteral("Local"), QStringLiteral("LCL"), 1);
        currency->setDecimalPlaces(places);
        w.books.checking->setCurrency(currency);
        w.books.entry(w.books.checking, w.books.groceries, -210199.275, QDate(2026, 3, 1));
        w.books.entry(w.books.checking, w.books.groceries, 12.5, QDate(2026, 3, 2));
        // Written straight into the books, an amount of whole units beside the same one in cents does not balance.
        if (places == 0)
            w.plantedFaults = {test::BookInvariant::EntriesBalance, test::BookInvariant::NetWorthIsEquity,
                               test::BookInvariant::NoErrorsFound};
        w.open();
        ASSERT_TRUE(w.settled());
        const QStringList balances = w.column(QStringLiteral("balance"));
        ASSERT_FALSE(balances.isEmpty());
        EXPECT_EQ(w.pane->balanceCaption(0), QStringLiteral("Balance: ") + balances.last());
    }
}

// A focused range that holds no row: the balances read what the account held as the range began, as a range with
// rows starts from, nothing reading as the column's "-". No caption reads "N/A".
TEST(RegisterFigures, AnEmptyRangeShowsTheBalanceItStartsFrom) {
    Window w;
    w.books.entry(w.books.checking, w.books.groceries, 100, QDate(2026, 2, 1));
    LedgerTransaction* cleared = w.books.entry(w.books.checking, w.books.groceries, -30, QDate(2026, 3, 5));
    cleared->setClearedDate(QDateTime(QDate(2026, 3, 6), QTime(12, 0)));
    w.open();
    ASSERT_TRUE(w.settled());
    const struct {
        const char* name;
        QDate first, last;
        QString balance, cleared;
    } cases[] = {
        {"after every row", QDate(2026, 4, 1), QDate(2026, 4, 30), "70.00", "-30.00"},
        {"between the rows", QDate(2026, 2, 10), QDate(2026, 2, 20), "100.00", "-"},
        {"before every row", QDate(2026, 1, 1), QDate(2026, 1, 31), "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CalendarDateInterval period(QDateTime(c.first, QTime(0, 0)), QDateTime(c.last, QTime(23, 59, 59)));
        ASSERT_TRUE(w.send("focusOnDateRange:", QVariant::fromValue(period)));
        ASSERT_TRUE(w.settled());
        ASSERT_TRUE(w.pane->visibleRows().isEmpty());
        EXPECT_EQ(w.pane->balanceCaption(0), QStringLiteral("Balance: ") + c.balance);
        EXPECT_EQ(w.pane->balanceCaption(1), QStringLiteral("Cleared Balance: ") + c.cleared);
    }
}
