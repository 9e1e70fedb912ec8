/*
 * Exercises a DocumentController from creating and opening documents to saving and closing them,
 * and the alerts errors lead to. Answers to alerts and save panels are queued on a
 * ScriptedSheetPresenter before the call that raises them, so a test runs without a person and
 * reads the outcome straight after the call. Windows are different: they appear in the event loop,
 * so tests wait for them with runEventLoopUntil. Where a test has a controller, the presenter is
 * declared before it and so outlives it.
 */
#include "document/AccountingDocument.h"
#include "document/DocumentWindowPlacement.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentWindowController.h"
#include "document/ui/DocumentWindowInteraction.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/ScriptedPresenter.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {
// A saved document with no unsaved changes, opened in the controller.
AccountingDocument* openSaved(DocumentController& controller, const QString& path) {
    {
        // The inner block drops this handle before the path is opened below, so the document
        // returned is one the controller read from the file.
        auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        Error error;
        EXPECT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
            << error.localizedDescription().toStdString();
    }
    Error error;
    // A failed open is recorded by the check below and the null pointer is still returned.
    AccountingDocument* document = controller.openDocument(path, &error);
    EXPECT_NE(document, nullptr) << error.localizedDescription().toStdString();
    return document;
}
} // namespace

TEST(DocumentController, NewDocumentOpensItsMainWindow) {
    ScriptedSheetPresenter presenter(failTest());
    DocumentController controller;
    AccountingDocument* document = controller.openUntitledDocumentAndDisplay();
    // The lookup is tested for null first because the wait may start before the window controller
    // exists.
    ASSERT_TRUE(runEventLoopUntil([&] {
        DocumentWindowController* window = controller.mainWindowController(document);
        return window && window->isWindowLoaded() && window->window()->isVisible();
    }));
    EXPECT_FALSE(document->batchMode()) << "no setup assistant holds the menus back";
    EXPECT_EQ(controller.documentForWindow(controller.mainWindowController(document)->window()), document);
}

TEST(DocumentController, ClosingAnEditedDocumentAsksToSave) {
    QTemporaryDir dir;
    // One row for each button: answer is what the alert gets, closed is what the callback must
    // report, and saved tells whether a file must be on disk afterwards.
    struct Case {
        int answer;
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {Alert::SecondButton, false, false}, // Cancel
        {Alert::ThirdButton, true, false},   // Don't Save
        {Alert::FirstButton, true, true},    // Save, through the save panel for an untitled document
    };
    // Every case gets its own presenter, controller and document, so a document left open by
    // Cancel is not counted in the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedSheetPresenter presenter(failTest());
        DocumentController controller;
        AccountingDocument* document = controller.openUntitledDocumentAndDisplay();
        {
            // The block ends the undo step before the edited state is checked.
            UndoManager::Step step(document->undoManager(), "Rename");
            document->accountingLibrary()->generalJournal()->setName("Daybook");
        }
        ASSERT_TRUE(document->isDocumentEdited());
        // The path has no extension, so the one found on disk must come from the filter. The
        // answer is part of the name to keep the cases' files apart in the shared directory.
        const QString path = dir.filePath(QStringLiteral("Books%1").arg(c.answer));
        presenter.expectAlert("save the changes", c.answer);
        // The panel is expected only for Save; filter 1 is the SQL kind, which is where
        // ".ledgersql" below comes from.
        if (c.saved)
            presenter.expectSavePanel(path, DocumentController::saveNameFilters()[1]);
        bool closed = false;
        // The alert and the panel are answered inside this call, so the results can be checked
        // with no event loop turn between.
        controller.closeDocument(document, [&](bool done) { closed = done; });
        EXPECT_EQ(closed, c.closed);
        // Cancel must leave the document in the controller's list; the other two answers must take
        // it out.
        EXPECT_EQ(controller.documents().size(), c.closed ? 0 : 1);
        EXPECT_EQ(QFile::exists(path + ".ledgersql"), c.saved) << "the kind chosen gives the extension";
    }
}

TEST(DocumentController, UneditedDocumentClosesWithoutAskingAndOpensOnce) {
    QTemporaryDir dir;
    ScriptedSheetPresenter presenter(failTest());
    DocumentController controller;
    AccountingDocument* document = openSaved(controller, dir.filePath("Books.ledger"));
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(document->isDocumentEdited());
    Error error;
    // The "./" makes the path a different string for the same file. The controller must still find
    // the open document and return it, not load a second one.
    EXPECT_EQ(controller.openDocument(dir.filePath("./Books.ledger"), &error), document);
    EXPECT_EQ(controller.documents().size(), 1);
    bool closed = false;
    // No alert is queued here, and the callback must report done before the call returns.
    controller.closeDocument(document, [&](bool done) { closed = done; });
    EXPECT_TRUE(closed);
}

TEST(DocumentController, SaveAsTakesTheKindOfTheChosenFilter) {
    // The order is part of the contract: the close test above picks index 1 and relies on its
    // being SQL.
    const QStringList filters = DocumentController::saveNameFilters();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(DocumentController::typeNameForNameFilter(filters[0]), AccountingDocument::BinaryTypeName);
    EXPECT_EQ(DocumentController::typeNameForNameFilter(filters[1]), AccountingDocument::SQLTypeName);
    EXPECT_EQ(DocumentController::typeNameForNameFilter(filters[2]), AccountingDocument::XMLTypeName);
    // A filter the controller does not know falls back to the binary kind.
    EXPECT_EQ(DocumentController::typeNameForNameFilter("anything else"), AccountingDocument::BinaryTypeName);

    QTemporaryDir dir;
    ScriptedSheetPresenter presenter(failTest());
    DocumentController controller;
    AccountingDocument* document = openSaved(controller, dir.filePath("Books.ledger"));
    // The path already ends in the extension of the XML filter, unlike the one in the close test,
    // so nothing may be appended.
    presenter.expectSavePanel(dir.filePath("Copy.ledgerxml"), filters[2]);
    ASSERT_TRUE(controller.saveDocumentAs(document));
    EXPECT_EQ(document->fileURL(), dir.filePath("Copy.ledgerxml")) << "no second extension";
    EXPECT_EQ(document->fileType(), AccountingDocument::XMLTypeName);
    presenter.expectSavePanel(QString()); // cancelled
    // An empty path from the panel stands for Cancel, and the save reports false.
    EXPECT_FALSE(controller.saveDocumentAs(document));
}

TEST(DocumentController, FileThatIsNoDocumentGivesAnErrorAndNoDocument) {
    QTemporaryDir dir;
    // The extension is right and only the contents are wrong, so the refusal has to come from
    // reading the file.
    QFile junk(dir.filePath("junk.ledger"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a set of books");
    junk.close();
    ScriptedSheetPresenter presenter(failTest());
    DocumentController controller;
    Error error;
    EXPECT_EQ(controller.openDocument(junk.fileName(), &error), nullptr);
    EXPECT_FALSE(error.domain.isEmpty());
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST(DocumentController, ShowDetailsOfValidationErrorsOpensTheErrorFinder) {
    ScriptedSheetPresenter presenter(failTest());
    // Stands in for the window layer and records each error it is asked to show. It is declared
    // before the document that is given its address, so it outlives it.
    struct Recording : DocumentInteraction {
        QList<Error> shown;
        void showErrorFinder(AccountingDocument&, const Error& error) override { shown << error; }
    } interaction;
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName, &interaction);
    const Error one = Error::withDescription(ErrorDomain::Cocoa, 1570, "Name is required.");
    // The same error twice is enough, since the test looks only at the count: two in the alert's
    // text and two in the list handed on.
    const Error two(ErrorDomain::Cocoa, 1560,
                    {{ErrorKey::DetailedErrors, QVariantList{QVariant::fromValue(one), QVariant::fromValue(one)}}});

    presenter.expectAlert("2 validation errors have occurred", Alert::FirstButton);
    // willPresentError prepares the error for the alert; choosing the first button must then reach
    // showErrorFinder with the detailed errors still in it.
    DocumentWindowInteraction::presentErrorAlert(document->willPresentError(two));
    ASSERT_EQ(interaction.shown.size(), 1);
    EXPECT_EQ(interaction.shown[0].userInfo.value(ErrorKey::DetailedErrors).toList().size(), 2);

    // An error with no options only says what happened.
    presenter.expectAlert("The disk is full", Alert::FirstButton);
    DocumentWindowInteraction::presentErrorAlert(
        document->willPresentError(Error::withDescription(ErrorDomain::OSStatus, 28, "The disk is full")));
    // Still one: the first button of the plain alert must not open the finder. The empty queue
    // below shows that both alerts were really raised.
    EXPECT_EQ(interaction.shown.size(), 1);
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// Saving over a file another copy of the program saved since: the alert's Save Anyway writes this document over
// it and the save then counts as done.
TEST(DocumentController, SaveOfAFileChangedElsewhereOffersSaveAnyway) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Shared.ledger");
    ScriptedSheetPresenter presenter(failTest());
    DocumentController controller;
    AccountingDocument* document = openSaved(controller, path);
    ASSERT_NE(document, nullptr);
    Error error;
    // Opened directly, because the controller would hand back the document it already has for this
    // path.
    auto other = AccountingDocument::open(path, &error);
    ASSERT_TRUE(other);
    other->accountingLibrary()->generalJournal()->setName("Elsewhere");
    // This save changes the file after the controller's document has read it, which sets up the
    // conflict.
    ASSERT_TRUE(other->saveDocument(&error));

    document->accountingLibrary()->generalJournal()->setName("Here");
    presenter.expectAlert("was changed by another program", Alert::FirstButton);
    EXPECT_TRUE(controller.saveDocument(document));
    EXPECT_FALSE(document->isDocumentEdited());
    // Reading the file afresh shows what was written: "Here" must have replaced "Elsewhere" on
    // disk, not just in memory.
    auto reopened = AccountingDocument::open(path, &error);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->accountingLibrary()->generalJournal()->name(), "Here");
    EXPECT_EQ(presenter.pendingCount(), 0);
}

TEST(DocumentController, WindowsTakeAShareOfTheScreenAndStayOnIt) {
    ScriptedSheetPresenter presenter(failTest());
    DocumentController controller;
    QList<QRect> frames;
    for (int i = 0; i < 2; ++i) {
        AccountingDocument* document = controller.openUntitledDocumentAndDisplay();
        // Each window must be on screen before its geometry is recorded and the next document is
        // opened.
        ASSERT_TRUE(runEventLoopUntil([&] {
            DocumentWindowController* window = controller.mainWindowController(document);
            return window && window->isWindowLoaded() && window->window()->isVisible();
        }));
        frames << controller.mainWindowController(document)->window()->geometry();
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Only the first window's size is compared with the default; for the second, staying on the
    // screen is what counts.
    EXPECT_EQ(frames[0].size(), DocumentWindowPlacement::defaultSize(screen));
    // The offscreen screen is no larger than a window's default: both stay on it, give or take the platform's
    // frame margins (the cascade itself is the placement table's).
    const QRect roomy = screen.adjusted(-8, -8, 8, 8);
    // The tolerance is 8 points on each side: a screen area of 800 by 600 at (0, 0) becomes 816 by
    // 616 at (-8, -8).
    EXPECT_TRUE(roomy.contains(frames[0]));
    EXPECT_TRUE(roomy.contains(frames[1]));
}
