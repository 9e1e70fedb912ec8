#include "model/CurrencyLotAllocation.h"
#include "platform/core/Decimal.h"
#include "support/InvestmentBooks.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// A dollar book with a dinar bank account (three places, bought at 3.25 dollars a dinar) and a dinar brokerage
// account trading the share KWS.
struct DinarBooks {
    ScopedCapitalGainsManager manager;
    InvestmentBooks books;
    Security* kws = books.security(QStringLiteral("KWS"));
    Currency* kwd = books.currency(QStringLiteral("KWD"), 3.25, 3);
    LedgerAccount* dinar = books.account(books.general, QStringLiteral("Dinar"), AccountType::Bank, kwd);
    LedgerAccount* dinarBroker =
        books.account(books.general, QStringLiteral("Dinar Broker"), AccountType::Investment, kwd);

    JournalEntry* newEntry(int day) {
        auto* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
        books.library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(InvestmentBooks::day(day));
        return e;
    }
    LedgerTransaction* leg(JournalEntry* e, LedgerAccount* a) {
        auto* l = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(l);
        l->setAccount(a);
        return l;
    }
    // Dinars bought or sold for dollars from the bank account.
    void exchange(int day, double dinars) {
        JournalEntry* e = newEntry(day);
        LedgerTransaction* d = leg(e, dinar);
        d->setAmount(dinars);
        LedgerTransaction* b = leg(e, books.bank);
        b->setAmount(-d->baseCurrencyAmount());
    }
    // Units of KWS (negative: sold) at a price, paid from or to an account: the cash leg takes the trade's
    // figure in its own currency, as the register gives it.
    void trade(int day, double units, double price, LedgerAccount* from) {
        JournalEntry* e = newEntry(day);
        LedgerTransaction* l = leg(e, dinarBroker);
        l->setTransactionType(TransactionType::TradeShares);
        InvestmentTransaction* details = l->investmentTransaction();
        details->setSecurity(kws);
        details->setUnitPrice(price);
        details->setUnits(units);
        LedgerTransaction* cash = leg(e, from);
        cash->setAmount(from->currency() == kwd ? -l->amount() : -l->baseCurrencyAmount());
    }
    void drain() { manager->processPendingCapitalGainsObjects(); }
    // Every leg as "day account amount base gain", and each entry that does not balance in dollars.
    QStringList figures() {
        QStringList out;
        for (JournalEntry* e : books.library->generalJournal()->journalEntries())
            for (LedgerTransaction* l : e->transactions())
                out << QStringLiteral("%1 %2 %3 %4 gain %5")
                           .arg(e->date().date().toString(Qt::ISODate), l->account() ? l->account()->name() : "-",
                                l->amountValue().toString(), Decimal::fromDouble(l->baseCurrencyAmount()).toString(),
                                Decimal::fromDouble(l->realizedGain()).toString());
        for (JournalEntry* e : books.library->generalJournal()->journalEntries()) {
            Decimal sum;
            for (LedgerTransaction* l : e->transactions())
                sum = sum.adding(Decimal::fromDouble(l->baseCurrencyAmount()));
            if (!sum.isZero())
                out << QStringLiteral("unbalanced by %1").arg(sum.toString());
        }
        out.sort();
        return out;
    }
};

// One step typed into the books: dinars exchanged for dollars, or shares of KWS traded, paid from or to the dinar
// account or the dollar bank, at the dinar's rate of that moment.
struct Step {
    int day;
    double rate;
    double amount; // dinars exchanged, or units traded (negative: sold)
    double price;  // zero for an exchange
    bool fromDinar = true;

    void enter(DinarBooks& b) const {
        b.kwd->setExchangeRate(rate);
        if (price == 0.0)
            b.exchange(day, amount);
        else
            b.trade(day, amount, price, fromDinar ? b.dinar : b.books.bank);
    }
};

QStringList booksAfter(const std::vector<Step>& steps, bool matchEachStep) {
    DinarBooks b;
    for (const Step& s : steps) {
        s.enter(b);
        if (matchEachStep)
            b.drain();
    }
    b.drain();
    return b.figures();
}

} // namespace

// Trades of a dinar share, some paid from dinars that cost 3.25 dollars, entered at dinar rates of 3.25 and 3.30
// and matched once at the end or after every step: the books come out the same, every entry balanced. Where
// the dinars paid for shares, the entry's rate follows the lots' cost, which must not creep from one matching to
// the next; where the cost and the gain are each rounded, the cent left over goes to the same leg whenever the
// matching runs; and whether an entry of one currency takes its book value as its cash value must not depend on
// whether it happens to balance while its groups are matched.
TEST(ForeignLotRounding, OnePassAndStepByStepGiveTheSameBooks) {
    const Step funding{0, 3.25, 5000, 0};
    const std::vector<std::vector<Step>> cases = {
        {funding,
         {5, 3.25, 1, 10.2096, false},
         {6, 3.3, 76.415, 0},
         {5, 3.25, -1, 20.0808},
         {2, 3.3, 1, 14.1007},
         {2, 3.3, -2541.187, 0}},
        {funding,
         {1, 3.3, 19, 17.0878},
         {3, 3.25, -9, 22.5250, false},
         {6, 3.3, 32.271, 0},
         {3, 3.25, -5, 28.0970},
         {6, 3.3, -2, 20.6737}},
        {funding, {6, 3.3, 13, 29.9567}, {4, 3.3, -6, 27.0704}, {3, 3.3, 4, 14.3403}},
        {funding,
         {6, 3.3, 17, 22.9976, false},
         {5, 3.3, -8, 20.8403, false},
         {5, 3.25, -4, 26.9002},
         {6, 3.3, 184.005, 0},
         {5, 3.25, 18, 24.1044, false}},
        // 123.456 dinars of shares bought from two lots, sold in two parts; and the same with the lots entered last.
        {{0, 3.25, 100, 0}, {0, 3.27, 23.456, 0}, {1, 3.3, 10, 12.3456}, {2, 3.3, -4, 13.4567}, {3, 3.3, -6, 13.4567}},
        {{1, 3.3, 10, 12.3456}, {2, 3.3, -4, 13.4567}, {0, 3.25, 100, 0}, {0, 3.25, 23.456, 0}},
        // Sales entered before some of their lots, paid into dollars: matched again as each lot comes in.
        {funding,
         {6, 3.25, 8, 23.8047},
         {4, 3.3, -4, 14.1654, false},
         {3, 3.3, 19, 24.0928},
         {1, 3.25, 13, 27.8939, false}},
        {funding,
         {4, 3.25, 15, 16.8602},
         {4, 3.3, 6, 12.1109},
         {1, 3.3, -10, 11.8319, false},
         {2, 3.25, 7, 25.7782, false}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QStringList onePass = booksAfter(cases[i], false);
        EXPECT_EQ(onePass.join(QLatin1Char('\n')).toStdString(),
                  booksAfter(cases[i], true).join(QLatin1Char('\n')).toStdString());
        EXPECT_FALSE(onePass.join(QLatin1Char(' ')).contains(QStringLiteral("unbalanced")));
    }
}
