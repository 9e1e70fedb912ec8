/*
 * These tests drive the transfers controller over a real in-memory document and a recording table,
 * without widgets. A test selects a leg with setTransaction, types into cells through commitText,
 * and then compares the rows as text with the legs, the caption and the undo history behind them.
 * The table calls nothing back by itself, so a test that changes the selection must also tell the
 * controller. Changes made directly in the books, or by undo, are processed by the context before
 * the rows are read again.
 */
#include "model/CalendarEvent.h"
#include "model/ScheduledTransaction.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionType.h"
#include "platform/core/Decimal.h"
#include "register/LedgerTransactionsViewTransfersController.h"
#include "support/RegisterBooks.h"
#include "support/ScheduledBooks.h"

#include <gtest/gtest.h>

using namespace wf;
using wf::test::RegisterBooks;
using Transfers = LedgerTransactionsViewTransfersController;

namespace {

const QDate TransfersDay(2026, 3, 2);

// A recording table: what the controller asked of it, and the rows the test selected.
struct RecordingTransfersTable : TransfersTableView {
    int reloads = 0;
    QString caption;
    bool addEnabled = false;
    bool removeEnabled = false;
    QList<int> selection;
    QList<std::pair<int, QString>> edits;
    int focuses = 0;
    bool editing = false;

    void reloadData() override { ++reloads; }
    void setStatusCaption(const QString& text) override { caption = text; }
    void setAddEnabled(bool enabled) override { addEnabled = enabled; }
    void setRemoveEnabled(bool enabled) override { removeEnabled = enabled; }
    QList<int> selectedRows() const override { return selection; }
    void deselectAll() override { selection.clear(); }
    void focusTable() override { ++focuses; }
    bool isEditing() const override { return editing; }
    // Opening a cell selects its row and logs the request, but leaves the editing flag as the test
    // set it.
    void editCell(int row, const QString& column) override {
        selection = {row};
        edits.append({row, column});
    }
};

// Members are destroyed in reverse order, so the controller goes before the table it points to,
// and both go before the books. The destructor body runs ahead of all that and detaches the
// selected leg while its document is still alive.
struct TransfersFixture {
    RegisterBooks books;
    RecordingTransfersTable table;
    Transfers transfers;

    TransfersFixture() { transfers.setView(&table); }
    ~TransfersFixture() { transfers.setTransaction(nullptr); }

    // Each row as "account | amount", the account's placeholder in brackets.
    QStringList rows() {
        QStringList out;
        for (int row = 0; row < transfers.numberOfRows(); ++row) {
            const auto account = transfers.cell(row, Transfers::AccountColumn, false);
            // A leg without an account has empty text, so its placeholder stands in: "[unassigned]
            // | 40.00". The brackets keep it distinct from an account that really has that name.
            out << (account.text.isEmpty() ? "[" + account.placeholder + "]" : account.text) + " | " +
                       transfers.cell(row, Transfers::AmountColumn, false).text;
        }
        return out;
    }
    Transfers::EditResult type(int row, const QString& column, const QString& text) {
        return transfers.commitText(row, column, text);
    }
    UndoManager* undo() { return books.undoManager(); }
    // The legs the books hold for the entry of a leg, counted afresh.
    qsizetype legsOfEntry(LedgerTransaction* leg) { return leg->journalEntry()->transactions().size(); }
};

QString quoted(const QString& column, const QString& text) {
    // The result is the undo name of a cell edit, such as Amount followed by 60.00 in curly
    // quotes. All four arguments are filled in one pass, so a percent sign inside the text is not
    // taken for a marker.
    return QStringLiteral("%1 %2%3%4").arg(column, QChar(0x201C), text, QChar(0x201D));
}

} // namespace

TEST(TransfersTable, ChangingTheOtherLegOfATransferMakesASplitWithAnUnassignedLegLast) {
    // Both signs run the same steps. With 100 the other leg holds -100, with -100 it holds 100,
    // and the table has to show 100.00 either way.
    for (const double amount : {100.0, -100.0}) {
        SCOPED_TRACE(amount);
        TransfersFixture f;
        LedgerTransaction* paid = f.books.entry(f.books.checking, f.books.groceries, amount, TransfersDay, "Shop");
        f.books.context->processPendingChanges();
        // Building the entry registers undo steps of its own. Clearing them leaves only the edits
        // below for undo to take back.
        f.undo()->removeAllActions();
        f.transfers.setTransaction(paid);
        EXPECT_EQ(f.rows(), QStringList{"Groceries | 100.00"}) << "the other leg shows as a positive share";
        EXPECT_EQ(f.table.caption, QString());
        EXPECT_TRUE(f.table.addEnabled);

        const auto result = f.type(0, Transfers::AmountColumn, "60");
        ASSERT_TRUE(result.accepted) << result.error.toStdString();
        // 100 - 60 = 40 is left over, and it goes to a new leg without an account, placed after
        // the edited one. The caption repeats that 40.00 until the leg gets an account.
        EXPECT_EQ(f.rows(), (QStringList{"Groceries | 60.00", "[unassigned] | 40.00"}));
        EXPECT_EQ(f.table.caption, QStringLiteral("Unassigned: 40.00"));
        EXPECT_EQ(paid->amount(), amount) << "the selected leg keeps its amount";
        EXPECT_TRUE(paid->balanced());
        EXPECT_EQ(f.undo()->undoActionName(), quoted("Amount", "60.00"));

        // The unassigned leg takes an account: the split is whole and names both.
        ASSERT_TRUE(f.type(1, Transfers::AccountColumn, "Rent").accepted);
        EXPECT_EQ(f.rows(), (QStringList{"Groceries | 60.00", "Rent | 40.00"}));
        EXPECT_EQ(f.table.caption, QString());
        // With more than one account on the other side, the selected leg describes its transfer by
        // their count instead of a name.
        EXPECT_EQ(paid->transferAccountDescription(), QStringLiteral("[2 accounts]"));

        // One step each: the account, then the amount with the leg it made.
        f.undo()->undo();
        f.books.context->processPendingChanges();
        EXPECT_EQ(f.rows(), (QStringList{"Groceries | 60.00", "[unassigned] | 40.00"}));
        // The second undo takes back the amount and the leg created with it together, so the entry
        // drops from three legs to two.
        f.undo()->undo();
        f.books.context->processPendingChanges();
        EXPECT_EQ(f.rows(), QStringList{"Groceries | 100.00"});
        EXPECT_EQ(f.legsOfEntry(paid), 2);
        EXPECT_EQ(f.table.caption, QString());
    }
}

TEST(TransfersTable, TheSameChangeOnASplitOfThreeLegsRebalancesThroughTheSelectedLeg) {
    TransfersFixture f;
    LedgerTransaction* paid = f.books.entry(f.books.checking, f.books.groceries, 100, TransfersDay, "Shop");
    f.transfers.setTransaction(paid);
    ASSERT_TRUE(f.type(0, Transfers::AmountColumn, "60").accepted);
    ASSERT_TRUE(f.type(1, Transfers::AccountColumn, "Rent").accepted);
    ASSERT_EQ(f.legsOfEntry(paid), 3);

    // 70 + 40 is 10 more than the selected leg's 100. The checks below fix that leg's amount, the
    // overall balance and the first two rows, and leave open whether a further row carries the
    // difference.
    ASSERT_TRUE(f.type(0, Transfers::AmountColumn, "70").accepted);
    EXPECT_EQ(paid->amount(), 100);
    EXPECT_TRUE(paid->balanced());
    // No leg is made for the table: the selected leg's balancing puts the difference where it belongs.
    const QStringList rows = f.rows();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows.mid(0, 2), (QStringList{"Groceries | 70.00", "Rent | 40.00"}));
}

TEST(TransfersTable, ASubordinateLegShowsOnlyItsPrimaryReadOnlyInItsAccount) {
    TransfersFixture f;
    LedgerTransaction* paid = f.books.entry(f.books.checking, f.books.groceries, 100, TransfersDay, "Shop");
    f.transfers.setTransaction(paid);
    ASSERT_TRUE(f.type(0, Transfers::AmountColumn, "60").accepted);
    ASSERT_TRUE(f.type(1, Transfers::AccountColumn, "Rent").accepted);
    // The balancing legs come in row order, so the first is the Groceries leg of row 0. The
    // downcast holds because the legs of a journal entry are LedgerTransaction objects.
    auto* groceries = static_cast<LedgerTransaction*>(f.transfers.balancingTransactions().first());
    ASSERT_TRUE(groceries->subordinate());

    f.transfers.setTransaction(groceries);
    EXPECT_TRUE(f.transfers.displaysPrimaryTransactionOnly());
    // The account comes from the primary leg but the figure from the selected one: Groceries holds
    // -60, so the row reads 60.00 and not the 100.00 of Checking.
    EXPECT_EQ(f.rows(), QStringList{"Checking | 60.00"}) << "the size of the selected leg's own amount";
    EXPECT_FALSE(f.transfers.shouldEdit(Transfers::AccountColumn, 0));
    EXPECT_TRUE(f.transfers.shouldEdit(Transfers::AmountColumn, 0));
    EXPECT_FALSE(f.table.addEnabled);
    f.table.selection = {0};
    // Setting the selection on the recording table notifies nobody, so the controller has to be
    // told before the remove button is checked.
    f.transfers.selectionDidChange();
    EXPECT_FALSE(f.table.removeEnabled);

    // The typed size goes to the selected leg, which keeps its side; the primary balances it.
    ASSERT_TRUE(f.type(0, Transfers::AmountColumn, "65").accepted);
    // The typed 65 carries no sign. The leg was at -60, so it becomes -65 and stays on its side of
    // the entry.
    EXPECT_EQ(groceries->amount(), -65);
    EXPECT_TRUE(paid->balanced());
}

TEST(TransfersTable, RealizedGainLegsAreNoRowsAndSelectedOneEditsNothing) {
    TransfersFixture f;
    LedgerTransaction* paid = f.books.entry(f.books.checking, f.books.groceries, 100, TransfersDay, "Shop");
    // The gain leg joins the same entry as the other two and has an account, so its transaction
    // type is what keeps it out of the rows.
    auto* gain = f.books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    gain->setJournalEntry(paid->journalEntry());
    gain->setAccount(f.books.rent);
    gain->setTransactionType(TransactionType::RealizedGain);
    f.transfers.setTransaction(paid);
    EXPECT_EQ(f.rows(), QStringList{"Groceries | 100.00"});

    f.transfers.setTransaction(gain);
    EXPECT_FALSE(f.table.addEnabled);
    // The number of rows is left open here; what matters is that each row shown refuses editing in
    // all three columns.
    for (int row = 0; row < f.transfers.numberOfRows(); ++row)
        for (const QString& column : {Transfers::AccountColumn, Transfers::AmountColumn, Transfers::MemoColumn})
            EXPECT_FALSE(f.transfers.shouldEdit(column, row)) << column.toStdString();
}

TEST(TransfersTable, DeletingARowLeavesThePostingUnbalancedWithTheCaptionSeenFromTheLeg) {
    for (const double amount : {100.0, -100.0}) {
        SCOPED_TRACE(amount);
        TransfersFixture f;
        LedgerTransaction* paid = f.books.entry(f.books.checking, f.books.groceries, amount, TransfersDay, "Shop");
        f.transfers.setTransaction(paid);
        ASSERT_TRUE(f.type(0, Transfers::AmountColumn, "60").accepted);
        ASSERT_TRUE(f.type(1, Transfers::AccountColumn, "Rent").accepted);
        f.books.context->processPendingChanges();

        f.table.selection = {1};
        f.transfers.selectionDidChange();
        EXPECT_TRUE(f.table.removeEnabled);
        f.transfers.deleteSelectedTransactions();
        // Deletion does not hand the 40.00 to another leg: no unassigned row appears, and the
        // entry keeps 100 against 60. This differs from typing an amount into a two-leg transfer,
        // which creates a leg for the remainder.
        EXPECT_EQ(f.rows(), QStringList{"Groceries | 60.00"});
        // The caption is positive for both signs, because the gap is measured from the selected
        // leg's side.
        EXPECT_EQ(f.table.caption, QStringLiteral("Unassigned: 40.00"));
        EXPECT_FALSE(paid->balanced());
        // Row 1 no longer exists, so a selection left over from before the deletion must not keep
        // the remove button on.
        EXPECT_FALSE(f.table.removeEnabled);
        EXPECT_EQ(f.undo()->undoActionName(), QStringLiteral("Delete"));

        f.undo()->undo();
        f.books.context->processPendingChanges();
        EXPECT_EQ(f.rows(), (QStringList{"Groceries | 60.00", "Rent | 40.00"}));
        EXPECT_EQ(f.table.caption, QString());
    }
}

TEST(TransfersTable, AccountsAreReadFromTheListAndNeverTheLegsOwn) {
    TransfersFixture f;
    LedgerTransaction* paid = f.books.entry(f.books.checking, f.books.groceries, 100, TransfersDay, "Shop");
    f.books.context->processPendingChanges();
    f.undo()->removeAllActions();
    f.transfers.setTransaction(paid);
    const TypeAheadFormatter& formatter = f.transfers.accountsFormatter();
    // The two arguments join into the text typed so far. "C" and "h" make "Ch", which Checking
    // would complete if it were offered.
    EXPECT_EQ(formatter.typeAheadStringWithPrefix("C", "h"), QString()) << "the leg's own account is not offered";
    // Another account may begin with C, so this rules out only Checking and does not demand an
    // empty completion.
    EXPECT_NE(formatter.typeAheadStringWithPrefix("", "C"), QStringLiteral("Checking"));
    EXPECT_EQ(formatter.typeAheadStringWithPrefix("", "S"), QStringLiteral("Savings"));

    // The names fail for different reasons: Checking exists but is the selected leg's own account,
    // while Nowhere matches no account. Both must return an error text and leave the row as it
    // was.
    for (const char* refused : {"Checking", "Nowhere"}) {
        SCOPED_TRACE(refused);
        const auto result = f.type(0, Transfers::AccountColumn, refused);
        EXPECT_FALSE(result.accepted);
        EXPECT_FALSE(result.error.isEmpty());
    }
    EXPECT_EQ(f.rows(), QStringList{"Groceries | 100.00"});
    EXPECT_FALSE(f.undo()->canUndo()) << "a refused name leaves no step";
    ASSERT_TRUE(f.type(0, Transfers::AccountColumn, "savings").accepted) << "names are matched ignoring case";
    EXPECT_EQ(f.rows(), QStringList{"Savings | 100.00"});
    EXPECT_EQ(f.undo()->undoActionName(), quoted("Account", "Savings"));
}

TEST(TransfersTable, BadOrUnchangedAmountsCommitNothing) {
    TransfersFixture f;
    LedgerTransaction* paid = f.books.entry(f.books.checking, f.books.groceries, 100, TransfersDay, "Shop");
    f.books.context->processPendingChanges();
    f.undo()->removeAllActions();
    f.transfers.setTransaction(paid);
    // Accepted means the text was read without error, not that anything changed. "100", " 100.00 "
    // and the empty text are accepted yet leave no undo step, while an unfinished sum, a word,
    // over a million digits and nineteen decimals are refused.
    const struct {
        QString text;
        bool accepted;
    } cases[] = {
        {"5+", false},    {QString(1 << 20, QLatin1Char('9')), false},
        {"abc", false},   {"0.1234567890123456789", false},
        {"100.00", true}, // as it stands: nothing to do
        {"100", true},    {" 100.00 ", true},
        {"", true},
    };
    for (const auto& c : cases) {
        // Only the first twenty characters go into the trace, which keeps the text of 1048576
        // nines out of a failure message.
        SCOPED_TRACE(c.text.left(20).toStdString());
        const auto result = f.type(0, Transfers::AmountColumn, c.text);
        EXPECT_EQ(result.accepted, c.accepted) << result.error.toStdString();
        EXPECT_EQ(result.error.isEmpty(), c.accepted);
        EXPECT_EQ(f.rows(), QStringList{"Groceries | 100.00"});
        EXPECT_FALSE(f.undo()->canUndo()) << "nothing was committed";
    }
    // Arithmetic reads into a decimal and commits like any figure.
    ASSERT_TRUE(f.type(0, Transfers::AmountColumn, "12.10*3").accepted);
    // 12.10 * 3 = 36.30. Only the first row is compared, since the other 63.70 now needs a row of
    // its own.
    EXPECT_EQ(f.rows().first(), QStringLiteral("Groceries | 36.30"));
}

TEST(TransfersTable, EnteringTheTableOfALoneLegAddsALegAndOpensItsAccount) {
    TransfersFixture f;
    // Without a second account the entry has a single leg, so the table starts with no rows.
    LedgerTransaction* lone = f.books.entry(f.books.checking, nullptr, 25, TransfersDay, "Deposit");
    f.books.context->processPendingChanges();
    f.undo()->removeAllActions();
    f.transfers.setTransaction(lone);
    EXPECT_EQ(f.transfers.numberOfRows(), 0);
    f.transfers.beginEditing();
    ASSERT_EQ(f.transfers.numberOfRows(), 1);
    EXPECT_EQ(f.table.edits, (QList<std::pair<int, QString>>{{0, Transfers::AccountColumn}}));
    EXPECT_EQ(f.legsOfEntry(lone), 2);
    EXPECT_EQ(f.undo()->undoActionName(), QStringLiteral("Add Transaction"));
    // The added leg starts at zero with no account, although the lone leg holds 25; entering the
    // table does not balance the entry.
    EXPECT_EQ(f.rows(), QStringList{"[unassigned] | 0.00"});

    // With rows, entering opens the first row's account without adding.
    f.table.edits.clear();
    f.transfers.beginEditing();
    EXPECT_EQ(f.transfers.numberOfRows(), 1);
    EXPECT_EQ(f.table.edits, (QList<std::pair<int, QString>>{{0, Transfers::AccountColumn}}));
}

TEST(TransfersTable, ASelectionMovedToAScheduledLegObservesItsEventAndNoLongerTheEntry) {
    TransfersFixture f;
    LedgerTransaction* paid = f.books.entry(f.books.checking, f.books.groceries, 100, TransfersDay, "Shop");
    f.transfers.setTransaction(paid);
    EXPECT_EQ(f.transfers.observedPosting(), paid->journalEntry());
    EXPECT_EQ(f.transfers.journalEntryKeyPath(), QStringLiteral("journalEntry"));

    test::ScheduledBooks scheduled{*f.books.document};
    // The event takes the place of the journal entry as the owner of the legs, so the observed
    // object and the key path to its legs must both change with the selection.
    CalendarEvent* event = scheduled.event(fourCC("Mnth"), 12, QDateTime(TransfersDay, QTime(12, 0)));
    ScheduledTransaction* rent = scheduled.leg(event, f.books.checking, -800, "Rent");
    scheduled.leg(event, f.books.rent, 800, "Rent");
    f.books.context->processPendingChanges();
    f.transfers.setTransaction(rent);
    EXPECT_EQ(f.transfers.observedPosting(), event);
    EXPECT_EQ(f.transfers.transactionsKeyPath(), QStringLiteral("scheduledTransactions"));
    EXPECT_EQ(f.rows(), QStringList{"Rent | 800.00"});

    // A leg the event gains elsewhere shows; the entry left behind is not followed.
    const int reloads = f.transfers.reloadCount();
    // This leg belongs to the entry selected earlier. A reload here would mean the controller
    // still observes that entry.
    static_cast<LedgerTransaction*>(paid->balancingTransactionObjects().first())->setAmount(-50);
    f.books.context->processPendingChanges();
    EXPECT_EQ(f.transfers.reloadCount(), reloads);
    // The leg is added straight to the event and not through the controller, so it can only show
    // up by way of observation.
    scheduled.leg(event, f.books.groceries, 0, "Rent");
    f.books.context->processPendingChanges();
    EXPECT_EQ(f.transfers.numberOfRows(), 2);
    EXPECT_GT(f.transfers.reloadCount(), reloads);

    // A scheduled split is made the same way as an entered one.
    ASSERT_TRUE(f.type(0, Transfers::AmountColumn, "500").accepted);
    EXPECT_TRUE(rent->balanced());
}

TEST(TransfersTable, AMemorizedTransactionsLegsAreItsPrimaryAndSubordinates) {
    TransfersFixture f;
    auto* memorized = f.books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
    memorized->setName("Corner Shop");
    memorized->setAccount(f.books.checking);
    memorized->setAmount(-20);
    auto* transfer = f.books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
    transfer->setAccount(f.books.groceries);
    transfer->setAmount(20);
    // Memorized transactions have no journal entry. The parent link alone makes this one a
    // subordinate leg of the other.
    transfer->setParentTransaction(memorized);
    f.books.context->processPendingChanges();

    f.transfers.setTransaction(memorized);
    EXPECT_EQ(f.rows(), QStringList{"Groceries | 20.00"});
    f.transfers.addTransaction();
    ASSERT_EQ(memorized->subordinateTransactions().size(), 2);
    EXPECT_EQ(f.transfers.numberOfRows(), 2);
    auto* added = static_cast<TemplateTransaction*>(f.transfers.balancingTransactions().last());
    EXPECT_EQ(added->parentTransaction(), memorized);
    // The name was set only on the primary, so the added leg must have received it from there.
    EXPECT_EQ(added->name(), QStringLiteral("Corner Shop"));

    f.transfers.setTransaction(transfer);
    // The primary has two subordinates by now, but the selected one shows a single row: the
    // primary's account with the size of its own amount, 20.
    EXPECT_EQ(f.rows(), QStringList{"Checking | 20.00"}) << "a subordinate shows its primary";
}
