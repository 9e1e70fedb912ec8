/*
 * Drives the register's edit commands and checks the outcome in the books, the clipboard and the
 * undo manager. EditWindow supplies one posting, clears the undo history and opens the pane, so
 * the undo names checked later come from the commands under test. Commands travel as strings
 * through send(), which starts from the cell editor while one is open, so a command can act on the
 * text before it reaches the rows. The drop test calls the pane and the model directly, and the
 * last test builds its own pane because it must delete the window in the middle of a command.
 */
#include "../support/RegisterWindow.h"
#include "library/LibraryDrops.h"
#include "model/LedgerTransactionGroup.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ColourPanel.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PointerMimeData.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/Notifying.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wf;

namespace {

struct EditWindow : test::RegisterWindow {
    LedgerTransaction* lunch = books.entry(books.checking, books.groceries, -12, QDate(2026, 3, 2), "Lunch");

    EditWindow() : RegisterWindow(QDateTime(QDate(2026, 3, 10), QTime(9, 0))) {
        books.context->processPendingChanges();
        // Must follow processPendingChanges() and come before the test acts: a step left over from
        // making the posting would break the check that editing text leaves nothing to undo.
        books.undoManager()->removeAllActions();
        open();
    }
    // From the cell editor while one is open, as the keyboard would.
    bool send(const QString& action, const QVariant& represented = {}) {
        return RegisterWindow::send(action, represented, pane->editor());
    }
    OutlineItem* row(ManagedObject* o) {
        // The raw pointer owns nothing, so look a row up again after the outline changes rather
        // than keeping it.
        return pane->controller().outlineController()->itemForObject(objectValue(o)).get();
    }
    // Counts the postings in checking and skips those marked deleted, so an entry against
    // groceries adds one and a cut row drops out.
    int legCount() {
        int n = 0;
        for (LedgerAccount* a : {books.checking})
            for (LedgerTransaction* l : a->transactions())
                n += l->isDeleted() ? 0 : 1;
        return n;
    }
};

} // namespace

TEST(RegisterEditCommands, WhileEditingTheCommandsActOnTheCellText) {
    EditWindow w;
    w.pane->editCell(w.row(w.lunch), "name");
    QLineEdit* editor = w.pane->editor();
    ASSERT_TRUE(editor);
    editor->setText("Lunch out");
    editor->setSelection(0, 5);
    ASSERT_TRUE(w.send("copy:"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Lunch");
    EXPECT_FALSE(Pasteboard::hasType(QGuiApplication::clipboard()->mimeData(), "LedgerTransactions"));
    ASSERT_TRUE(w.send("cut:"));
    EXPECT_EQ(editor->text(), " out");
    ASSERT_TRUE(w.send("selectAll:"));
    EXPECT_EQ(editor->selectedText(), " out");
    ASSERT_TRUE(w.send("delete:"));
    EXPECT_EQ(editor->text(), "");
    // Select all and delete leave the clipboard alone, so it still holds the word that was cut.
    ASSERT_TRUE(w.send("paste:"));
    EXPECT_EQ(editor->text(), "Lunch");
    EXPECT_EQ(w.legCount(), 1) << "no row was cut, deleted or pasted";
    EXPECT_FALSE(w.books.undoManager()->canUndo());
}

TEST(RegisterEditCommands, DuplicateKeepsEditingTheSameColumnInTheCopy) {
    EditWindow w;
    w.pane->editCell(w.row(w.lunch), "name");
    ASSERT_TRUE(w.send("duplicate:"));
    EXPECT_EQ(w.legCount(), 2);
    ASSERT_TRUE(w.pane->editor());
    EXPECT_EQ(w.pane->editedColumn(), "name");
    auto* copy = objectAs<LedgerTransaction>(w.pane->editedItem()->object());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, w.lunch);
    EXPECT_EQ(copy->name(), "Lunch");
    EXPECT_EQ(w.books.undoManager()->undoActionName(), "Duplicate");
    // Closes the cell without committing. From here send() passes a null editor, so the cut below
    // acts on the selected row and not on text.
    w.pane->endEditing(false);

    // Cut takes the row to the clipboard as rows and text, and away from the books in one step.
    w.pane->setSelectedItems({w.row(copy)->pointer()});
    ASSERT_TRUE(w.send("cut:"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(Pasteboard::hasType(data, "LedgerTransactions"));
    EXPECT_TRUE(data->text().contains("Lunch"));
    EXPECT_TRUE(data->hasFormat("text/tab-separated-values"));
    EXPECT_EQ(w.legCount(), 1);
    EXPECT_EQ(w.books.undoManager()->undoActionName(), "Cut");
    // A pick in the colour panel reaches the register through the chain.
    w.pane->setSelectedItems({w.row(w.lunch)->pointer()});
    ColourPanel::shared().setActionSend([&](const QString& action, const ActionSender& sender) {
        w.router.sendAction(action, sender, w.pane->outlineView());
    });
    ColourPanel::shared().pick(QColor(10, 120, 200));
    EXPECT_EQ(w.lunch->highlightColour(), QColor(10, 120, 200));
    // The panel is shared and its handler refers to w, so it must be cleared before w goes out of
    // scope.
    ColourPanel::shared().setActionSend({});
}

TEST(RegisterEditCommands, OnlyThisOutlinesOwnDragsMove) {
    EditWindow w;
    auto* later = w.books.entry(w.books.checking, w.books.groceries, -3, QDate(2026, 3, 9), "Later");
    w.books.context->processPendingChanges();
    OutlineItemModel* model = w.pane->model();
    std::unique_ptr<QMimeData> data(w.pane->writeItems({w.row(later)}));
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->formats().join(' ').contains("Pointers"));
    // Returns the child index along with the action because validateDrop() may change it: the
    // view's own move of Later is proposed at 0 and comes back as 1.
    auto actionFor = [&](QObject* source, Qt::KeyboardModifiers keys, int index = 0) {
        OutlineDrop drop;
        drop.data = data.get();
        drop.source = source;
        drop.modifiers = keys;
        drop.childIndex = index;
        const Qt::DropAction action = w.pane->validateDrop(drop);
        return std::make_pair(action, drop.childIndex);
    };
    LedgerOutlineView* view = w.pane->outlineView();
    // Its own drag: a move, kept to its date's rows (after Lunch); Ctrl copies.
    EXPECT_EQ(actionFor(view, Qt::NoModifier), std::make_pair(Qt::MoveAction, 1));
    EXPECT_EQ(actionFor(view, Qt::ControlModifier).first, Qt::CopyAction);
    // Another widget of the program, or another program: a copy where it was proposed.
    QWidget elsewhere;
    EXPECT_EQ(actionFor(&elsewhere, Qt::NoModifier), std::make_pair(Qt::CopyAction, 1));
    EXPECT_EQ(actionFor(nullptr, Qt::NoModifier), std::make_pair(Qt::CopyAction, 0));
    // Ids of another document count for nothing.
    test::RegisterBooks other;
    auto* stranger = other.entry(other.checking, other.groceries, -1, QDate(2026, 3, 1));
    other.context->processPendingChanges();
    auto* foreign = new PointerMimeData;
    foreign->setPointers("LedgerTransactionPointers",
                         {other.document->documentIdentifier(), LibraryDrops::encodePointers({stranger})});
    // Read the row contents from the old data before reset() below deletes it.
    Pasteboard::addContents(*foreign, "LedgerTransactions",
                            Pasteboard::contents(data.get(), "LedgerTransactions").value());
    data.reset(foreign);
    // The view is the source here too, yet the pointers carry another document's identifier, so
    // the move becomes a copy. The lambda holds data by reference and sees the new object.
    EXPECT_EQ(actionFor(view, Qt::NoModifier), std::make_pair(Qt::CopyAction, 0));
    // A copy dropped through the model from another program: a new posting.
    model->setDragContext(nullptr, {});
    ASSERT_TRUE(model->dropMimeData(data.get(), Qt::CopyAction, 0, 0, {}));
    EXPECT_EQ(w.legCount(), 3);
    EXPECT_EQ(w.books.undoManager()->undoActionName(), "Copy");
}

TEST(RegisterEditCommands, GroupingStoppedByTheWindowClosingStillClosesItsStep) {
    auto books = std::make_unique<test::RegisterBooks>();
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    QList<LedgerTransaction*> legs;
    for (int day = 1; day <= 4; ++day)
        legs << books->entry(books->checking, books->groceries, -day, QDate(2026, 3, day));
    books->context->processPendingChanges();
    books->undoManager()->removeAllActions();
    auto* window = new QWidget;
    // The pane is a child of the window and goes with it; QPointer then turns null, which the test
    // checks after the run.
    QPointer<LedgerTransactionsPane> pane = new LedgerTransactionsPane(books->document.get(), window);
    pane->controller().setAccounts({books->checking});
    pane->controller().reloadWithTimeout(0.33);
    window->show();
    OutlineItemList rows;
    for (LedgerTransaction* leg : legs)
        rows << pane->controller().outlineController()->itemForObject(objectValue(leg));
    pane->setSelectedItems(rows);
    // Each grouped row takes 0.4 s; after the second the window closes while its events are handled.
    int changes = 0;
    const NotificationObservation watch(Notifying::DidUpdateNotification, books->context, [&](const Notification& n) {
        if (n.userInfo.value(Notifying::KeyKey).toString() != "transactionGroup")
            return;
        clock.advance(0.4);
        // A zero timer fires only when events are handled, so the window is deleted between rows
        // and not inside the notification, where the sender is still at work. With four rows
        // selected, stopping after the second change leaves two untouched.
        if (++changes == 2)
            QTimer::singleShot(0, [&] { delete window; });
    });
    pane->controller().groups().groupSelection();
    EXPECT_FALSE(pane);
    EXPECT_EQ(changes, 2) << "the run stopped with the window";
    UndoManager* um = books->undoManager();
    // An undo group left open by the early stop would keep the level above zero and take in later
    // steps.
    EXPECT_EQ(um->groupingLevel(), 0);
    ASSERT_TRUE(um->canUndo());
    EXPECT_EQ(um->undoActionName(), "Group");
    // One undo takes back both finished rows, and the other two never had a group. The postings
    // belong to the books, so they outlive the window.
    um->undo();
    for (LedgerTransaction* leg : legs)
        EXPECT_FALSE(leg->transactionGroup());
}
