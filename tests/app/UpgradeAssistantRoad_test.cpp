/*
 * Takes books saved in the previous model through the upgrade assistant, from opening the file to
 * the upgraded document. oldBookWithEntries writes such a file, and each test scripts what the
 * user does in the assistant's sheet. The script runs while openDocument or ProgramWindows::open
 * is still waiting, and the sheet result it returns decides whether a document opens. What the
 * script sees is therefore either checked inside it or carried out in captured variables.
 */
#include "app/support/ProgramWindows.h"
#include "document/AccountingDocument.h"
#include "document/DocumentFiles.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentUpgradeWindowController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "support/DocumentBooks.h"
#include "support/PreviousModelBooks.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace wf;
using wf::test::failTest;

namespace {

// Builds the books in the current model, copies them to the previous one and saves that copy. The
// number of entries sets the length of the upgrade, and n entries give 2n legs.
QString oldBookWithEntries(const QTemporaryDir& dir, int entries) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext& context = *document->managedObjectContext();
    LedgerAccount* cash = test::addAccount(*document, "Cash", AccountType::Bank);
    LedgerAccount* rent = test::addAccount(*document, "Rent", AccountType::Expense);
    for (int i = 0; i < entries; ++i) {
        auto* entry = context.insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        // One entry a day from 1 January 2006, so each has a date of its own.
        entry->setDate(QDateTime(QDate(2006, 1, 1).addDays(i), QTime(12, 0)));
        // Each entry moves 10 from Cash to Rent, so the totals follow from the count: 600 entries
        // give -6000 and 6000.
        for (auto [account, amount] : {std::pair{cash, -10.0}, std::pair{rent, 10.0}}) {
            auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(leg);
            leg->setAccount(account);
            leg->setAmount(amount);
        }
    }
    std::unique_ptr<ObjectContext> old = test::copyToPreviousModel(context);
    const QString path = dir.filePath("Household.ledger");
    Error error;
    // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(test::savePreviousModelBook(*old, path, StoreKind::Binary, &error))
        << error.localizedDescription().toStdString();
    return path;
}

} // namespace

TEST(UpgradeAssistantRoad, AnOldBookOpensThroughTheAssistantIntoTheMainWindow) {
    QTemporaryDir dir;
    // Enough entries for the progress bar to be seen moving while they are copied.
    const QString path = oldBookWithEntries(dir, 600);
    ScriptedSheetPresenter presenter(failTest());
    test::ProgramWindows program;
    QString introduction;
    int progressSeen = 0;
    presenter.expectSheet("DocumentUpgradeWindowController", [&](QDialog* sheet) {
        auto* upgrade = dynamic_cast<DocumentUpgradeWindowController*>(WindowController::forWindow(sheet));
        EXPECT_TRUE(upgrade);
        // The script returns an int, so ASSERT is not available and a missing controller is left
        // by hand with 0.
        if (!upgrade)
            return 0;
        introduction = upgrade->introductionText()->text();
        EXPECT_TRUE(upgrade->cancelButton()->isEnabled());
        upgrade->nextPageButton()->click();
        EXPECT_FALSE(upgrade->cancelButton()->isEnabled()) << "Cancel goes once the copy starts";
        EXPECT_FALSE(upgrade->nextPageButton()->isEnabled());
        // The condition doubles as the probe: each time it is evaluated it also keeps the highest
        // progress so far.
        EXPECT_TRUE(runEventLoopUntil([&] {
            progressSeen = std::max(progressSeen, upgrade->upgradeProgressBar()->value());
            return upgrade->currentPage() == DocumentUpgradeWindowController::End;
        }));
        EXPECT_EQ(upgrade->nextPageButton()->text(), "Done");
        upgrade->nextPageButton()->click();
        // Clicking Done has set the sheet's result, and handing it back is what lets the opening
        // go on.
        return sheet->result();
    });
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    // Shows that the assistant appeared at all; without it the checks on the introduction would
    // run on an empty string.
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_TRUE(introduction.startsWith("The document \"Household\" was saved with a previous version"));
    // The introduction names the folder by its last component alone, in brackets, not by the whole
    // path.
    EXPECT_TRUE(introduction.contains(QString("(\"%1\")").arg(QDir(dir.path()).dirName())));
    EXPECT_GT(progressSeen, 0);

    AccountingDocument* document = program.document;
    // Added up by account over all legs, so a lost, doubled or misassigned leg changes a balance
    // or the count.
    QHash<QString, double> balances;
    int legs = 0;
    for (ManagedObject* o :
         document->managedObjectContext()->executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(o);
        balances[leg->account()->name()] += leg->amount();
        ++legs;
    }
    EXPECT_EQ(legs, 1200);
    EXPECT_EQ(balances, (QHash<QString, double>{{"Cash", -6000.0}, {"Rent", 6000.0}}));
    EXPECT_TRUE(program.documents.saveDocument(document));
    // Read from the file after saving, so it is the book on disk that has the current version.
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(path), AccountingDocument::CurrentDocumentVersion);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "the old file is kept as a backup";
}

// Three entries will do, as the copy never starts.
TEST(UpgradeAssistantRoad, CancelOpensNothingAndLeavesTheFile) {
    QTemporaryDir dir;
    const QString path = oldBookWithEntries(dir, 3);
    ScriptedSheetPresenter presenter(failTest());
    test::ProgramWindows program;
    presenter.expectSheet("DocumentUpgradeWindowController", [](QDialog* sheet) {
        auto* upgrade = dynamic_cast<DocumentUpgradeWindowController*>(WindowController::forWindow(sheet));
        upgrade->cancelButton()->click();
        return sheet->result();
    });
    Error error;
    // Cancelling gives no document, and none may stay behind in the controller's list either.
    EXPECT_EQ(program.documents.openDocument(path, &error), nullptr);
    EXPECT_TRUE(program.documents.documents().isEmpty());
    // The file still reports the version it was written with, so it was not rewritten.
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(path), 2);
}

// Once the copy is made the last page offers Done alone: no button leads back to the copy, which would run a
// second time into the same books; Done then opens the book whole, with one library.
TEST(UpgradeAssistantRoad, TheLastPageOffersDoneAloneAndTheBookOpensWhole) {
    QTemporaryDir dir;
    const QString path = oldBookWithEntries(dir, 3);
    ScriptedSheetPresenter presenter(failTest());
    test::ProgramWindows program;
    presenter.expectSheet("DocumentUpgradeWindowController", [&](QDialog* sheet) {
        auto* upgrade = dynamic_cast<DocumentUpgradeWindowController*>(WindowController::forWindow(sheet));
        if (!upgrade)
            return 0;
        upgrade->nextPageButton()->click();
        EXPECT_TRUE(runEventLoopUntil([&] { return upgrade->currentPage() == DocumentUpgradeWindowController::End; }));
        EXPECT_TRUE(upgrade->previousPageButton()->isHidden());
        EXPECT_TRUE(upgrade->cancelButton()->isHidden());
        EXPECT_EQ(upgrade->nextPageButton()->text(), "Done");
        // Whatever takes the assistant back finds no page to go to.
        upgrade->previousPageButton()->click();
        upgrade->previousPage();
        EXPECT_EQ(upgrade->currentPage(), DocumentUpgradeWindowController::End);
        upgrade->nextPageButton()->click();
        return sheet->result();
    });
    ASSERT_TRUE(program.open(path));
    EXPECT_EQ(presenter.pendingCount(), 0);
    AccountingDocument* document = program.document;
    // A second copy into the same books would show up here as more than one library. The six legs
    // below are three entries of two legs each.
    EXPECT_EQ(document->managedObjectContext()->executeFetch(FetchRequest(AccountingLibrary::EntityName)).size(), 1);
    EXPECT_EQ(document->managedObjectContext()->executeFetch(FetchRequest(LedgerTransaction::EntityName)).size(), 6);
}

// On the last page the copy is made: Escape and the close box finish as Done does and the book opens, rather than
// dropping the upgraded copy without a word. While the copy runs they do nothing.
TEST(UpgradeAssistantRoad, EscapeOrTheCloseBoxOnTheLastPageOpensTheUpgradedBook) {
    // The same dismissal is used twice in each case, once during the copy and once on the last
    // page, with opposite results expected.
    struct Case {
        const char* name;
        std::function<void(QDialog*)> dismiss;
    };
    const Case cases[] = {
        {"Escape",
         [](QDialog* sheet) {
             // At the control that has the keyboard, from where the key travels up to the window.
             QWidget* target = sheet->focusWidget() ? sheet->focusWidget() : sheet;
             QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(target, &down);
         }},
        {"close box", [](QDialog* sheet) { sheet->close(); }},
    };
    // Each case gets its own folder, old book and program, since the upgrade changes what a second
    // case would find.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Long enough that the copy is still under way when the first dismissal comes.
        const QString path = oldBookWithEntries(dir, 400);
        ScriptedSheetPresenter presenter(failTest());
        test::ProgramWindows program;
        presenter.expectSheet("DocumentUpgradeWindowController", [&](QDialog* sheet) {
            auto* upgrade = dynamic_cast<DocumentUpgradeWindowController*>(WindowController::forWindow(sheet));
            if (!upgrade)
                return 0;
            // Shown explicitly, because the checks below tell by its visibility whether a
            // dismissal closed it.
            sheet->show();
            upgrade->nextPageButton()->click();
            // No turn of the event loop lies between the click and this, so the dismissal reaches
            // the assistant on its Upgrade page.
            c.dismiss(sheet);
            EXPECT_EQ(upgrade->currentPage(), DocumentUpgradeWindowController::Upgrade) << "the copy goes on";
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_TRUE(
                runEventLoopUntil([&] { return upgrade->currentPage() == DocumentUpgradeWindowController::End; }));
            // The copy is complete now, so the very same dismissal has to close the sheet with the
            // result that opens the book.
            c.dismiss(sheet);
            EXPECT_FALSE(sheet->isVisible());
            return sheet->result();
        });
        ASSERT_TRUE(program.open(path));
        EXPECT_EQ(presenter.pendingCount(), 0);
        // 400 entries of two legs each: the upgraded book arrived whole despite the dismissal
        // during the copy.
        EXPECT_EQ(
            program.document->managedObjectContext()->executeFetch(FetchRequest(LedgerTransaction::EntityName)).size(),
            800);
    }
}
