// A register chosen by a heading of the source list (an account type) shows the accounts the heading holds, in
// every window of the book, when an account's type moves it under another heading, and through Undo and Redo.
#include "app/support/ProgramWithBook.h"
#include "library/LibrarySourceList.h"
#include "library/ui/LibrarySheetControllers.h"
#include "model/AccountType.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"

#include <QComboBox>
#include <QPointer>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::ProgramWithBook;

namespace {

// Savings, Reserve and Checking under Bank; Visa and Amex under Credit Card; Groceries, Rent and Dining under
// Expense; Salary and Gifts under Income.
void booksOfFourHeadings(test::RegisterBooks& books) {
    // Checking, Savings, Groceries and Rent come with the books; the other accounts are added
    // here. Each heading the test chooses has at least two accounts, so when Savings leaves Bank
    // or Rent leaves Expense the old heading still has accounts to show.
    LedgerAccount* dining = books.account(QStringLiteral("Dining"), AccountType::Expense);
    LedgerAccount* salary = books.account(QStringLiteral("Salary"), AccountType::Income);
    LedgerAccount* gifts = books.account(QStringLiteral("Gifts"), AccountType::Income);
    books.entry(books.checking, salary, 2000, QDate(2026, 3, 1), QStringLiteral("Employer"));
    books.entry(books.savings, gifts, 100, QDate(2026, 3, 7), QStringLiteral("Aunt"));
    LedgerAccount* reserve = books.account(QStringLiteral("Reserve"), AccountType::Bank);
    LedgerAccount* visa = books.account(QStringLiteral("Visa"), AccountType::CreditCard);
    LedgerAccount* amex = books.account(QStringLiteral("Amex"), AccountType::CreditCard);
    books.entry(books.checking, books.groceries, -50, QDate(2026, 3, 2), QStringLiteral("Grocer"));
    books.entry(reserve, books.rent, -700, QDate(2026, 3, 3), QStringLiteral("Landlord"));
    books.entry(visa, books.groceries, -20, QDate(2026, 3, 4), QStringLiteral("Cafe"));
    books.entry(amex, books.rent, -30, QDate(2026, 3, 5), QStringLiteral("Deposit"));
    books.entry(amex, dining, -15, QDate(2026, 3, 6), QStringLiteral("Bistro"));
}

// Drives the registers through the source list as a user would: a row is chosen, its pane is taken
// from the window, and an account's type is changed in its sheet. The helpers that return a
// pointer give null on failure, for the test to assert on.
class HeadingRegistersRoad : public ::testing::Test {
protected:
    // Looks an account up by its name in the open document. The cast gives null when nothing is
    // found, so a misspelt name shows up as a null account.
    LedgerAccount* account(const char* name) const {
        return dynamic_cast<LedgerAccount*>(
            program.document->fetchObjectWithValue(QString::fromLatin1(name), "name", "LedgerAccount"));
    }
    // The row of a type group, or of a top-level group by its identifier.
    static OutlineItem* headingRow(AccountingLibraryWindowController& window, const QVariant& heading) {
        // The kind of value decides the lookup: text is the identifier of a top-level group, and a
        // number is an account type, which is itself the object its row stands for.
        if (heading.typeId() == QMetaType::QString)
            return window.sourceList().topLevelItem(heading.toString());
        return window.sourceList().tree()->itemForObject(QVariant(qint64(heading.toLongLong()))).get();
    }
    // The heading chosen in the window's source list: its register, in front and loaded.
    static RegisterLibraryPane* choose(AccountingLibraryWindowController& window, OutlineItem* row) {
        // A heading without a row gives null here, so the caller's assertion fails instead of the
        // selection reading a missing item.
        if (!row)
            return nullptr;
        // The window's view controller is read straight after the selection, without a wait, so
        // choosing the row must have swapped the pane by then. Only the rows' view is waited for,
        // as it becomes visible later.
        OutlineViewAdditions::setSelectedItems(window.browserOutlineView(), {row->pointer()});
        auto* pane = dynamic_cast<RegisterLibraryPane*>(window.viewController());
        if (!pane || !runEventLoopUntil([&] { return pane->registerView()->isVisible(); }))
            return nullptr;
        return pane;
    }
    // View > Open in New Window: the second window, shown.
    AccountingLibraryWindowController* openSecondWindow() {
        // The action works on what the main window has selected, so the heading must be chosen
        // before this is called. Null is returned when the action is refused or when no other
        // window exists afterwards.
        if (!program.router().sendAction("openBrowserSelection:", {}, program.main->window()) ||
            program.main->otherWindows().isEmpty())
            return nullptr;
        AccountingLibraryWindowController* second = program.main->otherWindows().last();
        return runEventLoopUntil([&] { return second->window()->isVisible(); }) ? second : nullptr;
    }
    // The account edited through the source list's Edit button: its type chosen in the sheet, then OK.
    void changeType(LedgerAccount* edited, FourCharCode type) {
        // The edit action takes its account from the selection, so the row is selected first. This
        // also changes what the main window has in front, and the registers chosen earlier may
        // then be hidden when they are checked.
        OutlineViewAdditions::setSelectedItems(program.main->browserOutlineView(),
                                               {program.main->sourceList().itemForObject(edited)->pointer()});
        // The sheet's answer must be scripted before the action is sent, because the sheet runs
        // inside that call. The cast in the handler is unchecked and relies on the name given here
        // belonging to that class.
        presenter.expectSheet("NewAccountWindowController", [&](QDialog* sheet) {
            QComboBox* types = static_cast<NewAccountWindowController*>(sheet)->typePopUpButton();
            // The pop-up keeps each type as a qint64, so the code is converted the same way for
            // the lookup. A type that isn't listed gives index -1, which clears the choice.
            types->setCurrentIndex(types->findData(qint64(type)));
            return 1;
        });
        // A failed assertion leaves only this helper, not the test that called it. The type is
        // compared straight after the action, which holds only because the sheet has been answered
        // by the time it returns.
        ASSERT_TRUE(program.router().sendAction("editBrowserSelection:", {}, program.main->window()));
        ASSERT_EQ(edited->type(), type);
    }
    // The register shows exactly the legs of the accounts its heading holds.
    static void expectShows(RegisterLibraryPane* pane, const QSet<LedgerAccount*>& accounts) {
        // A null pane ends the check here, so the result of a failed choice can be passed in
        // directly.
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->accounts(), accounts);
        // The expected number of rows is the sum over the accounts. With Visa holding one leg and
        // Amex two, Credit Card should show three rows.
        qsizetype legs = 0;
        for (LedgerAccount* a : accounts)
            legs += a->transactions().size();
        // A register that is behind another is checked by its accounts alone; its rows are
        // compared only while it is visible.
        LedgerTransactionsPane* view = pane->registerView();
        if (!view->isVisible())
            return;
        // The rows may arrive after the accounts have changed, so their number is waited for. The
        // right number could still be made up of the wrong legs, which is why each row's account
        // is looked at next.
        ASSERT_TRUE(runEventLoopUntil([&] { return view->visibleRows().size() == legs; }))
            << view->visibleRows().size() << " rows, not " << legs;
        for (OutlineItem* row : view->visibleRows())
            EXPECT_TRUE(accounts.contains(objectAs<LedgerTransaction>(row->object())->account()));
    }

    // Declared before the program, so it is built first and destroyed last, and sheets are
    // answered for as long as the program exists.
    ScriptedSheetPresenter presenter{failTest()};
    ProgramWithBook program;
};

} // namespace

TEST_F(HeadingRegistersRoad, AHeadingsRegisterFollowsAnAccountWhoseTypeChangesThroughUndoAndRedo) {
    ASSERT_TRUE(program.open(booksOfFourHeadings));
    LedgerAccount* checking = account("Checking");
    LedgerAccount* savings = account("Savings");
    LedgerAccount* reserve = account("Reserve");
    LedgerAccount* visa = account("Visa");
    LedgerAccount* amex = account("Amex");
    LedgerAccount* groceries = account("Groceries");
    LedgerAccount* rent = account("Rent");
    LedgerAccount* dining = account("Dining");
    LedgerAccount* salary = account("Salary");
    LedgerAccount* gifts = account("Gifts");
    // The accounts under each heading before any change. The steps below return to these same sets
    // whenever everything is undone.
    const QSet<LedgerAccount*> bank{checking, savings, reserve}, cards{visa, amex}, expenses{groceries, rent, dining},
        income{salary, gifts};

    // Bank in a window of its own; Credit Card, Expense and Income behind Savings' own register in the main one.
    AccountingLibraryWindowController& main = *program.main;
    // Bank has to be the main window's selection at this point, since the second window opens on
    // whatever is selected there.
    ASSERT_TRUE(choose(main, headingRow(main, qint64(AccountType::Bank))));
    AccountingLibraryWindowController* second = openSecondWindow();
    ASSERT_TRUE(second);
    // The panes are held by QPointer, which turns null if a pane is destroyed, so a register
    // thrown away and rebuilt during the steps is noticed.
    QPointer<RegisterLibraryPane> bankRegister = dynamic_cast<RegisterLibraryPane*>(second->viewController());
    expectShows(bankRegister, bank);
    QPointer<RegisterLibraryPane> cardsRegister = choose(main, headingRow(main, qint64(AccountType::CreditCard)));
    expectShows(cardsRegister, cards);
    QPointer<RegisterLibraryPane> expensesRegister = choose(main, headingRow(main, qint64(AccountType::Expense)));
    expectShows(expensesRegister, expenses);
    QPointer<RegisterLibraryPane> incomeRegister = choose(main, headingRow(main, qint64(AccountType::Income)));
    expectShows(incomeRegister, income);
    // Savings is chosen last, which leaves its register in front and the three heading registers
    // hidden behind it while the steps run.
    QPointer<RegisterLibraryPane> savingsRegister = choose(main, main.sourceList().itemForObject(savings));
    expectShows(savingsRegister, {savings});

    // One change to the books with the accounts each heading must hold after it, not before it.
    struct Step {
        const char* what;
        std::function<void()> act;
        QSet<LedgerAccount*> bank, cards, expenses, income;
    };
    const QSet<LedgerAccount*> bankLeft{checking, reserve}, cardsJoined{visa, amex, savings};
    const auto undo = [&] { program.router().sendAction("undo:", {}, main.window()); };
    const auto redo = [&] { program.router().sendAction("redo:", {}, main.window()); };
    // The steps build on each other and can't be reordered. Bank goes from three accounts to two,
    // back to three, to two again, stays at two while Rent moves and returns, and ends at three.
    // The last two undos take back different edits: first Rent's, then Savings'.
    const Step steps[] = {
        {"Savings made a credit card", [&] { changeType(savings, AccountType::CreditCard); }, bankLeft, cardsJoined,
         expenses, income},
        {"undone", undo, bank, cards, expenses, income},
        {"redone", redo, bankLeft, cardsJoined, expenses, income},
        {"Rent made income",
         [&] { changeType(rent, AccountType::Income); },
         bankLeft,
         cardsJoined,
         {groceries, dining},
         {salary, gifts, rent}},
        {"undone", undo, bankLeft, cardsJoined, expenses, income},
        {"and the step before", undo, bank, cards, expenses, income},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The accounts of each pane are compared without waiting, so updates put off to the event
        // loop get two turns to run first.
        test::runTurns(2);
        // All five panes must be the ones chosen at the start: a register has to follow the change
        // in place, not be replaced.
        ASSERT_TRUE(bankRegister && cardsRegister && expensesRegister && incomeRegister && savingsRegister);
        expectShows(bankRegister, step.bank);
        expectShows(cardsRegister, step.cards);
        expectShows(expensesRegister, step.expenses);
        expectShows(incomeRegister, step.income);
        // A register chosen by account doesn't depend on the type, so Savings' own stays the same
        // in every step.
        expectShows(savingsRegister, {savings});
    }
    test::expectBookInvariants(*program.document);
}
