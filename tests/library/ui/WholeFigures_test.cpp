/*
 * Checks that large money figures are never cut off in the ledger summary and budget panes. The
 * fixture builds books with seven- and eight-digit amounts, opens a real library window at a
 * narrow width and lets each test load its pane. A test waits until a known figure is in the
 * model, gives the layout a few event loop turns, then measures column widths and collects elided
 * cells. Measuring before those turns could catch widths from before the last change.
 */
#include "document/AccountingDocument.h"
#include "library/LedgerAccountsLayout.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/BudgetsViewController.h"
#include "library/ui/LedgerAccountsView.h"
#include "library/ui/LedgerViewController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/ElidedCells.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"

#include <QHeaderView>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::addAccount;
using wf::test::failTest;

namespace {

// Books whose balances and budget run to seven digits, in a window narrow enough that the usual columns are
// too small for them.
class WholeFiguresTest : public ::testing::Test {
protected:
    // The pane makers are registered before the window exists, so that they are in place when a
    // test asks it to load a pane. Animation effects are turned off for the window's whole life.
    void SetUp() override {
        UserDefaults::standard().setObject(false, AccountingLibraryWindowController::UsesAnimationEffectsKey);
        PaneRegistry::shared().setMaker(PaneKind::Ledgers, [](AccountingDocument* d) {
            return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<LedgerViewController>(d));
        });
        PaneRegistry::shared().setMaker(PaneKind::Budgets, [](AccountingDocument* d) {
            return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<BudgetsViewController>(d));
        });
        document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        ObjectContext* context = document->managedObjectContext();
        AccountingLibrary* library = document->accountingLibrary();
        LedgerAccount* bank = addAccount(*document, "Checking", AccountType::Bank);
        LedgerAccount* savings = addAccount(*document, "Savings", AccountType::Bank);
        LedgerAccount* card = addAccount(*document, "Card", AccountType::CreditCard);
        LedgerAccount* salary = addAccount(*document, "Salary", AccountType::Income);
        LedgerAccount* rent = addAccount(*document, "Rent", AccountType::Expense);
        // Each account gets one journal entry with a single leg, so its figure is known
        // beforehand: the bank's -12259196.45 is later looked for as "12,259,196.45".
        for (auto [account, amount] : {std::pair{bank, -12259196.45},
                                       {savings, 8759196.45},
                                       {card, -3500000.0},
                                       {salary, 9876543.21},
                                       {rent, 4123456.78}}) {
            auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
            library->generalJournal()->addJournalEntriesObject(entry);
            entry->setDate(QDateTime(QDate::currentDate(), QTime(12, 0)));
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(leg);
            leg->setAccount(account);
            leg->setAmount(amount);
        }
        budget = context->insert<Budget>(Budget::EntityName);
        budget->setName("Household");
        budget->setLibrary(library);
        // Two budget lines, one for an expense and one for income, with amounts long enough to
        // overfill a usual column. The rent line supplies the "9,876,543.21" that the budget test
        // waits for.
        for (auto [account, amount] : {std::pair{rent, -9876543.21}, {salary, 8888888.88}}) {
            auto* line = context->insert<BudgetAmount>(BudgetAmount::EntityName);
            line->setAccount(account);
            line->setFrequency(fourCC("Mnth"));
            line->setAmount(amount);
            line->setType(BudgetAmount::FlatAmount);
            line->setBudget(budget);
        }
        // Processing first lets the setup's changes settle before the undo stack is cleared.
        context->processPendingChanges();
        context->undoManager()->removeAllActions();
        window = std::make_unique<AccountingLibraryWindowController>(document.get(), nullptr);
        window->showWindow();
        window->window()->resize(760, 600);
    }
    // The window goes first, while its document and the registered makers still exist. The makers
    // and the animation setting are shared by the whole process, so they are reset for later
    // tests.
    void TearDown() override {
        window.reset();
        PaneRegistry::shared().setMaker(PaneKind::Ledgers, nullptr);
        PaneRegistry::shared().setMaker(PaneKind::Budgets, nullptr);
        UserDefaults::standard().removeObject(AccountingLibraryWindowController::UsesAnimationEffectsKey);
    }
    // Waits until the window's front controller is of the wanted type. The condition assigns the
    // cast result as it tests it, so the pointer is ready when the wait ends; on a timeout it is
    // null, and callers must check it.
    template <class Pane> Pane* paneInFront() {
        Pane* pane = nullptr;
        EXPECT_TRUE(runEventLoopUntil([&] { return (pane = dynamic_cast<Pane*>(window->viewController())); }));
        return pane;
    }
    // Looks for the figure in one column through all levels of the tree, starting at the first row
    // and stopping at one hit. Matching on part of the text lets a sign or other characters stand
    // around the digits.
    static bool shows(const QTreeView* view, int column, const QString& figure) {
        return !view->model()
                    ->match(view->model()->index(0, column), Qt::DisplayRole, figure, 1,
                            Qt::MatchContains | Qt::MatchRecursive)
                    .isEmpty();
    }

    // The presenter is declared before the scope that uses it, and the document before the window,
    // so that destruction in reverse order never leaves a user behind its target.
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    std::unique_ptr<AccountingDocument> document;
    Budget* budget = nullptr;
    std::unique_ptr<AccountingLibraryWindowController> window;
};

TEST_F(WholeFiguresTest, SummaryBalancesAndTheirTotalsShowWholeAndTheNamesGiveWay) {
    window->loadLedgers();
    LedgerViewController* pane = paneInFront<LedgerViewController>();
    ASSERT_TRUE(pane);
    LedgerAccountsView* view = pane->ledgerView();
    // One figure from each of the first two lists is awaited, because widths measured before the
    // balances arrive would prove nothing.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return shows(view->outlineView(0), 1, "12,259,196.45") && shows(view->outlineView(1), 1, "3,500,000.00");
    }));
    // In a narrow window the usual balance column is too small for these figures: the names give way.
    bool widerThanUsual = false;
    for (int tag = 0; tag < 3; ++tag) {
        LedgerAccountsOutlineView* list = view->outlineView(tag);
        // Rows inside closed groups would not be laid out, so every group is opened before cells
        // are examined.
        list->expandAll();
        test::runTurns(3);
        // Cuts in other columns are allowed here; only the balances in column 1 must be whole.
        for (const QString& cut : test::elidedCells(*list))
            EXPECT_FALSE(cut.contains("(column 1")) << cut.toStdString();
        // The balance column may grow only at the expense of the names: together they must not
        // exceed the list's width.
        EXPECT_LE(list->columnWidth(0) + list->columnWidth(1), list->width()) << "list " << tag;
        // One list wider than usual is enough, so the results are gathered over all three.
        widerThanUsual |= list->columnWidth(1) > int(LedgerAccountsLayout::BalanceColumnWidth);
    }
    EXPECT_TRUE(widerThanUsual) << "the figures fitted the usual column, so nothing was tried";

    // Given room, the names are whole too.
    window->window()->resize(1400, 800);
    test::runTurns(3);
    // Joining the cut cells into one string makes a failure print which texts were cut, while an
    // empty string means none.
    for (int tag = 0; tag < 3; ++tag)
        EXPECT_EQ(test::elidedCells(*view->outlineView(tag)).join(" | ").toStdString(), "") << "list " << tag;
}

TEST_F(WholeFiguresTest, BudgetFiguresShowWholeAndAChangedAmountRefitsItsColumns) {
    window->loadBudgets({budget});
    BudgetsViewController* pane = paneInFront<BudgetsViewController>();
    ASSERT_TRUE(pane);
    QTreeView* view = pane->outlineView();
    // The wait ends when the rent amount is in the model, so the widths below are measured with
    // the long figures present.
    ASSERT_TRUE(runEventLoopUntil([&] { return shows(view, BudgetOutline::AmountColumn, "9,876,543.21"); }));
    test::runTurns(3);
    EXPECT_EQ(test::elidedCells(*view).join(" | ").toStdString(), "");
    EXPECT_GT(view->columnWidth(BudgetOutline::AvailableColumn), 90) << "the figures fitted the usual column";

    // On a full screen every column, the last included, lies within the view: the labels gave way.
    window->window()->resize(1400, 800);
    test::runTurns(3);
    // The last column's right edge is its left position in the viewport plus its width; beyond the
    // viewport's width it would need scrolling.
    EXPECT_LE(view->header()->sectionViewportPosition(BudgetOutline::AvailableColumn) +
                  view->columnWidth(BudgetOutline::AvailableColumn),
              view->viewport()->width());

    // A larger amount typed later widens its column too.
    const QModelIndex amount = view->model()->index(0, BudgetOutline::AmountColumn, view->model()->index(0, 0));
    ASSERT_TRUE(amount.isValid());
    // The edit goes through the model as a typed value would. The new figure has eight digits
    // before the point where the largest had seven, so a column fitted to 9,876,543.21 has to
    // grow.
    ASSERT_TRUE(view->model()->setData(amount, QStringLiteral("99999999.99")));
    // The grouped form "99,999,999.99" shows that the amount was read and formatted again, and the
    // cells are checked for cuts after that.
    ASSERT_TRUE(runEventLoopUntil([&] { return shows(view, BudgetOutline::AmountColumn, "99,999,999.99"); }));
    test::runTurns(3);
    EXPECT_EQ(test::elidedCells(*view).join(" | ").toStdString(), "");
}

} // namespace
