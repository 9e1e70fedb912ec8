/*
 * Drives the error finder through the whole program as a user would: a small book is saved to a
 * temporary folder, opened, searched, repaired, undone and, in two tests, redone. Two tests plant
 * their faults in the opened book, while the third has its fault in the file, so that it can also
 * follow the edited mark. Commands go through the action router, and the finder's window is then
 * looked up among the top-level widgets. Searching and repairing need the event loop, so a test
 * must wait for each to end before it reads captions, rows or books.
 */
#include "app/support/ProgramWindows.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/ErrorRecoveryWindowController.h"
#include "library/LedgerSummary.h"
#include "library/LibrarySourceList.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LedgerAccountsView.h"
#include "library/ui/LedgerViewController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/BookInvariants.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "support/TestClock.h"
#include "uikit/OutlineController.h"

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

// The document is local to this function, so a test starts from what the program reads back out of
// the file. A failed save is recorded without stopping the function; the path is returned
// regardless.
QString savedSoundBook(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    test::addAccount(*document, "Cash", AccountType::Bank);
    const QString path = dir.filePath("Sound.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// A null entry leaves the leg in the context without an entry, and a null account is handed to
// setAccount as it is, so the two faults can be planted independently. The legs of a sound entry
// add up to zero, as 140 and -140 do.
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
    // Declared before the program windows and so destroyed after them: the folder with the book's
    // file outlives the windows that show it.
    QTemporaryDir dir;
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(savedSoundBook(dir));
    ASSERT_TRUE(window);
    AccountingDocument& document = *program.document;
    LedgerAccount* cash = document.accountingLibrary()->generalLedger()->accounts().first();

    // An unbalanced entry, a leg in no entry, an entry none of whose legs has an account.
    JournalEntry* unbalanced = entry(document);
    // -100 and 60 leave the entry 40 short of zero.
    leg(document, unbalanced, cash, -100);
    leg(document, unbalanced, test::addAccount(document, "Food", AccountType::Expense), 60);
    LedgerTransaction* orphan = leg(document, nullptr, cash, 12);
    JournalEntry* accountless = entry(document);
    // These legs cancel out, -5 + 5 = 0, so the entry's fault is its missing accounts and not its
    // balance.
    leg(document, accountless, nullptr, -5);
    leg(document, accountless, nullptr, 5);
    // The planted changes are processed before the undo stack is emptied, so that they can't turn
    // up on it later. The one Undo further down then meets the repair and not the planting.
    document.managedObjectContext()->processPendingChanges();
    document.managedObjectContext()->undoManager()->removeAllActions();
    // The Undo at the end brings the faults back; they were never saved and never an edit the user made.
    using test::BookInvariant;
    program.plantedFaults = {BookInvariant::EntriesBalance, BookInvariant::LegsHaveAccounts,
                             BookInvariant::NetWorthIsEquity, BookInvariant::NoErrorsFound, BookInvariant::EditedMark};

    ASSERT_TRUE(program.router.sendAction("verifyDocumentIntegrity:"));
    // The action doesn't hand back the window it opens, so the finder is picked out by the type of
    // each top-level widget's controller. It stays null if none matches, and the assertion then
    // ends the test.
    ErrorRecoveryWindowController* finder = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* controller = dynamic_cast<ErrorRecoveryWindowController*>(WindowController::forWindow(shown)))
            finder = controller;
    ASSERT_TRUE(finder);
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isSearching(); }));
    EXPECT_TRUE(finder->window()->isVisible());
    const QStringList listed = rowTexts(finder->errorsTableView());
    // One row for each planted fault: the entry with two accountless legs counts once, not twice.
    ASSERT_EQ(listed.size(), 3) << listed.join('\n').toStdString();
    EXPECT_EQ(finder->statusCaption()->text(), "3 errors found");
    EXPECT_TRUE(finder->repairButton()->isEnabled());

    finder->repairButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isRepairing(); }));
    EXPECT_EQ(finder->statusCaption()->text(), "No errors found");
    EXPECT_FALSE(finder->repairButton()->isEnabled());
    // The same raw pointers are asked again after the repair and after the Undo, so the test
    // depends on the context keeping deleted objects in memory.
    EXPECT_TRUE(orphan->isDeleted());
    EXPECT_TRUE(accountless->isDeleted());
    EXPECT_EQ(rowTexts(finder->errorsTableView()).size(), 3) << "repaired rows stay listed";

    // One Undo, from the Edit menu's action, brings all three back.
    ASSERT_TRUE(program.router.sendAction("undo:"));
    EXPECT_FALSE(orphan->isDeleted());
    EXPECT_FALSE(accountless->isDeleted());
    EXPECT_FALSE(unbalanced->transactions().first()->balanced());
    // The test neither searches again nor runs the event loop after the Undo, so the caption and
    // the button have to follow the change in the books by themselves.
    EXPECT_EQ(finder->statusCaption()->text(), "3 errors found");
    EXPECT_TRUE(finder->repairButton()->isEnabled());

    const QString report = dir.filePath("Wrenfold Bug Report (2008-03-01 14:05:09).text");
    // The answer must be queued before the action asks for it. The pending count of 0 at the end
    // shows that the save panel really came up and used it.
    presenter.expectSavePanel(report);
    ASSERT_TRUE(finder->tryToPerform("submitBugReport:", {}));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Two codes are looked for but three errors are expected, so a missing error that shares its
    // code with another would slip past this loop; counting the domains catches that.
    for (const char* code : {"Code=10010", "Code=10001"})
        EXPECT_TRUE(text.contains(code)) << code;
    EXPECT_EQ(text.count("Error Domain="), 3);
    EXPECT_EQ(presenter.pendingCount(), 0);
}

namespace {

// The rows of the summary's list of the given class: "name | balance", children indented.
QStringList summaryRows(LedgerAccountsOutlineView* list) {
    QStringList rows;
    QAbstractItemModel* model = list->model();
    std::function<void(const QModelIndex&, int)> add = [&](const QModelIndex& parent, int depth) {
        for (int i = 0; i < model->rowCount(parent); ++i) {
            const QModelIndex index = model->index(i, 0, parent);
            rows << QString(depth, QLatin1Char(' ')) + index.data().toString() + " | " +
                        index.siblingAtColumn(1).data().toString();
            // Children of a collapsed row are left out, so the result depends on which rows are
            // expanded and not just on the model.
            if (list->isExpanded(index))
                add(index, depth + 1);
        }
    };
    add({}, 0);
    return rows;
}

// The source list's groups of accounts and income and expenses, with their rows: "Group[row,row]".
QString sourceGroups(AccountingLibraryWindowController& window) {
    QStringList groups;
    for (const char* id : {"Accounts", "TempAccounts"})
        for (const OutlineItemPtr& group : window.sourceList().topLevelItem(id)->items()) {
            QStringList rows;
            for (const OutlineItemPtr& row : group->items())
                rows << LibrarySourceList::title(*row);
            // A group without rows is written as its bare title, as My Accounts is in the expected
            // text. A group left behind empty after an Undo would therefore show up as Expense
            // without brackets and break the comparison.
            groups << LibrarySourceList::title(*group) + (rows.isEmpty() ? "" : "[" + rows.join(",") + "]");
        }
    return groups.join(" ");
}

} // namespace

// A repair's balancing account is an account like any other: it has a type, so the source list files it under
// that type and the summary counts it (net worth equals equity again); Undo takes it away with its group, Redo
// brings both back. The entry the repair deleted says so in its row.
TEST(ErrorFinderRoad, TheRepairsAccountIsFiledAndCountedAndItsUndoLeavesNoEmptyGroup) {
    test::TestClock clock(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    ScriptedSheetPresenter presenter(failTest());
    QTemporaryDir dir;
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(savedSoundBook(dir));
    ASSERT_TRUE(window);
    AccountingDocument& document = *program.document;
    LedgerAccount* cash = document.accountingLibrary()->generalLedger()->accounts().first();
    LedgerAccount* salary = test::addAccount(document, "Salary", AccountType::Income);
    JournalEntry* pay = entry(document);
    leg(document, pay, cash, 140);
    leg(document, pay, salary, -140);
    // 7.00 into Cash from nowhere, and an entry none of whose legs has an account.
    leg(document, entry(document), cash, 7);
    JournalEntry* accountless = entry(document);
    leg(document, accountless, nullptr, -5);
    leg(document, accountless, nullptr, 5);
    document.managedObjectContext()->processPendingChanges();
    document.managedObjectContext()->undoManager()->removeAllActions();
    const QString before = sourceGroups(*window);
    EXPECT_EQ(before, "My Accounts Bank[Cash] Income[Salary]");

    auto* summary = dynamic_cast<LedgerViewController*>(window->viewController());
    ASSERT_TRUE(summary);
    // Over all dates, whatever period an earlier run left stored.
    summary->focusOnDateRange(std::nullopt);
    LedgerAccountsView* view = summary->ledgerView();
    // Net worth and the equity total as shown, once the summary has caught up with the books (or as last shown).
    auto figures = [&](const std::string& expected) {
        // Keeps the text last seen. The result of the wait is not used: if the expected figures
        // never arrive, the caller's EXPECT_EQ prints what was shown instead.
        std::string shown;
        runEventLoopUntil([&] {
            const QStringList equity = summaryRows(view->outlineView(2));
            // The last row of the equity list is taken as the total. With no rows the index is -1,
            // for which value() gives an empty string rather than failing.
            shown = QStringLiteral("net worth %1, %2")
                        .arg(view->field(7)->text(), equity.value(equity.size() - 1))
                        .toStdString();
            // Matching text is not enough: while running balances are still being worked out, the
            // figures could match by chance and change afterwards.
            return shown == expected && !summary->summary().tree().isRunningBalanceWalking(LedgerSummary::BalanceKey);
        });
        return shown;
    };
    // Cash holds 140 + 7 = 147, but Salary accounts for 140 of it. The difference of 7 is the
    // one-legged entry; the -5 and 5 are in no account and touch neither figure.
    const std::string unrepaired = "net worth 147.00, Equity Total | 140.00";
    EXPECT_EQ(figures(unrepaired), unrepaired);

    ASSERT_TRUE(program.router.sendAction("verifyDocumentIntegrity:"));
    ErrorRecoveryWindowController* finder = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* controller = dynamic_cast<ErrorRecoveryWindowController*>(WindowController::forWindow(shown)))
            finder = controller;
    ASSERT_TRUE(finder);
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isSearching(); }));
    EXPECT_EQ(finder->statusCaption()->text(), "2 errors found");
    finder->repairButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isRepairing(); }));
    EXPECT_EQ(finder->statusCaption()->text(), "No errors found");
    ASSERT_TRUE(accountless->isDeleted());

    const QString repaired = "My Accounts Bank[Cash] Expense[untitled account] Income[Salary]";
    EXPECT_EQ(sourceGroups(*window), repaired);
    // The repair puts -7 against Cash's 7. A negative expense raises equity, so 140 + 7 = 147 and
    // both figures agree; net worth stays as it was.
    const std::string repairedFigures = "net worth 147.00, Equity Total | 147.00";
    EXPECT_EQ(figures(repairedFigures), repairedFigures);
    // The deleted entry's row says what was done, in words.
    const QStringList rows = rowTexts(finder->errorsTableView());
    ASSERT_EQ(rows.size(), 2);
    // value(0) gives an empty string when no row matches, so the checks below fail with a message
    // instead of reading past the end.
    const QString deletedRow = rows.filter("deleted").value(0);
    EXPECT_TRUE(deletedRow.startsWith("Journal entry")) << rows.join('\n').toStdString();
    EXPECT_TRUE(deletedRow.endsWith("deleted, as none of its transactions have been assigned to an account."))
        << deletedRow.toStdString();
    EXPECT_FALSE(deletedRow.contains("Inaccessible")) << deletedRow.toStdString();

    ASSERT_TRUE(program.router.sendAction("undo:"));
    EXPECT_FALSE(accountless->isDeleted());
    EXPECT_EQ(sourceGroups(*window), before) << "the group made for the repair's account stays behind";
    EXPECT_EQ(figures(unrepaired), unrepaired);
    EXPECT_EQ(rowTexts(finder->errorsTableView()).filter("deleted").size(), 0);

    ASSERT_TRUE(program.router.sendAction("redo:"));
    EXPECT_TRUE(accountless->isDeleted());
    EXPECT_EQ(sourceGroups(*window), repaired);
    EXPECT_EQ(figures(repairedFigures), repairedFigures);
    EXPECT_EQ(rowTexts(finder->errorsTableView()).filter("deleted").size(), 1);
}

namespace {

// Cash paid 7.00 to a leg that has no account, saved as a file.
QString savedBookWithALegInNoAccount(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    LedgerAccount* cash = test::addAccount(*document, "Cash", AccountType::Bank);
    LedgerAccount* salary = test::addAccount(*document, "Salary", AccountType::Income);
    JournalEntry* pay = entry(*document);
    leg(*document, pay, cash, 140);
    leg(*document, pay, salary, -140);
    JournalEntry* paid = entry(*document);
    paid->setExplanation("Paid");
    // -7 + 7 = 0: the entry balances, and its fault is the leg that has no account.
    leg(*document, paid, cash, -7);
    leg(*document, paid, nullptr, 7);
    const QString path = dir.filePath("Stray.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Every live entry with its legs ("account amount", "-" for none), and every live account with its leg count.
QStringList books(AccountingDocument& document) {
    QStringList lines;
    ObjectContext& context = *document.managedObjectContext();
    for (ManagedObject* o : context.executeFetch(FetchRequest(JournalEntry::EntityName))) {
        QStringList legs;
        // A deleted leg that its entry still holds is marked rather than dropped, so a wrong Undo
        // or Redo shows as a difference in the text.
        for (LedgerTransaction* l : static_cast<JournalEntry*>(o)->transactions())
            legs << QStringLiteral("%1%2 %3")
                        .arg(l->isDeleted() ? "deleted " : "", l->account() ? l->account()->name() : "-")
                        .arg(l->amount(), 0, 'f', 2);
        // Legs and lines are sorted because the comparison is about content, not the order in
        // which objects come back. The paid entry thus reads "Paid: - 7.00, Cash -7.00", the dash
        // sorting before the C.
        legs.sort();
        lines << static_cast<JournalEntry*>(o)->explanation() + ": " + legs.join(", ");
    }
    // The leg counts check the other side of the link: a leg missing from its account's own list
    // would go unnoticed in the entries' lines.
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerAccount::EntityName)))
        lines << QStringLiteral("account %1 with %2 legs")
                     .arg(static_cast<LedgerAccount*>(o)->name())
                     .arg(static_cast<LedgerAccount*>(o)->transactions().size());
    lines.sort();
    return lines;
}

std::string lines(const QStringList& list) { return list.join('\n').toStdString(); }

} // namespace

// The repair files a leg that has no account in an account it makes. Undo takes back the account and nothing
// else: the leg is in its entry as the file has it, the book reads as saved; Redo files it again. Each time the
// books hold what they must (the planted fault, and only it, while the repair is undone).
TEST(ErrorFinderRoad, UndoOfARepairKeepsTheLegItFiledInItsNewAccount) {
    test::TestClock clock(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    ScriptedSheetPresenter presenter(failTest());
    QTemporaryDir dir;
    test::ProgramWindows program;
    ASSERT_TRUE(program.open(savedBookWithALegInNoAccount(dir)));
    AccountingDocument& document = *program.document;
    const QStringList asSaved = books(document);
    ASSERT_TRUE(asSaved.contains("Paid: - 7.00, Cash -7.00")) << asSaved.join('\n').toStdString();
    // One stray leg breaks more than one rule: two faults name a missing account, and net worth no
    // longer equals equity, since Cash holds 140 - 7 = 133 against income of 140.
    const QStringList planted = test::bookFaults(document);
    ASSERT_EQ(planted.filter("has no account").size(), 2) << planted.join('\n').toStdString();
    ASSERT_EQ(planted.filter("Net Worth").size(), 1) << planted.join('\n').toStdString();
    EXPECT_FALSE(document.isDocumentEdited());

    ASSERT_TRUE(program.router.sendAction("verifyDocumentIntegrity:"));
    ErrorRecoveryWindowController* finder = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* controller = dynamic_cast<ErrorRecoveryWindowController*>(WindowController::forWindow(shown)))
            finder = controller;
    ASSERT_TRUE(finder);
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isSearching(); }));
    EXPECT_EQ(finder->statusCaption()->text(), "1 error found");
    finder->repairButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isRepairing(); }));
    const QStringList repaired = books(document);
    EXPECT_TRUE(repaired.contains("Paid: Cash -7.00, untitled account 7.00")) << repaired.join('\n').toStdString();
    EXPECT_EQ(lines(test::bookFaults(document)), "");
    EXPECT_TRUE(document.isDocumentEdited());

    // The second round undoes a Redo, which shows that Redo leaves a step that can be taken back
    // just as the repair did.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(program.router.sendAction("undo:"));
        EXPECT_EQ(lines(books(document)), lines(asSaved));
        EXPECT_EQ(lines(test::bookFaults(document)), lines(planted));
        EXPECT_FALSE(document.isDocumentEdited());
        EXPECT_EQ(finder->statusCaption()->text(), "1 error found");

        ASSERT_TRUE(program.router.sendAction("redo:"));
        EXPECT_EQ(lines(books(document)), lines(repaired));
        EXPECT_EQ(lines(test::bookFaults(document)), "");
        EXPECT_TRUE(document.isDocumentEdited());
    }
}
