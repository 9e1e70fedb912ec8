/*
 * Tests how a ledger entry is brought to a zero sum in base currency when one of its legs changes.
 * Calling autobalance on a leg keeps that leg's amount and puts the difference on another leg: the
 * other one of a pair, the primary leg for a subordinate, or a new leg without an account. Empty
 * helper legs are pruned in the same call. The tests also cover transfer accounts and their texts,
 * which depend on the same choice of balancing candidates.
 */
#include "model/AutobalanceCommand.h"
#include "model/TransactionType.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "support/LedgerBooks.h"
#include "support/LegRecorders.h"

#include <functional>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// Holds one entry in the general journal, which starts without legs; each test shapes it through
// leg(). The first leg added with the default index acts as the primary.
class AutobalanceTest : public ::testing::Test {
protected:
    AutobalanceTest() {
        usd = books.currency("USD", 1.0);
        books.library->setHomeCurrency(usd);
        // Added after USD became home, so one EUR counts as 1.5 USD unless a leg sets its own
        // rate.
        eur = books.currency("EUR", 1.5);
        general = books.ledger("General Ledger", usd);
        bank = books.account(general, "Bank", AccountType::Bank);
        food = books.account(general, "Food", AccountType::Expense);
        rent = books.account(general, "Rent", AccountType::Expense);
        euroCash = books.account(general, "Euro cash", AccountType::Cash, eur);
        entry = books.context->insert<JournalEntry>(JournalEntry::EntityName);
        books.library->generalJournal()->addJournalEntriesObject(entry);
    }

    // Adds a leg to whatever entry currently points to. An index of -1 means the leg is not
    // subordinate; the tests pass 1 and up for the subordinate legs of a split.
    LedgerTransaction* leg(LedgerAccount* account, double amount, int subordinateIndex = -1) {
        auto* l = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(l);
        l->setName(QStringLiteral("Grocer"));
        l->setAccount(account);
        l->setAmount(amount);
        l->setSubordinateIndex(subordinateIndex);
        return l;
    }
    QList<LedgerTransaction*> others(const LedgerTransaction* but) const {
        QList<LedgerTransaction*> out;
        for (LedgerTransaction* l : entry->transactions())
            if (l != but)
                out.append(l);
        return out;
    }
    // Adds in Decimal, because a sum of cents in double can leave a tiny remainder and the tests
    // compare with exactly zero.
    Decimal baseSum() const {
        Decimal sum;
        for (LedgerTransaction* l : entry->transactions())
            sum = sum + Decimal::fromDouble(l->baseCurrencyAmount());
        return sum;
    }

    // Declared before books, so the recorder is in place when the books are built and, as members
    // are destroyed in reverse order, still there while they are torn down.
    RecordingCapitalGainsManager::Scope gains;
    LedgerBooks books;
    Currency *usd, *eur;
    Ledger* general;
    LedgerAccount *bank, *food, *rent, *euroCash;
    JournalEntry* entry;
};

TEST_F(AutobalanceTest, ALoneLegGetsANewUnassignedBalancingLeg) {
    LedgerTransaction* a = leg(bank, 100);
    EXPECT_FALSE(a->balanced());
    EXPECT_EQ(a->unbalancedAmount(), Decimal(100));
    a->autobalance();
    const auto rest = others(a);
    ASSERT_EQ(rest.size(), 1);
    LedgerTransaction* b = rest.first();
    EXPECT_EQ(b->account(), nullptr);
    EXPECT_EQ(b->name(), "Grocer");
    EXPECT_DOUBLE_EQ(b->amount(), -100);
    EXPECT_DOUBLE_EQ(b->baseCurrencyAmount(), -100);
    EXPECT_EQ(b->subordinateIndex(), -1);
    // The new leg sorts after the one it balances.
    EXPECT_GT(b->sortedIndex(), a->sortedIndex());
    EXPECT_TRUE(a->balanced());
    // The entry already sums to zero, so balanced and assigned are separate states. The amount is
    // reported as positive 100 although the leg without an account holds -100.
    EXPECT_EQ(a->unassignedAmount(), 100.0) << "one leg still lacks an account";
    b->setAccount(food);
    EXPECT_EQ(a->unassignedAmount(), 0.0);
    EXPECT_EQ(a->transferAccount(), food);
    EXPECT_EQ(a->transferAccountDescription(), "Food");
}

TEST_F(AutobalanceTest, TheOtherLegOfATwoLeggedEntryFollows) {
    LedgerTransaction* a = leg(food, 100);
    LedgerTransaction* b = leg(bank, -100);
    // Leaves the pair 20 over. With just two legs the other one absorbs it, going from -100 to
    // -120, and no third leg appears.
    a->setAmount(120);
    a->autobalance();
    EXPECT_DOUBLE_EQ(b->amount(), -120);
    EXPECT_EQ(entry->transactions().size(), 2);
    // The first leg stays primary for both legs, whichever of them was edited.
    EXPECT_EQ(a->primaryTransaction(), a);
    EXPECT_EQ(b->primaryTransaction(), a);
    // Now the second leg is the edited one, so the first follows to 130 even though it is the
    // primary.
    b->setAmount(-130);
    b->autobalance();
    EXPECT_DOUBLE_EQ(a->amount(), 130);
    EXPECT_EQ(b->primaryTransaction(), a);
    // A subordinate first leg gives way to the next one.
    a->setSubordinate(true);
    EXPECT_EQ(a->primaryTransaction(), b);
    EXPECT_EQ(b->primaryTransaction(), b);
}

TEST_F(AutobalanceTest, APrimaryLegOfASplitGetsANewLegForTheDifference) {
    LedgerTransaction* primary = leg(bank, -100);
    leg(food, 60, 1);
    leg(rent, 30, 3);
    // The legs sum to -100 + 60 + 30 = -10, so the new leg gets 10. Its index is one above the
    // highest in use, 3 + 1 = 4; the gap at 2 is not filled.
    primary->autobalance();
    ASSERT_EQ(entry->transactions().size(), 4);
    LedgerTransaction* added = nullptr;
    for (LedgerTransaction* l : entry->transactions())
        if (!l->account())
            added = l;
    ASSERT_NE(added, nullptr);
    EXPECT_DOUBLE_EQ(added->amount(), 10);
    EXPECT_EQ(added->subordinateIndex(), 4);
    EXPECT_EQ(baseSum(), Decimal(0));

    // Already balanced: the new leg gets nothing and is pruned in the same call.
    added->setAccount(food);
    primary->autobalance();
    EXPECT_EQ(entry->transactions().size(), 4);
    for (LedgerTransaction* l : entry->transactions())
        EXPECT_NE(l->account(), nullptr);
}

TEST_F(AutobalanceTest, ASubordinateLegIsBalancedByThePrimary) {
    LedgerTransaction* primary = leg(bank, -90);
    LedgerTransaction* lunch = leg(food, 60, 1);
    LedgerTransaction* flat = leg(rent, 30, 2);
    lunch->setAmount(70);
    // The legs now sum to -90 + 70 + 30 = 10. The primary takes this up and goes to -100, while
    // the sibling subordinate stays at 30.
    lunch->autobalance();
    EXPECT_DOUBLE_EQ(primary->amount(), -100);
    EXPECT_DOUBLE_EQ(flat->amount(), 30);
    EXPECT_EQ(lunch->balancingTransactions(), QList<LedgerTransaction*>{primary});
}

TEST_F(AutobalanceTest, AnEmptySubordinateLegIsUsedAndPruned) {
    LedgerTransaction* primary = leg(bank, -90);
    leg(food, 60, 1);
    leg(rent, 30, 2);
    LedgerTransaction* empty = leg(nullptr, 0, 3);
    // The legs already sum to -90 + 60 + 30 + 0 = 0, so the empty leg receives nothing and is
    // pruned, leaving three.
    primary->autobalance();
    EXPECT_TRUE(empty->isDeleted());
    EXPECT_EQ(entry->transactions().size(), 3);
    EXPECT_DOUBLE_EQ(primary->amount(), -90);
}

TEST_F(AutobalanceTest, ASplitLeftWithTwoLegsHasNoSubordinates) {
    LedgerTransaction* a = leg(bank, -50);
    LedgerTransaction* b = leg(food, 40, 1);
    // Only one subordinate faces the primary, so the entry is treated as a pair: b goes from 40 to
    // 50 instead of a new leg of 10 being kept, and its index is reset to -1.
    a->autobalance();
    EXPECT_EQ(entry->transactions().size(), 2);
    EXPECT_DOUBLE_EQ(b->amount(), 50);
    EXPECT_EQ(a->subordinateIndex(), -1);
    EXPECT_EQ(b->subordinateIndex(), -1);
}

TEST_F(AutobalanceTest, ALegWithAnOriginalCurrencyNeverBalancesAnother) {
    LedgerTransaction* a = leg(bank, -100);
    LedgerTransaction* b = leg(food, 80);
    b->setOriginalCurrency(eur);
    EXPECT_TRUE(a->balancingTransactions().isEmpty());
    EXPECT_EQ(a->transferAccountDescription(), "[1 account]");
    EXPECT_EQ(a->transferAccount(), nullptr);
    // b is no candidate and keeps its 80, so the missing 20 goes to a third leg.
    a->autobalance();
    ASSERT_EQ(entry->transactions().size(), 3);
    EXPECT_DOUBLE_EQ(b->amount(), 80);
    EXPECT_EQ(baseSum(), Decimal(0));
}

TEST_F(AutobalanceTest, TransferAccountKeepsOneCandidate) {
    LedgerTransaction* primary = leg(bank, -100);
    leg(food, 60, 1);
    leg(rent, 40, 2);
    EXPECT_EQ(primary->transferAccountDescription(), "[2 accounts]");
    EXPECT_EQ(primary->transferAccount(), nullptr);
    // The food leg stays and takes the whole 100, the rent leg with its 40 goes, and the survivor
    // stops being subordinate because two legs remain.
    primary->setTransferAccount(food);
    const auto rest = others(primary);
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest.first()->account(), food);
    EXPECT_DOUBLE_EQ(rest.first()->amount(), 100);
    EXPECT_EQ(rest.first()->subordinateIndex(), -1);
    EXPECT_EQ(primary->transferAccountDescription(), "Food");
}

TEST_F(AutobalanceTest, ABalanceInBaseAmountsIsABalance) {
    // 100 EUR booked at 160 USD against 160 USD: balanced, though the EUR amounts differ at EUR's own rate.
    LedgerTransaction* euros = leg(euroCash, 100);
    // The leg's own rate overrides the currency's. At 1.5 the leg would be worth 150 USD and the
    // entry would be 10 short.
    euros->setExchangeRate(1.6);
    LedgerTransaction* dollars = leg(bank, -160);
    EXPECT_TRUE(euros->balanced());
    EXPECT_EQ(euros->unbalancedAmount(), Decimal(0));
    EXPECT_EQ(dollars->unbalancedAmount(), Decimal(0));
}

TEST_F(AutobalanceTest, AForeignSplitBalancesInBaseAmounts) {
    LedgerTransaction* euros = leg(euroCash, 100);
    euros->setExchangeRate(1.6);
    euros->autobalance();
    const auto rest = others(euros);
    ASSERT_EQ(rest.size(), 1);
    LedgerTransaction* dollars = rest.first();
    dollars->setAccount(bank);
    EXPECT_DOUBLE_EQ(dollars->amount(), -160);
    EXPECT_TRUE(euros->balanced());

    // Editing the dollar side re-derives the euro leg's base amount through the balancing.
    dollars->setAmount(-170);
    // The euro amount stays at 100 and only its base amount moves to 170, which amounts to a rate
    // of 1.7 in place of 1.6.
    dollars->autobalance();
    EXPECT_DOUBLE_EQ(euros->amount(), 100);
    EXPECT_DOUBLE_EQ(euros->baseCurrencyAmount(), 170);
    EXPECT_EQ(baseSum(), Decimal(0));
}

TEST_F(AutobalanceTest, AForeignLegBalancedByAnotherForeignLegTakesUpRounding) {
    // Two euro legs at one rate; a third in dollars: base amounts end at zero despite the rounding of thirds.
    LedgerTransaction* a = leg(euroCash, 33.33);
    a->setExchangeRate(1.2345);
    LedgerTransaction* b = leg(euroCash, 33.34, 1);
    LedgerTransaction* c = leg(bank, -82.3, 2);
    // a is worth 33.33 x 1.2345 = 41.1459, rounded to 41.15, and b is worth 33.34 x 41.15 / 33.33
    // = 41.162, rounded to 41.16. Against c's -82.30 that is one cent over, so the zero sum below,
    // taken over every leg of the entry, shows that the cent was absorbed.
    a->autobalance();
    // b takes a's rate (41.15 / 33.33); its base amount is rounded to the cent.
    EXPECT_DOUBLE_EQ(a->baseCurrencyAmount(), 41.15);
    EXPECT_DOUBLE_EQ(b->baseCurrencyAmount(), 41.16);
    EXPECT_EQ(baseSum(), Decimal(0));
    (void)c;
}

TEST_F(AutobalanceTest, OnlyAGainLegBesideGivesNoCandidateAndNoText) {
    LedgerTransaction* a = leg(euroCash, -100);
    // Makes a separate gain leg in the same entry. That leg is neither a balancing candidate nor
    // counted in the text, so the text is null.
    a->setRealizedGain(5);
    ASSERT_NE(a->realizedGainTransaction(), nullptr);
    EXPECT_TRUE(a->balancingTransactions().isEmpty());
    EXPECT_TRUE(a->transferAccountDescription().isNull());
}

TEST_F(AutobalanceTest, WithoutPrimaryLegItWarnsAndGoesOn) {
    LedgerTransaction* a = leg(food, 10, 1);
    // Must exist before the calls below, since it is their warnings that are checked.
    log::Capture capture;
    EXPECT_EQ(a->primaryTransaction(), nullptr);
    EXPECT_TRUE(a->balancingTransactions().isEmpty());
    EXPECT_TRUE(capture.contains("Warning (Debug): a request for a primary transaction is returning nil"));
    EXPECT_TRUE(capture.contains("Warning: Unable to find primary transaction."));
    // The missing primary is only logged; balancing still has to bring the entry to zero.
    a->autobalance();
    EXPECT_TRUE(a->balanced());
}

TEST_F(AutobalanceTest, TheTransferCountedInPlaceAgreesWithTheListedCandidates) {
    // The transfer account and its text are counted over the entry's legs in place; the balancing candidates are
    // still listed. Every leg of every shape of entry must answer as its list says.
    struct Shape {
        const char* name;
        // Runs later, inside the loop, and adds its legs to the entry that is current at that
        // time.
        std::function<void()> make;
    };
    const Shape shapes[] = {
        {"a pair",
         [&] {
             leg(bank, -10);
             leg(food, 10);
         }},
        {"a split",
         [&] {
             leg(bank, -30);
             leg(food, 10, 1);
             leg(rent, 20, 2);
         }},
        {"a lone leg", [&] { leg(bank, -10); }},
        {"an unassigned other leg",
         [&] {
             leg(bank, -10);
             leg(nullptr, 10);
         }},
        {"an other leg in its original currency",
         [&] {
             leg(bank, -10);
             leg(food, 10)->setOriginalCurrency(eur);
         }},
        {"two of them",
         [&] {
             leg(bank, -20);
             leg(food, 10)->setOriginalCurrency(eur);
             leg(rent, 10)->setOriginalCurrency(eur);
         }},
        {"a gain leg beside",
         [&] {
             leg(bank, -10);
             leg(food, 10);
             leg(rent, 0)->setTransactionType(TransactionType::RealizedGain);
         }},
        {"subordinate legs without a primary",
         [&] {
             leg(food, 10, 1);
             leg(rent, -10, 2);
         }},
    };
    for (const Shape& shape : shapes) {
        // The lambdas build through the fixture's entry member, so each shape needs a new entry
        // here or its legs would pile up on those of the shape before.
        entry = books.context->insert<JournalEntry>(JournalEntry::EntityName);
        books.library->generalJournal()->addJournalEntriesObject(entry);
        log::Capture capture; // a split without a primary warns
        shape.make();
        for (LedgerTransaction* l : entry->transactions()) {
            const QList<LedgerTransaction*> candidates = l->balancingTransactions();
            // Only a single candidate names a transfer account. It may still be null, when that
            // leg has no account yet.
            LedgerAccount* account = candidates.size() == 1 ? candidates.first()->account() : nullptr;
            EXPECT_EQ(l->transferAccount(), account) << shape.name;
            qsizetype legs = 0;
            for (LedgerTransaction* other : entry->transactions())
                legs += other->isRealizedGainTransaction() ? 0 : 1;
            // Stays null unless a case below applies. For the bank leg of "two of them" there are
            // no candidates but three legs, so the text is "[2 accounts]", which leaves out the
            // leg itself.
            QString text;
            if (candidates.size() == 1)
                text = account ? account->name() : QString();
            else if (candidates.size() >= 2)
                text = QStringLiteral("[%1 accounts]").arg(candidates.size());
            else if (legs == 2)
                text = QStringLiteral("[1 account]");
            else if (legs > 2)
                text = QStringLiteral("[%1 accounts]").arg(legs - 1);
            EXPECT_EQ(l->transferAccountDescription(), text) << shape.name;
            // Checked separately because Qt treats a null and an empty QString as equal.
            EXPECT_EQ(l->transferAccountDescription().isNull(), text.isNull()) << shape.name;
        }
    }
    // A leg of no entry has no transfer.
    auto* loose = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    loose->setAccount(bank);
    EXPECT_EQ(loose->transferAccount(), nullptr);
    EXPECT_TRUE(loose->transferAccountDescription().isNull());
}

TEST_F(AutobalanceTest, OneUndoTakesBackABalancing) {
    UndoManager* undo = books.context->undoManager();
    ASSERT_NE(undo, nullptr);
    LedgerTransaction* a = leg(bank, 100);
    // Drops the steps that built the leg, so that the undo below reverses the balancing and not
    // the setup.
    undo->removeAllActions();
    undo->beginUndoGrouping();
    a->autobalance();
    undo->endUndoGrouping();
    ASSERT_EQ(entry->transactions().size(), 2);
    undo->undo();
    EXPECT_EQ(entry->transactions().size(), 1);
    EXPECT_DOUBLE_EQ(a->amount(), 100);
}

} // namespace
