// Rows that enter an open register from outside its own editing (an import, undo and redo, a paste, a scheduled
// transaction entered) stand in date order with running balances that add up.
#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/Decimal.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "register/LedgerTransactionsViewController.h"
#include "support/DocumentBooks.h"
#include "support/DocumentFakes.h"
#include "support/FakeLedgerView.h"
#include "support/Fixtures.h"
#include "support/ScheduledBooks.h"
#include "translators/ImportController.h"
#include "translators/OFXReader.h"
#include "uikit/OutlineEnumerator.h"

#include <gtest/gtest.h>

using namespace wf;
using wf::test::FakeLedgerView;

namespace {

QDateTime noon(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

// A Checking account whose legs straddle the statement's days, shown in a register sorted by date.
struct Placement {
    // Members are built in this order and destroyed in reverse, and the order matters: the clock
    // outlives the scope that refers to it, the interaction outlives the document given its
    // address, and the view and document outlive the pane, which comes last.
    ManualClock clock{noon(2024, 2, 20)};
    ScopedClock scoped{clock};
    test::ScriptedInteraction ui;
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    ObjectContext* context = document->managedObjectContext();
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, QStringLiteral("Food"), AccountType::Expense);
    FakeLedgerView view;
    std::unique_ptr<LedgerTransactionsViewController> pane;

    Placement() {
        // Settings stored under these keys by an earlier run could change the sort, so they go
        // before the pane is made. The check on the first sort key below confirms that the
        // register then sorts by date.
        for (const char* key : {"VisibleColumns", "OutlineColumn", "ColumnWidths", "SortKeys", "SortOrder"})
            UserDefaults::standard().removeObject(QStringLiteral("LedgerTransactionsView Bank ") + QLatin1String(key));
        // With the four legs in date order the running balance reads 1000, 950, 750 and 1050.
        leg(noon(2023, 12, 1), 1000, "Opening");
        leg(noon(2024, 1, 10), -50, "Grocer");
        leg(noon(2024, 1, 25), -200, "Rent");
        leg(noon(2024, 2, 5), 300, "Salary");
        context->processPendingChanges();
        // Empties the undo history once the opening legs are in the books, so an undo in the test
        // cannot reach back and take them away.
        context->undoManager()->removeAllActions();
        pane = std::make_unique<LedgerTransactionsViewController>(document.get());
        pane->setView(&view);
        pane->setAccounts({checking});
        // Google Test's ASSERT macros cannot be used in a constructor, so a failure here is
        // recorded and the setup goes on.
        EXPECT_TRUE(pane->reloadWithTimeout(86400));
        EXPECT_EQ(pane->outlineController()->sortKeyPaths().value(0), QStringLiteral("date"));
        settle();
    }
    // Adds a journal entry of two legs that cancel, so -50 in Checking stands against 50 in Food.
    // Only the Checking leg is named and returned. The caller must process the pending changes
    // afterwards.
    LedgerTransaction* leg(const QDateTime& date, double amount, const char* name) {
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        entry->setDate(date);
        auto* l = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(l);
        l->setAccount(checking);
        l->setAmount(amount);
        l->setName(QString::fromLatin1(name));
        auto* other = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(other);
        other->setAccount(food);
        other->setAmount(-amount);
        return l;
    }
    // Returns whether the three balance walks came to rest. Each poll first processes the
    // context's pending changes, because these may start a walk again; rows read before the walks
    // end could still show old balances.
    bool settle() {
        // The change notices of the step come on the next turn, as in the program.
        return runEventLoopUntil([&] {
            context->processPendingChanges();
            auto& t = *pane->outlineController();
            return !t.isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey) &&
                   !t.isRunningBalanceWalking(LedgerTransactionsViewController::ClearedBalanceKey) &&
                   !t.isRunningBalanceWalking(LedgerTransactionsViewController::CurrentBalanceKey);
        });
    }
    // Every row's date in the order shown must never go back, and each balance must be the sum of the amounts
    // down to it; the count of rows must be the account's count of legs.
    void expectOrderedAndBalanced(const char* after) {
        // The same checks run after each step, so the trace names the step that failed.
        SCOPED_TRACE(after);
        ASSERT_TRUE(settle());
        // A default QDateTime is invalid and Qt orders it before valid ones, so the first row
        // passes. Rows of equal date pass too.
        QDateTime last;
        Decimal sum;
        qsizetype rows = 0;
        for (OutlineEnumerator e = pane->outlineController()->depthFirstEnumerator();
             OutlineItemPtr item = e.nextObject();) {
            auto* l = objectAs<LedgerTransaction>(item->object());
            ASSERT_TRUE(l);
            ++rows;
            EXPECT_LE(last, l->date()) << l->name().toStdString() << " stands above an earlier row";
            last = l->date();
            sum = sum + l->amountValue();
            // The sum is kept in Decimal and compared exactly, with no tolerance for rounding.
            EXPECT_EQ(item->attributeValueForKey("balance").value<Decimal>(), sum)
                << l->name().toStdString() << " on " << l->date().toString(Qt::ISODate).toStdString();
        }
        // A row missing from the register, balance and all, could still leave the others ordered
        // and adding up, so the count is checked against the account. Legs marked deleted are left
        // out, since after an undo the relationship may still hold them.
        qsizetype live = 0;
        for (LedgerTransaction* l : checking->transactions())
            live += l->isDeleted() ? 0 : 1;
        EXPECT_EQ(rows, live);
    }
    // Gives one day for each row in the order shown, so the list's size also serves as the row
    // count.
    QList<QDate> dates() {
        QList<QDate> list;
        for (OutlineEnumerator e = pane->outlineController()->depthFirstEnumerator();
             OutlineItemPtr item = e.nextObject();)
            list << objectAs<LedgerTransaction>(item->object())->date().date();
        return list;
    }
};

// The statement's five transactions, read into a fresh import document and imported into Checking.
void importStatement(Placement& p) {
    auto statement = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto reader = std::make_shared<OFXReader>();
    reader->setDocument(statement.get());
    reader->setImportFiles({test::fixturePath(QStringLiteral("translators")) + QStringLiteral("/checking.ofx")});
    // Nothing below waits for the reader, so the statement must be filled when this call returns.
    reader->internaliseInBackground(false);
    auto controller = ImportController::create();
    controller->setDocument(p.document.get());
    controller->setImportedDocument(statement.get());
    controller->setImportAccount(p.checking);
    // The import starts only after matching against the account's legs has come to rest.
    ASSERT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
    // Zero means that no finish has been heard. A notification without a status also reads as
    // zero, so the wait below would not end on it.
    int status = 0;
    // Observes before the import starts, so its finish cannot be missed, and listens to this
    // controller alone.
    NotificationObservation finished(
        ImportController::DidFinishImportingNotification, controller.get(),
        [&](const Notification& n) { status = n.userInfo.value(QStringLiteral("status")).toInt(); });
    controller->importInBackground(true);
    // The statement and the controller are locals of this function, so it stays here until the
    // import reports its end.
    ASSERT_TRUE(runEventLoopUntil([&] { return status != 0; }));
    ASSERT_EQ(status, 1);
}

} // namespace

TEST(RegisterPlacement, ImportUndoRedoPasteAndScheduledRowsStandInDateOrderWithTheirBalances) {
    Placement p;
    p.expectOrderedAndBalanced("opening");
    // Taken from the opening rows, this is the exact count an undo must restore; the import and
    // its redo need only exceed it.
    const qsizetype before = p.dates().size();

    importStatement(p);
    p.expectOrderedAndBalanced("the import");
    EXPECT_GT(p.dates().size(), before);
    UndoManager* undo = p.context->undoManager();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    p.expectOrderedAndBalanced("undo of the import");
    EXPECT_EQ(p.dates().size(), before);
    undo->redo();
    p.expectOrderedAndBalanced("redo of the import");
    EXPECT_GT(p.dates().size(), before);

    // A copy of the last row pasted with the first row selected keeps its own date.
    const QList<OutlineItemPtr> rows = p.pane->outlineController()->visibleItems();
    // Copy and paste both work from the view's selection, so it moves from the last row to the
    // first between them. A copy left beside the first row would carry a later date than the rows
    // below it and fail the date check.
    p.view.selection = {rows.last()};
    const auto copied = p.pane->clipboard().copySelection();
    p.view.selection = {rows.first()};
    ASSERT_EQ(p.pane->clipboard().pasteArchive(copied.archive, QStringLiteral("Paste")).size(), 1);
    p.expectOrderedAndBalanced("a paste");
    undo->undo();
    p.expectOrderedAndBalanced("undo of the paste");

    // A scheduled transaction due in January is entered while the register is open.
    test::ScheduledBooks scheduled{*p.document};
    // The 12th of January falls between Grocer on the 10th and Rent on the 25th, so the row must
    // enter the middle of the list and lower each balance below it by 75.
    CalendarEvent* event = scheduled.event(CalendarEvent::Monthly, 1, noon(2024, 1, 12));
    scheduled.leg(event, p.checking, -75, QStringLiteral("Phone"));
    scheduled.leg(event, p.food, 75, QString());
    p.context->processPendingChanges();
    ASSERT_EQ(p.document->processPendingCalendarEvents(), 1);
    p.expectOrderedAndBalanced("a scheduled transaction entered");
    // The new row carries the day it was due, not the clock's 20th of February.
    EXPECT_TRUE(p.dates().contains(QDate(2024, 1, 12)));
}
