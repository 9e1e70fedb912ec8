/*
 * Runs the page setup command in a whole application that holds one saved book, then checks the
 * page settings that the cheque template, the register and the library's lists end up with. SetUp
 * writes the book, notes it as recent and lets the launch open it. Each test then puts the
 * toolkit's own dialogs in place, sends the command from a widget through the action router and
 * reads the settings back. Those dialogs must be withdrawn before the book is closed, because the
 * save question is answered by the scripted presenter.
 */
#include "../register/support/RegisterBooks.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/ApplicationWindows.h"
#include "chequeeditor/ui/ChequeEditorView.h"
#include "chequeeditor/ui/ChequeEditorWindowController.h"
#include "chequeeditor/ui/ChequeEditors.h"
#include "document/AccountingDocument.h"
#include "document/RecentDocuments.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/CurrenciesViewController.h"
#include "library/ui/LedgerViewController.h"
#include "library/ui/SecuritiesViewController.h"
#include "model/ChequeTemplate.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "register/ui/RegisterPrinting.h"
#include "support/PageSetupAnswer.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::PageSetupAnswer;
using wf::test::PageSetupChoice;

namespace {
// The program with a saved book, its page setups answered by the toolkit's own dialog.
class PageSetupRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // Keys left by an earlier test could name another book, and the launch below is to find
        // just the one noted here.
        for (const QString& key : {RecentDocuments::LastDocumentURLKey, RecentDocuments::RecentDocumentsKey})
            UserDefaults::standard().removeObject(key);
        const QString path = dir.filePath("Pages.ledger");
        {
            // The inner block ends the life of these books before the application starts, so what
            // the launch opens is read from the saved file.
            test::RegisterBooks books;
            books.entry(books.checking, books.savings, 250, QDate(2026, 2, 1), "Rent");
            Error error;
            ASSERT_TRUE(
                books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
        }
        // The launch is given no path. It finds the book through this note, which must therefore
        // come first.
        RecentDocuments::noteDocument(path);
        application = std::make_unique<Application>();
        application->delegate().applicationDidFinishLaunching();
        // value(0) yields null for an empty list, so a launch that opened nothing fails at the
        // assertion instead of reading past the end.
        document = application->documents().documents().value(0);
        ASSERT_TRUE(document);
        main =
            dynamic_cast<AccountingLibraryWindowController*>(application->documents().mainWindowController(document));
        ASSERT_TRUE(main);
        ASSERT_TRUE(runEventLoopUntil([&] { return main->window()->isVisible(); }));
    }
    void TearDown() override {
        // Comes first so that the scripted presenter gets the save question, even when a failed
        // assertion ended the test before its own reset.
        realDialogs.reset();
        // TearDown also runs after SetUp stopped at an assertion, when either pointer may still be
        // null.
        if (application && document && !application->documents().documents().isEmpty()) {
            if (document->isDocumentEdited())
                presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
            application->documents().closeDocument(document, {});
        }
        application.reset();
        // Objects handed to deleteLater wait for an event loop. This carries out their deletion
        // now, not during the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Page Setup... sent from the widget, answered in the toolkit's dialog.
    bool pageSetup(QWidget* from, std::optional<PageSetupChoice> choice) {
        // The answer must be ready before the command is sent, since the dialog has come and gone
        // by the time sendAction returns. No choice means Cancel. The result is true only if the
        // command found a taker and the dialog was really answered.
        PageSetupAnswer answer(std::move(choice));
        const bool sent = application->router().sendAction("runPageLayout:", {}, from);
        return sent && answer.answered();
    }

    QTemporaryDir dir;
    // Every sheet of these tests is the real one: an unexpected one fails the test.
    ScriptedSheetPresenter presenter{failTest()};
    // Declared before realDialogs, which is built on it, so that it is destroyed after it.
    QtSheetPresenter dialogs;
    std::unique_ptr<ScopedSheetPresenter> realDialogs;
    std::unique_ptr<Application> application;
    // This and main are borrowed from the application and are of no use once the book is closed.
    AccountingDocument* document = nullptr;
    AccountingLibraryWindowController* main = nullptr;
};

// The four margins, left, top, right and bottom in points, all differ, so two swapped sides would
// show.
const PageSetupChoice a4Landscape{"A4", QPageLayout::Landscape, {36, 48, 30, 60}};

void expectChosen(const PrintInfo& info) {
    EXPECT_EQ(info.orientation(), PrintInfo::Landscape);
    // A4 is 210 by 297 mm, about 595.3 by 841.9 points. Turned, the long side is the width, and
    // rounding gives 842 by 595.
    EXPECT_EQ(info.paperSize().toSize(), QSize(842, 595));
    EXPECT_NEAR(info.margins().left(), 36, 0.5);
    EXPECT_NEAR(info.margins().top(), 48, 0.5);
    EXPECT_NEAR(info.margins().right(), 30, 0.5);
    EXPECT_NEAR(info.margins().bottom(), 60, 0.5);
}
} // namespace

TEST_F(PageSetupRoad, TheChequeEditorsPaperIsWhatTheDialogChoseOnOkOnly) {
    ChequeTemplate* cheque = ChequeTemplate::insertNew(document->accountingLibrary());
    cheque->setChequesPerPage(3);
    ChequeEditorWindowController* editor =
        application->delegate().windows().chequeEditors().editChequeTemplate(*document, cheque);
    ASSERT_TRUE(runEventLoopUntil([&] { return editor->window()->isVisible(); }));
    realDialogs = std::make_unique<ScopedSheetPresenter>(dialogs);
    UndoManager* undo = document->undoManager();
    // Clears the steps left by setting up the template, so that canUndo below speaks for page
    // setup alone.
    undo->removeAllActions();

    // Cancel changes nothing.
    ASSERT_TRUE(pageSetup(editor->chequeEditorView(), std::nullopt));
    // 612 by 792 points is US Letter, 8.5 by 11 inches at 72 points to the inch.
    EXPECT_FLOAT_EQ(cheque->pageWidth(), 612);
    EXPECT_FLOAT_EQ(cheque->pageHeight(), 792);
    EXPECT_FALSE(undo->canUndo());

    // A4 turned: the template lies as chosen, its three cheques share the new height, one step to undo.
    ASSERT_TRUE(pageSetup(editor->chequeEditorView(), a4Landscape));
    EXPECT_NEAR(cheque->pageWidth(), 842, 0.6);
    EXPECT_NEAR(cheque->pageHeight(), 595, 0.6);
    // Measured against the template's own height, about 595 / 3 = 198.4, so the tolerance can be
    // tighter than for the paper size.
    EXPECT_NEAR(cheque->chequeHeight(), cheque->pageHeight() / 3, 0.01);
    EXPECT_EQ(cheque->orientation(), ChequeTemplate::Landscape);
    EXPECT_EQ(undo->undoActionName(), "Page Setup");

    // The dialog opens on the template as it now lies: OK as it stands changes nothing.
    ASSERT_TRUE(pageSetup(editor->chequeEditorView(), PageSetupChoice{"A4", QPageLayout::Landscape, {}}));
    // Turning the already turned page once more would give 595 by 842 here.
    EXPECT_NEAR(cheque->pageWidth(), 842, 0.6);
    EXPECT_NEAR(cheque->pageHeight(), 595, 0.6);
    realDialogs.reset();
}

TEST_F(PageSetupRoad, EachPanesPageSettingsAreWhatTheDialogChose) {
    // The accounts summary, the first page.
    auto* summary = dynamic_cast<LedgerViewController*>(main->viewController());
    ASSERT_TRUE(summary);
    realDialogs = std::make_unique<ScopedSheetPresenter>(dialogs);
    // A copy, so a change made to the pane's settings in place would still show in the comparison.
    const PrintInfo before = summary->printInfo();
    // Sent from the window and not from a view inside it, so the command has to find the pane now
    // showing.
    ASSERT_TRUE(pageSetup(main->window(), std::nullopt));
    EXPECT_EQ(summary->printInfo(), before);
    ASSERT_TRUE(pageSetup(main->window(), a4Landscape));
    expectChosen(summary->printInfo());

    // The register.
    auto* checking = document->fetchObjectWithValue(QString("Checking"), "name", "LedgerAccount");
    OutlineViewAdditions::setSelectedItems(main->browserOutlineView(),
                                           {main->sourceList().itemForObject(checking)->pointer()});
    // Selecting the account replaced the pane, so the controller is asked for again. The same
    // holds after each load below.
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(main->viewController());
    ASSERT_TRUE(registerPane);
    LedgerTransactionsPane* pane = registerPane->registerView();
    ASSERT_TRUE(runEventLoopUntil([&] { return pane->isVisible(); }));
    ASSERT_TRUE(pageSetup(pane->outlineView(), a4Landscape));
    expectChosen(pane->printing().printInfo());

    // The securities and currencies lists.
    main->loadSecurities();
    auto* securities = dynamic_cast<SecuritiesViewController*>(main->viewController());
    ASSERT_TRUE(securities);
    ASSERT_TRUE(pageSetup(main->window(), a4Landscape));
    expectChosen(securities->printInfo());
    main->loadCurrencies();
    auto* currencies = dynamic_cast<CurrenciesViewController*>(main->viewController());
    ASSERT_TRUE(currencies);
    ASSERT_TRUE(pageSetup(main->window(), a4Landscape));
    expectChosen(currencies->printInfo());
    realDialogs.reset();
}
