/*
 * Exercises the securities pane on an untitled document holding two stocks, Acme and Bonds, with
 * its real table, inspector fields and undo manager. Tests select rows or send actions to the
 * pane, then read the result back from the table, the fields and the name of the top undo step.
 * Keyboard tests wait on the event loop for focus before they go on, because the outcome depends
 * on which widget has it.
 */
#include "document/AccountingDocument.h"
#include "library/ui/SecuritiesViewController.h"
#include "model/AccountingLibrary.h"
#include "model/Security.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/EventLoop.h"
#include "support/FocusKeys.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/PageBreakView.h"

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Each test starts with rows 0 (Acme) and 1 (Bonds), a shown window and an empty undo stack.
class SecuritiesPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Acme", "Bonds"}) {
            Security* s = Security::insertNew(context, Security::Kind::Stock);
            s->setName(name);
            s->setCurrency(document->accountingLibrary()->homeCurrency());
            s->setLibrary(document->accountingLibrary());
        }
        // Pending changes are processed before the stack is emptied, so that inserting the two
        // stocks leaves no step for a test's undo to reach.
        context->processPendingChanges();
        context->undoManager()->removeAllActions();
        window = pane.contentView();
        window->resize(900, 500);
        window->show();
    }
    // Replaces the selection with whole rows. Clearing first lets the loop add rows one by one, so
    // {0, 1} ends with both selected and nothing from before.
    void selectRows(const QList<int>& rows) {
        QTableView* table = pane.tableView();
        table->selectionModel()->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(pane.table()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Members are built in this order and destroyed in reverse: the scope needs the presenter,
    // while the context pointer and the pane need the document, so the pane goes before its
    // document.
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    SecuritiesViewController pane{document.get()};
    QWidget* window = nullptr;
};

} // namespace

TEST_F(SecuritiesPaneTest, InspectorShowsOneSelectedSecurityAndKeepsTypedTextForIt) {
    auto* name = pane.attributesPanel()->findChild<QLineEdit*>("nameField");
    auto* comment = pane.commentsPanel()->findChild<QPlainTextEdit*>("commentField");
    ASSERT_TRUE(name && comment);
    EXPECT_FALSE(pane.attributesPanel()->isEnabled());

    selectRows({1});
    EXPECT_TRUE(pane.attributesPanel()->isEnabled());
    EXPECT_EQ(name->text(), "Bonds");

    // Several selected: empty and disabled.
    selectRows({0, 1});
    EXPECT_FALSE(pane.attributesPanel()->isEnabled());
    EXPECT_TRUE(name->text().isEmpty());

    // A comment typed for Bonds stays with Bonds when a new security takes the selection.
    selectRows({1});
    // The pointer is taken while Bonds is at row 1, since the selection moves away from it below.
    Security* bonds = pane.table()->securityAt(1);
    comment->setFocus();
    comment->document()->setPlainText("held for the long run");
    // The text was set by program, so the modified mark is set by hand to stand for typing.
    comment->document()->setModified(true);
    // Adding commits the waiting comment first, as its own undo step beneath "Add Security". One
    // undo therefore takes back the new security and leaves "Comments" on top.
    pane.addSecurity();
    EXPECT_EQ(bonds->comment(), "held for the long run");
    EXPECT_EQ(context->undoManager()->undoActionName(), "Add Security");
    context->undoManager()->undo();
    context->processPendingChanges();
    EXPECT_EQ(context->undoManager()->undoActionName(), "Comments");
    pane.addSecurity();
    // The new security has no comment, so the field must not go on showing the one typed for
    // Bonds.
    EXPECT_TRUE(comment->toPlainText().isEmpty());
    EXPECT_EQ(name->text(), "untitled security");

    // A name typed in the inspector is one undo step and re-sorts the table.
    name->setText("Zinc");
    // Setting a line edit's text by program does not emit this signal, so the test emits it to
    // commit the name.
    emit name->editingFinished();
    EXPECT_EQ(pane.table()->securityAt(2)->name(), "Zinc");
    // The renamed row stays selected in its new place.
    ASSERT_EQ(pane.selectedSecurities().size(), 1);
    EXPECT_EQ(pane.selectedSecurities().first()->name(), "Zinc");
    EXPECT_EQ(context->undoManager()->undoActionName(), QString("Name \u201CZinc\u201D"));
}

TEST_F(SecuritiesPaneTest, DeleteActsOnAnOpenCellsTextNotOnRows) {
    QTableView* table = pane.tableView();
    const QModelIndex cell = pane.table()->index(0, SecuritiesTable::NameColumn);
    // Row 0 is both selected and open for editing, so the delete action has two possible targets
    // and must choose the text.
    table->setCurrentIndex(cell);
    selectRows({0});
    table->edit(cell);
    auto* editor = table->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setFocus();
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == editor; }));
    // Moving the cursor also drops any selection in the editor, so delete takes just the character
    // after position 0: "Acme" becomes "cme" and both rows stay.
    editor->setCursorPosition(0);
    ASSERT_TRUE(pane.performAction("delete:", {}));
    EXPECT_EQ(editor->text(), "cme");
    EXPECT_EQ(pane.table()->rowCount(), 2);

    // Without an open cell, a selection without trades goes at once, as one undo step.
    table->setFocus();
    // Focus has to be back on the table before the same action can mean the rows.
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == table; }));
    selectRows({0, 1});
    ASSERT_TRUE(pane.performAction("delete:", {}));
    EXPECT_EQ(pane.table()->rowCount(), 0);
    // A single undo brings the count from 0 back to 2, which shows that both deletions share one
    // step.
    ASSERT_TRUE(pane.performAction("undo:", {}));
    EXPECT_EQ(pane.table()->rowCount(), 2);
}

TEST_F(SecuritiesPaneTest, PageBreaksFollowTheTableAndGoWithTheSelection) {
    ASSERT_TRUE(pane.performAction("togglePageBreaksShown:", {}));
    ASSERT_TRUE(pane.pageBreaksShown());
    // The overlay is a child of the viewport, found by its object name, and has to cover the
    // viewport exactly.
    auto* overlay = pane.tableView()->viewport()->findChild<PageBreakView*>("PageBreakView");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), pane.tableView()->viewport()->rect());
    selectRows({1});
    EXPECT_FALSE(pane.pageBreaksShown());
    // Shown again so that hiding the pane can be tested apart from the selection change.
    pane.togglePageBreaksShown();
    pane.viewControllerWillBecomeHidden();
    EXPECT_FALSE(pane.pageBreaksShown());
}

// "+" opens the new security's name for typing: a name, Tab and a symbol all land in it, as a person types them.
TEST_F(SecuritiesPaneTest, PlusOpensTheNewNameAndTabGoesOnToItsSymbol) {
    const auto press = [](Qt::Key key, const QString& text = {}) { test::pressAtFocus(key, text, 2); };
    const auto typeText = [](const QString& text) { test::typeAtFocus(text, 2); };
    // True while focus is in a line edit inside the table. It asks by position rather than by
    // pointer, because the name and symbol cells need not share one editor.
    const auto editing = [&] {
        QWidget* focus = QApplication::focusWidget();
        return qobject_cast<QLineEdit*>(focus) && pane.tableView()->isAncestorOf(focus);
    };
    window->activateWindow();
    // Key presses go to the focused widget, so the window must be active before anything is typed.
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == window; }));

    window->findChild<QToolButton*>("addSecurityButton")->click();
    ASSERT_TRUE(runEventLoopUntil(editing));
    typeText("Globex");
    press(Qt::Key_Tab);
    ASSERT_TRUE(runEventLoopUntil(editing));
    typeText("GBX");
    press(Qt::Key_Return);
    // Return ends editing at once, without another turn of the event loop.
    EXPECT_FALSE(editing());

    QStringList names;
    Security* made = nullptr;
    for (Security* s : pane.table()->securities()) {
        names << s->name();
        if (s->name() == "Globex")
            made = s;
    }
    // The new security has taken its place by name, after Acme and Bonds.
    EXPECT_EQ(names, (QStringList{"Acme", "Bonds", "Globex"}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->symbol(), "GBX");
    EXPECT_EQ(pane.selectedSecurities(), QList<Security*>{made});
    // The symbol is committed as a separate step after the name, so it is the one on top.
    EXPECT_EQ(context->undoManager()->undoActionName(), QString("Symbol \u201CGBX\u201D"));
}
