/*
 * Opens, closes and saves untitled documents in one application and checks the name each of them
 * gets. The same name has to appear in the document, its window title, the Windows menu and the
 * question on closing. Numbers are handed out again once they are free, so the checks depend on
 * the order in which documents are closed and saved.
 */
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/support/ProgramWithBook.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/ScriptedPresenter.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

TEST(UntitledDocuments, AreNumberedInTitlesTheWindowsMenuAndQuestions) {
    ScriptedSheetPresenter presenter(failTest());
    test::forgetDocuments();
    Application application;
    DocumentController& documents = application.documents();
    AccountingDocument* first = documents.openUntitledDocumentAndDisplay();
    AccountingDocument* second = documents.openUntitledDocumentAndDisplay();
    // The main windows come up while the event loop runs, and titles can be read only once both
    // exist.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return documents.mainWindowController(first) && documents.mainWindowController(second) &&
               documents.mainWindowController(second)->window()->isVisible();
    }));
    EXPECT_EQ(first->displayName(), "Untitled");
    EXPECT_EQ(second->displayName(), "Untitled 2");
    EXPECT_TRUE(documents.mainWindowController(first)->window()->windowTitle().startsWith("Untitled"));
    // "Untitled" is also the beginning of "Untitled 2", so the first title needs this second check
    // to tell the two apart.
    EXPECT_FALSE(documents.mainWindowController(first)->window()->windowTitle().startsWith("Untitled 2"));
    EXPECT_TRUE(documents.mainWindowController(second)->window()->windowTitle().startsWith("Untitled 2"));

    // The Windows menu has one group for each.
    QStringList groups;
    // Picks out the headings of the menu: separators, indented entries and items bound to an
    // action are passed over.
    for (QAction* item : application.delegate().windowsMenu()->actions())
        if (!item->isSeparator() && !item->text().startsWith(' ') && ActionRouter::actionName(item).isEmpty())
            groups << item->text();
    EXPECT_EQ(groups, (QStringList{"Untitled", "Untitled 2"}));

    // The question on closing names the right one.
    second->noteEditWithoutUndo();
    presenter.expectAlert("Do you want to save the changes made to the document \"Untitled 2\"?", Alert::ThirdButton);
    documents.closeDocument(second, {});
    // Nothing left pending shows that the question was really asked.
    EXPECT_EQ(presenter.pendingCount(), 0);

    // The number is free again; a saved document takes its file's name.
    AccountingDocument* third = documents.openUntitledDocumentAndDisplay();
    // The first document still holds the plain name, so 2 is the lowest number free.
    EXPECT_EQ(third->displayName(), "Untitled 2");
    QTemporaryDir dir;
    presenter.expectSavePanel(dir.filePath("Named.ledger"));
    ASSERT_TRUE(documents.saveDocumentAs(first));
    EXPECT_EQ(first->displayName(), "Named.ledger");
    // Saving the first one freed the plain name, which is given out again although "Untitled 2" is
    // still open.
    EXPECT_EQ(documents.openUntitledDocumentAndDisplay()->displayName(), "Untitled");
    for (AccountingDocument* document : documents.documents()) {
        // Only edited documents ask, so an answer is scripted for those alone.
        if (document->isDocumentEdited())
            presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
        documents.closeDocument(document, {});
    }
}
