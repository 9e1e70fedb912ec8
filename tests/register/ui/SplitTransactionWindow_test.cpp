/*
 * Drives the split panel of a register window through its real commands and key events, then
 * checks both the panel and the books behind it. Most cases build a register of transfers, select
 * a row by its visible position and send the toggle action, which opens the panel when it is
 * closed and closes it when it is open. The transfers table inside the panel is then edited by
 * sending keys to its current line editor. Editing begins on a timer after the panel opens, so
 * cases that depend on it run the event loop until an editor exists. Book changes are processed
 * before rows or objects are looked up again.
 */
#include "../support/RegisterWindow.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/SplitTransactionWindowController.h"
#include "register/ui/TransfersView.h"
#include "support/EventLoop.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/PopUpInspectorPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// A register of many transfers in a window, its rows shorter than its content.
struct SplitWindowRegister : test::RegisterWindow {
    // The clock stands at 30 March 2026 while the transfers run from 2 January, one a day with
    // amounts -1, -2, -3 and so on. Even 60 of them end on 2 March, so none lies in the future.
    // Passing 0 opens a register without these transfers.
    explicit SplitWindowRegister(int transfers = 3, int height = 420)
        : RegisterWindow(QDateTime(QDate(2026, 3, 30), QTime(9, 0))) {
        for (int day = 1; day <= transfers; ++day)
            books.entry(books.checking, books.groceries, -day, QDate(2026, 1, 1).addDays(day));
        open({1000, height}, 1);
    }

    // Asks the pane each time instead of keeping a pointer; the pane exists only after open() in
    // the constructor.
    RegisterSplitWindow* split() { return pane->splitWindow(); }
    // Null as long as the split window has no controller, so tests fetch the panel after the
    // toggle action has been sent.
    PopUpInspectorPanel* panel() { return split()->controller() ? split()->controller()->window() : nullptr; }
    // The row must be among the visible ones: value() gives null for an index out of range, and
    // that null would be dereferenced here.
    void select(int row) { pane->setSelectedItems({pane->visibleRows().value(row)->pointer()}); }
    // The middle of a row in the window's coordinates.
    int rowMiddle(int row) {
        // QRect::center() rounds down when the height is even, so one pixel is added back. A row
        // at y 0 with height 20 has its centre at 9 and its middle at 10; with height 21 the
        // centre is already 10. The result is mapped to the window because the panel's geometry is
        // in its parent's coordinates.
        LedgerOutlineView* view = pane->outlineView();
        const QRect r = view->visualRect(pane->model()->indexForItem(pane->visibleRows().value(row), 0));
        return view->viewport()->mapTo(&window, r.center()).y() + (r.height() % 2 ? 0 : 1);
    }
};

} // namespace

// Follows one panel through its whole life: opened at row 0, moved to row 2 by a selection change,
// closed by an empty selection. The panel, controller and timer are fetched once and reused, so
// the later checks also show that the same objects are kept while the selection moves.
TEST(SplitTransactionWindow, OpensUnderItsRowFollowsTheSelectionAndClosesWithoutOne) {
    SplitWindowRegister r;
    EXPECT_FALSE(r.pane->validateAction("toggleSplitTransactionWindowShown:", {})) << "no row, no window";
    r.select(0);
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    ASSERT_TRUE(r.split()->isShown());
    PopUpInspectorPanel* panel = r.panel();
    EXPECT_EQ(panel->parentWidget(), &r.window) << "an overlay of the document window";
    // Edge 3 goes with a panel that hangs below its row, its top at the row's middle. The next
    // test expects edge 1 when the panel stands above and its bottom is there.
    EXPECT_EQ(panel->indicatorEdge(), 3);
    EXPECT_NEAR(panel->geometry().top(), r.rowMiddle(0), 1);
    auto& transfers = r.split()->controller()->splitTransactionViewController();
    EXPECT_EQ(transfers.transaction(), toObject(r.pane->visibleRows()[0]->object()));
    // A plain transfer between two accounts has one leg opposite the selected one, hence a single
    // row.
    EXPECT_EQ(transfers.numberOfRows(), 1);

    // The keyboard goes into the table once the panel has slid in.
    QTimer* timer = r.split()->beginEditingTimer();
    // Checked before the event loop runs, since the timer cannot fire until events are processed.
    EXPECT_TRUE(timer->isActive());
    // The interval is the slide time plus a hundredth of a second, in whole milliseconds: a slide
    // of 0.2 s would give 210. The margin keeps the editor from opening while the panel still
    // moves.
    EXPECT_EQ(timer->interval(),
              int(std::lround((PopUpInspectorPanel::animationResizeTime(QRectF(panel->geometry())) + 0.01) * 1000)));
    TransfersView* table = r.split()->controller()->transfersView();
    ASSERT_TRUE(runEventLoopUntil([&] { return table->editor() != nullptr; }));
    EXPECT_EQ(table->editedColumn(), QStringLiteral("account"));

    // Another row: its transaction, the panel at it.
    r.select(2);
    EXPECT_TRUE(r.split()->isShown());
    // The reference taken before the selection changed must now give the new row's transaction.
    EXPECT_EQ(transfers.transaction(), toObject(r.pane->visibleRows()[2]->object()));
    EXPECT_NEAR(panel->geometry().top(), r.rowMiddle(2), 1);

    r.pane->outlineView()->clearSelection();
    EXPECT_FALSE(r.split()->isShown());
    // No start of editing may be left pending, or the keyboard would go to a table that is out of
    // sight.
    EXPECT_FALSE(timer->isActive());
}

// Sixty rows in a window 420 high overflow the view, which gives the test both a row with little
// room beneath it and something to scroll.
TEST(SplitTransactionWindow, StandsAboveARowNearTheBottomAndClosesWhenItsRowScrollsOut) {
    SplitWindowRegister r(60, 420);
    const QList<OutlineItem*> rows = r.pane->visibleRows();
    LedgerOutlineView* view = r.pane->outlineView();
    // The last row that shows whole.
    int last = 0;
    // contains() asks for the whole row rectangle, so a row cut off at the lower border does not
    // count. Later matches overwrite earlier ones, which leaves the lowest whole row.
    for (int i = 0; i < rows.size(); ++i)
        if (view->viewport()->rect().contains(view->visualRect(r.pane->model()->indexForItem(rows[i], 0))))
            last = i;
    // Guards the setup: the row has to lie well below row 3, which the second half uses for the
    // opposite placement.
    ASSERT_GT(last, 5);
    r.select(last);
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    PopUpInspectorPanel* panel = r.panel();
    ASSERT_TRUE(r.split()->isShown());
    EXPECT_EQ(panel->indicatorEdge(), 1);
    // QRect::bottom() is the last pixel inside, one less than the edge: top 100 and height 50 give
    // 149, and the edge is at 150.
    EXPECT_NEAR(panel->geometry().bottom() + 1, r.rowMiddle(last), 1);

    // Scrolling a little keeps it at its row; scrolling the row out of sight closes it.
    r.send("toggleSplitTransactionWindowShown:");
    // Selected while the panel is closed, so the next toggle has to choose the side afresh; near
    // the top it changes from above to below.
    r.select(3);
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    ASSERT_EQ(panel->indicatorEdge(), 3);
    // The smallest step leaves row 3 in view. The expected position is computed again after the
    // scroll, so a panel that stayed where it was fails if the row has moved by more than the one
    // pixel of tolerance.
    view->verticalScrollBar()->setValue(1);
    EXPECT_TRUE(r.split()->isShown());
    EXPECT_NEAR(panel->geometry().top(), r.rowMiddle(3), 1);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_FALSE(r.split()->isShown());
}

// The column being edited has to be remembered when the panel opens, because opening commits the
// cell and its editor is gone by the time the panel closes.
TEST(SplitTransactionWindow, ClosingGoesBackToTheCellThatWasBeingEdited) {
    SplitWindowRegister r;
    OutlineItem* row = r.pane->visibleRows()[1];
    r.pane->editCell(row, "name");
    ASSERT_TRUE(r.pane->editor());
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    ASSERT_TRUE(r.split()->isShown());
    EXPECT_FALSE(r.pane->editor()) << "the register's cell was committed";
    EXPECT_EQ(r.split()->lastEditedIdentifier(), QStringLiteral("name"));

    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    EXPECT_FALSE(r.split()->isShown());
    ASSERT_TRUE(r.pane->editor());
    EXPECT_EQ(r.pane->editedColumn(), QStringLiteral("name"));
    // The column alone would not do: editing must return to the same row item as well, here the
    // second row.
    EXPECT_EQ(r.pane->editedItem(), row);
    // Ends the restored edit so that the next opening starts with no cell open and has nothing to
    // return to.
    r.pane->endEditing(false);

    // Opened with no cell open, closing gives the keyboard to the rows.
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    EXPECT_FALSE(r.pane->editor());
}

// Tries an unfinished sum and a number of 1,048,576 digits, far past the largest double, which has
// 309. Both must be refused in the same way: text kept, error shown, amount untouched.
TEST(SplitTransactionWindow, ARefusedAmountStaysInItsCellWithTheErrorAndCommitsNothing) {
    SplitWindowRegister r;
    r.select(0);
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    TransfersView* table = r.split()->controller()->transfersView();
    auto* leg = dynamic_cast<LedgerTransaction*>(toObject(r.pane->visibleRows()[0]->object()));
    ASSERT_TRUE(leg);
    // The panel's row edits the opposite leg, not the one selected in the register, so that leg's
    // amount is the one to watch.
    const double before = leg->balancingTransactions().first()->amount();
    for (const QString& text : {QStringLiteral("5+"), QString(1 << 20, QLatin1Char('7'))}) {
        // Shortened, since a failure message would otherwise carry a million digits.
        SCOPED_TRACE(text.left(10).toStdString());
        table->editCell(0, "amount");
        ASSERT_TRUE(table->editor());
        table->editor()->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent() delivers the key before it returns, so the outcome can be checked on the
        // next line without running the event loop.
        QApplication::sendEvent(table->editor(), &enter);
        ASSERT_TRUE(table->editor()) << "the text stays in its cell";
        // A line holds at most its maximum length of a megabyte.
        EXPECT_EQ(table->editor()->text(), text.left(table->editor()->maxLength()));
        EXPECT_FALSE(table->editingError().isEmpty());
        EXPECT_EQ(leg->balancingTransactions().first()->amount(), before);
        // Escape gives up the refused text and closes the cell, so the second input starts from a
        // closed cell too.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(table->editor(), &escape);
        EXPECT_FALSE(table->editor());
    }
}

// A group row stands for several transactions and has no single one whose split could be shown.
// Moving the selection from a leg to its group must therefore close the panel and also disable the
// command.
TEST(SplitTransactionWindow, SelectingAGroupRowClosesIt) {
    SplitWindowRegister r;
    auto* leg = dynamic_cast<ManagedObject*>(toObject(r.pane->visibleRows()[0]->object()));
    auto* group = r.books.context->insert<ManagedObject>("LedgerTransactionGroup");
    group->setValueForKey(objectValue(r.books.checking), "account");
    group->setValueForKey("Shopping", "name");
    leg->setValueForKey(objectValue(group), "transactionGroup");
    // The outline must take in the new group before it can be asked for the group's item.
    r.books.context->processPendingChanges();
    OutlineItemPtr groupRow = r.pane->controller().outlineController()->itemForObject(objectValue(group));
    ASSERT_TRUE(groupRow);
    // Looked up by object rather than by position, because grouping rearranges the rows and the
    // leg need not be first any more.
    OutlineItemPtr legRow = r.pane->controller().outlineController()->itemForObject(objectValue(leg));
    ASSERT_TRUE(legRow);
    r.pane->setSelectedItems({legRow});
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    ASSERT_TRUE(r.split()->isShown());
    r.pane->setSelectedItems({groupRow});
    EXPECT_FALSE(r.split()->isShown());
    EXPECT_FALSE(r.pane->validateAction("toggleSplitTransactionWindowShown:", {})) << "a group has no split";
}

// The account cell completes only to a name that begins with what was typed; the leg's own account, which it may
// not take, typed in full is never put back as another name, and the commit says why it is refused.
TEST(SplitTransactionWindow, TypedAccountNamesCompleteOnlyToNamesThatBeginWithThem) {
    SplitWindowRegister r;
    LedgerAccount* card = r.books.account(QStringLiteral("Credit Card"), fourCC("CrCr"));
    r.books.context->processPendingChanges();
    r.select(0);
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    TransfersView* table = r.split()->controller()->transfersView();
    auto* leg = dynamic_cast<LedgerTransaction*>(toObject(r.pane->visibleRows()[0]->object()));
    ASSERT_TRUE(leg);
    LedgerTransaction* other = leg->balancingTransactions().first();
    // Needs an open cell. The editor is asked for on each key, since an earlier key may have
    // closed or replaced it.
    const auto press = [&](Qt::Key key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(table->editor(), &event);
    };
    // Sends one key per character so that completion runs as it does for a person typing. The key
    // code comes from the capital letter while the event's text keeps the case: "c" is sent as
    // Key_C with the text "c".
    const auto type = [&](const QString& text) {
        for (const QChar c : text)
            press(c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(c.toUpper().unicode()), QString(c));
    };

    table->editCell(0, "account");
    ASSERT_TRUE(table->editor());
    type(QStringLiteral("Checking"));
    EXPECT_EQ(table->editor()->text(), QStringLiteral("Checking"));
    press(Qt::Key_Return);
    ASSERT_TRUE(table->editor()) << "refused, the text stays in its cell";
    EXPECT_EQ(table->editingError(), QStringLiteral("A transaction cannot transfer to its own account."));
    // The refusal must leave the opposite leg where it was, in Groceries.
    EXPECT_EQ(other->account(), r.books.groceries);
    press(Qt::Key_Escape);

    // A deletion is not completed again.
    table->editCell(0, "account");
    type(QStringLiteral("Sav"));
    EXPECT_EQ(table->editor()->text(), QStringLiteral("Savings"));
    // Typing "Sav" fills in "ings" as the selected tail. Backspace removes just that tail, leaving
    // the three typed letters, and completing them again would make deletion impossible.
    press(Qt::Key_Backspace);
    EXPECT_EQ(table->editor()->text(), QStringLiteral("Sav"));
    press(Qt::Key_Escape);

    table->editCell(0, "account");
    type(QStringLiteral("cr"));
    EXPECT_EQ(table->editor()->text(), QStringLiteral("Credit Card"));
    // The match ignores case and takes over the account's own spelling. The two typed letters stay
    // outside the selection, so further typing replaces only the "edit Card" that was filled in.
    EXPECT_EQ(table->editor()->selectedText(), QStringLiteral("edit Card"));
    press(Qt::Key_Return);
    EXPECT_FALSE(table->editor());
    EXPECT_EQ(other->account(), card);
    EXPECT_EQ(r.books.undoManager()->undoActionName(), QStringLiteral("Account \u201CCredit Card\u201D"));
}

TEST(SplitTransactionWindow, TabFromARowsLastCellGoesOnToTheNextRow) {
    SplitWindowRegister r;
    // The test ends while the split row it added still waits for its account.
    r.plantedFaults = {test::BookInvariant::LegsHaveAccounts, test::BookInvariant::NoErrorsFound};
    r.select(0);
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    auto& transfers = r.split()->controller()->splitTransactionViewController();
    transfers.addTransaction();
    ASSERT_EQ(transfers.numberOfRows(), 2);
    TransfersView* table = r.split()->controller()->transfersView();
    // The transfers view tells which column is edited; the row has to be read from the table
    // inside it.
    auto* view = table->findChild<QTableView*>();
    ASSERT_TRUE(view);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    const auto tab = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(table->editor(), &event);
    };

    // The memo cell is the last of its row and the account cell the first, so one Tab from here
    // has to cross into row 1.
    table->editCell(0, "memo");
    ASSERT_TRUE(table->editor());
    tab(Qt::Key_Tab);
    ASSERT_TRUE(table->editor()) << "editing goes on in the next row";
    EXPECT_EQ(table->editedColumn(), QStringLiteral("account"));
    EXPECT_EQ(view->currentIndex().row(), 1);
    // And back to the row above's last cell.
    tab(Qt::Key_Backtab);
    ASSERT_TRUE(table->editor());
    EXPECT_EQ(table->editedColumn(), QStringLiteral("memo"));
    EXPECT_EQ(view->currentIndex().row(), 0);
}

// Counts the legs in the whole context, not just those the register shows, so a leg left behind by
// an undo is noticed even if it has no row.
qsizetype legCount(SplitWindowRegister& r) {
    return r.books.context->executeFetch(FetchRequest(LedgerTransaction::EntityName)).size();
}

// Ctrl+T with the panel shown makes the new transaction and the first leg the panel gives it in one step: one Undo
// takes both back, and nothing else. What was typed in the panel's table first goes to its own transaction.
TEST(SplitTransactionWindow, ANewTransactionMadeWhileItIsShownIsOneUndoStep) {
    SplitWindowRegister r;
    // The defaults are shared beyond this test, so the key is removed again at its end.
    UserDefaults::standard().setBool(false, QStringLiteral("BatchEntryModeEnabled"));
    r.select(0);
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    TransfersView* table = r.split()->controller()->transfersView();
    ASSERT_TRUE(runEventLoopUntil([&] { return table->editor() != nullptr; }));
    auto* first = dynamic_cast<LedgerTransaction*>(r.split()->controller()->transaction());
    ASSERT_TRUE(first);
    UndoManager* undo = r.books.undoManager();
    // Starts from an empty undo stack, so that whatever can still be undone later was put there by
    // the loop.
    undo->removeAllActions();
    const qsizetype legs = legCount(r);

    struct Case {
        const char* title;
        bool typingInThePanel;
    };
    // The order matters. The first round must end with nothing left to undo, while the second
    // leaves its account change on the stack, which would make the first round's check fail if it
    // came later.
    for (const Case c : {Case{"typing in the register", false}, Case{"typing in the panel", true}}) {
        SCOPED_TRACE(c.title);
        if (c.typingInThePanel) {
            table->editCell(0, "account");
            ASSERT_TRUE(table->editor());
            // The text is set without pressing Return, so it is still uncommitted when the new
            // transaction is made. It must go to the transaction shown before, not to the new one.
            table->editor()->setText(QStringLiteral("Savings"));
        } else {
            r.pane->editCell(r.pane->visibleRows()[0], "name");
            ASSERT_TRUE(r.pane->editor());
        }
        ASSERT_TRUE(r.send("addTransaction:")) << "Ctrl+T";
        auto* made = dynamic_cast<LedgerTransaction*>(r.split()->controller()->transaction());
        ASSERT_TRUE(made && made != first);
        ASSERT_TRUE(r.split()->isShown());
        EXPECT_EQ(made->journalEntry()->transactions().size(), 2);
        EXPECT_EQ(r.split()->controller()->splitTransactionViewController().numberOfRows(), 1);
        if (!c.typingInThePanel)
            EXPECT_TRUE(runEventLoopUntil([&] { return table->editor() != nullptr; })) << "the keyboard goes to it";
        // The new transaction and its opposite leg: a count of 6 before would be 8 now.
        EXPECT_EQ(legCount(r), legs + 2);

        // Open cells are closed first, so that the Undo that follows meets the books and not a
        // half-finished edit.
        table->abortEditing();
        r.pane->endEditing(false);
        ASSERT_TRUE(r.send("undo:"));
        r.books.context->processPendingChanges();
        EXPECT_TRUE(made->isDeleted());
        EXPECT_EQ(legCount(r), legs);
        if (c.typingInThePanel) {
            // One Undo took back the new transaction alone; the account typed before it is a
            // separate step and still stands.
            EXPECT_EQ(first->balancingTransactions().first()->account(), r.books.savings);
            ASSERT_TRUE(undo->canUndo());
            EXPECT_EQ(undo->undoActionName(), QStringLiteral("Account \u201CSavings\u201D"));
        } else {
            EXPECT_FALSE(undo->canUndo()) << "one Ctrl+T, one step";
        }
        // Brings the panel back to the first transaction, so the second round starts from the same
        // place.
        r.select(0);
        ASSERT_TRUE(r.split()->isShown());
    }
    UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled"));
}

// View > Memorized Transactions while the panel is open clears the selection with the rows: the panel closes with
// it, and does not come back on Done.
TEST(SplitTransactionWindow, ClosesWhenSwitchingViewsClearsTheSelection) {
    // The order of these locals matters, as they are destroyed in reverse: the library goes before
    // the books whose document it points to, and the scoped clock and presenter go before the
    // objects they were given.
    ManualClock clock(QDateTime(QDate(2026, 3, 30), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(test::failTest());
    ScopedSheetPresenter scopedPresenter(presenter);
    test::RegisterBooks books;
    books.entry(books.checking, books.groceries, -20, QDate(2026, 3, 2));
    books.context->processPendingChanges();
    RegisterLibraryPane library(books.document.get());
    library.setAccounts({books.checking});
    ASSERT_TRUE(library.reloadWithTimeout(1, {}));
    LedgerTransactionsPane* pane = library.registerView();
    pane->resize(1000, 400);
    pane->show();
    ActionRouter router;
    // Sends from the outline view, as the register window's commands are not available to a pane
    // that stands on its own.
    const auto send = [&](const QString& action) {
        return router.sendAction(action, ActionSender{}, pane->outlineView());
    };
    pane->setSelectedItems({pane->visibleRows().value(0)->pointer()});
    ASSERT_TRUE(send("toggleSplitTransactionWindowShown:"));
    ASSERT_TRUE(pane->splitWindow()->isShown());

    ASSERT_TRUE(send("editMemorizedTransactions:"));
    EXPECT_TRUE(pane->selectedItems().isEmpty());
    EXPECT_TRUE(runEventLoopUntil([&] { return !pane->splitWindow()->isShown(); })) << "closed with the selection";
    ASSERT_TRUE(send("editLedgerTransactions:"));
    // Gives a delayed reopening a few turns of the event loop to show itself; checking at once
    // could miss it.
    test::runTurns(3);
    EXPECT_FALSE(pane->splitWindow()->isShown());
}

// A split made in the panel is memorized as the register's own edits are: a new transaction of the same name
// fills in with the whole split.
TEST(SplitTransactionWindow, ASplitMadeInItIsWhatAutoFillGivesBack) {
    SplitWindowRegister r(0);
    UserDefaults::standard().setBool(false, QStringLiteral("BatchEntryModeEnabled"));
    r.books.entry(r.books.checking, r.books.groceries, -30, QDate(2026, 3, 2), QStringLiteral("Market"));
    r.books.context->processPendingChanges();
    r.pane->controller().reloadWithTimeout(1);
    // Memorizing runs on after the reload, so the test waits for it to finish before making the
    // split.
    ASSERT_TRUE(runEventLoopUntil([&] { return !r.pane->controller().memorizer().isMemorizing(); }));
    r.select(0);
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    TransfersView* table = r.split()->controller()->transfersView();
    ASSERT_TRUE(runEventLoopUntil([&] { return table->editor() != nullptr; }));
    const auto press = [](QWidget* editor, Qt::Key key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &event);
    };
    const auto type = [&](QWidget* editor, const QString& text) {
        for (const QChar c : text)
            press(editor, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(c.toUpper().unicode()), QString(c));
    };
    // Groceries takes 20 of the 30; the rest goes to a leg of its own, given to Rent.
    const auto commit = [&](int row, const char* column, const QString& text) {
        // Selecting the old text first makes the typing replace it. Return may move editing on to
        // another cell, which abortEditing() then closes. A failed ASSERT in here leaves the
        // lambda, not the test.
        table->editCell(row, QString::fromLatin1(column));
        ASSERT_TRUE(table->editor());
        table->editor()->selectAll();
        type(table->editor(), text);
        press(table->editor(), Qt::Key_Return);
        table->abortEditing();
    };
    // Taking 20 of the 30 leaves 10 over, and the panel adds a second row for it.
    commit(0, "amount", QStringLiteral("20"));
    ASSERT_EQ(r.split()->controller()->splitTransactionViewController().numberOfRows(), 2);
    commit(1, "account", QStringLiteral("Rent"));
    // 20 and 10 make up the full 30, so no further row is needed: the entry ends with the
    // register's own leg and two opposite ones.
    commit(1, "amount", QStringLiteral("10"));
    auto* split = dynamic_cast<LedgerTransaction*>(r.split()->controller()->transaction());
    ASSERT_TRUE(split);
    ASSERT_EQ(split->journalEntry()->transactions().size(), 3);
    ASSERT_TRUE(r.send("toggleSplitTransactionWindowShown:"));
    // The new transaction can be filled in with the split only once the memorizer has taken it up.
    ASSERT_TRUE(runEventLoopUntil([&] { return !r.pane->controller().memorizer().isMemorizing(); }));

    ASSERT_TRUE(r.send("addTransaction:")) << "Ctrl+T";
    ASSERT_TRUE(r.pane->editor());
    press(r.pane->editor(), Qt::Key_Tab);
    ASSERT_EQ(r.pane->editedColumn(), QStringLiteral("name"));
    type(r.pane->editor(), QStringLiteral("Mar"));
    EXPECT_EQ(r.pane->editor()->text(), QStringLiteral("Market"));
    // Leaving the name cell accepts the completed "Market", and the other legs are filled in from
    // what was memorized under it.
    press(r.pane->editor(), Qt::Key_Tab);
    r.pane->endEditing(true);
    // The register held one transaction before Ctrl+T, so a leg that is not the split one belongs
    // to the new transaction.
    LedgerTransaction* typed = nullptr;
    for (OutlineItem* row : r.pane->visibleRows())
        if (auto* leg = dynamic_cast<LedgerTransaction*>(toObject(row->object())); leg && leg != split)
            typed = leg;
    ASSERT_TRUE(typed);
    // Sums amounts by account name, so the order of the legs does not matter. A leg without an
    // account is filed under an empty name and would show up as a difference.
    const auto legs = [](LedgerTransaction* leg) {
        QMap<QString, double> byAccount;
        for (LedgerTransaction* l : leg->journalEntry()->transactions())
            byAccount[l->account() ? l->account()->name() : QString()] += l->amount();
        return byAccount;
    };
    // Makes sure the comparison below is between full splits of three accounts, not two maps that
    // agree because legs are lacking in both.
    EXPECT_EQ(legs(split).size(), 3);
    EXPECT_EQ(legs(typed), legs(split));
    UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled"));
}
