#include "app/ApplicationWindows.h"
#include "app/support/ProgramWithBook.h"
#include "chequeeditor/ui/ChequeEditorWindowController.h"
#include "chequeeditor/ui/ChequeEditors.h"
#include "library/LibraryWindowSettings.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/ui/LedgerOutlineView.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "translators/ui/ExportWindowController.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::ProgramWithBook;

namespace {

// The register of the account in the window, chosen in its source list.
LedgerTransactionsPane* showAccount(AccountingLibraryWindowController& window, AccountingDocument& document,
                                    const QString& name) {
    auto* account = document.fetchObjectWithValue(name, "name", "LedgerAccount");
    OutlineItem* row = account ? window.sourceList().itemForObject(account) : nullptr;
    if (!row)
        return nullptr;
    OutlineViewAdditions::setSelectedItems(window.browserOutlineView(), {row->pointer()});
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(window.viewController());
    LedgerTransactionsPane* pane = registerPane ? registerPane->registerView() : nullptr;
    if (!pane || !runEventLoopUntil([&] { return pane->isVisible() && !pane->visibleRows().isEmpty(); }))
        return nullptr;
    return pane;
}

ExportWindowController* shownExportAssistant() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* assistant = dynamic_cast<ExportWindowController*>(WindowController::forWindow(window)))
            if (window->isVisible())
                return assistant;
    return nullptr;
}

} // namespace

class SecondWindowRoad : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // View > Open in New Window from the main window: the second window, shown.
    AccountingLibraryWindowController* openSecondWindow() {
        const qsizetype before = program.main->otherWindows().size();
        if (!program.router().sendAction("openBrowserSelection:", {}, program.main->window()) ||
            program.main->otherWindows().size() != before + 1)
            return nullptr;
        AccountingLibraryWindowController* second = program.main->otherWindows().last();
        return runEventLoopUntil([&] { return second->window()->isVisible(); }) ? second : nullptr;
    }

    ScriptedSheetPresenter presenter{failTest()};
    ProgramWithBook program;
};

// Revert to Saved from either window: every window of the book shows the reverted books and keeps nothing of
// the old ones, the cheque editor on the new undo history, the export assistant closed.
TEST_F(SecondWindowRoad, RevertFromEitherWindowReloadsEveryWindowOfTheBook) {
    for (bool fromSecond : {false, true}) {
        SCOPED_TRACE(fromSecond ? "reverted from the second window" : "reverted from the main window");
        ASSERT_TRUE(program.open());
        ActionRouter& router = program.router();
        LedgerTransactionsPane* pane = program.showChecking();
        ASSERT_TRUE(pane);
        AccountingLibraryWindowController* second = openSecondWindow();
        ASSERT_TRUE(second);
        presenter.expectSheet("ChequeTemplatesSheet", [](QDialog*) { return 1; });
        ASSERT_TRUE(router.sendAction("newChequeTemplate:", {}, program.main->window()));
        ASSERT_EQ(presenter.pendingCount(), 0);
        QPointer<ChequeEditorWindowController> editor =
            program.application->delegate().windows().chequeEditors().editorFor(program.document);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(router.sendAction("export:", {}, program.main->window()));
        ASSERT_TRUE(shownExportAssistant());
        pane->setSelectedItems({pane->visibleRows()[0]->pointer()});
        ASSERT_TRUE(router.sendAction("toggleClearedStatus:", {}, pane->outlineView()));
        ASSERT_TRUE(program.document->isDocumentEdited());
        ObjectContext* before = program.document->managedObjectContext();

        presenter.expectAlert("Do you want to revert", Alert::FirstButton);
        ASSERT_TRUE(
            router.sendAction("revertDocumentToSaved:", {}, fromSecond ? second->window() : program.main->window()));
        EXPECT_EQ(presenter.pendingCount(), 0);
        ASSERT_NE(program.document->managedObjectContext(), before);
        EXPECT_FALSE(program.document->isDocumentEdited());
        test::runTurns(3); // what the windows dropped goes

        for (AccountingLibraryWindowController* window : {program.main, second}) {
            EXPECT_EQ(window->sourceList().library(), program.document->accountingLibrary());
            ASSERT_TRUE(window->viewController());
            // Each window goes on with the reverted books: its register shows the saved row, not cleared.
            LedgerTransactionsPane* shown = showAccount(*window, *program.document, "Checking");
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->visibleRows().size(), 1);
            EXPECT_EQ(shown->cellText(shown->visibleRows()[0], "name"), "Pay");
            auto* leg = objectAs<LedgerTransaction>(shown->visibleRows()[0]->object());
            ASSERT_TRUE(leg);
            EXPECT_EQ(leg->managedObjectContext(), program.document->managedObjectContext());
            EXPECT_FALSE(leg->cleared());
        }
        EXPECT_FALSE(editor) << "the editor of the old books is gone";
        ChequeEditorWindowController* fresh =
            program.application->delegate().windows().chequeEditors().editorFor(program.document);
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->window()->isVisible());
        Responder* undo = router.targetForAction("undo:", fresh->window());
        EXPECT_FALSE(undo && undo->validateAction("undo:", {})) << "nothing to undo in the reverted books";
        EXPECT_FALSE(shownExportAssistant());

        program.application->documents().closeDocument(program.document, {});
        ASSERT_TRUE(program.application->documents().documents().isEmpty());
        program.application.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Only the main window writes the book's window settings; the second one opens whole on the main window's screen
// with its source list as the preference says, and keeps what is done to it to itself.
TEST_F(SecondWindowRoad, ASecondWindowStaysAWindowOfItsOwn) {
    ASSERT_TRUE(program.open());
    ActionRouter& router = program.router();
    ASSERT_TRUE(program.showChecking());
    test::runTurns(2);
    const LibraryWindowSettings book(program.document->accountingLibrary());
    const std::optional<QRect> frame = book.windowFrame();
    const std::optional<double> width = book.browserWidth();
    ASSERT_TRUE(book.browserShown());
    const bool unsaved = program.document->hasUnsavedSettings();

    AccountingLibraryWindowController* second = openSecondWindow();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isBrowserVisible());
    const QRect screen = program.main->window()->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(second->window()->frameGeometry()))
        << "on " << screen.width() << "x" << screen.height() << " at " << second->window()->frameGeometry().x() << ","
        << second->window()->frameGeometry().y() << " " << second->window()->frameGeometry().width() << "x"
        << second->window()->frameGeometry().height() << " main " << program.main->window()->geometry().width() << "x"
        << program.main->window()->geometry().height();
    EXPECT_NE(second->window()->geometry().topLeft(), program.main->window()->geometry().topLeft());

    // Shown, moved, resized and its source list's groups opened and closed: the book keeps the main window's.
    ASSERT_TRUE(router.sendAction("toggleBrowserShown:", {}, second->window()));
    EXPECT_TRUE(second->isBrowserVisible());
    second->window()->resize(second->window()->size() - QSize(40, 30));
    second->window()->move(second->window()->pos() + QPoint(5, 5));
    for (bool expanded : {true, false})
        for (int row = 0; row < second->browserOutlineView()->model()->rowCount(); ++row)
            second->browserOutlineView()->setExpanded(second->browserOutlineView()->model()->index(row, 0), expanded);
    ASSERT_TRUE(router.sendAction("toggleBrowserShown:", {}, second->window()));
    test::runTurns(2);
    const LibraryWindowSettings after(program.document->accountingLibrary());
    EXPECT_EQ(after.windowFrame(), frame);
    EXPECT_EQ(after.browserWidth(), width);
    EXPECT_TRUE(after.browserShown());
    EXPECT_EQ(program.document->hasUnsavedSettings(), unsaved);
    EXPECT_TRUE(program.main->isBrowserVisible());

    // The book reopens as its main window left it.
    program.application->documents().closeDocument(program.document, {});
    program.application.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(program.reopen());
    EXPECT_TRUE(program.main->isBrowserVisible());
    EXPECT_EQ(LibraryWindowSettings(program.document->accountingLibrary()).windowFrame(), frame);
}
