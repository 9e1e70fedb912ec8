#include "model/CurrencyLotAllocation.h"
#include "platform/core/Decimal.h"
#include "support/InvestmentBooks.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// A dollar book with a yen brokerage account and a yen bank account paying for its trades.
class ForeignTrades : public ::testing::Test {
protected:
    // Steps the manager until its queue is empty, within a bound: a matching that never ends fails here
    // rather than hanging the run.
    bool drainWithin(int steps) {
        for (int i = 0; i < steps; ++i)
            if (manager->processWithInterval(0.0))
                return true;
        return false;
    }

    // A trade entered as the register enters it: the leg's type, security, units and price, then the cash leg
    // the opposite amount.
    InvestmentTransaction* trade(int day, double units, double price, LedgerAccount* in, LedgerAccount* from) {
        auto* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
        books.library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(InvestmentBooks::day(day));
        auto* leg = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        leg->setAccount(in);
        leg->setTransactionType(TransactionType::TradeShares);
        InvestmentTransaction* details = leg->investmentTransaction();
        details->setSecurity(acme);
        details->setUnitsPurchased(units);
        details->setUnitPrice(price);
        auto* cash = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(cash);
        cash->setAccount(from);
        cash->setAmount(-leg->amount());
        return details;
    }

    static Decimal baseSum(const JournalEntry* entry) {
        Decimal sum;
        for (const LedgerTransaction* l : entry->transactions())
            sum = sum.adding(Decimal::fromDouble(l->baseCurrencyAmount()));
        return sum;
    }

    // Every entry of the book balances in the base currency: what Net Worth and Equity both rest on.
    void expectEveryEntryBalanced() const {
        for (JournalEntry* e : books.library->generalJournal()->journalEntries()) {
            EXPECT_TRUE(baseSum(e).isZero()) << baseSum(e).toString().toStdString();
            for (LedgerTransaction* l : e->transactions())
                EXPECT_EQ(l->unassignedAmount(), 0.0) << (l->account() ? l->account()->name().toStdString() : "");
        }
    }

    ScopedCapitalGainsManager manager;
    InvestmentBooks books;
    Security* acme = books.security(QStringLiteral("ACME"));
    Currency* jpy = books.currency(QStringLiteral("JPY"), 0.01005, 0);
    LedgerAccount* yen = books.account(books.general, QStringLiteral("Yen"), AccountType::Bank, jpy);
    LedgerAccount* yenBrokerage =
        books.account(books.general, QStringLiteral("Yen Brokerage"), AccountType::Investment, jpy);
};

// Bought 10 at 1,500.5 and sold 4 at 1,700.4 in yen: the matching ends, the 800 yen gain posts in dollars at the
// sale's rate and the sale's entry balances.
TEST_F(ForeignTrades, AYenSaleMatchesToItsEndAndPostsItsGainInDollars) {
    trade(1, 10, 1500.5, yenBrokerage, yen);
    InvestmentTransaction* sale = trade(2, -4, 1700.4, yenBrokerage, yen);
    ASSERT_TRUE(drainWithin(10000)) << "the matching never ended";
    manager->processPendingCapitalGainsObjects();

    EXPECT_NEAR(sale->realizedGain(), 800.0, 0.5) << "in yen, as the trade was made";
    EXPECT_DOUBLE_EQ(sale->transaction()->amount(), -6002.0);
    LedgerTransaction* gain = sale->transaction()->realizedGainTransaction();
    ASSERT_TRUE(gain);
    EXPECT_DOUBLE_EQ(gain->amount(), -8.04);
    expectEveryEntryBalanced();
}

// The same trades paid from a yen account that held part of the purchase, at a rate where the sale's proceeds
// (6,801.6 yen) round to whole yen: the gain posted is the whole yen's, and every entry balances.
TEST_F(ForeignTrades, AYenSaleFromAnAccountThatHeldPartOfTheCostBalances) {
    jpy->setExchangeRate(1.0 / 135.9041);
    LedgerAccount* gifts = books.account(books.general, QStringLiteral("Gifts"), AccountType::Income);
    auto* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
    books.library->generalJournal()->addJournalEntriesObject(e);
    e->setDate(InvestmentBooks::day(0));
    auto* in = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    e->addTransactionsObject(in);
    in->setAccount(yen);
    in->setAmount(5000);
    auto* from = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    e->addTransactionsObject(from);
    from->setAccount(gifts);
    from->setAmount(-in->baseCurrencyAmount());
    trade(1, 10, 1500.5, yenBrokerage, yen);
    trade(2, -4, 1700.4, yenBrokerage, yen);
    ASSERT_TRUE(drainWithin(10000)) << "the matching never ended";
    manager->processPendingCapitalGainsObjects();
    expectEveryEntryBalanced();
}

// The same trades over books whose accounts changed currency afterwards: every state ends its matching.
TEST_F(ForeignTrades, MatchingEndsAfterAnAccountsCurrencyChanges) {
    Currency* kwd = books.currency(QStringLiteral("KWD"), 3.25, 3);
    struct Case {
        const char* what;
        bool brokerage;
        Currency* to;
    };
    for (const Case& c : {Case{"bank to dollars", false, books.usd}, Case{"bank to dinar", false, kwd},
                          Case{"brokerage to dinar", true, kwd}, Case{"brokerage to dollars", true, books.usd}}) {
        SCOPED_TRACE(c.what);
        LedgerAccount* changed = c.brokerage ? yenBrokerage : yen;
        changed->setCurrency(jpy);
        trade(1, 10, 1500.5, yenBrokerage, yen);
        trade(2, -4, 1700.4, yenBrokerage, yen);
        ASSERT_TRUE(drainWithin(10000));
        changed->setCurrency(c.to);
        ASSERT_TRUE(drainWithin(10000)) << "the matching never ended";
        EXPECT_FALSE(manager->isTimerActive() && manager->pendingGroupCount() > 0);
        for (JournalEntry* e : books.library->generalJournal()->journalEntries()) {
            for (LedgerTransaction* l : e->transactions())
                l->setAccount(nullptr);
            books.context->deleteObject(e);
        }
        ASSERT_TRUE(drainWithin(10000));
    }
}

} // namespace
