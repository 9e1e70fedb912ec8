#include "../support/RegisterBooks.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ColourPanel.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace wf;

namespace {

struct EditWindow {
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    ScopedSheetPresenter scopedPresenter{presenter};
    test::RegisterBooks books;
    QWidget window;
    QPointer<LedgerTransactionsPane> pane;
    ActionRouter router;
    LedgerTransaction* lunch = books.entry(books.checking, books.groceries, -12, QDate(2026, 3, 2), "Lunch");

    EditWindow() {
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        pane = new LedgerTransactionsPane(books.document.get(), &window);
        pane->controller().setAccounts({books.checking});
        pane->controller().reloadWithTimeout(0.33);
        window.resize(1000, 300);
        pane->resize(1000, 300);
        window.show();
    }
    bool send(const QString& action, const QVariant& represented = {}) {
        ActionSender sender;
        sender.representedObject = represented;
        return router.sendAction(action, sender,
                                 pane->editor() ? static_cast<QWidget*>(pane->editor()) : pane->outlineView());
    }
    OutlineItem* row(ManagedObject* o) {
        return pane->controller().outlineController()->itemForObject(objectValue(o)).get();
    }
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
    ColourPanel::shared().setActionSend({});
}
