/*
 * Tests the deletion of a ledger account through the library window, and that undo and redo carry
 * the whole change as one step. A maker writes a small book to a file, the fixture hands that
 * maker to its base, and each test opens the file at path in a program of its own. The state of
 * the books is turned into sorted lines of text, so that whole states can be compared before the
 * deletion, after it, undone and redone; the outlines are turned into rows in shown order, because
 * there the position matters. The alert's answer must be scripted before the remove button is
 * clicked.
 */
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LedgerViewController.h"
#include "library/ui/LibraryOutlineView.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Calendar.h"
#include "model/CalendarEvent.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ScheduledTransaction.h"
#include "model/TemplateTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QToolButton>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Chequing pays Rent four ways (twice directly, in a split with Savings, and from Savings), and Salary pays
// Chequing; a scheduled payment and a memorized one go to Rent, another of each does not.
QString makeRentBook(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    auto account = [&](const char* name, FourCharCode type) { return test::addAccount(*document, name, type); };
    LedgerAccount* chequing = account("Chequing", AccountType::Bank);
    LedgerAccount* savings = account("Savings", AccountType::Bank);
    LedgerAccount* rent = account("Rent", AccountType::Expense);
    LedgerAccount* salary = account("Salary", AccountType::Income);
    // The legs carry signed amounts that must add up to zero, or books() reports the entry as
    // unbalanced: for Deposit, -150 + 100 + 50 = 0.
    auto entry = [&](const char* explanation, int day, const QList<std::pair<LedgerAccount*, double>>& legs) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2024, 3, day), QTime(12, 0)));
        e->setExplanation(explanation);
        for (auto [into, amount] : legs) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(into);
            leg->setAmount(amount);
        }
    };
    entry("Pay", 1, {{chequing, 2000}, {salary, -2000}});
    entry("March rent", 2, {{chequing, -1000}, {rent, 1000}});
    entry("Deposit", 3, {{chequing, -150}, {rent, 100}, {savings, 50}});
    entry("Top-up", 4, {{savings, -50}, {rent, 50}});
    entry("Late fee", 5, {{chequing, -20}, {rent, 20}});

    // first() needs a list that is not empty, so this relies on a new document already having a
    // calendar.
    auto* calendar = static_cast<Calendar*>(document->accountingLibrary()->objectsForKey("calendars").first());
    auto scheduled = [&](const char* name, LedgerAccount* to) {
        auto* e = context->insert<CalendarEvent>(CalendarEvent::EntityName);
        e->setUserDescription(name);
        e->setDate(QDateTime(QDate(2024, 4, 1), QTime(12, 0)));
        e->setFrequency(CalendarEvent::Monthly);
        e->setIterations(3);
        calendar->addCalendarEventsObject(e);
        // Each event gets two legs that cancel out, -500 from Chequing and 500 to the target, so
        // deleting Rent touches one leg of Landlord and none of Saving.
        for (auto [into, amount] : {std::pair{chequing, -500.0}, std::pair{to, 500.0}}) {
            auto* s = context->insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
            s->setName(name);
            s->setAccount(into);
            s->setAmount(amount);
            e->addScheduledTransactionsObject(s);
        }
    };
    scheduled("Landlord", rent);
    scheduled("Saving", savings);
    // One template is inserted for each payment and the other side is given as its transfer
    // account. books() reads that side back from the subordinate transactions, which is how
    // "memorized Landlord: Chequing, Rent" gets its second name.
    for (auto [name, to] : {std::pair{"Landlord", rent}, std::pair{"Saving", savings}}) {
        auto* memorized = context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
        memorized->setName(name);
        memorized->setAccount(chequing);
        memorized->setAmount(-500);
        memorized->setTransferAccount(to);
    }
    const QString path = dir.filePath("Rent.ledger");
    Error error;
    // ADD_FAILURE and not ASSERT_TRUE, because the fatal assertions of GoogleTest return without a
    // value and cannot stand in a function that returns a string. The path is returned even after
    // a failure.
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// The cast is not checked at run time: the entity name must be the one that belongs to T.
template <class T> QList<T*> live(ObjectContext& context, const QString& entity) {
    QList<T*> objects;
    for (ManagedObject* o : context.executeFetch(FetchRequest(entity)))
        objects << static_cast<T*>(o);
    return objects;
}

// Every live entry with its legs, every scheduled and memorized transaction with the accounts of its legs;
// beside them what must never be: a leg without a live account or entry, an entry that does not balance.
QStringList books(ObjectContext& context) {
    QStringList lines;
    for (JournalEntry* entry : live<JournalEntry>(context, JournalEntry::EntityName)) {
        QStringList legs;
        for (LedgerTransaction* leg : entry->transactions())
            legs << QStringLiteral("%1 %2").arg(leg->account() ? leg->account()->name() : "-").arg(leg->amount());
        // Sorted by text, so that the order in which the relationship yields the legs does not
        // matter.
        legs.sort();
        lines << QStringLiteral("%1: %2").arg(entry->explanation(), legs.join(", "));
        // value(0) is null for an entry without legs, which is then listed with nothing after its
        // colon and not tested for balance. One leg is enough to ask, since the question concerns
        // its whole entry.
        LedgerTransaction* primary = entry->transactions().value(0);
        if (primary && !primary->balanced())
            lines << QStringLiteral("UNBALANCED %1").arg(entry->explanation());
    }
    // The legs are fetched on their own and not through their entries: a leg that has lost its
    // entry would not turn up in the loop above.
    for (LedgerTransaction* leg : live<LedgerTransaction>(context, LedgerTransaction::EntityName))
        if (!leg->account() || leg->account()->isDeleted() || !leg->journalEntry() || leg->journalEntry()->isDeleted())
            lines << QStringLiteral("STRAY LEG %1").arg(leg->amount());
    for (CalendarEvent* event : live<CalendarEvent>(context, CalendarEvent::EntityName)) {
        QStringList legs;
        for (ManagedObject* o : event->objectsForKey("scheduledTransactions")) {
            auto* leg = static_cast<ScheduledTransaction*>(o);
            // A leg whose account is gone shows "-", so a half-removed payment changes its line
            // and fails the comparison.
            legs << (leg->account() && !leg->account()->isDeleted() ? leg->account()->name() : "-");
        }
        legs.sort();
        lines << QStringLiteral("scheduled %1: %2").arg(event->userDescription(), legs.join(", "));
    }
    // Subordinate transactions are fetched as well, since they are of the same entity. They are
    // passed over here and appear in the line of their parent.
    for (TemplateTransaction* t : live<TemplateTransaction>(context, TemplateTransaction::EntityName))
        if (!t->parentTransaction()) {
            // Not sorted, unlike the legs above: the template's own account stands first, then
            // those of its subordinates.
            QStringList legs{t->account() ? t->account()->name() : "-"};
            for (TemplateTransaction* sub : t->subordinateTransactions())
                legs << (sub->account() && !sub->account()->isDeleted() ? sub->account()->name() : "-");
            lines << QStringLiteral("memorized %1: %2").arg(t->name(), legs.join(", "));
        }
    for (ManagedObject* o : context.executeFetch(FetchRequest(ScheduledTransaction::EntityName)))
        if (!static_cast<ScheduledTransaction*>(o)->calendarEvent())
            lines << QStringLiteral("STRAY SCHEDULED LEG");
    // Makes the result independent of fetch order. The comparison is by character code, capitals
    // before small letters, so "Top-up" comes before "memorized Landlord"; expected lists must be
    // written in that order.
    lines.sort();
    return lines;
}

} // namespace

class AccountDeletionRoad : public test::RoadTest {
protected:
    // The moment given lies after the entries of 1 to 5 March and before the scheduled payments,
    // which begin on 1 April.
    AccountDeletionRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeRentBook) {}
};

// The "−" button under the source list, answered Delete: the account goes with every transaction posted to it,
// whole, in every account; one Undo brings all of it back and Redo takes it again.
TEST_F(AccountDeletionRoad, DeletingAnAccountTakesItsTransactionsWholeAsOneStep) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    ObjectContext& context = *program.document->managedObjectContext();
    // The account pointers in makeRentBook belonged to another document, so Rent is looked up by
    // name in the one just opened.
    LedgerAccount* rent = nullptr;
    for (LedgerAccount* account : program.document->accountingLibrary()->generalLedger()->accounts())
        if (account->name() == "Rent")
            rent = account;
    ASSERT_TRUE(rent);
    const QStringList before = books(context);
    // The starting state is checked against literal text, because it serves below as the measure
    // for Undo; a wrong or empty snapshot would otherwise go unnoticed.
    ASSERT_EQ(before, (QStringList{"Deposit: Chequing -150, Rent 100, Savings 50", "Late fee: Chequing -20, Rent 20",
                                   "March rent: Chequing -1000, Rent 1000", "Pay: Chequing 2000, Salary -2000",
                                   "Top-up: Rent 50, Savings -50", "memorized Landlord: Chequing, Rent",
                                   "memorized Saving: Chequing, Savings", "scheduled Landlord: Chequing, Rent",
                                   "scheduled Saving: Chequing, Savings"}));

    // Rent's row clicked, then "−".
    LibraryOutlineView* list = window->browserOutlineView();
    auto* model = dynamic_cast<OutlineItemModel*>(list->model());
    ASSERT_TRUE(model);
    const QModelIndex row = model->indexForItem(window->sourceList().itemForObject(rent));
    ASSERT_TRUE(row.isValid());
    // Scrolled to first, because visualRect of a row outside the viewport gives a point that
    // cannot be clicked.
    list->scrollTo(row);
    test::clickInView(list, list->visualRect(row).center());
    // Stops here if the click missed: the button works on the selection, and another account might
    // be deleted.
    ASSERT_EQ(list->selectionModel()->selectedRows(), QModelIndexList{row});
    presenter.expectAlert("Are you sure you want to delete the selected account?", Alert::FirstButton);
    window->window()->findChild<QToolButton*>("browserRemoveButton")->click();
    // Nothing pending means the scripted alert was really asked for and answered.
    EXPECT_EQ(presenter.pendingCount(), 0);
    ASSERT_FALSE(presenter.alertMessagesShown().isEmpty());
    // The four are March rent, Deposit, Top-up and Late fee. The scheduled and memorized payments
    // to Rent are not in this number, though they go as well.
    EXPECT_TRUE(presenter.alertMessagesShown().last().startsWith("There are 4 transactions"));

    // Top-up goes although Chequing has no part in it, and Deposit takes its Savings leg along.
    // Pay stays because neither of its legs is in Rent.
    const QStringList after{"Pay: Chequing 2000, Salary -2000", "memorized Saving: Chequing, Savings",
                            "scheduled Saving: Chequing, Savings"};
    // The object is still read after its deletion, and further down the same pointer must be alive
    // again after Undo.
    EXPECT_TRUE(rent->isDeleted());
    EXPECT_EQ(books(context), after);
    EXPECT_EQ(window->sourceList().itemForObject(rent), nullptr);

    // One step: Undo gives back the account and everything that went with it; Redo takes it all again.
    ASSERT_TRUE(runEventLoopUntil([&] { return context.undoManager()->groupingLevel() == 0; }));
    EXPECT_EQ(context.undoManager()->undoMenuItemTitle(), "Undo Delete Account");
    ASSERT_TRUE(program.router.sendAction("undo:", {}, list));
    EXPECT_FALSE(rent->isDeleted());
    EXPECT_EQ(books(context), before);
    EXPECT_NE(window->sourceList().itemForObject(rent), nullptr);
    // Checks the relationship from the account's side, which books() does not read: one leg for
    // each of the four entries.
    EXPECT_EQ(rent->transactions().size(), 4);
    ASSERT_TRUE(program.router.sendAction("redo:", {}, list));
    EXPECT_TRUE(rent->isDeleted());
    // Redo must arrive at the state the first deletion left, not merely delete the account again.
    EXPECT_EQ(books(context), after);
}

namespace {
// The shown rows below the item, depth first: an account by its name, any other row as "|" (a group).
QStringList shownRows(OutlineItem* item) {
    // The list is flat and carries no depth, so it shows order and the number of groups but not
    // how deep a row lies.
    QStringList rows;
    if (!item)
        return rows;
    for (const OutlineItemPtr& child : item->visibleItems()) {
        auto* account = dynamic_cast<LedgerAccount*>(toObject(child->object()));
        // A row that is neither an account nor a group is left out, and whatever lies below it is
        // not visited.
        if (!account && !child->expandable())
            continue;
        rows << (account ? account->name() : QStringLiteral("|"));
        rows << shownRows(child.get());
    }
    return rows;
}
} // namespace

// Undo of a deletion puts the account back where it stood in the source list and the accounts summary, and a
// type group goes and comes with its only account.
TEST_F(AccountDeletionRoad, UndoPutsTheAccountBackInItsPlace) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    // The first row under "Accounts" is selected because its page is the accounts summary; the
    // cast below confirms it.
    OutlineItem* myAccounts = window->sourceList().topLevelItem("Accounts")->itemAtIndex(0).get();
    OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {myAccounts->pointer()});
    auto* summaryPane = dynamic_cast<LedgerViewController*>(window->viewController());
    ASSERT_TRUE(summaryPane);
    OutlineController& summary = summaryPane->summary().tree();
    // Under Income & Expenses a group made again stands first: the accounts' own groups are compared.
    const auto sourceRows = [&] { return shownRows(window->sourceList().topLevelItem("Accounts")); };
    const QStringList sourceBefore = sourceRows();
    const QStringList summaryBefore = shownRows(&summary);
    // Chequing has to stand before another account of its type. An Undo that merely appended it
    // would put it after Savings and fail the comparison below.
    ASSERT_TRUE(sourceBefore.indexOf("Chequing") < sourceBefore.indexOf("Savings"));
    // Without this, the later check that Rent is missing could pass on a list that never held it.
    ASSERT_TRUE(summaryBefore.contains("Rent"));

    // Two different cases: Chequing leaves Savings behind, so their type group stays, while Rent
    // is the sole Expense account and takes its group along. Undo at the end of each round
    // restores the book for the next.
    for (const char* name : {"Chequing", "Rent"}) {
        SCOPED_TRACE(name);
        LedgerAccount* account = nullptr;
        for (LedgerAccount* a : program.document->accountingLibrary()->generalLedger()->accounts())
            if (a->name() == QLatin1String(name))
                account = a;
        ASSERT_TRUE(account);
        OutlineViewAdditions::setSelectedItems(window->browserOutlineView(),
                                               {window->sourceList().itemForObject(account)->pointer()});
        presenter.expectAlert("Are you sure you want to delete the selected account?", Alert::FirstButton);
        window->window()->findChild<QToolButton*>("browserRemoveButton")->click();
        // Undoing makes sense only if the deletion happened, so a failure ends the test here.
        ASSERT_TRUE(account->isDeleted());
        const QStringList summaryWithout = shownRows(&summary);
        EXPECT_FALSE(summaryWithout.contains(name));
        // The group rows are counted since they bear no name here: one "|" fewer than at the
        // start.
        if (QLatin1String(name) == QLatin1String("Rent"))
            EXPECT_EQ(summaryWithout.count("|"), summaryBefore.count("|") - 1) << "the Expense group goes with Rent";
        ASSERT_TRUE(program.router.sendAction("undo:", {}, window->browserOutlineView()));
        ASSERT_FALSE(account->isDeleted());
        // Whole lists are compared, so a wrong position, a duplicate row or a missing group would
        // each show.
        EXPECT_EQ(sourceRows(), sourceBefore);
        EXPECT_EQ(shownRows(&summary), summaryBefore);
    }
}
