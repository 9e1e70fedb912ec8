/*
 * Exercises the budget outline as an item model over a real document: group 0 holds income lines
 * and group 1 expense lines, each with cells computed from posted legs. A test posts entries,
 * gives the outline its budgets and date range, and calls reload, which also creates missing
 * lines. Later edits reach the outline when the context processes its pending changes. The outline
 * keeps computed figures, and computedCount lets the tests see which lines were worked out again.
 */
#include "document/AccountingDocument.h"
#include "library/BudgetOutline.h"
#include "model/AccountType.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "platform/core/UndoManager.h"
#include "support/DocumentBooks.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// Members are initialized in declaration order, so the document must stay first: the context and
// the accounts are all obtained from it. It is also destroyed last for the same reason.
struct BudgetBooks {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    LedgerAccount* salary = test::addAccount(*document, "Salary", AccountType::Income);
    LedgerAccount* rent = test::addAccount(*document, "Rent", AccountType::Expense);
    LedgerAccount* food = test::addAccount(*document, "Food", AccountType::Expense);
    LedgerAccount* bank = test::addAccount(*document, "Bank", AccountType::Bank);
    Budget* budget = nullptr;

    BudgetBooks() {
        budget = context->insert<Budget>(Budget::EntityName);
        budget->setName("Household");
        // Pending changes are processed before the undo stack is cleared, so the setup cannot
        // leave steps behind that a later canUndo check would find.
        context->processPendingChanges();
        context->undoManager()->removeAllActions();
    }
    // Posts a two-leg entry on the 10th of the given month in 2024 and returns the leg on the
    // given account, not the bank leg, so that a test can edit, move or delete it.
    LedgerTransaction* post(LedgerAccount* account, double amount, int month) {
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        entry->setDate(QDateTime(QDate(2024, month, 10), QTime(12, 0)));
        LedgerTransaction* first = nullptr;
        for (auto [into, value] : {std::pair{account, amount}, std::pair{bank, -amount}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(leg);
            leg->setAccount(into);
            leg->setAmount(value);
            if (!first)
                first = leg;
        }
        return first;
    }
};

const CalendarDateInterval outlineYear(QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                       QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));

// Reads a cell's displayed text. A negative row means the group's own row; otherwise the row is
// looked up under the group's column 0 index, which serves as the parent whatever column is asked
// for.
QString cell(const BudgetOutline& outline, int group, int row, int column) {
    const QModelIndex parent = outline.index(group, 0);
    return (row < 0 ? outline.index(group, column) : outline.index(row, column, parent)).data().toString();
}

} // namespace

TEST(BudgetOutlineTest, MissingLinesWithoutUndoGroupsSortedAndFigures) {
    BudgetBooks books;
    books.post(books.salary, -500, 3);
    books.post(books.rent, 90, 4);
    books.context->processPendingChanges();
    books.context->undoManager()->removeAllActions();
    BudgetOutline outline(books.context, books.document->accountingLibrary());
    outline.setBudgets({books.budget});
    outline.setDateRange(outlineYear);
    outline.reload();
    // Every account got a line, the bank too, with no undo step.
    EXPECT_EQ(books.budget->budgetAmounts().size(), 4);
    EXPECT_FALSE(books.context->undoManager()->canUndo());
    // Four lines exist in the budget but only three are shown: Salary under income, Food and Rent
    // under expenses. The bank's line appears in neither group.
    EXPECT_EQ(outline.rowCount(outline.index(0, 0)), 1);
    EXPECT_EQ(outline.rowCount(outline.index(1, 0)), 2);
    // Rent was added to the document before Food, so this order comes from sorting by label.
    EXPECT_EQ(cell(outline, 1, 0, BudgetOutline::LabelColumn), "Food");
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::LabelColumn), "Rent");
    // 'None' lines have no figures; the group sums skip them.
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::ActualColumn), "");
    EXPECT_EQ(cell(outline, 1, -1, BudgetOutline::BudgetedColumn), "$0.00") << "money, as every window shows it";
    // A second reload finds nothing missing.
    EXPECT_EQ(BudgetOutline::insertMissingAmounts(books.budget, books.document->accountingLibrary()), 0);

    // Monthly 100 on rent: 1200 budgeted, 90 spent, 1110 available in green.
    const QModelIndex rent = outline.index(1, BudgetOutline::FrequencyColumn, outline.index(1, 0));
    ASSERT_TRUE(outline.setData(rent, QVariant::fromValue(quint32(fourCC("Mnth")))));
    ASSERT_TRUE(outline.setData(rent.siblingAtColumn(BudgetOutline::AmountColumn), "100"));
    EXPECT_EQ(books.context->undoManager()->undoActionName(), QString("Amount \u201C100\u201D"));
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::BudgetedColumn), "$1,200.00");
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::AvailableColumn), "$1,110.00");
    EXPECT_EQ(rent.siblingAtColumn(BudgetOutline::AvailableColumn).data(Qt::ForegroundRole).value<QColor>(),
              QColor::fromRgbF(0, 0.5, 0));
    // Food is still 'None' and adds nothing, so the group total equals Rent's 1200.
    EXPECT_EQ(cell(outline, 1, -1, BudgetOutline::BudgetedColumn), "$1,200.00");
    // Bad input commits nothing.
    EXPECT_FALSE(outline.setData(rent.siblingAtColumn(BudgetOutline::AmountColumn), "12x"));
    EXPECT_FALSE(outline.setData(rent, QVariant::fromValue(quint32(fourCC("Odd?")))));
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::AmountColumn), "$100.00");
    EXPECT_EQ(rent.siblingAtColumn(BudgetOutline::AmountColumn).data(Qt::EditRole).toString(), "100")
        << "edited as typed";
}

TEST(BudgetOutlineTest, ChangeHandlerForgetsOnlyTheLinesItMust) {
    BudgetBooks books;
    LedgerTransaction* paid = books.post(books.rent, 90, 4);
    books.post(books.food, 40, 5);
    BudgetOutline outline(books.context, books.document->accountingLibrary());
    outline.setBudgets({books.budget});
    outline.setDateRange(outlineYear);
    outline.reload();
    // A line with frequency 'None' has no figures, so both expense lines need a real one before
    // recomputation can be counted.
    for (BudgetAmount* line : outline.lines(BudgetOutline::ExpensesGroup))
        line->setFrequency(fourCC("Mnth"));
    books.context->processPendingChanges();
    // Asking for each line's figures once fills the outline's stored results, so the count taken
    // next is a baseline with nothing left to compute.
    for (BudgetAmount* line : outline.lines(BudgetOutline::ExpensesGroup))
        outline.figures(line);
    const int before = outline.computedCount();

    // An updated leg: only its account's line is computed again.
    paid->setAmount(120);
    // The outline learns of the new amount here. Both lines are asked for again below, yet the
    // count rises by one, because Food's figures are still held.
    books.context->processPendingChanges();
    for (BudgetAmount* line : outline.lines(BudgetOutline::ExpensesGroup))
        outline.figures(line);
    EXPECT_EQ(outline.computedCount(), before + 1);
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::ActualColumn), "$120.00");

    // A deleted leg forgets every line.
    books.context->deleteObject(paid);
    books.context->processPendingChanges();
    // Rent is still a monthly line, so with its leg gone it shows zero and not a blank.
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::ActualColumn), "$0.00");
    // Figures are computed on demand: both lines were forgotten, but only Rent has been read
    // since, so the count goes from before + 1 to before + 2.
    EXPECT_EQ(outline.computedCount(), before + 2);

    // A new account reloads with its line; a deleted budget empties the outline.
    test::addAccount(*books.document, "Travel", AccountType::Expense);
    books.context->processPendingChanges();
    EXPECT_EQ(outline.rowCount(outline.index(1, 0)), 3);
    books.context->deleteObject(books.budget);
    books.context->processPendingChanges();
    EXPECT_EQ(outline.rowCount(outline.index(1, 0)), 0);
    EXPECT_EQ(outline.currentBudget(), nullptr);
}

// Moving a leg affects two lines, yet afterwards the leg refers only to its new account. The line
// of the account it left must be refreshed as well, or the 90 would show under both Food and Rent.
TEST(BudgetOutlineTest, LegMovedToAnotherAccountUpdatesBothLines) {
    BudgetBooks books;
    LedgerTransaction* paid = books.post(books.rent, 90, 4);
    BudgetOutline outline(books.context, books.document->accountingLibrary());
    outline.setBudgets({books.budget});
    outline.setDateRange(outlineYear);
    outline.reload();
    for (BudgetAmount* line : outline.lines(BudgetOutline::ExpensesGroup))
        line->setFrequency(fourCC("Mnth"));
    books.context->processPendingChanges();
    // Expenses sort as Food, Rent.
    EXPECT_EQ(cell(outline, 1, 0, BudgetOutline::ActualColumn), "$0.00");
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::ActualColumn), "$90.00");
    // The two reads above have already computed Food and Rent, so any rise from here on comes from
    // the move.
    const int before = outline.computedCount();

    paid->setAccount(books.food);
    books.context->processPendingChanges();
    EXPECT_EQ(cell(outline, 1, 0, BudgetOutline::ActualColumn), "$90.00");
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::ActualColumn), "$0.00");
    // Only the two lines are computed again.
    EXPECT_EQ(outline.computedCount(), before + 2);

    // Moving the leg back checks that the outline followed the first move: the account being left
    // is now Food, not the one the leg had when the outline was loaded.
    paid->setAccount(books.rent);
    books.context->processPendingChanges();
    EXPECT_EQ(cell(outline, 1, 0, BudgetOutline::ActualColumn), "$0.00");
    EXPECT_EQ(cell(outline, 1, 1, BudgetOutline::ActualColumn), "$90.00");
}
