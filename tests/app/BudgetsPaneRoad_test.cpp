/*
 * Tests the budgets pane through a whole program window, from a ledger file on disk to the figures
 * its cells show. Two maker functions build and save small books with known amounts. Each fixture
 * passes its maker and a moment in March 2024 to RoadTest, and the tests open the book by path.
 * The tests then act through delegates, key events, buttons and routed actions, and read results
 * back from the outline model, the undo manager or a reopened file. Because panes are replaced
 * while the event loop runs, a test must wait for the pane it asked for before using it.
 */
#include "app/PaneMakers.h"
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/BudgetsViewController.h"
#include "library/ui/CurrenciesViewController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/support/FieldTyping.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/DocumentBooks.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Salary with 500 earned in 2024, Rent with a monthly line of 100, Savings with nothing; one budget.
QString makeBudgetBooks(const QTemporaryDir& dir) {
    // The maker's document serves just to write the file; the tests open their own from the
    // returned path, so what they see has gone through saving and loading.
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    LedgerAccount* salary = test::addAccount(*document, "Salary", AccountType::Income);
    LedgerAccount* rent = test::addAccount(*document, "Rent", AccountType::Expense);
    LedgerAccount* bank = test::addAccount(*document, "Bank", AccountType::Bank);
    auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
    document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
    entry->setDate(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    // The two legs cancel out, -500 on Salary and 500 on Bank. Income is entered as a negative
    // amount, yet the pane is expected to show it as a positive $500.00.
    for (auto [into, value] : {std::pair{salary, -500.0}, std::pair{bank, 500.0}}) {
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(leg);
        leg->setAccount(into);
        leg->setAmount(value);
    }
    auto* budget = context->insert<Budget>(Budget::EntityName);
    budget->setName("Household");
    budget->setLibrary(document->accountingLibrary());
    // Bank is left without a line on purpose: the first test expects two lines here to become
    // three once the pane has opened. The two frequencies differ so that both a monthly and a
    // yearly amount are spread over the shown period.
    for (auto [account, frequency, amount] :
         {std::tuple{rent, fourCC("Mnth"), 100.0}, std::tuple{salary, fourCC("Annl"), 400.0}}) {
        auto* line = context->insert<BudgetAmount>(BudgetAmount::EntityName);
        line->setAccount(account);
        line->setFrequency(frequency);
        line->setAmount(amount);
        line->setType(BudgetAmount::FlatAmount);
        line->setBudget(budget);
    }
    const QString path = dir.filePath("Budget.ledger");
    Error error;
    // A fatal ASSERT needs a function that returns void, so a failed save is recorded with
    // ADD_FAILURE and the path is returned all the same. The test then goes on to try opening it.
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Lines are children of a group row, so the group's index in column 0 serves as the parent. Group
// 0 is income and group 1 expenses: (1, 0) is Rent and (0, 0) is Salary. An invalid index reads as
// an empty string, which fails a comparison instead of crashing.
QString budgetCell(BudgetOutline* outline, int group, int row, int column) {
    return outline->index(row, column, outline->index(group, 0)).data().toString();
}

} // namespace

// Runs each test on the dollar book at 9:00 on March 10, 2024. Tests that choose "This Year"
// depend on that year, since the salary entry is dated March 1, 2024.
class BudgetsPaneRoad : public test::RoadTest {
protected:
    BudgetsPaneRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeBudgetBooks) {}
};

// Follows one budget from opening to a saved and reopened file. The steps build on each other: the
// amount and the comment entered midway are what the reopened document is checked for at the end.
TEST_F(BudgetsPaneRoad, FiguresOverAYearEditedAndSaved) {
    test::ProgramWindows program;
    DocumentController& documents = program.documents;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    Error error;
    UndoManager* undo = document->managedObjectContext()->undoManager();
    // Taken before the pane is loaded, so that the later comparison shows whether opening it left
    // something to undo.
    const bool couldUndo = undo->canUndo();

    Budget* household = nullptr;
    // The pointer stays null when no budget has the name, and the assertion after the loop stops
    // the test before it is used.
    for (Budget* budget : document->accountingLibrary()->budgets())
        if (budget->name() == "Household")
            household = budget;
    ASSERT_TRUE(household);
    window->loadBudgets({household});
    BudgetsViewController* pane = nullptr;
    // The pane may not be the window's current controller straight after the load. The condition
    // stores the cast result in pane on each try, so the pointer is ready once the wait succeeds.
    ASSERT_TRUE(runEventLoopUntil([&] {
        pane = dynamic_cast<BudgetsViewController*>(window->viewController());
        return pane != nullptr;
    }));
    EXPECT_EQ(pane->headingCaption()->text(), "Household");
    // Opening the pane added the bank's line without an undo step.
    EXPECT_EQ(household->budgetAmounts().size(), 3);
    EXPECT_EQ(undo->canUndo(), couldUndo);

    // The range runs through the last second of December 31, so Rent's 100 a month counts twelve
    // times and gives $1,200.00. Salary's available figure is what came in less what was budgeted,
    // 500 - 400 = 100; for an expense it is the other way round, budgeted less spent.
    pane->focusOnDateRange(CalendarDateInterval(QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                                QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))));
    BudgetOutline* outline = pane->outline();
    EXPECT_EQ(budgetCell(outline, 1, 0, BudgetOutline::LabelColumn), "Rent");
    EXPECT_EQ(budgetCell(outline, 1, 0, BudgetOutline::BudgetedColumn), "$1,200.00");
    EXPECT_EQ(budgetCell(outline, 0, 0, BudgetOutline::ActualColumn), "$500.00");
    // 400 a year over all but the year's last second: shown to the cent.
    EXPECT_EQ(budgetCell(outline, 0, 0, BudgetOutline::AvailableColumn), "$100.00");

    // A group row's figures draw in the disabled colour, its label bold in the text colour; a selected line's
    // available figure in the green that reads on the selection.
    QTreeView* tree = pane->outlineView();
    // Asks the delegate for the style it would paint with, so colours and fonts are checked
    // without drawing anything. The lambda returns a value and so can't use ASSERT; a delegate of
    // another type is reported by EXPECT_TRUE, and the option comes back as the tree initialised
    // it.
    const auto style = [&](const QModelIndex& index, bool selected) {
        QStyleOptionViewItem option;
        option.initFrom(tree);
        if (selected)
            option.state |= QStyle::State_Selected;
        auto* cells = dynamic_cast<BudgetCellDelegate*>(tree->itemDelegateForIndex(index));
        EXPECT_TRUE(cells);
        if (cells)
            cells->initStyleOption(&option, index);
        return option;
    };
    const QColor disabled = tree->palette().color(QPalette::Disabled, QPalette::Text);
    const QModelIndex incomeGroup = outline->index(0, 0);
    // The group's index is in column 0, so its figures are reached as siblings on the same row.
    // The column is streamed into the message to tell which of the three failed.
    for (int column :
         {int(BudgetOutline::BudgetedColumn), int(BudgetOutline::ActualColumn), int(BudgetOutline::AvailableColumn)})
        EXPECT_EQ(style(incomeGroup.siblingAtColumn(column), false).palette.color(QPalette::Text), disabled) << column;
    const QStyleOptionViewItem label = style(incomeGroup, false);
    EXPECT_TRUE(label.font.bold());
    EXPECT_EQ(label.palette.color(QPalette::Text), tree->palette().color(QPalette::Text));
    const QModelIndex salaryAvailable = outline->index(0, BudgetOutline::AvailableColumn, incomeGroup);
    EXPECT_EQ(style(salaryAvailable, false).palette.color(QPalette::Text), QColor::fromRgbF(0, 0.5, 0));
    // Item text is drawn in the HighlightedText role when selected and in Text otherwise, so the
    // two checks read different roles.
    EXPECT_EQ(style(salaryAvailable, true).palette.color(QPalette::HighlightedText), QColor::fromRgbF(0, 0.8, 0));

    // Edited in place to 200: 2400 for the year.
    const QModelIndex amount = outline->index(0, BudgetOutline::AmountColumn, outline->index(1, 0));
    tree->setCurrentIndex(amount);
    tree->edit(amount);
    // The editor is created as a descendant of the tree when editing starts, so it can be looked
    // up just after edit().
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText("200");
    // What the view does when the cell's editing ends.
    tree->itemDelegateForIndex(amount)->setModelData(editor, outline, amount);
    EXPECT_EQ(budgetCell(outline, 1, 0, BudgetOutline::BudgetedColumn), "$2,400.00");
    // The undo name quotes the new value between curly quotes, written as escapes here.
    EXPECT_EQ(undo->undoActionName(), QString("Amount \u201C200\u201D"));

    // The inspector shows the one selected line; a comment typed there is one undo step on that line.
    tree->selectionModel()->select(amount, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // One selected line enables the panel; the check after clearSelection() expects an empty
    // selection to disable it.
    ASSERT_TRUE(pane->attributesPanel() && pane->attributesPanel()->isEnabled());
    EXPECT_EQ(pane->attributesPanel()->findChild<QLineEdit*>("amountField")->text(), "200");
    auto* comment = pane->commentsPanel()->findChild<QPlainTextEdit*>("commentField");
    comment->setPlainText("lease renewed in May");
    // Text set from code is not typing, so the document is marked as modified by hand, as a user's
    // keystrokes would do.
    comment->document()->setModified(true);
    // Dropping the selection is what commits the comment. It must reach the line that was selected
    // until now, and by the time this call returns, because the undo name is checked without
    // running the event loop.
    tree->selectionModel()->clearSelection();
    EXPECT_FALSE(pane->attributesPanel()->isEnabled());
    EXPECT_EQ(undo->undoActionName(), "Comments");

    // Page breaks over the outline go when the selection changes.
    ASSERT_TRUE(router.sendAction("togglePageBreaksShown:", {}, tree));
    EXPECT_TRUE(pane->pageBreaksShown());
    // Moves from Rent to the Salary line, which changes the selection and so must turn the page
    // breaks off.
    tree->setCurrentIndex(outline->index(0, 0, outline->index(0, 0)));
    EXPECT_FALSE(pane->pageBreaksShown());

    ASSERT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::Save, &error))
        << error.localizedDescription().toStdString();
    // Reads the file into a second document, so the checks below see what was written and not the
    // objects still in memory.
    auto reopened = AccountingDocument::open(path, &error);
    ASSERT_TRUE(reopened) << error.localizedDescription().toStdString();
    Budget* saved = nullptr;
    for (Budget* budget : reopened->accountingLibrary()->budgets())
        if (budget->name() == "Household")
            saved = budget;
    ASSERT_TRUE(saved);
    // The bank's line counts here too: though it was added without an undo step, it must be in the
    // saved file.
    EXPECT_EQ(saved->budgetAmounts().size(), 3);
    // Starts at 0 so that a missing Rent line fails the check for 200. The comment loop further
    // down relies on this, as it checks nothing when there is no such line.
    double rentAmount = 0;
    for (BudgetAmount* line : saved->budgetAmounts())
        if (line->account() && line->account()->name() == "Rent")
            rentAmount = line->amount();
    EXPECT_EQ(rentAmount, 200);
    for (BudgetAmount* line : saved->budgetAmounts())
        if (line->account() && line->account()->name() == "Rent")
            EXPECT_EQ(line->comment(), "lease renewed in May");
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// Types an amount, then presses Tab twice: the first must commit it and open the same line's
// frequency, the second must open the amount of the next line. Both the current index and the kind
// of editor are checked, since either could move without the other.
TEST_F(BudgetsPaneRoad, TabGoesToTheSameLinesFrequencyThenToTheNextLinesAmount) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    Budget* household = program.document->accountingLibrary()->budgets().value(0);
    ASSERT_TRUE(household);
    window->loadBudgets({household});
    BudgetsViewController* pane = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] {
        pane = dynamic_cast<BudgetsViewController*>(window->viewController());
        return pane != nullptr;
    }));
    BudgetOutline* outline = pane->outline();
    QTreeView* tree = pane->outlineView();
    // sendEvent delivers the key at once and straight to the widget, so no keyboard focus is
    // needed and the effect can be checked on the next line. The event may live on the stack
    // because sendEvent doesn't take ownership.
    const auto key = [](QWidget* widget, int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    };
    // Cell editors are direct children of the viewport. Qt hides an editor when it closes and
    // deletes it later, so after a Tab the old one can still be among the children; skipping
    // hidden widgets finds the one now in use.
    const auto openEditor = [&]() -> QWidget* {
        for (QWidget* editor : tree->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!editor->isHidden())
                return editor;
        return nullptr;
    };

    // The first expense line's amount, typed and left with Tab.
    const QModelIndex amount = outline->index(0, BudgetOutline::AmountColumn, outline->index(1, 0));
    tree->setCurrentIndex(amount);
    tree->edit(amount);
    auto* typed = qobject_cast<QLineEdit*>(openEditor());
    ASSERT_TRUE(typed);
    typed->setText("250");
    key(typed, Qt::Key_Tab);
    // The amount must already be in the model here, as Tab has to commit the text before moving
    // on.
    EXPECT_EQ(outline->lineAt(amount)->amount(), 250);
    EXPECT_EQ(tree->currentIndex(), amount.siblingAtColumn(BudgetOutline::FrequencyColumn));
    QWidget* frequency = openEditor();
    ASSERT_TRUE(qobject_cast<QComboBox*>(frequency)) << "the same line's frequency, not the next line's amount";

    // From the row's last editable cell to the next line's amount, over the group row between them.
    key(frequency, Qt::Key_Tab);
    // Works out the expected target from the view itself: go down row by row, passing rows for
    // which lineAt() gives no line, such as group rows.
    QModelIndex next = tree->indexBelow(amount);
    while (next.isValid() && !outline->lineAt(next))
        next = tree->indexBelow(next);
    // Below the last line there is nothing left, so Tab is expected to wrap round to the first
    // line of the first group.
    if (!next.isValid())
        next = outline->index(0, 0, outline->index(0, 0));
    EXPECT_EQ(tree->currentIndex(), next.siblingAtColumn(BudgetOutline::AmountColumn));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(openEditor()));
}

// Undo of a budget's deletion shows it again in every window that showed it, over the period each had.
TEST_F(BudgetsPaneRoad, UndoOfADeletionShowsTheBudgetAgainInEveryWindowWithItsPeriod) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    Budget* household = nullptr;
    for (Budget* budget : document->accountingLibrary()->budgets())
        if (budget->name() == "Household")
            household = budget;
    ASSERT_TRUE(household);
    // Goes through the source list instead of loadBudgets(), because the later steps, opening the
    // selection in another window and the remove button, act on what is selected there.
    OutlineItem* item = window->sourceList().itemForObject(household);
    ASSERT_TRUE(item);
    OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {item->pointer()});
    BudgetsViewController* pane = nullptr;
    ASSERT_TRUE(
        runEventLoopUntil([&] { return pane = dynamic_cast<BudgetsViewController*>(window->viewController()); }));
    QComboBox* periods = pane->rangePopUp();
    const int thisYear = periods->findText("This Year");
    ASSERT_GE(thisYear, 0);
    // Setting the index from code doesn't emit activated, which QComboBox sends for a user's
    // choice, so the signal is emitted by hand.
    periods->setCurrentIndex(thisYear);
    emit periods->activated(thisYear);
    // Kept as the reference that both panes are compared with after every undo and redo. The check
    // that it isn't empty keeps those comparisons from passing on two blank captions.
    const QString period = pane->statusBarCaption()->text();
    ASSERT_FALSE(period.isEmpty());

    ASSERT_TRUE(program.router.sendAction("openBrowserSelection:", {}, window->window()));
    ASSERT_EQ(window->otherWindows().size(), 1);
    // The second window has its own pane and its own period, so it has to be waited for and set to
    // "This Year" separately.
    AccountingLibraryWindowController* second = window->otherWindows().first();
    BudgetsViewController* secondPane = nullptr;
    ASSERT_TRUE(
        runEventLoopUntil([&] { return secondPane = dynamic_cast<BudgetsViewController*>(second->viewController()); }));
    secondPane->rangePopUp()->setCurrentIndex(thisYear);
    emit secondPane->rangePopUp()->activated(thisYear);
    // True when the heading names the budget and the expenses group holds exactly one line, Rent.
    // Checking the lines as well catches a pane that restores its title but not its content.
    const auto shows = [](BudgetsViewController* shown) {
        return shown->headingCaption()->text() == "Household" &&
               shown->outline()->lines(BudgetOutline::ExpensesGroup).size() == 1;
    };
    ASSERT_TRUE(shows(pane) && shows(secondPane))
        << pane->headingCaption()->text().toStdString() << " " << secondPane->headingCaption()->text().toStdString()
        << " " << pane->outline()->lines(BudgetOutline::ExpensesGroup).size() << " "
        << secondPane->outline()->lines(BudgetOutline::ExpensesGroup).size();

    // The answer must be scripted before the click, since the click is what brings up the alert.
    presenter.expectAlert("Delete Budgets", Alert::FirstButton);
    window->window()->findChild<QAbstractButton*>("browserRemoveButton")->click();
    // The same Budget pointer is used from here to the end: deletion is read from isDeleted(), and
    // Undo is expected to bring back this very object.
    ASSERT_TRUE(runEventLoopUntil([&] { return household->isDeleted(); }));
    EXPECT_FALSE(shows(pane));

    // Undo, then Redo and Undo again.
    for (const char* command : {"undo:", "redo:", "undo:"}) {
        // Names the command in any failure inside the loop, where "undo:" comes up twice.
        SCOPED_TRACE(command);
        ASSERT_TRUE(program.router.sendAction(command, {}, window->window()));
        // Gives the panes two turns of the event loop to catch up with the change before they are
        // read.
        test::runTurns(2);
        const bool back = QLatin1String(command) == QLatin1String("undo:");
        ASSERT_EQ(household->isDeleted(), !back);
        for (BudgetsViewController* shown : {pane, secondPane}) {
            EXPECT_EQ(shows(shown), back);
            // Checked after "redo:" as well, so the period has to survive while the budget is gone
            // and not just when it returns.
            EXPECT_EQ(shown->statusBarCaption()->text(), period);
            if (back)
                EXPECT_EQ(budgetCell(shown->outline(), 0, 0, BudgetOutline::ActualColumn), "$500.00") << "2024's";
        }
    }
    EXPECT_EQ(presenter.pendingCount(), 0);
}

namespace {

// A dollar book with Rent in dollars and YenFood in yen (0.0067 dollars a yen), each budgeted monthly, Rent 100
// and YenFood 20,000; in 2024 Rent took 200 dollars and YenFood 10,000 yen, both paid from the bank.
QString makeYenBudgetBooks(const QTemporaryDir& dir) {
    // Besides its currency, YenFood differs from Rent in scale, so a sum that forgot to convert
    // would be far off: 1,200 + 240,000 instead of 1,200 + 1,608.
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    auto* yen = context->insert<Currency>(Currency::EntityName);
    yen->setName("Japanese yen");
    yen->setCurrencyCode("JPY");
    yen->setCurrencySymbol("¥");
    // With no decimal places, yen figures are expected as whole numbers such as 240,000, while
    // dollars show cents.
    yen->setDecimalPlaces(0);
    yen->setExchangeRate(0.0067);
    yen->setEnabled(true);
    library->addCurrenciesObject(yen);
    LedgerAccount* rent = test::addAccount(*document, "Rent", AccountType::Expense);
    LedgerAccount* food = test::addAccount(*document, "YenFood", AccountType::Expense);
    food->setCurrency(yen);
    LedgerAccount* bank = test::addAccount(*document, "Bank", AccountType::Bank);
    // Each leg is in its own account's currency. The yen purchase puts 10,000 on YenFood and takes
    // 10,000 x 0.0067 = 67 dollars from Bank, so its two raw amounts don't add up to zero.
    for (auto [spent, amount, paid] : {std::tuple{rent, 200.0, 200.0}, std::tuple{food, 10000.0, 67.0}}) {
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(entry);
        entry->setDate(QDateTime(QDate(2024, 2, 1), QTime(12, 0)));
        for (auto [into, value] : {std::pair{spent, amount}, std::pair{bank, -paid}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(leg);
            leg->setAccount(into);
            leg->setAmount(value);
        }
    }
    auto* budget = context->insert<Budget>(Budget::EntityName);
    budget->setName("Household");
    budget->setLibrary(library);
    for (auto [account, amount] : {std::pair{rent, 100.0}, std::pair{food, 20000.0}}) {
        auto* line = context->insert<BudgetAmount>(BudgetAmount::EntityName);
        line->setAccount(account);
        line->setFrequency(fourCC("Mnth"));
        line->setAmount(amount);
        line->setType(BudgetAmount::FlatAmount);
        line->setBudget(budget);
    }
    const QString path = dir.filePath("YenBudget.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// A figure row's three figures as shown.
QStringList figureCells(BudgetOutline* outline, const QModelIndex& row) {
    // The order is budgeted, actual, available, and the expected lists in the test follow it. It
    // works for a line and for a group row alike, since just the column changes.
    QStringList cells;
    for (int column : {BudgetOutline::BudgetedColumn, BudgetOutline::ActualColumn, BudgetOutline::AvailableColumn})
        cells << row.siblingAtColumn(column).data().toString();
    return cells;
}

} // namespace

// Same moment as the dollar fixture but with the yen book, whose entries of February 1, 2024 fall
// within "This Year".
class YenBudgetRoad : public test::RoadTest {
protected:
    YenBudgetRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeYenBudgetBooks) {}
};

// Each line shows its figures in its account's currency; the Expenses row adds what each is worth in dollars,
// and follows a new rate typed for the yen, and its Undo.
TEST_F(YenBudgetRoad, TheExpensesRowAddsEachLineAtItsDollarWorth) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    Budget* household = nullptr;
    for (Budget* budget : document->accountingLibrary()->budgets())
        if (budget->name() == "Household")
            household = budget;
    ASSERT_TRUE(household);
    OutlineItem* item = window->sourceList().itemForObject(household);
    ASSERT_TRUE(item);
    OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {item->pointer()});
    BudgetsViewController* pane = nullptr;
    ASSERT_TRUE(
        runEventLoopUntil([&] { return pane = dynamic_cast<BudgetsViewController*>(window->viewController()); }));
    QComboBox* periods = pane->rangePopUp();
    const int thisYear = periods->findText("This Year");
    ASSERT_GE(thisYear, 0);
    periods->setCurrentIndex(thisYear);
    emit periods->activated(thisYear);

    BudgetOutline* outline = pane->outline();
    // ExpensesGroup serves as the row number of the group at the top level.
    const QModelIndex expenses = outline->index(BudgetOutline::ExpensesGroup, 0);
    ASSERT_EQ(outline->rowCount(expenses), 2);
    EXPECT_EQ(figureCells(outline, outline->index(0, 0, expenses)), (QStringList{"$1,200.00", "$200.00", "$1,000.00"}));
    // 20,000 yen a month makes 240,000 for the year; less the 10,000 spent, 230,000 is left.
    const QStringList yenLine = figureCells(outline, outline->index(1, 0, expenses));
    const QStringList yenFigures{"240,000", "10,000", "230,000"};
    // Just the end of each text is compared, which leaves open how the yen is marked in front of
    // the number, while a dollar sign anywhere fails.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(yenLine[i].endsWith(yenFigures[i]) && !yenLine[i].contains('$')) << yenLine[i].toStdString();
    // 1,200 + 240,000 x 0.0067; 200 + 10,000 yen paid at 0.0067.
    EXPECT_EQ(figureCells(outline, expenses), (QStringList{"$2,808.00", "$267.00", "$2,541.00"}));

    // A new rate of the yen typed in the currencies pane: the yen budgeted is worth more; what was paid stays.
    Currency* yen = document->accountingLibrary()->homeCurrency();
    // Starting from the home currency keeps the pointer usable; the JPY entry then replaces it.
    for (Currency* currency : document->accountingLibrary()->currencies())
        if (currency->currencyCode() == "JPY")
            yen = currency;
    // The wait also asks for the yen to be listed, because its position in shownCurrencies()
    // becomes the row to edit. Without it indexOf could give -1 and so an invalid index.
    window->loadCurrencies();
    CurrenciesViewController* currencies = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] {
        currencies = dynamic_cast<CurrenciesViewController*>(window->viewController());
        return currencies && currencies->shownCurrencies().contains(yen);
    }));
    QTreeView* table = currencies->outlineView();
    const QModelIndex rate = currencies->model()->index(int(currencies->shownCurrencies().indexOf(yen)),
                                                        currencies->model()->columnForIdentifier("exchangeRate"));
    table->setCurrentIndex(rate);
    table->edit(rate);
    // A QPointer turns null when the editor is deleted, so the wait after typing can test it
    // without touching a freed widget.
    QPointer<QLineEdit> editor;
    for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
        if (!e->isHidden())
            editor = e;
    ASSERT_TRUE(editor);
    test::retype(editor, "0.007");
    // Waits for the editor to be gone or hidden before the rate is read from the currency.
    ASSERT_TRUE(runEventLoopUntil([&] { return !editor || !editor->isVisible(); }));
    ASSERT_EQ(yen->exchangeRate(), 0.007);
    // Going back must return to the same pane object, not a new one, so the outline and the
    // expenses index taken earlier are used again below.
    ASSERT_TRUE(program.router.sendAction("pageBackward:", {}, table));
    ASSERT_EQ(window->viewController(), pane);
    // Budgeted becomes 1,200 + 240,000 x 0.007 = 2,880. Actual stays at 267 because the bank paid
    // 67 dollars; converting the 10,000 yen at the new rate would give 70 and a total of 270.
    // Available is 2,880 - 267 = 2,613.
    const QStringList newRate{"$2,880.00", "$267.00", "$2,613.00"};
    // The result of the wait is not checked: if it times out, the comparison that follows fails
    // and prints the figures actually shown.
    runEventLoopUntil([&] { return figureCells(outline, expenses) == newRate; });
    EXPECT_EQ(figureCells(outline, expenses), newRate);
    // Sent from the budgets pane although the rate was typed in the currencies pane, so Undo has
    // to reach that edit from here and the totals have to follow it back.
    ASSERT_TRUE(program.router.sendAction("undo:", {}, pane->outlineView()));
    const QStringList oldRate{"$2,808.00", "$267.00", "$2,541.00"};
    runEventLoopUntil([&] { return figureCells(outline, expenses) == oldRate; });
    EXPECT_EQ(figureCells(outline, expenses), oldRate);
    EXPECT_EQ(presenter.pendingCount(), 0);
}
