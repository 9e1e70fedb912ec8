/*
 * Checks that a file on disk belongs to one open book at a time. The first test saves one book
 * over another's file and expects a refusal, then saves a book onto its own file and expects
 * success. The second hands an older book to the running program again while the first opening is
 * still waiting in the upgrade assistant. Panels, alerts and sheets are scripted in advance, and a
 * pending count of zero shows that each was really asked for.
 */
#include "app/DesktopFiles.h"
#include "app/support/ProgramWindows.h"
#include "app/support/SavedBooks.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentUpgradeWindowController.h"
#include "platform/core/CommandNames.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "support/ScriptedPresenter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

using test::contents;
using test::mainWindowOf;
using test::savedBook;

// Save As (or the first Save) of one book onto the file of another open book is refused with a word: the file
// keeps the book its window shows, and the book saved keeps its own name. Onto its own file it saves.
TEST(OneFileOneBookRoad, SavingOverAnotherOpenBooksFileIsRefused) {
    // An untitled book has no file yet, so its first Save asks for one just as Save As does; both
    // commands must reach the same refusal.
    const struct {
        const char* name;
        bool untitled;
        QLatin1String action;
    } cases[] = {
        {"an untitled book, Save As", true, cmd::SaveDocumentAs},
        {"an untitled book, Save", true, cmd::SaveDocument},
        {"another saved book, Save As", false, cmd::SaveDocumentAs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, presenter and program, so no open book carries over. The
        // folder is declared first and so removed last, after the program has gone.
        QTemporaryDir dir;
        const QString first = savedBook(dir, "A.ledger", "Alpha");
        ScriptedSheetPresenter presenter(failTest());
        test::ProgramWindows program;
        ASSERT_TRUE(program.open(first));
        AccountingDocument* held = program.document;
        AccountingDocument* other = c.untitled
                                        ? program.documents.openUntitledDocumentAndDisplay()
                                        : program.documents.openDocument(savedBook(dir, "B.ledger", "Beta"), nullptr);
        ASSERT_TRUE(other);
        QWidget* window = mainWindowOf(program, other);
        ASSERT_TRUE(window);
        const QString otherFile = other->fileURL();
        // The bytes are taken before the attempt, so even a partly written file would be noticed.
        const QByteArray before = contents(first);

        // The panel answers with the file of the book already open, and the alert must then name
        // it.
        presenter.expectSavePanel(first);
        presenter.expectAlert("could not be saved as \"A.ledger\"", Alert::FirstButton);
        // The result of the action isn't looked at; the refusal is judged by the alert and by what
        // has stayed the same.
        program.router.sendAction(c.action, {}, window);
        EXPECT_EQ(presenter.pendingCount(), 0);
        EXPECT_EQ(contents(first), before) << "the file still holds the first book";
        EXPECT_EQ(other->fileURL(), otherFile);
        EXPECT_NE(other->displayName(), "A.ledger");
        // Looking the path up must still give the first book, and that book must still hold its
        // own account.
        EXPECT_EQ(program.documents.documentForPath(first), held);
        EXPECT_TRUE(held->fetchObjectWithValue(QString("Alpha"), "name", "LedgerAccount"));
    }

    // The counterpart: a book saved onto the file it already has. Only the panel is scripted,
    // since no refusal should come.
    QTemporaryDir dir;
    const QString path = savedBook(dir, "A.ledger", "Alpha");
    ScriptedSheetPresenter presenter(failTest());
    test::ProgramWindows program;
    ASSERT_TRUE(program.open(path));
    presenter.expectSavePanel(path);
    ASSERT_TRUE(program.router.sendAction(cmd::SaveDocumentAs, {}, mainWindowOf(program, program.document)));
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_EQ(program.documents.documentForPath(path), program.document);
}

// The same older book handed over by a second start while its upgrade assistant waits brings that assistant to
// the front: one upgrade, one book on the file.
TEST(OneFileOneBookRoad, AnOlderBookOpenedAgainDuringItsUpgradeIsUpgradedOnce) {
    QTemporaryDir dir;
    const QString path = test::olderBook(dir, "Old.ledger", "Cash");
    ASSERT_FALSE(path.isEmpty());
    ScriptedSheetPresenter presenter(failTest());
    test::ProgramWindows program;
    DesktopFiles files(program.documents);
    files.setLastDocument([] { return QString(); });
    // The process number and the object's address make the name unique, so tests running side by
    // side don't reach each other's socket.
    const QString socket =
        QStringLiteral("wrenfold-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(&files));
    ASSERT_TRUE(files.listen(socket));
    // This handler runs inside the call that opens the book below, so the second request arrives
    // while the first is still unfinished.
    presenter.expectSheet("DocumentUpgradeWindowController", [&](QDialog* sheet) {
        auto* upgrade = dynamic_cast<DocumentUpgradeWindowController*>(WindowController::forWindow(sheet));
        if (!upgrade)
            return 0;
        // The sheet starts out hidden, so it can become visible only through the hand-off. The
        // wait also runs the event loop, which lets the program receive the path.
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_TRUE(DesktopFiles::handOff(socket, {path}));
        EXPECT_TRUE(runEventLoopUntil([&] { return sheet->isVisible(); })) << "the waiting assistant comes forward";
        // The first click starts the upgrade, and the second, on the last page, finishes the
        // assistant. Its result is passed back as the sheet's answer.
        upgrade->nextPageButton()->click();
        EXPECT_TRUE(runEventLoopUntil([&] { return upgrade->currentPage() == DocumentUpgradeWindowController::End; }));
        upgrade->nextPageButton()->click();
        return sheet->result();
    });
    ASSERT_TRUE(program.open(path));
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_EQ(program.documents.documents().size(), 1);
    EXPECT_EQ(program.documents.documentForPath(path), program.document);
    // The older book holds a single account, so one account afterwards shows that its contents
    // weren't brought over twice.
    EXPECT_EQ(program.document->managedObjectContext()->executeFetch(FetchRequest(LedgerAccount::EntityName)).size(),
              1);
}
