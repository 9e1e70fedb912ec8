/*
 * Checks that a book's window settings (source list shown, its width, the window's frame) reach
 * the file without counting as edits of the books. One test sends actions to the running program
 * as a user would, then opens the file as a second document to see what was really written. Its
 * three parts build on each other: the source list hidden and saved first is toggled back in the
 * second, and the shown state kept by that close is what the final Don't Save has to leave in the
 * file.
 */
#include "app/support/ProgramWithBook.h"
#include "library/LibraryWindowSettings.h"
#include "model/LedgerAccount.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/HairlineSplitView.h"

#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::ProgramWithBook;

class WindowSettings : public ::testing::Test {
protected:
    // Objects given to deleteLater wait in the event queue; sending those events here destroys
    // them while the fixture's members still exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    ScriptedSheetPresenter presenter{failTest()};
    ProgramWithBook program;
};

TEST_F(WindowSettings, ChangedInASavedBookTheyGoWithTheNextSaveAndWithCloseUnasked) {
    ASSERT_TRUE(program.open());
    EXPECT_FALSE(program.saveEnabled());
    ASSERT_TRUE(program.main->isBrowserVisible());
    // What the file holds, read afresh.
    auto saved = [&] {
        Error error;
        // A document of its own, read from the path, so the checks see the file and not the state
        // of the open book. The caller owns it.
        std::unique_ptr<AccountingDocument> read = AccountingDocument::open(program.path, &error);
        EXPECT_TRUE(read) << error.localizedDescription().toStdString();
        return read;
    };

    // Hiding the source list is no edit, but there is something to save; Save keeps it and greys again.
    ASSERT_TRUE(program.router().sendAction("toggleBrowserShown:", {}, program.main->window()));
    EXPECT_FALSE(program.document->isDocumentEdited());
    EXPECT_FALSE(program.document->undoManager()->canUndo());
    EXPECT_TRUE(program.document->hasUnsavedSettings());
    EXPECT_TRUE(program.saveEnabled());
    ASSERT_TRUE(program.router().sendAction("saveDocument:", {}, program.main->window()));
    EXPECT_FALSE(program.saveEnabled());
    EXPECT_FALSE(LibraryWindowSettings(saved()->accountingLibrary()).browserShown());

    // A new size and divider: closed without a question, they are kept.
    QWidget* window = program.main->window();
    window->resize(window->width() - 50, window->height() - 40);
    const QSize size = window->size();
    ASSERT_TRUE(program.router().sendAction("toggleBrowserShown:", {}, window));
    ASSERT_TRUE(program.main->isBrowserVisible());
    HairlineSplitView* divider = program.main->mainSplitView();
    const int total = divider->sizes()[0] + divider->sizes()[1];
    divider->setSizes({230, total - 230});
    // QSplitter::setSizes does not emit splitterMoved, which follows a drag of the handle, so the
    // test emits it itself.
    emit divider->splitterMoved(230, 1);
    // Read back and not assumed to be 230, since a splitter may adjust the sizes it is given to
    // its children's limits.
    const int browser = divider->sizes()[0];
    EXPECT_TRUE(program.saveEnabled());
    program.application->documents().closeDocument(program.document, {});
    ASSERT_TRUE(program.application->documents().documents().isEmpty());
    EXPECT_TRUE(presenter.alertsShown().isEmpty());
    {
        const std::unique_ptr<AccountingDocument> read = saved();
        const LibraryWindowSettings kept(read->accountingLibrary());
        EXPECT_TRUE(kept.browserShown());
        EXPECT_EQ(kept.browserWidth(), std::optional<double>(browser));
        ASSERT_TRUE(kept.windowFrame());
        EXPECT_EQ(kept.windowFrame()->size(), size);
    }

    // With an edit of the books as well, Close asks; Don't Save drops both.
    program.application.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(program.reopen());
    ASSERT_TRUE(program.router().sendAction("toggleBrowserShown:", {}, program.main->window()));
    {
        UndoManager::Step step(program.document->undoManager(), "Rename");
        auto* checking = static_cast<LedgerAccount*>(
            program.document->fetchObjectWithValue(QString("Checking"), "name", "LedgerAccount"));
        checking->setName("Current");
    }
    ASSERT_TRUE(program.document->isDocumentEdited());
    presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    program.application->documents().closeDocument(program.document, {});
    EXPECT_EQ(presenter.pendingCount(), 0);
    // Still shown, although the list was hidden just before the close: that toggle was dropped
    // together with the rename.
    EXPECT_TRUE(LibraryWindowSettings(saved()->accountingLibrary()).browserShown());
}
