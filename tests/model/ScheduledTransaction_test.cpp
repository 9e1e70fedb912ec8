/*
 * Checks how the legs of a scheduled split balance, repair and store themselves. The fixture makes
 * four CAD accounts and one calendar event, and tests add legs to that event, which ties them
 * together as their journal entry. Amounts are signed, positive for debit and negative for credit,
 * and a split balances when its legs sum to zero at the precision of the primary leg's currency.
 * Some calls add, delete or promote legs, so the order of calls within a test matters.
 */
#include "model/Calendar.h"
#include "model/CalendarEvent.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/store/FetchRequest.h"
#include "support/LedgerBooks.h"
#include "support/LegRecorders.h"
#include "support/TemporaryDocument.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

class ScheduledSplit : public ::testing::Test {
protected:
    ScheduledSplit() {
        cad = books.currency(QStringLiteral("CAD"), 1.0);
        Ledger* general = books.ledger(QStringLiteral("General"), cad);
        for (const char* name : {"A", "B", "C", "D"})
            accounts[name] = books.account(general, QString::fromLatin1(name), fourCC("Bank"), cad);
        event = books.context->insert<CalendarEvent>(CalendarEvent::EntityName);
        event->setDate(QDateTime(QDate(2008, 6, 10), QTime(10, 0)));
        event->setFrequency(fourCC("Mnth"));
        event->setIterations(3);
    }

    // Adds a leg with a signed amount and balances nothing, so a test states the whole split
    // itself. The event is set last, when the leg already has its flag, amount and account.
    ScheduledTransaction* leg(double amount, const char* account, bool subordinate, CalendarEvent* in = nullptr) {
        auto* l = books.context->insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
        l->setSubordinate(subordinate);
        l->setAmount(amount);
        // A null name leaves the leg without an account. So does a name not in the map, because
        // QMap::value() then gives a null pointer.
        if (account)
            l->setAccount(accounts.value(account));
        l->setCalendarEvent(in ? in : event);
        return l;
    }

    // Skips legs marked deleted, since the event may still list a leg that autobalance() has
    // removed.
    QList<ScheduledTransaction*> liveLegs() const {
        QList<ScheduledTransaction*> out;
        for (ScheduledTransaction* l : event->scheduledTransactions())
            if (!l->isDeleted())
                out.append(l);
        return out;
    }

    LedgerBooks books;
    Currency* cad = nullptr;
    QMap<QString, LedgerAccount*> accounts;
    CalendarEvent* event = nullptr;
};

TEST_F(ScheduledSplit, ASplitOfThreeAnswersTheBalancingQuestions) {
    ScheduledTransaction* primary = leg(100, "A", false);
    ScheduledTransaction* b = leg(-60, "B", true);
    leg(-40, "C", true);
    EXPECT_TRUE(primary->balanced());
    EXPECT_EQ(primary->primaryTransaction(), primary);
    EXPECT_EQ(b->primaryTransaction(), primary);
    // 100 - 60 - 40 is 0. The primary faces both other legs, while a subordinate leg faces the
    // primary alone and not its sibling.
    EXPECT_EQ(primary->balancingTransactions().size(), 2);
    EXPECT_EQ(b->balancingTransactions(), QList<ScheduledTransaction*>{primary});
    // Two balancing legs give no single transfer account, so the answer is null and the
    // description counts the accounts instead.
    EXPECT_EQ(primary->transferAccount(), nullptr);
    EXPECT_EQ(primary->transferAccountDescription(), QStringLiteral("[2 accounts]"));
    EXPECT_EQ(b->transferAccount(), accounts["A"]);
    EXPECT_EQ(b->transferAccountDescription(), QStringLiteral("A"));
    EXPECT_EQ(b->currency(), cad);
    EXPECT_EQ(primary->unassignedAmount(), 0.0);
    // Through the interface the register uses.
    TransactionBalancing* balancing = b;
    EXPECT_EQ(balancing->primaryTransactionObject(), primary);
    EXPECT_TRUE(balancing->subordinate());
}

TEST_F(ScheduledSplit, SumsAreDecimalAtThePrimarysCurrency) {
    ScheduledTransaction* primary = leg(19.99, "A", false);
    leg(-9.99, "B", true);
    ScheduledTransaction* c = leg(-10.00, "C", true);
    EXPECT_TRUE(primary->balanced());
    c->setAmount(-10.004);
    EXPECT_TRUE(primary->balanced()); // rounded at two places every partial sum
    c->setAmount(-10.01);
    EXPECT_FALSE(primary->balanced());
    // What is left over has the sign of the sum itself: 19.99 - 9.99 - 10.01 is -0.01.
    EXPECT_DOUBLE_EQ(primary->unassignedAmount(), -0.01);
    primary->autobalance();
    EXPECT_TRUE(primary->balanced());
    // Without a currency the sums keep ten places.
    accounts["A"]->setCurrency(nullptr);
    // The precision comes from the primary's account A, though B and C still have CAD. If c took
    // up the cent above, the sum is now -0.0000000001, which still counts at ten places and would
    // vanish at two.
    c->setAmount(-10.0000000001);
    EXPECT_FALSE(primary->balanced());
}

TEST_F(ScheduledSplit, SettingTheTransferAccountKeepsOneLegAndBalancesIt) {
    ScheduledTransaction* primary = leg(100, "A", false);
    ScheduledTransaction* b = leg(-60, "B", true);
    ScheduledTransaction* c = leg(-40, "C", true);
    primary->setTransferAccount(accounts["D"]);
    const QList<ScheduledTransaction*> kept = primary->balancingTransactions();
    ASSERT_EQ(kept.size(), 1);
    // Which leg stays is left open, but exactly one must go; the survivor then takes account D and
    // the full -100 in place of its own -60 or -40.
    EXPECT_TRUE(kept.first() == b || kept.first() == c);
    EXPECT_TRUE((b->isDeleted()) != (c->isDeleted()));
    EXPECT_EQ(kept.first()->account(), accounts["D"]);
    EXPECT_EQ(kept.first()->amount(), -100.0);
    // A subordinate leg only moves itself.
    kept.first()->setTransferAccount(accounts["B"]);
    // Setting does not mirror reading here: transferAccount() on a subordinate leg answers the
    // primary's account, while setTransferAccount() replaces the leg's own.
    EXPECT_EQ(kept.first()->account(), accounts["B"]);
    EXPECT_EQ(primary->account(), accounts["A"]);
}

TEST_F(ScheduledSplit, AutobalanceMakesOrChoosesTheBalancingLegAndPrunesEmptyOnes) {
    ScheduledTransaction* alone = leg(100, "A", false);
    alone->autobalance();
    QList<ScheduledTransaction*> legs = liveLegs();
    ASSERT_EQ(legs.size(), 2);
    legs.removeAll(alone);
    EXPECT_TRUE(legs.first()->subordinate());
    EXPECT_EQ(legs.first()->account(), nullptr);
    EXPECT_EQ(legs.first()->amount(), -100.0);
    EXPECT_TRUE(legs.first()->name().isEmpty());

    // An empty subordinate leg is the candidate, stays at 0, and is pruned.
    ScheduledTransaction* b = legs.first();
    b->setAccount(accounts["B"]);
    // The legs are now 100, -100 and 0, so nothing is owed for the empty leg to take up. It goes,
    // b keeps its amount and two legs remain.
    ScheduledTransaction* empty = leg(0, nullptr, true);
    alone->autobalance();
    EXPECT_TRUE(empty->isDeleted());
    EXPECT_EQ(liveLegs().size(), 2);
    EXPECT_EQ(b->amount(), -100.0);
}

TEST_F(ScheduledSplit, LegsWithoutEventOrPrimaryRepairThemselves) {
    auto* orphan = books.context->insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
    orphan->setAmount(50);
    orphan->setSubordinate(true);
    log::Capture capture;
    // This getter changes the leg: finding no primary, it makes the orphan primary and logs a
    // warning. The capture has to exist before the call, and subordinate() turns false as a result
    // of it.
    EXPECT_EQ(orphan->primaryTransaction(), orphan);
    EXPECT_FALSE(orphan->subordinate());
    EXPECT_TRUE(capture.contains(QStringLiteral("Warning (Debug): a request for a primary transaction is returning "
                                                "nil, which suggests an inconsistent state.")));
    // Without an event there is no split to grow, no date to set and no text.
    orphan->autobalance();
    orphan->setTransferAccount(accounts["B"]);
    EXPECT_EQ(books.context->executeFetch(FetchRequest(ScheduledTransaction::EntityName)).size(), 1);
    EXPECT_FALSE(orphan->balanced());
    orphan->setDate(QDateTime(QDate(2009, 1, 1), QTime(0, 0)));
    // The date belongs to the event, so without one the value is dropped.
    EXPECT_FALSE(orphan->date().isValid());

    // A split whose legs are all subordinate: the asking leg becomes the primary.
    ScheduledTransaction* first = leg(10, "A", true);
    ScheduledTransaction* second = leg(-10, "B", true);
    // The order of these two questions matters. The second leg asks first and is promoted; the
    // first leg then finds that primary.
    EXPECT_EQ(second->primaryTransaction(), second);
    EXPECT_EQ(first->primaryTransaction(), second);
}

TEST_F(ScheduledSplit, SidesAndOriginalAmountsFollowTheAmountsSign) {
    struct Side {
        double amount;
        FourCharCode side;
        double expected;
    };
    // The side decides the sign and the old sign is ignored: -30 set to Dbit becomes 30, and 45
    // set to Crdt becomes -45. The codes None and Junk bring the amount to 0.
    const QList<Side> sides = {
        {-30, fourCC("Dbit"), 30}, {-30, fourCC("Crdt"), -30}, {45, fourCC("Crdt"), -45},
        {45, fourCC("None"), 0},   {45, fourCC("Junk"), 0},    {0, fourCC("Dbit"), 0},
    };
    for (const Side& s : sides) {
        ScheduledTransaction* l = leg(s.amount, "A", false);
        l->setDoubleEntrySide(s.side);
        EXPECT_EQ(l->amount(), s.expected) << s.amount;
    }
    ScheduledTransaction* l = leg(25, "A", false);
    EXPECT_EQ(l->doubleEntrySide(), fourCC("Dbit"));
    EXPECT_EQ(l->debitAmount(), Decimal::fromDouble(25));
    EXPECT_EQ(l->creditAmount(), std::nullopt);
    l->setValueForKey(QVariant::fromValue(Decimal::fromDouble(10.005)), ScheduledTransaction::Key::creditAmount);
    EXPECT_EQ(l->amount(), -10.005); // unrounded
    l->setAmount(25);
    {
        log::Capture capture;
        // The original amount must agree in sign with the amount. With 25 in place, -20 is turned
        // into 20 and a warning is logged.
        l->setOriginalAmount(-20);
        EXPECT_EQ(l->originalAmount(), 20.0);
        EXPECT_TRUE(capture.contains(QStringLiteral("Warning: setOriginalAmount:-20.000 should be 20.000.")));
    }
    l->setAmount(0);
    // An amount of 0 has no sign to impose, so -20 is kept as given.
    l->setOriginalAmount(-20);
    EXPECT_EQ(l->originalAmount(), -20.0);
}

TEST_F(ScheduledSplit, KeysALedgerLegHasReadAsNothingAndUnknownKeysRaise) {
    ScheduledTransaction* l = leg(25, "A", false);
    for (const QString& key : ScheduledTransaction::ledgerOnlyKeys()) {
        EXPECT_FALSE(l->valueForKey(key).isValid()) << key.toStdString();
        l->setValueForKey(QVariant(), key);
    }
    EXPECT_FALSE(l->valueForKey(ScheduledTransaction::Key::investmentTransaction).isValid());
    EXPECT_THROW(l->valueForKey(QStringLiteral("noSuchKey")), Exception);
    // Setting an unknown key is ignored, whereas reading one raises.
    l->setValueForKey(5, QStringLiteral("noSuchKey"));
    l->setValueForKey(true, ScheduledTransaction::Key::subordinate);
    EXPECT_EQ(l->subordinateIndex(), 0);
    EXPECT_EQ(l->valueForKey(ScheduledTransaction::Key::journalEntry).value<Object*>(), event);

    // Cleared values take their defaults.
    l->setTransactionType(fourCC("Cheq"));
    for (const QString& key : {ScheduledTransaction::Key::amount, ScheduledTransaction::Key::subordinateIndex,
                               ScheduledTransaction::Key::transactionType, ScheduledTransaction::Key::marked})
        l->setValueForKey(QVariant(), key);
    EXPECT_EQ(l->amount(), 0.0);
    EXPECT_EQ(l->subordinateIndex(), -1);
    EXPECT_EQ(l->transactionType(), fourCC("Gnrc"));
    // A new leg is a primary leg of the generic type.
    auto* fresh = books.context->insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
    EXPECT_EQ(fresh->subordinateIndex(), -1);
    EXPECT_EQ(fresh->transactionType(), fourCC("Gnrc"));
}

TEST_F(ScheduledSplit, SettersPostNothing) {
    ScheduledTransaction* l = leg(25, "A", false);
    // Attached after the leg exists, so that its insertion is not recorded.
    NotificationLog log(books.context.get());
    l->setAmount(30);
    l->setAccount(accounts["B"]);
    l->setName(QStringLiteral("Rent"));
    l->setDate(QDateTime(QDate(2009, 1, 1), QTime(0, 0)));
    l->setExplanation(QStringLiteral("Monthly rent"));
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_EQ(event->userDescription(), QStringLiteral("Monthly rent"));

    // Key-value observers of the leg are told, and see the new date.
    QDateTime seen;
    // The observer reads the leg rather than the change, which requires the new date to be in
    // place before observers are told.
    ObservationToken token =
        l->addObserver(ScheduledTransaction::Key::date, [&](const KeyValueChange&) { seen = l->date(); });
    const QDateTime next(QDate(2009, 2, 1), QTime(0, 0));
    l->setDate(next);
    EXPECT_EQ(seen, next);
    EXPECT_EQ(event->date(), next);
}

TEST_F(ScheduledSplit, AmountsSurviveSavingAndOpening) {
    TemporaryDocument file;
    // Nothing below may ask this lone subordinate leg for its primary, since that would promote it
    // and lose the index of 0. Its original amount has the same sign as the amount, so it is
    // stored unflipped.
    ScheduledTransaction* l = leg(-12.34, "A", true);
    l->setOriginalAmount(-12.34);
    l->setValueForKey(QStringLiteral("a note"), ScheduledTransaction::Key::comments);
    ASSERT_TRUE(file.save(*books.context));
    const auto reopened = file.reopen(LedgerBooks::model());
    ASSERT_TRUE(reopened);
    auto* back = onlyObject<ScheduledTransaction>(*reopened, ScheduledTransaction::EntityName);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->amount(), -12.34);
    EXPECT_EQ(back->originalAmount(), -12.34);
    EXPECT_EQ(back->subordinateIndex(), 0);
    EXPECT_EQ(back->valueForKey(ScheduledTransaction::Key::comments).toString(), QStringLiteral("a note"));
    ASSERT_NE(back->calendarEvent(), nullptr);
    EXPECT_EQ(back->account()->name(), QStringLiteral("A"));
}

} // namespace
