/*
 * Exercises template transactions that form a split, in which subordinates point to a primary
 * through their parent. The fixture supplies accounts in two currencies, and memorized makes one
 * leg at a time. Tests then change a leg and call autobalance or setTransferAccount to see which
 * legs are made, adjusted or deleted; the imbalance is rounded by currency while the primary's
 * amount keeps its fraction. The remaining tests cover key-value access, where a cleared value may
 * take a default, be ignored or throw, and check that edits post no notifications.
 */
#include "model/AutobalanceCommand.h"
#include "model/TemplateTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "support/LedgerBooks.h"
#include "support/LegRecorders.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// A new fixture is built for each test, so legs and accounts never carry over. Accounts A to D are
// in CAD and US is in USD.
class MemorizedSplit : public ::testing::Test {
protected:
    MemorizedSplit() {
        cad = books.currency(QStringLiteral("CAD"), 1.0);
        usd = books.currency(QStringLiteral("USD"), 1.25);
        Ledger* general = books.ledger(QStringLiteral("General"), cad);
        for (const char* name : {"A", "B", "C", "D"})
            accounts[name] = books.account(general, QString::fromLatin1(name), fourCC("Bank"), cad);
        accounts["US"] = books.account(general, QStringLiteral("US"), fourCC("Bank"), usd);
    }

    // Makes one leg. A null account leaves it without one, and a null parent makes it a primary.
    // The account is looked up with value(), so a name the fixture did not add gives null and does
    // not grow the map.
    TemplateTransaction* memorized(double amount, const char* account, TemplateTransaction* parent = nullptr) {
        auto* t = books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
        t->setName(QStringLiteral("Groceries"));
        t->setAmount(amount);
        if (account)
            t->setAccount(accounts.value(account));
        t->setParentTransaction(parent);
        return t;
    }

    // Keeps the order of the legs given and drops those marked deleted, for use after a call that
    // may delete some of them.
    QList<TemplateTransaction*> live(const QList<TemplateTransaction*>& legs) const {
        QList<TemplateTransaction*> out;
        for (TemplateTransaction* t : legs)
            if (!t->isDeleted())
                out.append(t);
        return out;
    }

    LedgerBooks books;
    Currency* cad = nullptr;
    Currency* usd = nullptr;
    QMap<QString, LedgerAccount*> accounts;
};

TEST_F(MemorizedSplit, APrimaryIsItsOwnEntryAndItsSubordinatesPointToIt) {
    TemplateTransaction* primary = memorized(100, "A");
    TemplateTransaction* food = memorized(-100, "US", primary);
    EXPECT_EQ(primary->journalEntry(), primary);
    EXPECT_EQ(food->journalEntry(), primary);
    EXPECT_EQ(food->valueForKey(TemplateTransaction::Key::journalEntry).value<Object*>(), primary);
    EXPECT_EQ(primary->balancingTransactions(), QList<TemplateTransaction*>{food});
    // A leg's currency follows its own account, so one split can mix CAD and USD.
    EXPECT_EQ(primary->currency(), cad);
    EXPECT_EQ(food->currency(), usd);
    EXPECT_TRUE(food->subordinate());
    EXPECT_FALSE(primary->subordinate());
    EXPECT_EQ(food->primaryTransaction(), primary);
    // Deleting the primary takes its subordinates with it.
    books.context->deleteObject(primary);
    EXPECT_TRUE(food->isDeleted());
}

TEST_F(MemorizedSplit, AutobalanceGrowsTheSplitUnderThePrimaryWithUnroundedAmounts) {
    TemplateTransaction* primary = memorized(100.005, "A");
    // The 7 shows that a new subordinate does not copy its primary's index: the first one made
    // gets 1.
    primary->setSortedIndex(7);
    primary->autobalance();
    QList<TemplateTransaction*> subordinates = primary->subordinateTransactions();
    ASSERT_EQ(subordinates.size(), 1);
    TemplateTransaction* made = subordinates.first();
    EXPECT_EQ(made->name(), QStringLiteral("Groceries"));
    EXPECT_EQ(made->parentTransaction(), primary);
    EXPECT_EQ(made->sortedIndex(), 1);
    EXPECT_EQ(made->subordinateIndex(), 1);
    EXPECT_EQ(made->account(), nullptr);
    // The imbalance is the sum rounded by the template's currency; the primary keeps its amount as given.
    EXPECT_EQ(made->amount(), -100.0);
    EXPECT_EQ(primary->amount(), 100.005);
    // The raw amounts still leave 100.005 - 100.00 = 0.005, which passes because balance is judged
    // on the rounded sum.
    EXPECT_TRUE(primary->balanced());
    // The one subordinate has no account yet, so there is nothing to transfer to.
    EXPECT_EQ(primary->transferAccount(), nullptr);

    // A subordinate balances against its primary instead of growing a grandchild.
    made->setAccount(accounts["B"]);
    // The sum becomes 100.005 - 80 = 20.005, which rounding takes as 20.00.
    made->setAmount(-80);
    made->autobalance();
    EXPECT_TRUE(made->subordinateTransactions().isEmpty());
    EXPECT_EQ(primary->subordinateTransactions().size(), 1);
    EXPECT_EQ(primary->amount(), 80.005); // 100.005 less the imbalance of 20.00, not rounded again
    EXPECT_TRUE(made->balanced());
}

TEST_F(MemorizedSplit, TransferAccountKeepsOneSubordinateAndPrunesDetachByClearingTheParent) {
    TemplateTransaction* primary = memorized(100, "A");
    TemplateTransaction* b = memorized(-60, "B", primary);
    TemplateTransaction* c = memorized(-40, "C", primary);
    // With two legs against it the primary gives a count, while a subordinate names its primary's
    // account.
    EXPECT_EQ(primary->transferAccountDescription(), QStringLiteral("[2 accounts]"));
    EXPECT_EQ(b->transferAccountDescription(), QStringLiteral("A"));
    primary->setTransferAccount(accounts["D"]);
    // Which of the two legs survives is left open. The one that does must now be on D and carry
    // the whole -100, that is -60 and -40 together.
    const QList<TemplateTransaction*> kept = live({b, c});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first()->account(), accounts["D"]);
    EXPECT_EQ(kept.first()->amount(), -100.0);
    EXPECT_EQ(primary->subordinateTransactions(), kept);
    EXPECT_EQ(primary->transferAccount(), accounts["D"]);

    // An empty subordinate without an account is pruned while another leg remains; nothing is demoted.
    TemplateTransaction* empty = memorized(0, nullptr, primary);
    // The legs already sum to 100 - 100 + 0, so there is no imbalance to place and the call only
    // has the empty leg to remove.
    primary->autobalance();
    EXPECT_TRUE(empty->isDeleted());
    EXPECT_EQ(empty->parentTransaction(), nullptr);
    EXPECT_EQ(kept.first()->parentTransaction(), primary);
    EXPECT_TRUE(kept.first()->subordinate());
}

TEST_F(MemorizedSplit, BalanceRoundsByTheTemplatesCurrency) {
    // 10.004 - 10.00 leaves 0.004, less than half a cent, so it rounds to zero.
    TemplateTransaction* primary = memorized(10.004, "A");
    memorized(-10.00, "B", primary);
    EXPECT_TRUE(primary->balanced());
    EXPECT_EQ(AutobalanceCommand(primary).unbalancedAmount(), Decimal::zero());
    // One more cent tips the balance: 10.004 - 10.00 - 0.01 = -0.006, which rounds to -0.01.
    TemplateTransaction* odd = memorized(-0.01, "C", primary);
    EXPECT_FALSE(primary->balanced());
    EXPECT_DOUBLE_EQ(primary->unassignedAmount(), -0.01);
    // With a leg still to be given an account, the legs that have one are summed: 10.00 - 10.00.
    odd->setAccount(nullptr);
    EXPECT_DOUBLE_EQ(primary->unassignedAmount(), 0.0);
    // Balance still counts the leg without an account, so it can fail while the unassigned amount
    // is zero.
    EXPECT_FALSE(primary->balanced());
}

TEST_F(MemorizedSplit, TypesSidesAndOriginalAmounts) {
    TemplateTransaction* t = memorized(45, "A");
    // The keys type and transactionType reach the same value: what is written under one is read
    // through the other. They differ on null, which resets the value under type but throws under
    // transactionType.
    t->setValueForKey(fourCC("Cheq"), TemplateTransaction::Key::transactionType);
    EXPECT_EQ(t->type(), fourCC("Cheq"));
    t->setValueForKey(QVariant(), TemplateTransaction::Key::type);
    EXPECT_EQ(t->transactionType(), fourCC("Gnrc"));
    EXPECT_THROW(t->setValueForKey(QVariant(), TemplateTransaction::Key::transactionType), Exception);

    t->setDoubleEntrySide(fourCC("Crdt"));
    EXPECT_EQ(t->amount(), -45.0);
    {
        log::Capture capture;
        // The original amount has to share the sign of the amount, now -45, so 10 is stored as -10
        // with a warning and no exception. The capture must exist before this call to see that
        // warning.
        t->setOriginalAmount(10);
        EXPECT_EQ(t->originalAmount(), -10.0);
        EXPECT_TRUE(capture.contains(QStringLiteral("Warning: setOriginalAmount:10.000 should be -10.000.")));
    }
    // Clearing does not mean zero for all of these: the index goes to -1 and the gains method to a
    // default code.
    for (const QString& key : {TemplateTransaction::Key::amount, TemplateTransaction::Key::capitalGainsMethod,
                               TemplateTransaction::Key::subordinateIndex, TemplateTransaction::Key::originalAmount})
        t->setValueForKey(QVariant(), key);
    EXPECT_EQ(t->amount(), 0.0);
    EXPECT_EQ(t->capitalGainsMethod(), fourCC("CGFF"));
    EXPECT_EQ(t->subordinateIndex(), -1);
    EXPECT_EQ(t->originalAmount(), 0.0);
}

TEST_F(MemorizedSplit, OnlyDateAndLedgerOnlyKeysAreForgiven) {
    TemplateTransaction* t = memorized(45, "A");
    // The keys come from the class itself, so one added to ignoredKeys is covered here too.
    // Reading such a key gives an invalid QVariant, and writing null to it must not throw.
    for (const QString& key : TemplateTransaction::ignoredKeys()) {
        EXPECT_FALSE(t->valueForKey(key).isValid()) << key.toStdString();
        t->setValueForKey(QVariant(), key);
    }
    // A key outside that list throws on both reading and writing, so a misspelt key does not pass
    // unnoticed.
    EXPECT_THROW(t->valueForKey(QStringLiteral("calendarEvent")), Exception);
    EXPECT_THROW(t->setValueForKey(1, QStringLiteral("calendarEvent")), Exception);
}

TEST_F(MemorizedSplit, SettersPostNothing) {
    TemplateTransaction* t = memorized(45, "A");
    // Logging starts once the leg exists. The autobalance below has nothing to set against the 50,
    // so growing a subordinate must be silent too.
    NotificationLog log(books.context.get());
    t->setAmount(50);
    t->setAccount(accounts["B"]);
    t->setName(QStringLiteral("Rent"));
    t->autobalance();
    EXPECT_TRUE(log.entries.isEmpty());
}

} // namespace
