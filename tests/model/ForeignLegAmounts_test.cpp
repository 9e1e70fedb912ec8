#include "platform/core/Decimal.h"
#include "support/InvestmentBooks.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// A dollar book (two places) with a yen account (no places, 0.00736 dollars a yen) and a dinar account (three
// places, 3.30 dollars a dinar). A leg in another currency given only its worth in dollars must still hold that
// worth in its own currency, or the account shows nothing while the dollars count.
class ForeignLegAmounts : public ::testing::Test {
protected:
    JournalEntry* newEntry(int day) {
        auto* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
        books.library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(InvestmentBooks::day(day));
        return e;
    }
    LedgerTransaction* newLeg(JournalEntry* e, LedgerAccount* account) {
        auto* leg = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        leg->setAccount(account);
        return leg;
    }
    static LedgerTransaction* legIn(const JournalEntry* e, const LedgerAccount* account) {
        for (LedgerTransaction* l : e->transactions())
            if (l->account() == account && !l->isRealizedGainTransaction())
                return l;
        return nullptr;
    }
    static Decimal baseSum(const JournalEntry* e) {
        Decimal sum;
        for (const LedgerTransaction* l : e->transactions())
            sum = sum.adding(Decimal::fromDouble(l->baseCurrencyAmount()));
        return sum;
    }
    bool drained() {
        for (int i = 0; i < 10000; ++i)
            if (manager->processWithInterval(0.0))
                return true;
        return false;
    }

    ScopedCapitalGainsManager manager;
    InvestmentBooks books;
    Currency* jpy = books.currency(QStringLiteral("JPY"), 0.00736, 0);
    Currency* kwd = books.currency(QStringLiteral("KWD"), 3.30, 3);
    LedgerAccount* yen = books.account(books.general, QStringLiteral("Yen"), AccountType::Bank, jpy);
    LedgerAccount* dinar = books.account(books.general, QStringLiteral("Dinar"), AccountType::Bank, kwd);
    LedgerAccount* gifts = books.account(books.general, QStringLiteral("Gifts"), AccountType::Income);
};

// A transfer typed as the register takes it, the transfer account before the amount or after it: the far leg
// holds the amount at its currency's rate, to its places, and the entry balances in dollars.
TEST_F(ForeignLegAmounts, ATransferHoldsItsWorthInTheFarAccountInEitherColumnOrder) {
    struct Case {
        const char* what;
        LedgerAccount* typedIn;
        double typed;
        LedgerAccount* far;
        double farAmount;
    };
    const Case cases[] = {
        {"dollars to yen", books.bank, -50, yen, 6793}, {"dollars from yen", books.bank, 50, yen, -6793},
        {"a cent to yen", books.bank, -0.01, yen, 1},   {"dollars to dinars", books.bank, -50, dinar, 15.152},
        {"dinars to yen", dinar, -15.152, yen, 6793},   {"yen to dinars", yen, -6793, dinar, 15.152},
        {"yen to dollars", yen, -6793, books.bank, 50},
    };
    for (const Case& c : cases)
        for (const bool transferFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (transferFirst ? ", transfer first" : ", amount first"));
            JournalEntry* e = newEntry(1);
            LedgerTransaction* typed = newLeg(e, c.typedIn);
            if (transferFirst)
                typed->setTransferAccount(c.far);
            typed->setAmount(c.typed);
            typed->autobalance();
            if (!transferFirst)
                typed->setTransferAccount(c.far);

            ASSERT_EQ(e->transactions().size(), 2);
            LedgerTransaction* far = legIn(e, c.far);
            ASSERT_TRUE(far);
            EXPECT_DOUBLE_EQ(typed->amount(), c.typed) << "what was typed stays";
            EXPECT_DOUBLE_EQ(far->amount(), c.farAmount);
            EXPECT_TRUE(baseSum(e).isZero()) << baseSum(e).toString().toStdString();
            EXPECT_EQ(typed->unassignedAmount(), 0.0);
        }
}

// The leg set from a figure in dollars, as balancing and the entering of a scheduled transaction set it: a leg
// without an amount of its own takes the figure at its currency's rate; one that has an amount keeps it, the
// figure becoming its worth.
TEST_F(ForeignLegAmounts, ALegSetFromItsWorthInDollarsHoldsItInItsOwnCurrency) {
    struct Case {
        const char* what;
        LedgerAccount* account;
        double own; // the leg's amount before, 0 for none
        double dollars;
        double amount;
    };
    const Case cases[] = {
        {"yen", yen, 0, 50, 6793},
        {"yen, a cent", yen, 0, 0.01, 1},
        {"dinars, a credit", dinar, 0, -100, -30.303},
        {"dinars, a cent", dinar, 0, 0.01, 0.003},
        {"yen already held", yen, 5000, 50, 5000},
        {"dollars", books.bank, 0, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LedgerTransaction* leg = newLeg(newEntry(1), c.account);
        leg->setAmount(c.own);
        leg->setAmount(Decimal::fromDouble(c.dollars), books.usd);
        EXPECT_DOUBLE_EQ(leg->amount(), c.amount);
        EXPECT_DOUBLE_EQ(leg->baseCurrencyAmount(), c.dollars) << "the worth stays as given";
    }
}

// Dollar shares bought in the dollar brokerage account, paid from dinars bought at 3.25: the dinar leg gives up
// 100 / 3.30 dinars, the entry balances, and the dinars' rise from 3.25 is a gain on their lot.
TEST_F(ForeignLegAmounts, ADollarTradePaidFromDinarsTakesItsCostFromThem) {
    kwd->setExchangeRate(3.25);
    JournalEntry* funding = newEntry(0);
    LedgerTransaction* in = newLeg(funding, dinar);
    in->setAmount(100);
    in->autobalance();
    in->setTransferAccount(gifts);
    kwd->setExchangeRate(3.30);

    JournalEntry* e = newEntry(1);
    LedgerTransaction* trade = newLeg(e, books.brokerage);
    trade->setTransactionType(TransactionType::TradeShares);
    trade->setTransferAccount(dinar);
    InvestmentTransaction* details = trade->investmentTransaction();
    details->setSecurity(books.security(QStringLiteral("ACME")));
    details->setUnitsPurchased(2);
    details->setUnitPrice(50);
    trade->autobalance();
    ASSERT_TRUE(drained()) << "the matching never ended";

    LedgerTransaction* paid = legIn(e, dinar);
    ASSERT_TRUE(paid);
    EXPECT_DOUBLE_EQ(trade->amount(), 100.0);
    EXPECT_DOUBLE_EQ(paid->amount(), -30.303);
    EXPECT_DOUBLE_EQ(paid->cashValue(), -100.0);
    EXPECT_DOUBLE_EQ(paid->baseCurrencyAmount(), -98.48) << "the lot's cost of 30.303 dinars at 3.25";
    LedgerTransaction* gain = trade->realizedGainTransaction();
    ASSERT_TRUE(gain);
    EXPECT_DOUBLE_EQ(gain->amount(), -1.52);
    EXPECT_TRUE(baseSum(e).isZero()) << baseSum(e).toString().toStdString();
    EXPECT_TRUE(baseSum(funding).isZero());
}

} // namespace
