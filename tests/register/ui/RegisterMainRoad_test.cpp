/*
 * Drives a ledger register with key events and routed actions and compares the text of its rows at
 * each stage, from a saved file to the same file opened again. The test types through the pane's
 * editor, lets the event loop run until the balances are worked out, and then reads the rows.
 * Three documents follow one another on one path: the first writes it, the second is edited and
 * saved, the third shows what was stored. Each window goes before the document it shows.
 */
#include "../support/RegisterBooks.h"
#include "document/AccountingDocument.h"
#include "platform/core/Clock.h"
#include "platform/core/Decimal.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

ScriptedSheetPresenter::Failure failTest() {
    return [](const QString& message) { ADD_FAILURE() << message.toStdString(); };
}

// Keys reach the editor as typing does: one key event per character, then the movement key.
void typeInto(QLineEdit* editor, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
}
void press(QLineEdit* editor, int key) {
    // Qt reports Shift+Tab as Key_Backtab with Shift held, so the modifier goes with that key
    // alone.
    QKeyEvent event(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(editor, &event);
}

struct Window {
    QWidget window;
    LedgerTransactionsPane* pane;
    ActionRouter router;
    explicit Window(AccountingDocument* document, LedgerAccount* account) {
        pane = new LedgerTransactionsPane(document, &window);
        pane->controller().setAccounts({account});
        pane->controller().reloadWithTimeout(0.33);
        window.resize(1100, 420);
        pane->resize(1100, 420);
        window.show();
    }
    bool settled() {
        // Balances are worked out while the event loop runs, so rows read before the three walks
        // and the memorizing end may lack figures or show old ones. Callers assert the result
        // before they read.
        return runEventLoopUntil([&] {
            auto& tree = *pane->controller().outlineController();
            return !tree.isRunningBalanceWalking("balance") && !tree.isRunningBalanceWalking("clearedBalance") &&
                   !tree.isRunningBalanceWalking("currentBalance") && !pane->controller().isMemorizing();
        });
    }
    QLineEdit* editor() { return pane->editor(); }
    QStringList rows() {
        QStringList out;
        for (OutlineItem* item : pane->visibleRows()) {
            QStringList cells;
            // An empty cell still keeps its place between the bars, so a row without a debit reads
            // "Groceries |  | 37.50".
            for (const QString& id : {"date", "name", "transferAccount", "debitAmount", "creditAmount", "balance"})
                cells << pane->cellText(item, id);
            out << cells.join(" | ");
        }
        return out;
    }
    bool send(const QString& action) { return router.sendAction(action, {}, pane->outlineView()); }
};

} // namespace

TEST(RegisterMainRoad, TypeATransactionEditUndoRedoSaveReopen) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    // Declared after the clock, so it is destroyed first and the clock outlives its use; the
    // presenter pair below is ordered alike.
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(failTest());
    ScopedSheetPresenter scoped(presenter);
    UserDefaults::standard().setBool(true, "BatchEntryModeEnabled");
    QTemporaryDir dir;
    const QString path = dir.filePath("Books.ledger");
    {
        // These books go out of scope before the file is opened, so what the register shows comes
        // from disk. Their 1000 is the balance the later figures start from.
        test::RegisterBooks books;
        books.entry(books.checking, books.savings, 1000, QDate(2026, 3, 1), "Pay");
        Error error;
        ASSERT_TRUE(books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
            << error.localizedDescription().toStdString();
    }
    Error error;
    std::unique_ptr<AccountingDocument> document = AccountingDocument::open(path, &error);
    ASSERT_TRUE(document) << error.localizedDescription().toStdString();
    auto* checking = dynamic_cast<LedgerAccount*>(document->fetchObjectWithValue("Checking", "name", "LedgerAccount"));
    ASSERT_TRUE(checking);

    QStringList before;
    {
        Window w(document.get(), checking);
        ASSERT_TRUE(w.settled());
        EXPECT_EQ(w.rows().size(), 1);

        ASSERT_TRUE(w.send("addTransaction:"));
        ASSERT_TRUE(w.editor());
        EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("date"));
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
        // The debit is passed over empty; the amount goes under credit, which lowers this
        // account's balance.
        press(w.editor(), Qt::Key_Tab);
        EXPECT_EQ(w.pane->editedColumn(), QStringLiteral("creditAmount"));
        // A reading that fails keeps the text, shows the error and moves nowhere.
        typeInto(w.editor(), "5+");
        press(w.editor(), Qt::Key_Tab);
        ASSERT_TRUE(w.editor());
        EXPECT_EQ(w.editor()->text(), QStringLiteral("5+"));
        EXPECT_FALSE(w.pane->editingError().isEmpty());
        // Without this the new text could be added to the rejected 5+ still in the editor.
        w.editor()->selectAll();
        typeInto(w.editor(), "12.50*3");
        // Focus moving elsewhere in the window commits and opens no other cell.
        w.pane->endEditing(true);
        EXPECT_FALSE(w.editor());
        ASSERT_TRUE(w.settled());
        QStringList rows = w.rows();
        ASSERT_EQ(rows.size(), 2);
        // The typed 12.50*3 is worked out to 37.50, and 1000 - 37.50 leaves 962.50. The row dated
        // 5 March stands second, after the one of 1 March.
        EXPECT_TRUE(rows[1].startsWith("03/05/26 | Corner Shop | Groceries |  | 37.50 | 962.50")) << rows[1].toStdString();

        // Edit the amount, then undo and redo it.
        OutlineItem* shop = w.pane->visibleRows()[1];
        w.pane->editCell(shop, "creditAmount");
        ASSERT_TRUE(w.editor());
        // A filled cell opens with its text selected, so 40 replaces 37.50 with no selectAll.
        EXPECT_EQ(w.editor()->selectedText(), QStringLiteral("37.50"));
        typeInto(w.editor(), "40");
        w.pane->endEditing(true);
        ASSERT_TRUE(w.settled());
        EXPECT_TRUE(w.rows()[1].endsWith("40.00 | 960.00")) << w.rows()[1].toStdString();
        // The undo title quotes the amount as typed, 40 in curly quotes, while the cell shows
        // 40.00.
        EXPECT_EQ(document->managedObjectContext()->undoManager()->undoActionName(),
                  QStringLiteral("Withdrawal %1%2%3").arg(QChar(0x201C), "40", QChar(0x201D)));
        ASSERT_TRUE(w.send("undo:"));
        ASSERT_TRUE(w.settled());
        EXPECT_TRUE(w.rows()[1].endsWith("37.50 | 962.50")) << w.rows()[1].toStdString();
        ASSERT_TRUE(w.send("redo:"));
        ASSERT_TRUE(w.settled());
        EXPECT_TRUE(w.rows()[1].endsWith("40.00 | 960.00")) << w.rows()[1].toStdString();
        // Taken after the redo, so the reopened file must show 40.00 and 960.00; declared outside
        // the block to outlast the window.
        before = w.rows();
        if (qEnvironmentVariableIsSet("WF_REGISTER_SHOT"))
            w.window.grab().save(qEnvironmentVariable("WF_REGISTER_SHOT"));
        w.pane->controller().commitEditing();
        ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
    }
    // The edited document is let go before the path is opened again, so that the rows below come
    // from the file.
    document.reset();

    std::unique_ptr<AccountingDocument> reopened = AccountingDocument::open(path, &error);
    ASSERT_TRUE(reopened) << error.localizedDescription().toStdString();
    auto* account = dynamic_cast<LedgerAccount*>(reopened->fetchObjectWithValue("Checking", "name", "LedgerAccount"));
    ASSERT_TRUE(account);
    Window again(reopened.get(), account);
    ASSERT_TRUE(again.settled());
    // Whole rows are compared, so a date, name, account or amount lost in saving shows up here, as
    // does a wrong balance.
    EXPECT_EQ(again.rows(), before);
}
