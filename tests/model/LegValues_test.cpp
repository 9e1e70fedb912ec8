/*
 * Exercises the helpers that work on legs of several kinds: entered, memorized and scheduled. They
 * test whether a key path can be answered, rename a leg along with its relatives, copy values from
 * one leg to another, and turn an entered leg into a memorized one with subordinates. Each test
 * builds its own books, so no state passes between tests. Starting values are chosen to differ
 * from the expected ones, so that a helper that did nothing would fail.
 */
#include "model/CalendarEvent.h"
#include "model/LegValues.h"
#include "model/ScheduledTransaction.h"
#include "model/TemplateTransaction.h"
#include "support/LedgerBooks.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// A small set of books in one currency. The members depend on their order: books must come first,
// then the currency, the ledger and the accounts, because each initializer uses members declared
// above it.
struct LegValuesBooks {
    LedgerBooks books;
    Currency* cad = books.currency(QStringLiteral("CAD"), 1.0);
    Ledger* general = books.ledger(QStringLiteral("General"), cad);
    LedgerAccount* bank = books.account(general, QStringLiteral("Bank"), fourCC("Bank"), cad);
    LedgerAccount* food = books.account(general, QStringLiteral("Food"), fourCC("Expn"), cad);
    LedgerAccount* fees = books.account(general, QStringLiteral("Fees"), fourCC("Expn"), cad);

    // Makes a memorized leg that stands alone; a test that needs a parent and subordinates links
    // them itself. The account may be null, which the copying test uses to show that the account
    // is carried over.
    TemplateTransaction* memorized(const QString& name, double amount, LedgerAccount* account) {
        auto* t = books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
        t->setName(name);
        t->setAmount(amount);
        t->setAccount(account);
        return t;
    }
};

} // namespace

TEST(LegValues, KeysAreAskedOfTheClassAndEntityAlongThePath) {
    LegValuesBooks b;
    JournalEntry* entry = b.books.entry({{b.bank, -10}, {b.food, 10}});
    LedgerTransaction* leg = entry->transactions().first();
    EXPECT_TRUE(answersKeyPath(leg, QStringLiteral("memo")));
    EXPECT_TRUE(answersKeyPath(leg, QStringLiteral("subaccount"))) << "a relationship of the entity";
    EXPECT_TRUE(answersKeyPath(leg, QStringLiteral("journalEntry.explanation")));
    // A known relationship does not make the path valid; the last key must be known as well.
    EXPECT_FALSE(answersKeyPath(leg, QStringLiteral("journalEntry.nothing")));
    // The path fails here because its first key is unknown to an entered leg. That differs from a
    // known but empty relationship, as in the next check.
    EXPECT_FALSE(answersKeyPath(leg, QStringLiteral("calendarEvent.calendar.name")));
    // Nothing on the way: the rest reads as nil.
    EXPECT_TRUE(answersKeyPath(leg, QStringLiteral("transactionGroup.name")));
    TemplateTransaction* t = b.memorized(QStringLiteral("Rent"), -5, b.bank);
    EXPECT_TRUE(answersKeyPath(t, QStringLiteral("explanation")));
    EXPECT_FALSE(answersKeyPath(t, QStringLiteral("noSuchKey")));
}

TEST(LegValues, RenamingALegRenamesTheLegsItGoesWith) {
    LegValuesBooks b;
    // An entered leg: every leg of its entry, and no other.
    JournalEntry* entry = b.books.entry({{b.bank, -10}, {b.food, 6}, {b.fees, 4}});
    // A second entry on the same accounts shows that legs are related by their entry, not by their
    // account.
    JournalEntry* other = b.books.entry({{b.bank, -1}, {b.food, 1}});
    // The middle leg is renamed, so the change has to reach legs on both sides of it.
    renameWithRelatedLegs(entry->transactions().at(1), QStringLiteral("Market"));
    for (LedgerTransaction* leg : entry->transactions())
        EXPECT_EQ(leg->name(), QStringLiteral("Market"));
    for (LedgerTransaction* leg : other->transactions())
        EXPECT_TRUE(leg->name().isEmpty());

    // A memorized subordinate: its parent and the parent's other subordinates.
    TemplateTransaction* parent = b.memorized(QStringLiteral("Old"), -10, b.bank);
    TemplateTransaction* sub1 = b.memorized(QStringLiteral("Old"), 6, b.food);
    TemplateTransaction* sub2 = b.memorized(QStringLiteral("Old"), 4, b.fees);
    parent->addSubordinateTransactionsObject(sub1);
    parent->addSubordinateTransactionsObject(sub2);
    // Renaming the parent reaches down to both subordinates.
    renameWithRelatedLegs(parent, QStringLiteral("New"));
    EXPECT_EQ(sub1->name(), QStringLiteral("New"));
    EXPECT_EQ(sub2->name(), QStringLiteral("New"));
    // Renaming a subordinate reaches up to the parent and stops there, so sub2 keeps the name it
    // got from the parent's renaming.
    renameWithRelatedLegs(sub1, QStringLiteral("Newer"));
    EXPECT_EQ(parent->name(), QStringLiteral("Newer"));
    EXPECT_EQ(sub1->name(), QStringLiteral("Newer"));
    EXPECT_EQ(sub2->name(), QStringLiteral("New")) << "a sibling is not the subordinate's own";

    // A scheduled leg: every leg of its event; one without an event alone.
    auto* event = b.books.context->insert<CalendarEvent>(CalendarEvent::EntityName);
    QList<ScheduledTransaction*> scheduled;
    for (int i = 0; i < 3; ++i) {
        auto* s = b.books.context->insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
        // The first two legs share an event and the third has none, so the third must neither pass
        // a name on nor receive one.
        s->setCalendarEvent(i < 2 ? event : nullptr);
        scheduled << s;
    }
    renameWithRelatedLegs(scheduled[0], QStringLiteral("Pay"));
    EXPECT_EQ(scheduled[1]->name(), QStringLiteral("Pay"));
    EXPECT_TRUE(scheduled[2]->name().isEmpty());
    renameWithRelatedLegs(scheduled[2], QStringLiteral("Alone"));
    EXPECT_EQ(scheduled[2]->name(), QStringLiteral("Alone"));
    EXPECT_EQ(scheduled[0]->name(), QStringLiteral("Pay"));
}

TEST(LegValues, CopyingALegCarriesItsValuesBetweenKindsOfLeg) {
    LegValuesBooks b;
    JournalEntry* entry = b.books.entry({{b.bank, -12.5}, {b.food, 12.5}});
    LedgerTransaction* leg = entry->transactions().first();
    leg->setMemo(QStringLiteral("weekly"));
    leg->setRefNum(QStringLiteral("R7"));
    leg->setMarked(true);
    leg->setTransactionType(fourCC("Cheq"));
    leg->setChequeAddressLines(QStringLiteral("12 Main St"));
    // Amount 0 and no account mean that both values below can only have come from the copied leg.
    TemplateTransaction* t = b.memorized(QStringLiteral("Shop"), 0, nullptr);
    copyLeg(leg, t);
    EXPECT_EQ(t->account(), b.bank);
    EXPECT_DOUBLE_EQ(t->amount(), -12.5);
    EXPECT_EQ(t->memo(), QStringLiteral("weekly"));
    EXPECT_EQ(t->refNum(), QStringLiteral("R7"));
    EXPECT_TRUE(t->marked());
    EXPECT_EQ(t->transactionType(), fourCC("Cheq"));
    EXPECT_EQ(t->chequeAddressLines(), QStringLiteral("12 Main St"));
    EXPECT_EQ(t->name(), QStringLiteral("Shop")) << "the name is no copied key";

    // Back again, onto an entered leg of another entry.
    JournalEntry* second = b.books.entry({{b.fees, 0}});
    LedgerTransaction* copy = second->transactions().first();
    copyLeg(t, copy);
    EXPECT_EQ(copy->account(), b.bank);
    EXPECT_DOUBLE_EQ(copy->amount(), -12.5);
    EXPECT_EQ(copy->chequeAddressLines(), QStringLiteral("12 Main St"));
    EXPECT_EQ(copy->memo(), QStringLiteral("weekly"));
}

TEST(LegValues, MemorizingALegReplacesTheSubordinatesWithTheEntrysOtherLegs) {
    LegValuesBooks b;
    JournalEntry* entry = b.books.entry({{b.bank, -10}, {b.food, 6}, {b.fees, 4}});
    entry->setExplanation(QStringLiteral("weekly shop"));
    LedgerTransaction* leg = entry->transactions().first();
    // The amount of -3 and the stale subordinate stand for an earlier memorizing. The amount must
    // become -10, and the subordinate must be deleted, not merely unlinked.
    TemplateTransaction* memorized = b.memorized(QStringLiteral("Shop"), -3, b.bank);
    TemplateTransaction* stale = b.memorized(QStringLiteral("Shop"), 3, b.fees);
    memorized->addSubordinateTransactionsObject(stale);

    memorizeLeg(leg, memorized);
    b.books.context->processPendingChanges();
    EXPECT_EQ(memorized->explanation(), QStringLiteral("weekly shop"));
    EXPECT_DOUBLE_EQ(memorized->amount(), -10);
    EXPECT_TRUE(stale->isDeleted());
    const QList<TemplateTransaction*> subs = memorized->subordinateTransactions();
    ASSERT_EQ(subs.size(), 2);
    // Keyed by account, so the check does not depend on the order of the subordinates. A missing
    // account would read as 0 and fail.
    QMap<LedgerAccount*, double> amounts;
    for (TemplateTransaction* s : subs)
        amounts.insert(s->account(), s->amount());
    EXPECT_DOUBLE_EQ(amounts.value(b.food), 6);
    EXPECT_DOUBLE_EQ(amounts.value(b.fees), 4);

    // Memorizing again leaves no subordinate of the first time.
    memorizeLeg(leg, memorized);
    b.books.context->processPendingChanges();
    EXPECT_EQ(memorized->subordinateTransactions().size(), 2);
    // The list still holds the subordinates of the first round, so this shows that the second
    // round made new ones instead of reusing them.
    for (TemplateTransaction* s : subs)
        EXPECT_TRUE(s->isDeleted());
}
