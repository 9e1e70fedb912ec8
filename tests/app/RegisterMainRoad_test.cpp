/*
 * Types into the register's cells as a user would and checks what the rows, the undo names, the
 * status line and the saved file say afterwards. MainWindow wires up the program for one session,
 * opens a file and goes to an account's register; the key helpers act on the open cell editor, and
 * commands enter the router from the register's rows. Balances and memorized names are worked out
 * while the event loop runs, so settled() comes before figures are compared. Alerts and sheets are
 * answered from a script, and each answer has to be queued before the action that asks for it.
 */
#include "app/ProgramWiring.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LibraryOutlineView.h"
#include "library/ui/LibrarySheetControllers.h"
#include "model/AccountingLibrary.h"
#include "model/LegValues.h"
#include "model/TemplateTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/Decimal.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/support/RegisterBooks.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/BookInvariants.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Keys reach the editor as typing does: one key event per character, then the movement key.
void typeInto(QLineEdit* editor, const QString& text) {
    // The events carry text and key code 0, because QLineEdit inserts the text of the event. As
    // with real typing, the first character replaces any selected text.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
}
// The key may close this editor and open one on another cell, so callers must ask for editor()
// again afterwards and not keep the old pointer.
void press(QLineEdit* editor, int key) {
    QKeyEvent event(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(editor, &event);
}

// The program's road: the document controller opens the file in its main window, whose account pane is the
// register; actions travel the responder chain from the register's rows.
struct MainWindow {
    DocumentController documents;
    ActionRouter router;
    // These three are borrowed, not owned. The pane goes out of date when the window shows another
    // register, so a test that switches has to set it again before using rows() or settled().
    AccountingDocument* document = nullptr;
    AccountingLibraryWindowController* window = nullptr;
    LedgerTransactionsPane* pane = nullptr;

    MainWindow() { wireProgram(documents, router); }
    // The body runs before the members are destroyed, so the books can still be checked and the
    // wiring taken down while the controller and router exist.
    ~MainWindow() {
        test::expectBookInvariantsAtEnd(documents.documents());
        unwireProgram();
    }

    // Opens the file and the named account's register; false when any step fails.
    bool open(const QString& path, const QString& accountName) {
        Error error;
        document = documents.openDocument(path, &error);
        if (!document)
            return false;
        window = dynamic_cast<AccountingLibraryWindowController*>(documents.mainWindowController(document));
        if (!window || !runEventLoopUntil([&] { return window->isWindowLoaded() && window->window()->isVisible(); }))
            return false;
        // A fixed width, because the Date column picks its date style by the room it has and the
        // tests compare that text.
        window->window()->resize(1300, 520);
        auto* account =
            dynamic_cast<LedgerAccount*>(document->fetchObjectWithValue(accountName, "name", "LedgerAccount"));
        OutlineItem* row = account ? window->sourceList().itemForObject(account) : nullptr;
        if (!row)
            return false;
        // Selecting the row in the source list is what switches the window to the account's
        // register, so the view controller is read only after it.
        OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {row->pointer()});
        auto* registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        pane = registerPane ? registerPane->registerView() : nullptr;
        return pane && runEventLoopUntil([&] { return pane->isVisible(); }) && settled();
    }
    // Runs the event loop until none of the three running balances is being walked and the
    // memorizer is idle. A false result means that the wait ended before that, and rows read then
    // could show old balances.
    bool settled() {
        return runEventLoopUntil([&] {
            auto& tree = *pane->controller().outlineController();
            return !tree.isRunningBalanceWalking("balance") && !tree.isRunningBalanceWalking("clearedBalance") &&
                   !tree.isRunningBalanceWalking("currentBalance") && !pane->controller().memorizer().isMemorizing();
        });
    }
    QLineEdit* editor() { return pane->editor(); }
    // One line of text per visible row. An empty cell leaves two spaces between its bars, so a
    // withdrawal reads "Groceries |  | 37.50".
    QStringList rows() {
        QStringList out;
        for (OutlineItem* item : pane->visibleRows()) {
            QStringList cells;
            for (const QString& id : {"date", "name", "transferAccount", "debitAmount", "creditAmount", "balance"})
                cells << pane->cellText(item, id);
            out << cells.join(" | ");
        }
        return out;
    }
    bool send(const QString& action) { return router.sendAction(action, {}, pane->outlineView()); }
};

// A saved file with a bank account holding 1000 and the accounts the road types.
QString makeBooks(const QTemporaryDir& dir) {
    const QString path = dir.filePath("Books.ledger");
    test::RegisterBooks books;
    // The amount is meant from the first account's side: 1000 goes into Checking and out of
    // Savings, which gives the Checking register a single deposit row.
    books.entry(books.checking, books.savings, 1000, QDate(2026, 3, 1), "Pay");
    Error error;
    if (!books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

} // namespace

// The clock, the presenter answering every sheet and a saved file of books.
class RegisterMainRoad : public ::testing::Test {
protected:
    // The order of these members matters: the scoped objects take the clock and the presenter
    // declared before them, and makeBooks() needs the directory to exist. The date set here, 10
    // March 2026, is also the one that new rows start with.
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    QTemporaryDir dir;
    const QString path = makeBooks(dir);
};

// Follows one transaction from typing to the saved file and back. Batch entry is on, and the inner
// block ends the first session completely before the file is opened again.
TEST_F(RegisterMainRoad, TypeATransactionEditUndoRedoSaveReopen) {
    UserDefaults::standard().setBool(true, "BatchEntryModeEnabled");

    // Declared outside the block, since it must outlive the first window to be compared with the
    // second.
    QStringList before;
    {
        MainWindow w;
        ASSERT_TRUE(w.open(path, "Checking"));
        EXPECT_EQ(w.rows().size(), 1);

        ASSERT_TRUE(w.send("addTransaction:"));
        ASSERT_TRUE(w.editor());
        EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("date"));
        // The cell of a new row already holds a date, so it is selected for the typing to replace
        // it. The text is read as month, day and year: 5 March 2026.
        w.editor()->selectAll();
        typeInto(w.editor(), "03/05/26");
        press(w.editor(), Qt::Key_Tab);
        ASSERT_TRUE(w.editor());
        EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("name"));
        typeInto(w.editor(), "Corner Shop");
        press(w.editor(), Qt::Key_Tab);
        EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("transferAccount"));
        typeInto(w.editor(), "Groceries");
        press(w.editor(), Qt::Key_Tab);
        EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("debitAmount"));
        // Tab on the empty deposit cell moves on without putting an amount there, which leaves the
        // row free to become a withdrawal.
        press(w.editor(), Qt::Key_Tab);
        EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("creditAmount"));
        // A reading that fails keeps the text, shows the error and moves nowhere.
        typeInto(w.editor(), "5+");
        press(w.editor(), Qt::Key_Tab);
        ASSERT_TRUE(w.editor());
        EXPECT_EQ(w.editor()->text(), QStringLiteral("5+"));
        EXPECT_FALSE(w.pane->editingError().isEmpty());
        w.editor()->selectAll();
        // The cell works out the sum: 12.50 times 3 is 37.50, and 1000 less 37.50 leaves the
        // balance of 962.50 checked below.
        typeInto(w.editor(), "12.50*3");
        // Focus moving elsewhere in the window commits and opens no other cell.
        w.pane->endEditing(true);
        EXPECT_FALSE(w.editor());
        ASSERT_TRUE(w.settled());
        QStringList rows = w.rows();
        ASSERT_EQ(rows.size(), 2);
        // The Date column is wide enough for a date in words.
        EXPECT_TRUE(rows[1].startsWith("Thu, Mar 5, 2026 | Corner Shop | Groceries |  | 37.50 | 962.50"))
            << rows[1].toStdString();

        // Edit the amount, then undo and redo it.
        OutlineItem* shop = w.pane->visibleRows()[1];
        w.pane->editCell(shop, "creditAmount");
        ASSERT_TRUE(w.editor());
        // A cell opens with its text selected, so typing "40" replaces the amount without
        // selectAll().
        EXPECT_EQ(w.editor()->selectedText(), QStringLiteral("37.50"));
        typeInto(w.editor(), "40");
        w.pane->endEditing(true);
        ASSERT_TRUE(w.settled());
        EXPECT_TRUE(w.rows()[1].endsWith("40.00 | 960.00")) << w.rows()[1].toStdString();
        UndoManager* um = w.document->managedObjectContext()->undoManager();
        // The action name quotes the text as it was typed, "40" and not "40.00", between curly
        // quotes.
        EXPECT_EQ(um->undoActionName(), QStringLiteral("Withdrawal %1%2%3").arg(QChar(0x201C), "40", QChar(0x201D)));
        ASSERT_TRUE(w.send("undo:"));
        ASSERT_TRUE(w.settled());
        EXPECT_TRUE(w.rows()[1].endsWith("37.50 | 962.50")) << w.rows()[1].toStdString();
        ASSERT_TRUE(w.send("redo:"));
        ASSERT_TRUE(w.settled());
        EXPECT_TRUE(w.rows()[1].endsWith("40.00 | 960.00")) << w.rows()[1].toStdString();

        // Saving with a cell still open saves what it holds.
        w.pane->editCell(w.pane->visibleRows()[1], "name");
        ASSERT_TRUE(w.editor());
        w.editor()->selectAll();
        typeInto(w.editor(), "Corner Shop Ltd");
        // Saving has to commit the open cell first. Otherwise the new name would be missing from
        // the file and from the rows compared at the end.
        ASSERT_TRUE(w.send("saveDocument:"));
        EXPECT_FALSE(w.editor());
        EXPECT_FALSE(w.document->isDocumentEdited());
        ASSERT_TRUE(w.settled());
        // Taken after the save, so these rows are what the file should give back.
        before = w.rows();
        EXPECT_TRUE(before[1].startsWith("Thu, Mar 5, 2026 | Corner Shop Ltd | Groceries |"))
            << before[1].toStdString();
        // Writes a picture of the window to the path in this variable; without the variable
        // nothing happens.
        if (qEnvironmentVariableIsSet("WF_REGISTER_SHOT"))
            w.window->window()->grab().save(qEnvironmentVariable("WF_REGISTER_SHOT"));

        // Closing with an open cell asks to save what it holds.
        w.pane->editCell(w.pane->visibleRows()[1], "name");
        w.editor()->selectAll();
        typeInto(w.editor(), "Never Saved");
        // The third button closes without saving. That is why "Never Saved" must not turn up when
        // the file is read again.
        presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
        bool closed = false;
        // The scripted answer comes at once, so the callback has run by the time the call returns
        // and the flag can be checked directly.
        w.documents.closeDocument(w.document, [&](bool c) { closed = c; });
        EXPECT_TRUE(closed);
        EXPECT_EQ(presenter.pendingCount(), 0);
    }

    MainWindow again;
    ASSERT_TRUE(again.open(path, "Checking"));
    EXPECT_EQ(again.rows(), before);
}

// Books whose rows were never edited in a register: opening the register memorizes them, so a new row's name
// completes and leaving it fills the row from the newest payment of that name; what was memorized before stays.
TEST_F(RegisterMainRoad, OpeningARegisterMemorizesItsRowsForAutoFill) {
    const QString bills = dir.filePath("Bills.ledger");
    {
        test::RegisterBooks books;
        LedgerAccount* utilities = books.account("Utilities", fourCC("Expn"));
        // The newer payment is added first, so picking the last one added would give 61.20 and not
        // the 74.35 expected below.
        books.entry(books.checking, utilities, -74.35, QDate(2026, 2, 20), "Power Company");
        books.entry(books.checking, utilities, -61.20, QDate(2026, 1, 20), "Power Company");
        books.entry(books.checking, books.rent, -800, QDate(2026, 2, 1), "Landlord");
        // Memorized before, and changed since by the user: 750.
        LedgerTransaction* rent = books.entry(books.checking, books.rent, -800, QDate(2026, 1, 1), "Landlord");
        auto* memorized = books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
        memorized->setAccount(books.checking);
        memorized->setName("Landlord");
        // Fills the template from the posted leg, -800 with its other side; the amounts are then
        // changed to 750 to tell it apart from the posted rows.
        memorizeLeg(rent, memorized);
        memorized->setAmount(-750);
        // The other side takes the opposite sign, so the template still balances after the change.
        for (TemplateTransaction* other : memorized->subordinateTransactions())
            other->setAmount(750);
        Error error;
        ASSERT_TRUE(books.document->saveToURL(bills, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
            << error.localizedDescription().toStdString();
    }
    MainWindow w;
    ASSERT_TRUE(w.open(bills, "Checking"));
    EXPECT_FALSE(w.document->isDocumentEdited()) << "memorizing is no edit of the books";

    // What is typed, what the cell completes it to and what the row holds afterwards. "pow" shows
    // that case does not matter and that the stored spelling wins. "Landlord" must give 750.00: an
    // 800.00 would mean that opening the register had replaced the older template.
    struct Case {
        const char* typed;
        const char* completed;
        const char* row; // name, transfer, debit and credit once the name is left
    } cases[] = {
        {"pow", "Power Company", "Power Company | Utilities |  | 74.35"},
        {"Land", "Landlord", "Landlord | Rent |  | 750.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(w.send("addTransaction:"));
        ASSERT_TRUE(w.editor());
        // Leaves the date cell as it is, so the row keeps the clock's date, 10 March 2026.
        press(w.editor(), Qt::Key_Tab);
        ASSERT_EQ(w.pane->editedColumn(), QStringLiteral("name"));
        typeInto(w.editor(), c.typed);
        EXPECT_EQ(w.editor()->text(), QString::fromUtf8(c.completed));
        // The part that was added stays selected, so further typing replaces it: after "pow" the
        // selection is "er Company".
        EXPECT_EQ(w.editor()->selectedText(), QString::fromUtf8(c.completed).mid(qstrlen(c.typed)));
        // Leaving the name cell is what fills in the transfer account and the amount; completing
        // the name alone does not.
        press(w.editor(), Qt::Key_Tab);
        EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("transferAccount"));
        w.pane->endEditing(true);
        ASSERT_TRUE(w.settled());
        const QStringList rows = w.rows();
        // The row is searched for and not taken by position. The text looked for starts after the
        // weekday and stops before the balance, so neither has to be known.
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const QString& row) {
            return row.contains(QStringLiteral("Mar 10, 2026 | ") + QString::fromUtf8(c.row));
        })) << rows.join('\n').toStdString();
    }
    presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    w.documents.closeDocument(w.document, {});
}

// A cell whose text cannot be read must block both saving and closing. The file's modification
// time is noted first to show that nothing was written.
TEST_F(RegisterMainRoad, SavingKeepsAnUnreadableCellOpenAndTheDocumentUnsaved) {
    MainWindow w;
    ASSERT_TRUE(w.open(path, "Checking"));
    const QDateTime saved = QFileInfo(path).lastModified();
    w.pane->editCell(w.pane->visibleRows()[0], "debitAmount");
    ASSERT_TRUE(w.editor());
    w.editor()->selectAll();
    // The amount cell refuses this text, so the commit that saving asks for cannot succeed.
    typeInto(w.editor(), "1,5");
    presenter.expectAlert("not saved", Alert::FirstButton);
    w.send("saveDocument:");
    EXPECT_EQ(presenter.pendingCount(), 0);
    ASSERT_TRUE(w.editor()) << "the text stays where it was typed";
    EXPECT_EQ(w.editor()->text(), QStringLiteral("1,5"));
    EXPECT_EQ(QFileInfo(path).lastModified(), saved);
    // Closing does not drop it either: the window stays.
    bool closed = true;
    w.documents.closeDocument(w.document, [&](bool c) { closed = c; });
    // The flag starts as true, so false here also proves that the callback was called.
    EXPECT_FALSE(closed);
    ASSERT_TRUE(w.editor());
    // Gives up the typed text instead of committing it, so the refusal is not met again while the
    // window is taken down.
    w.pane->endEditing(false);
}

// Typing an unknown account name as the transfer first asks whether to create it and then shows
// the account sheet. Each pass opens the same file afresh, which works because neither pass saves.
TEST_F(RegisterMainRoad, ATransferToANewAccountOpensTheAccountSheetCancelLeavesNone) {
    // The value serves twice: as the sheet's result, where 0 is cancel and 1 is OK, and as the
    // number of accounts expected to be added.
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        MainWindow w;
        ASSERT_TRUE(w.open(path, "Checking"));
        const auto accounts = w.document->accountingLibrary()->accounts().size();
        presenter.expectAlert("Create New Income or Expense", Alert::FirstButton);
        presenter.expectSheet("NewAccountWindowController", [&](QDialog* sheet) {
            // The cast is unchecked and relies on the class name given to expectSheet().
            auto* controller = static_cast<NewAccountWindowController*>(sheet);
            EXPECT_TRUE(controller->isEditingTempAccount());
            EXPECT_EQ(controller->nameTextField()->text(), QStringLiteral("Hardware"));
            controller->descriptionTextField()->setText("Tools and nails");
            return answer;
        });
        w.pane->editCell(w.pane->visibleRows()[0], "transferAccount");
        ASSERT_TRUE(w.editor());
        w.editor()->selectAll();
        typeInto(w.editor(), "Hardware");
        w.pane->endEditing(true);
        EXPECT_EQ(presenter.pendingCount(), 0);
        // Pending inserts and deletes are processed first, so that the account count takes them
        // in.
        w.document->managedObjectContext()->processPendingChanges();
        EXPECT_EQ(w.document->accountingLibrary()->accounts().size(), accounts + answer);
        ASSERT_TRUE(w.settled());
        const QString transfer = w.pane->cellText(w.pane->visibleRows()[0], "transferAccount");
        // After cancel the cell goes back to Savings, the account it had before; the typed name is
        // not kept.
        EXPECT_EQ(transfer, answer ? QStringLiteral("Hardware") : QStringLiteral("Savings"));
        if (answer) {
            auto* made = dynamic_cast<LedgerAccount*>(
                w.document->fetchObjectWithValue(QStringLiteral("Hardware"), "name", "LedgerAccount"));
            ASSERT_TRUE(made);
            EXPECT_EQ(made->accountDescription(), QStringLiteral("Tools and nails"));
            // One undo step takes back the transfer and the account.
            ASSERT_TRUE(w.send("undo:"));
            w.document->managedObjectContext()->processPendingChanges();
            EXPECT_EQ(w.document->accountingLibrary()->accounts().size(), accounts);
        }
        // The question comes only for an edited document. Queued without need, the answer would be
        // left over for the next pass.
        if (w.document->isDocumentEdited())
            presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
        w.documents.closeDocument(w.document, {});
    }
}

// Reverting replaces the document's object context, so every object, row and pane obtained before
// it belongs to the old one. The test fetches them all again and compares only the text of the
// rows.
TEST_F(RegisterMainRoad, RevertWithARegisterOpenShowsTheSavedBooksOnTheNewContext) {
    MainWindow w;
    ASSERT_TRUE(w.open(path, "Checking"));
    const QStringList saved = w.rows();
    // Kept only to compare addresses with the new context; it is not used after the revert.
    ObjectContext* before = w.document->managedObjectContext();

    // An edit that left undo actions on the register's tree and the context's undo manager.
    w.pane->setSelectedItems({w.pane->visibleRows()[0]->pointer()});
    ASSERT_TRUE(w.send("toggleClearedStatus:"));
    w.pane->editCell(w.pane->visibleRows()[0], "name");
    ASSERT_TRUE(w.editor());
    w.editor()->selectAll();
    typeInto(w.editor(), "Changed");
    w.pane->endEditing(true);
    ASSERT_TRUE(w.settled());
    ASSERT_NE(w.rows(), saved);
    ASSERT_TRUE(w.document->isDocumentEdited());

    presenter.expectAlert("Do you want to revert", Alert::FirstButton);
    ASSERT_TRUE(w.send("revertDocumentToSaved:"));
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_NE(w.document->managedObjectContext(), before);
    EXPECT_FALSE(w.document->isDocumentEdited());
    // The old panes go on the next turns; the window is left on panes of the new context.
    test::runTurns(3);
    ASSERT_NE(w.window->viewController(), nullptr);
    EXPECT_EQ(w.window->viewController()->document(), w.document);

    // The register opened again from the rebuilt source list reads the saved rows.
    auto* account =
        dynamic_cast<LedgerAccount*>(w.document->fetchObjectWithValue(QString("Checking"), "name", "LedgerAccount"));
    ASSERT_TRUE(account);
    // The account must come from the new context, since an object of the old one would not be
    // found in the rebuilt source list.
    EXPECT_EQ(account->managedObjectContext(), w.document->managedObjectContext());
    OutlineItem* row = w.window->sourceList().itemForObject(account);
    ASSERT_TRUE(row);
    OutlineViewAdditions::setSelectedItems(w.window->browserOutlineView(), {row->pointer()});
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(w.window->viewController());
    ASSERT_TRUE(registerPane);
    // rows() and settled() read through this pointer, which still named the old register's pane.
    w.pane = registerPane->registerView();
    ASSERT_TRUE(runEventLoopUntil([&] { return w.pane->isVisible(); }));
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.rows(), saved);
    // Neither the status change nor the rename may be left to undo, as both acted on objects of
    // the old context.
    EXPECT_FALSE(w.document->managedObjectContext()->undoManager()->canUndo());
    if (w.document->isDocumentEdited())
        presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    w.documents.closeDocument(w.document, {});
}

// Escape on a new row nothing was put into takes the row back with no step left; a row that is there can be
// deleted from the Edit menu, and the deletion is one step.
TEST_F(RegisterMainRoad, EscapeTakesBackAnUntouchedNewRowAndDeleteRemovesASelectedOne) {
    UserDefaults::standard().setBool(true, "BatchEntryModeEnabled");
    MainWindow w;
    ASSERT_TRUE(w.open(path, "Checking"));
    UndoManager* um = w.document->managedObjectContext()->undoManager();
    ASSERT_FALSE(um->canUndo());

    // Ctrl+T, then Escape at once.
    ASSERT_TRUE(w.send("addTransaction:"));
    ASSERT_TRUE(w.editor());
    EXPECT_EQ(w.rows().size(), 2);
    // Only the start is compared, because the caption goes on after the count.
    EXPECT_TRUE(w.pane->statusCaption().startsWith(QStringLiteral("2 items"))) << w.pane->statusCaption().toStdString();
    press(w.editor(), Qt::Key_Escape);
    ASSERT_TRUE(w.settled());
    EXPECT_FALSE(w.editor());
    EXPECT_EQ(w.rows().size(), 1);
    EXPECT_TRUE(w.pane->statusCaption().startsWith(QStringLiteral("1 item"))) << w.pane->statusCaption().toStdString();
    EXPECT_FALSE(um->canUndo()) << um->undoActionName().toStdString();
    EXPECT_FALSE(um->canRedo()) << "nor a blank row to redo";

    // Batch entry opens the next row after the last cell; Escape there takes only that row back.
    w.pane->editCell(w.pane->visibleRows()[0], "debitAmount");
    ASSERT_TRUE(w.editor());
    typeInto(w.editor(), "7");
    press(w.editor(), Qt::Key_Return);
    ASSERT_TRUE(w.editor()) << "batch entry opened a new row";
    EXPECT_EQ(w.rows().size(), 2);
    press(w.editor(), Qt::Key_Escape);
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.rows().size(), 1);
    EXPECT_TRUE(w.rows()[0].endsWith("7.00 |  | 7.00")) << w.rows()[0].toStdString();
    // Escape left the deposit's step on top of the undo stack: only the new row was taken back,
    // not the amount committed just before it. The balance is 7.00 because this is the account's
    // only row.
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Deposit %1%2%3").arg(QChar(0x201C), "7", QChar(0x201D)));

    // A row that was typed into stays on Escape.
    ASSERT_TRUE(w.send("addTransaction:"));
    // Moves from the date to the name, types it and goes on to the transfer cell. Escape there
    // ends the edit, but the row now has a name and is kept.
    press(w.editor(), Qt::Key_Tab);
    typeInto(w.editor(), "Kept");
    press(w.editor(), Qt::Key_Tab);
    press(w.editor(), Qt::Key_Escape);
    ASSERT_TRUE(w.settled());
    ASSERT_EQ(w.rows().size(), 2);

    // Edit > Delete with the row selected removes its whole transaction; Undo brings it back.
    OutlineItem* kept = nullptr;
    // Looked up by name, so the test does not depend on where the new row was sorted in.
    for (OutlineItem* row : w.pane->visibleRows())
        if (w.pane->cellText(row, "name") == QStringLiteral("Kept"))
            kept = row;
    ASSERT_TRUE(kept);
    w.pane->setSelectedItems({kept->pointer()});
    EXPECT_TRUE(w.pane->validateAction("delete:", {}));
    ASSERT_TRUE(w.send("delete:"));
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.rows().size(), 1);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Delete Transaction"));
    ASSERT_TRUE(w.send("undo:"));
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.rows().size(), 2);
    w.pane->setSelectedItems({});
    EXPECT_FALSE(w.pane->validateAction("delete:", {})) << "nothing selected, nothing to delete";
    presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    w.documents.closeDocument(w.document, {});
}

// After OK on the new-account sheet the edit goes on to the next cell, as after any commit.
TEST_F(RegisterMainRoad, TabAfterTheNewAccountSheetGoesOnToTheNextCell) {
    MainWindow w;
    ASSERT_TRUE(w.open(path, "Checking"));
    presenter.expectAlert("Create New Income or Expense", Alert::FirstButton);
    presenter.expectSheet("NewAccountWindowController", [](QDialog*) { return 1; });
    w.pane->editCell(w.pane->visibleRows()[0], "transferAccount");
    ASSERT_TRUE(w.editor());
    w.editor()->selectAll();
    typeInto(w.editor(), "Hardware");
    press(w.editor(), Qt::Key_Tab);
    EXPECT_EQ(presenter.pendingCount(), 0);
    // The next cell may open on a later turn of the event loop, after the sheet has gone, so it is
    // waited for and not checked at once.
    ASSERT_TRUE(runEventLoopUntil([&] { return w.editor() != nullptr; }));
    EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("debitAmount"));
    EXPECT_EQ(w.pane->cellText(w.pane->visibleRows()[0], "transferAccount"), QStringLiteral("Hardware"));
    // The deposit takes no withdrawal: Tab goes on past it.
    press(w.editor(), Qt::Key_Tab);
    ASSERT_TRUE(w.editor());
    EXPECT_NE(w.pane->editedColumn(), QStringLiteral("debitAmount"));
    w.pane->endEditing(false);
    presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    w.documents.closeDocument(w.document, {});
}

// A thirty-digit amount is refused in the cell with the reason and the status line says it until the cell is
// fixed; amounts stay right-aligned while typed; the Date column holds its widest date.
TEST_F(RegisterMainRoad, AnAmountTooPreciseToKeepIsRefusedUntilFixedInARightAlignedEditor) {
    MainWindow w;
    ASSERT_TRUE(w.open(path, "Checking"));
    // Taken before the bad amount is typed, to show later that the usual caption has come back.
    const QString counted = w.pane->statusCaption();
    w.pane->editCell(w.pane->visibleRows()[0], "debitAmount");
    ASSERT_TRUE(w.editor());
    EXPECT_TRUE(w.editor()->alignment() & Qt::AlignRight);
    w.editor()->selectAll();
    // Thirty digits are more than a double can tell apart; it keeps 15 significant digits
    // reliably. The corrected amount further down, 123456789012.34, has 14 and fits.
    typeInto(w.editor(), "123456789012345678901234567890");
    // The editor grows with its text, so even a number this long can be read whole.
    EXPECT_GE(w.editor()->width(), w.editor()->fontMetrics().horizontalAdvance(w.editor()->text()));
    press(w.editor(), Qt::Key_Tab);
    ASSERT_TRUE(w.editor()) << "the text stays in its cell";
    EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("debitAmount"));
    EXPECT_TRUE(w.pane->editingError().contains("exactly")) << w.pane->editingError().toStdString();
    EXPECT_EQ(w.pane->statusCaption(), w.pane->editingError());
    // The refused text has not reached the books: the row still shows the old deposit and balance.
    EXPECT_TRUE(w.rows()[0].endsWith("1,000.00 |  | 1,000.00")) << w.rows()[0].toStdString();
    w.editor()->selectAll();
    typeInto(w.editor(), "123456789012.34");
    w.pane->endEditing(true);
    ASSERT_TRUE(w.settled());
    EXPECT_TRUE(w.pane->statusCaption().startsWith(counted)) << "the error went with its fix";
    EXPECT_TRUE(w.rows()[0].endsWith("123,456,789,012.34 |  | 123,456,789,012.34")) << w.rows()[0].toStdString();

    // The Date column is at least as wide as "28 Sep 2026" in the view's font, and shows it whole.
    const int date = w.pane->model()->columnForIdentifier("date");
    const QFontMetrics metrics(w.pane->outlineView()->font());
    EXPECT_GE(w.pane->outlineView()->columnWidth(date), metrics.horizontalAdvance("28 Sep 2026"));
    const QString shown = w.pane->cellText(w.pane->visibleRows()[0], "date");
    EXPECT_NE(shown, QStringLiteral("03/01/26")) << "never the short style while the column is at its least";
    EXPECT_TRUE(shown.contains("2026")) << shown.toStdString();
    presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    w.documents.closeDocument(w.document, {});
}

// The register of the Income & Expenses heading: a category made by a step, here typed into a transfer, joins it,
// leaves it with the step's Undo and joins it again with the Redo, its rows and figures with it.
TEST_F(RegisterMainRoad, TheRegisterOfAHeadingFollowsTheAccountsThatJoinAndLeaveIt) {
    const QString books = dir.filePath("Categories.ledger");
    {
        test::RegisterBooks made;
        made.entry(made.checking, made.groceries, -30, QDate(2026, 3, 2), "Grocer");
        made.entry(made.checking, made.rent, -500, QDate(2026, 3, 3), "Landlord");
        Error error;
        ASSERT_TRUE(made.document->saveToURL(books, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
    }
    MainWindow w;
    // open() needs the name of an account, so Checking is opened first and the heading is then
    // selected by hand in the source list.
    ASSERT_TRUE(w.open(books, "Checking"));
    OutlineItem* heading = w.window->sourceList().topLevelItem("TempAccounts");
    ASSERT_TRUE(heading);
    OutlineViewAdditions::setSelectedItems(w.window->browserOutlineView(), {heading->pointer()});
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(w.window->viewController());
    ASSERT_TRUE(registerPane);
    w.pane = registerPane->registerView();
    // Waits for both rows as well as for the pane, because a visible pane may still be empty.
    ASSERT_TRUE(runEventLoopUntil([&] { return w.pane->isVisible() && w.pane->visibleRows().size() == 2; }));
    ASSERT_TRUE(w.settled());
    // Sums up the register as text: the heading, the status caption up to its first comma (as in
    // "2 items") and then account and name of each row. The row part is sorted, so row order plays
    // no role.
    auto state = [&] {
        EXPECT_TRUE(w.settled());
        QStringList names;
        for (OutlineItem* row : w.pane->visibleRows())
            names << w.pane->cellText(row, "account") + QStringLiteral(":") + w.pane->cellText(row, "name");
        names.sort();
        return QStringList{w.pane->headingCaption(), w.pane->statusCaption().section(QLatin1Char(','), 0, 0)} + names;
    };
    const QStringList before{"2 Accounts", "2 items", "Groceries:Grocer", "Rent:Landlord"};
    ASSERT_EQ(state(), before);

    // The grocer's transfer typed as a new category, made through the account sheet.
    OutlineItem* grocer = nullptr;
    for (OutlineItem* row : w.pane->visibleRows())
        if (w.pane->cellText(row, "name") == QLatin1String("Grocer"))
            grocer = row;
    ASSERT_TRUE(grocer);
    presenter.expectAlert("Create New Income or Expense", Alert::FirstButton);
    presenter.expectSheet("NewAccountWindowController", [](QDialog*) { return 1; });
    w.pane->editCell(grocer, "transferAccount");
    ASSERT_TRUE(w.editor());
    w.editor()->selectAll();
    typeInto(w.editor(), "Hardware");
    w.pane->endEditing(true);
    ASSERT_EQ(presenter.pendingCount(), 0);
    // The grocer's other side was Checking, which is outside this heading. With Hardware in its
    // place both legs belong to categories, so the one transaction shows as two rows and the count
    // goes from 2 to 3 for accounts and items alike.
    const QStringList joined{"3 Accounts", "3 items", "Groceries:Grocer", "Hardware:Grocer", "Rent:Landlord"};
    EXPECT_EQ(state(), joined);

    ASSERT_TRUE(w.send("undo:"));
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(w.send("redo:"));
    EXPECT_EQ(state(), joined);
    // The same controller object means that the register was updated in place and not built anew
    // for each change.
    EXPECT_EQ(w.window->viewController(), registerPane) << "the same register all along";
    presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    w.documents.closeDocument(w.document, {});
}
