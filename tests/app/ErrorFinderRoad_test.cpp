#include "app/support/ProgramWindows.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/ErrorRecoveryWindowController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "support/TestClock.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

QString savedSoundBook(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    test::addAccount(*document, "Cash", AccountType::Bank);
    const QString path = dir.filePath("Sound.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

LedgerTransaction* leg(AccountingDocument& document, JournalEntry* entry, LedgerAccount* account, int amount) {
    auto* l = document.managedObjectContext()->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    if (entry)
        entry->addTransactionsObject(l);
    l->setAccount(account);
    l->setAmount(amount);
    return l;
}

JournalEntry* entry(AccountingDocument& document) {
    auto* e = document.managedObjectContext()->insert<JournalEntry>(JournalEntry::EntityName);
    document.accountingLibrary()->generalJournal()->addJournalEntriesObject(e);
    e->setDate(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    return e;
}

QStringList rowTexts(QTreeWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    return texts;
}

} // namespace

TEST(ErrorFinderRoad, ListRepairUndoAndSaveTheReport) {
    test::TestClock clock(QDateTime(QDate(2008, 3, 1), QTime(14, 5, 9)));
    ScriptedSheetPresenter presenter(failTest());
    QTemporaryDir dir;
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(savedSoundBook(dir));
    ASSERT_TRUE(window);
    AccountingDocument& document = *program.document;
    LedgerAccount* cash = document.accountingLibrary()->generalLedger()->accounts().first();

    // An unbalanced entry, a leg in no entry, an entry none of whose legs has an account.
    JournalEntry* unbalanced = entry(document);
    leg(document, unbalanced, cash, -100);
    leg(document, unbalanced, test::addAccount(document, "Food", AccountType::Expense), 60);
    LedgerTransaction* orphan = leg(document, nullptr, cash, 12);
    JournalEntry* accountless = entry(document);
    leg(document, accountless, nullptr, -5);
    leg(document, accountless, nullptr, 5);
    document.managedObjectContext()->processPendingChanges();
    document.managedObjectContext()->undoManager()->removeAllActions();

    ASSERT_TRUE(program.router.sendAction("verifyDocumentIntegrity:"));
    ErrorRecoveryWindowController* finder = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* controller = dynamic_cast<ErrorRecoveryWindowController*>(WindowController::forWindow(shown)))
            finder = controller;
    ASSERT_TRUE(finder);
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isSearching(); }));
    EXPECT_TRUE(finder->window()->isVisible());
    const QStringList listed = rowTexts(finder->errorsTableView());
    ASSERT_EQ(listed.size(), 3) << listed.join('\n').toStdString();
    EXPECT_EQ(finder->statusCaption()->text(), "3 errors found");
    EXPECT_TRUE(finder->repairButton()->isEnabled());

    finder->repairButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isRepairing(); }));
    EXPECT_EQ(finder->statusCaption()->text(), "No errors found");
    EXPECT_FALSE(finder->repairButton()->isEnabled());
    EXPECT_TRUE(orphan->isDeleted());
    EXPECT_TRUE(accountless->isDeleted());
    EXPECT_EQ(rowTexts(finder->errorsTableView()).size(), 3) << "repaired rows stay listed";

    // One Undo, from the Edit menu's action, brings all three back.
    ASSERT_TRUE(program.router.sendAction("undo:"));
    EXPECT_FALSE(orphan->isDeleted());
    EXPECT_FALSE(accountless->isDeleted());
    EXPECT_FALSE(unbalanced->transactions().first()->balanced());
    EXPECT_EQ(finder->statusCaption()->text(), "3 errors found");
    EXPECT_TRUE(finder->repairButton()->isEnabled());

    const QString report = dir.filePath("Wrenfold Bug Report (2008-03-01 14:05:09).text");
    presenter.expectSavePanel(report);
    ASSERT_TRUE(finder->tryToPerform("submitBugReport:", {}));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* code : {"Code=10010", "Code=10001"})
        EXPECT_TRUE(text.contains(code)) << code;
    EXPECT_EQ(text.count("Error Domain="), 3);
    EXPECT_EQ(presenter.pendingCount(), 0);
}
