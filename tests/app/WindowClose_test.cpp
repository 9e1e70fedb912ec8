#include "app/ApplicationWindows.h"
#include "app/support/ProgramWithBook.h"
#include "chequeeditor/ui/ChequeEditorWindowController.h"
#include "chequeeditor/ui/ChequeEditors.h"
#include "model/ChequeTemplate.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/desktop/WindowController.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/SplitTransactionWindowController.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/PopUpInspectorPanel.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::ProgramWithBook;

class WindowClose : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    ScriptedSheetPresenter presenter{failTest()};
    ProgramWithBook program;
};

TEST_F(WindowClose, CloseInASecondaryWindowClosesThatWindowOnly) {
    ASSERT_TRUE(program.open());
    ActionRouter& router = program.router();
    QWidget* main = program.main->window();
    auto stillOpen = [&] { return program.application->documents().documents().size() == 1 && main->isVisible(); };

    // The cheque editor, on a template made as one step.
    ChequeTemplate* cheque = nullptr;
    {
        UndoManager::Step step(program.document->undoManager(), "New Template");
        cheque = ChequeTemplate::insertNew(program.document->accountingLibrary());
    }
    ChequeEditorWindowController* editor =
        program.application->delegate().windows().chequeEditors().editChequeTemplate(*program.document, cheque);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(runEventLoopUntil([&] { return editor->window()->isVisible(); }));
    EXPECT_TRUE(router.sendAction("performClose:", {}, editor->chequeEditorView()));
    EXPECT_FALSE(editor->window()->isVisible());
    EXPECT_TRUE(stillOpen());

    // The import assistant.
    ASSERT_TRUE(router.sendAction("import:", {}, main));
    QWidget* assistant = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != main && WindowController::forWindow(window))
            assistant = window;
    ASSERT_TRUE(assistant);
    // (the assistant asks first, as its own close does)
    presenter.expectAlert("Do you wish to abort the import?", Alert::FirstButton);
    EXPECT_TRUE(router.sendAction("performClose:", {}, assistant));
    EXPECT_TRUE(runEventLoopUntil([&] { return !assistant->isVisible(); }));
    EXPECT_TRUE(stillOpen());

    // The split window over the register: its table has the keyboard.
    LedgerTransactionsPane* pane = program.showChecking();
    ASSERT_TRUE(pane);
    pane->setSelectedItems({pane->visibleRows()[0]->pointer()});
    ASSERT_TRUE(router.sendAction("toggleSplitTransactionWindowShown:", {}, pane->outlineView()));
    RegisterSplitWindow* split = pane->splitWindow();
    ASSERT_TRUE(split->isShown());
    EXPECT_TRUE(router.sendAction("performClose:", {}, split->controller()->transfersView()));
    EXPECT_FALSE(split->isShown());
    EXPECT_TRUE(stillOpen());

    // In the main window, Close closes the document: the template made above is an edit to ask about.
    presenter.expectAlert("Do you want to save the changes made to the document \"Books.ledger\"?", Alert::ThirdButton);
    EXPECT_TRUE(router.sendAction("performClose:", {}, pane->outlineView()));
    EXPECT_TRUE(program.application->documents().documents().isEmpty());
    EXPECT_EQ(presenter.pendingCount(), 0);
}
