#include "app/ApplicationWindows.h"
#include "app/support/ProgramWithBook.h"
#include "chequeeditor/ui/ChequeEditorWindowController.h"
#include "chequeeditor/ui/ChequeEditors.h"
#include "model/ChequeTemplate.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/desktop/WindowController.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/SplitTransactionWindowController.h"
#include "register/ui/TransfersView.h"
#include "support/FocusKeys.h"
#include "support/ScriptedPresenter.h"
#include "translators/ui/DocumentSetupWindowController.h"
#include "uikit/ui/PopUpInspectorPanel.h"
#include "uikit/ui/ViewOptionsWindowController.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::pressAtFocus;
using wf::test::ProgramWithBook;

namespace {
QWidgetList shownWindows() {
    QWidgetList shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog ||
                                    window->windowType() == Qt::Tool || window->windowType() == Qt::Sheet))
            shown << window;
    return shown;
}

// Does what opens a window and answers the window it brought up, in front with the keyboard in it.
QWidget* opened(const std::function<void()>& open) {
    const QWidgetList before = shownWindows();
    open();
    QWidget* found = nullptr;
    const bool shown = runEventLoopUntil([&] {
        for (QWidget* window : shownWindows())
            if (!before.contains(window))
                found = window;
        return found != nullptr;
    });
    if (!shown)
        return nullptr;
    found->activateWindow();
    return runEventLoopUntil([&] { return QApplication::activeWindow() == found; }) ? found : nullptr;
}

// Puts the keyboard on the widget, its window in front.
bool focusOn(QWidget* widget) {
    widget->window()->activateWindow();
    if (!runEventLoopUntil([&] { return QApplication::activeWindow() == widget->window(); }))
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == widget;
}
} // namespace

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

// Escape that no control took cancels the sheet, assistant or panel in front, or closes the information window,
// by the road its own close takes: an assistant with work to lose asks first. The document stays open.
TEST_F(WindowClose, EscapeCancelsOrClosesTheWindowInFront) {
    ASSERT_TRUE(program.open());
    ActionRouter& router = program.router();
    QWidget* main = program.main->window();
    LedgerTransactionsPane* pane = program.showChecking();
    ASSERT_TRUE(pane);
    pane->setSelectedItems({pane->visibleRows()[0]->pointer()});
    auto setupBook = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    DocumentSetupWindowController setup(setupBook.get());
    QtSheetPresenter sheets;
    ViewOptionsWindowController& viewOptions = ViewOptionsWindowController::sharedWindowController();

    struct Case {
        const char* name;
        // Brings the window up with the keyboard in it; answers what must go.
        std::function<QWidget*()> open;
        const char* question = nullptr; // the alert it asks first
        int answer = 0;
        bool closes = true;
    };
    auto send = [&](const QString& action) { return [&, action] { router.sendAction(action, {}, main); }; };
    QPointer<QWidget> importAssistant;
    const Case cases[] = {
        {"setup assistant", [&] { return opened([&] { setup.showWindow(); }); }},
        {"export assistant", [&] { return opened(send("export:")); }},
        {"import assistant, kept", [&] { return importAssistant = opened(send("import:")); },
         "Do you wish to abort the import?", Alert::SecondButton, false},
        {"import assistant, aborted",
         [&] { return importAssistant && focusOn(importAssistant) ? importAssistant.data() : nullptr; },
         "Do you wish to abort the import?", Alert::FirstButton},
        {"error finder", [&] { return opened(send("verifyDocumentIntegrity:")); }},
        {"help", [&] { return opened(send("showHelp:")); }},
        {"about box", [&] { return opened(send("showAboutBox:")); }},
        {"split pop-up",
         [&] {
             router.sendAction("toggleSplitTransactionWindowShown:", {}, pane->outlineView());
             RegisterSplitWindow* split = pane->splitWindow();
             // The keyboard is put into the table by hand rather than by the timer that would start an edit.
             split->beginEditingTimer()->stop();
             return split->isShown() && focusOn(split->controller()->transfersView()->tableView())
                        ? static_cast<QWidget*>(split->controller()->window())
                        : nullptr;
         }},
        {"view options, the main window in front",
         [&] {
             router.sendAction("toggleViewOptionsShown:", {}, main);
             return viewOptions.isPanelVisible() && focusOn(pane->outlineView()) ? viewOptions.window() : nullptr;
         }},
        {"a sheet",
         [&] {
             QWidget* sheet = nullptr;
             ScopedSheetPresenter real(sheets);
             sheet = opened(send("runToolbarCustomizationPalette:"));
             return qobject_cast<QDialog*>(sheet) ? sheet : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* window = c.open();
        ASSERT_TRUE(window && window->isVisible());
        if (c.question)
            presenter.expectAlert(c.question, c.answer);
        pressAtFocus(Qt::Key_Escape);
        if (c.closes)
            EXPECT_TRUE(runEventLoopUntil([&] { return !window->isVisible(); }));
        else {
            test::runTurns(3);
            EXPECT_TRUE(window->isVisible());
        }
        EXPECT_EQ(presenter.pendingCount(), 0);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(program.application->documents().documents().size(), 1);
    }
}

// Escape in a cell editor or a search field ends that edit; only the next one closes the panel.
TEST_F(WindowClose, EscapeEndsAnEditBeforeItClosesAPanel) {
    ASSERT_TRUE(program.open());
    ActionRouter& router = program.router();
    QWidget* main = program.main->window();
    LedgerTransactionsPane* pane = program.showChecking();
    ASSERT_TRUE(pane);
    pane->setSelectedItems({pane->visibleRows()[0]->pointer()});
    ViewOptionsWindowController& viewOptions = ViewOptionsWindowController::sharedWindowController();
    auto* search = main->findChild<QLineEdit*>("search");
    ASSERT_TRUE(search);

    // The split pop-up's amount cell being edited. The register is laid out first: an inspector kept shown by the
    // settings narrows it a turn later, and a pop-up whose row then leaves the view closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_TRUE(router.sendAction("toggleSplitTransactionWindowShown:", {}, pane->outlineView()));
    RegisterSplitWindow* split = pane->splitWindow();
    split->beginEditingTimer()->stop();
    TransfersView* transfers = split->controller()->transfersView();
    ASSERT_TRUE(focusOn(transfers->tableView()));
    transfers->editCell(0, "amount");
    ASSERT_TRUE(transfers->editor() && QApplication::focusWidget() == transfers->editor());
    ASSERT_TRUE(split->isShown());
    pressAtFocus(Qt::Key_Escape);
    EXPECT_FALSE(transfers->editor());
    EXPECT_TRUE(split->isShown());
    pressAtFocus(Qt::Key_Escape);
    EXPECT_FALSE(split->isShown());

    // A search typed in the toolbar, with View Options open over the window.
    ASSERT_TRUE(router.sendAction("toggleViewOptionsShown:", {}, main));
    ASSERT_TRUE(viewOptions.isPanelVisible());
    ASSERT_TRUE(focusOn(search));
    test::typeAtFocus("Pay");
    ASSERT_EQ(search->text(), "Pay");
    pressAtFocus(Qt::Key_Escape);
    EXPECT_EQ(search->text(), "");
    EXPECT_TRUE(viewOptions.isPanelVisible());
    pressAtFocus(Qt::Key_Escape);
    EXPECT_FALSE(viewOptions.isPanelVisible());
    pressAtFocus(Qt::Key_Escape);
    EXPECT_TRUE(main->isVisible()) << "with nothing left to close, the main window stays";
}

// Ctrl+W closes the window that has the keyboard, Help and the other windows without a menu bar included.
TEST_F(WindowClose, TheCloseKeyClosesTheWindowWithTheKeyboard) {
    ASSERT_TRUE(program.open());
    ActionRouter& router = program.router();
    QWidget* main = program.main->window();
    for (const char* action : {"showHelp:", "showAboutBox:", "verifyDocumentIntegrity:"}) {
        SCOPED_TRACE(action);
        QWidget* window = opened([&] { router.sendAction(action, {}, main); });
        ASSERT_TRUE(window);
        pressAtFocus(Qt::CTRL | Qt::Key_W);
        EXPECT_TRUE(runEventLoopUntil([&] { return !window->isVisible(); }));
        EXPECT_TRUE(main->isVisible());
    }
    HelpService::shared().showHelp(HelpService::programBookName());
    ASSERT_TRUE(HelpService::shared().browser());
    EXPECT_EQ(HelpService::shared().browser()->window()->windowTitle(), "Wrenfold Help");
    HelpService::shared().browser()->window()->close();
}
