/*
 * Checks a ledger leg: rounding, the link between amount, exchange rate and base amount, original
 * currency, realized gains, validation, sorting, saving and undo. The fixture builds books with a
 * USD general ledger and one open entry; a test adds legs, calls one setter and reads what
 * followed on that leg and on the others in its entry. Several tests open a second ledger kept in
 * EUR, because rates there are counted in the ledger's base and not in the home currency. The
 * cached money value is tested separately, since edits, undo, redo and changes to other objects
 * must all refresh it.
 */
#include "model/AutobalanceCommand.h"
#include "model/InvestmentTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/store/Validation.h"
#include "support/LedgerBooks.h"
#include "support/LegRecorders.h"
#include "support/TemporaryDocument.h"

#include <bit>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// Home currency USD; the general ledger keeps its books in USD, a subsidiary ledger in EUR.
class LegTest : public ::testing::Test {
protected:
    // Rates in USD: EUR 1.5, GBP 2.0, JPY 0.01 with no decimal places. The entry is made last
    // because it is filed in the library's general journal.
    LegTest() {
        usd = books.currency("USD", 1.0);
        books.library->setHomeCurrency(usd);
        eur = books.currency("EUR", 1.5);
        gbp = books.currency("GBP", 2.0);
        yen = books.currency("JPY", 0.01, 0);
        general = books.ledger("General Ledger", usd);
        bank = books.account(general, "Bank", AccountType::Bank);
        euroCash = books.account(general, "Euro cash", AccountType::Cash, eur);
        pounds = books.account(general, "Pounds", AccountType::Cash, gbp);
        entry = newEntry();
    }

    // The entry joins the general journal at once, so the legs put in it belong to a complete
    // book.
    JournalEntry* newEntry() {
        auto* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
        books.library->generalJournal()->addJournalEntriesObject(e);
        return e;
    }
    // The leg joins its entry and account before it gets an amount, so that rounding and
    // conversion already have a currency and a rate to work with. A zero amount is not set at all:
    // such a leg has not been through setAmount. Without `in` the leg goes to the shared entry,
    // where legs in the same currency can influence each other's rate.
    LedgerTransaction* leg(LedgerAccount* account, double amount = 0.0, JournalEntry* in = nullptr) {
        auto* l = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        (in ? in : entry)->addTransactionsObject(l);
        l->setAccount(account);
        if (amount != 0.0)
            l->setAmount(amount);
        return l;
    }

    // Declared before `books`, so it is constructed first and destroyed last, and the recording
    // manager is there for the whole life of the books.
    RecordingCapitalGainsManager::Scope gains;
    LedgerBooks books;
    Currency *usd, *eur, *gbp, *yen;
    Ledger* general;
    LedgerAccount *bank, *euroCash, *pounds;
    JournalEntry* entry;
};

TEST_F(LegTest, AmountsRoundBankersWayByTheirCurrency) {
    // Ties as typed go to the even digit, negative ones too.
    const std::pair<double, double> cases[] = {
        {0.125, 0.12},   {0.375, 0.38},   {2.675, 2.68}, {2.665, 2.66},  {-2.675, -2.68},
        {-0.125, -0.12}, {-0.135, -0.14}, {1.005, 1.0},  {19.999, 20.0}, {0.1 + 0.2, 0.3},
    };
    // Rounding works on the decimal as typed, not on the binary value. The double for 2.675 lies
    // slightly below the tie and would give 2.67 if rounded directly; as a decimal it is a tie,
    // and 7 is odd, so it becomes 2.68. In the same way 1.005 goes to the even 1.00.
    for (auto [given, stored] : cases) {
        LedgerTransaction* l = leg(bank, given);
        EXPECT_DOUBLE_EQ(l->amount(), stored) << given;
        EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), stored) << given;
    }
    LedgerAccount* yenCash = books.account(general, "Yen", AccountType::Cash, yen);
    // No decimal places: halves go to the even unit.
    for (auto [given, stored] : {std::pair{2.5, 2.0}, {3.5, 4.0}, {-2.5, -2.0}, {-3.5, -4.0}})
        EXPECT_DOUBLE_EQ(leg(yenCash, given)->amount(), stored) << given;
}

TEST_F(LegTest, AnAmountAlreadyAtItsPlacesIsStoredBitForBitAsTheDecimalRoundingGivesIt) {
    // Amounts at their places skip the decimal: each must still come out as the decimal rounding makes it, the
    // sign of zero included, at and beside the currency's units, and far past what a double holds exactly.
    Currency* dinar = books.currency("KWD", 3.25, 3);
    // Two, zero and three decimal places, so a shortcut tuned to cents alone would be caught.
    LedgerAccount* accounts[] = {bank, books.account(general, "Yen cash", AccountType::Cash, yen),
                                 books.account(general, "Dinar cash", AccountType::Cash, dinar)};
    std::vector<double> given = {-0.0, 0.0, 12.34, 12.345, -12.345, 7463, 1e-9, 5e-324, 1e13, 100000000000000.5, 1e15};
    for (double more : {0.1 + 0.2, 9.007199254740993e15, 1e20, -1e20, 123456789.125})
        given.push_back(more);
    // Sweeps magnitudes from 1 to just under 1e16 in factors of 7.3, and for four step sizes takes
    // the value itself and its neighbours a relative 1e-12 above and below. Those neighbours look
    // rounded already but are not, which is where a shortcut could differ.
    for (double units = 1; units < 1e16; units *= 7.3)
        for (double step : {1.0, 0.1, 0.01, 0.001})
            for (double near : {0.0, 1e-12, -1e-12})
                given.push_back((units * step) * (1 + near));
    for (LedgerAccount* account : accounts) {
        const int places = account->currency()->decimalPlaces();
        for (double value : given) {
            // The reference takes the long way through Decimal with the currency's own places and
            // rounding mode.
            const double expected =
                Decimal::fromDouble(value).rounded(places, account->currency()->roundingMode()).toDouble();
            // Created without an amount and set explicitly, because the helper skips zero and
            // would leave both zeros in the list untested.
            LedgerTransaction* l = leg(account);
            l->setAmount(value);
            const double stored = l->amount();
            // Compared by bits: as doubles, -0.0 and 0.0 are equal, and a lost sign would go
            // unnoticed.
            EXPECT_EQ(std::bit_cast<quint64>(stored), std::bit_cast<quint64>(expected))
                << account->name().toStdString() << " " << value;
            // A home leg's base amount is its amount; one set as a base amount gives the same amount.
            if (account == bank) {
                EXPECT_EQ(std::bit_cast<quint64>(l->baseCurrencyAmount()), std::bit_cast<quint64>(expected)) << value;
                LedgerTransaction* byBase = leg(account);
                byBase->setBaseCurrencyAmount(value);
                EXPECT_EQ(std::bit_cast<quint64>(byBase->amount()), std::bit_cast<quint64>(expected)) << value;
            }
        }
    }
}

TEST_F(LegTest, WithoutAnyCurrencyAmountsAreStoredAsGiven) {
    LedgerBooks bare;
    // This leg has no entry, account or home currency to take decimal places from, so the value is
    // stored unrounded and counts one to one.
    auto* l = bare.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    l->setAmount(0.123456);
    EXPECT_EQ(l->baseCurrency(), nullptr);
    EXPECT_DOUBLE_EQ(l->amount(), 0.123456);
    EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), 0.123456);
    EXPECT_DOUBLE_EQ(l->exchangeRate(), 1.0);
}

TEST_F(LegTest, BaseCurrencyLegKeepsBothAmountsEqual) {
    LedgerTransaction* l = leg(bank);
    l->setAmount(-50);
    EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), -50);
    // The link runs both ways: in the base currency either setter writes both figures, so neither
    // can be changed alone.
    l->setBaseCurrencyAmount(30);
    EXPECT_DOUBLE_EQ(l->amount(), 30);
    EXPECT_FALSE(l->isForeignCurrency());
    EXPECT_DOUBLE_EQ(l->exchangeRate(), 1.0);
    EXPECT_FALSE(l->allowsEditingExchangeRate());
}

TEST_F(LegTest, ForeignLegFollowsItsRateAndGoesToTheGainsManager) {
    LedgerTransaction* l = leg(euroCash, 100);
    EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), 150) << "the entry's rate for EUR is EUR's own";
    EXPECT_DOUBLE_EQ(l->exchangeRate(), 1.5);

    // A new rate changes the base side only: 100 EUR at 1.6 is 160, and the amount in the
    // account's currency stays at 100.
    l->setExchangeRate(1.6);
    EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), 160);
    EXPECT_DOUBLE_EQ(l->realizedGain(), 0);
    EXPECT_DOUBLE_EQ(l->amount(), 100);

    // Emptied so that the check below can be met only by the edit that follows, not by the leg's
    // creation.
    gains.manager->objects.clear();
    l->setAmount(-100);
    // The rate of 1.6 set earlier is kept when the amount changes sign: -100 gives -160, not the
    // -150 of the currency's own rate.
    EXPECT_DOUBLE_EQ(l->cashValue(), -160);
    EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), -160);
    EXPECT_TRUE(gains.manager->objects.contains(l));

    l->setAmount(0);
    EXPECT_DOUBLE_EQ(l->cashValue(), 0);
}

// A rate of 0 turned -12.50 into 0: rates are finite and above zero, refused with the reason otherwise, on the
// leg (its own and its original rate) and on the currency (where 0 stays its "no rate").
TEST_F(LegTest, RatesThatAreNotFiniteAndPositiveAreRefusedWithAReason) {
    // Starts from -12.5 at 1.6, a base of -20. These figures must survive every refused rate
    // below.
    LedgerTransaction* l = leg(euroCash, -12.5);
    l->setExchangeRate(1.6);
    const double refused[] = {0.0, -0.0, -1.6, qQNaN(), qInf(), -qInf()};
    for (double rate : refused) {
        SCOPED_TRACE(rate);
        for (const QString& key :
             {LedgerTransaction::Key::exchangeRate, LedgerTransaction::Key::originalExchangeRate}) {
            // validateValue takes the value by pointer, so each key gets a fresh variant and a
            // fresh error.
            QVariant value(rate);
            Error error;
            EXPECT_FALSE(l->validateValue(key, &value, &error));
            EXPECT_EQ(error.localizedDescription(), "An exchange rate must be a finite number greater than zero.");
            EXPECT_EQ(error.userInfo.value(ErrorKey::ValidationKey).toString(), key);
        }
        // The setters are also called without validating first: they must ignore a bad rate
        // themselves, because code can reach them directly.
        l->setExchangeRate(rate);
        l->setOriginalExchangeRate(rate);
        EXPECT_DOUBLE_EQ(l->amount(), -12.5);
        EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), -20);
        // Minus zero compares equal to zero, so both zeros skip the currency's setter.
        if (rate != 0) { // 0 is a currency's "no rate"
            eur->setExchangeRate(rate);
            EXPECT_DOUBLE_EQ(eur->exchangeRate(), 1.5);
        }
        EXPECT_FALSE(Currency::exchangeRateProblem(rate).isEmpty());
    }
    QVariant text(QStringLiteral("zero"));
    Error error;
    EXPECT_FALSE(l->validateValue(LedgerTransaction::Key::exchangeRate, &text, &error)) << "text that is no number";
    QVariant fine(1.7);
    // `error` still holds the failure from the text above, so only the return value says anything
    // here.
    EXPECT_TRUE(l->validateValue(LedgerTransaction::Key::exchangeRate, &fine, &error));
    l->setExchangeRate(1.7);
    // Shows that the setter still takes a valid rate after the refusals: -12.5 x 1.7 = -21.25.
    EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), -21.25);
}

TEST_F(LegTest, RatesAreInBaseUnitsInASubsidiaryLedger) {
    // EUR is the base here: a GBP amount is worth 2.0 / 1.5 EUR per pound, and a EUR leg is at par.
    Ledger* europe = books.ledger("Europe", eur);
    LedgerAccount* euroBank = books.account(europe, "Euro bank", AccountType::Bank);
    LedgerAccount* sterling = books.account(europe, "Sterling", AccountType::Cash, gbp);
    JournalEntry* e = newEntry();
    LedgerTransaction* inPounds = leg(sterling, 150, e);
    EXPECT_EQ(inPounds->baseCurrency(), eur);
    // 150 GBP x 2.0 / 1.5 = 200 EUR. With the home rate alone it would be 300, which is the USD
    // value.
    EXPECT_DOUBLE_EQ(inPounds->baseCurrencyAmount(), 200);
    EXPECT_DOUBLE_EQ(inPounds->exchangeRate(), 200.0 / 150.0);
    // One USD is 1 / 1.5 EUR. Decimals compare exactly, so the expected text carries the very
    // digits of the result, ending in 6.
    EXPECT_EQ(inPounds->exchangeRateForCurrency(usd), *Decimal::fromString(std::string_view("0.6666666666666666")));

    // Switched to an account in the ledger's base currency: the amount stays, the base amount follows at par.
    LedgerTransaction* l = leg(sterling, 30, e);
    // Before the move the 30 GBP were worth 40 EUR; that base value is given up in favour of the
    // amount.
    l->setAccount(euroBank);
    EXPECT_DOUBLE_EQ(l->amount(), 30);
    EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), 30);
    EXPECT_DOUBLE_EQ(l->realizedGain(), 0);

    // The home amount of the money value goes through the ledger's base rate.
    const MoneyValue& money = inPounds->currencyAmount();
    EXPECT_EQ(money.homeCurrency(), usd);
    // 200 EUR at 1.5 is 300 USD, the same as 150 GBP at 2.0, so the route through the ledger's
    // base loses nothing.
    EXPECT_EQ(*money.homeCurrencyAmount(), Decimal(300));
    EXPECT_EQ(*money.baseCurrencyAmount(), Decimal(200));
    EXPECT_EQ(*money.amount(), Decimal(150));
}

TEST_F(LegTest, MovingALegToAnotherCurrencyReexpressesOrKeepsTheAmount) {
    LedgerTransaction* a = leg(bank, -200);
    // From the base currency into a foreign one the base amount is kept and the amount
    // re-expressed: -200 USD becomes -100 GBP, and the entry's balance is not disturbed.
    a->setAccount(pounds);
    EXPECT_DOUBLE_EQ(a->baseCurrencyAmount(), -200);
    EXPECT_DOUBLE_EQ(a->amount(), -100);

    LedgerTransaction* b = leg(euroCash, 100);
    ASSERT_DOUBLE_EQ(b->baseCurrencyAmount(), 150);
    // From a foreign currency into the base the amount is kept instead: 100 EUR becomes 100 USD,
    // and the base amount drops from 150 to 100.
    b->setAccount(bank);
    EXPECT_DOUBLE_EQ(b->amount(), 100);
    EXPECT_DOUBLE_EQ(b->baseCurrencyAmount(), 100);

    LedgerTransaction* c = leg(bank, 80);
    // An original currency equal to the new account's changes the outcome seen for leg `a`: the
    // amount stays at 80 instead of being converted, and the original currency and amount are
    // cleared.
    c->setOriginalCurrency(eur);
    ASSERT_NE(c->originalAmount(), 0);
    c->setAccount(euroCash);
    EXPECT_DOUBLE_EQ(c->amount(), 80);
    EXPECT_EQ(c->originalCurrency(), nullptr);
    EXPECT_DOUBLE_EQ(c->originalAmount(), 0);

    // A currency without a rate leaves the amounts as they are.
    Currency* unrated = books.currency("XXX", 0.0);
    LedgerTransaction* d = leg(bank, 40);
    d->setAccount(books.account(general, "Unrated", AccountType::Cash, unrated));
    EXPECT_DOUBLE_EQ(d->amount(), 40);
    EXPECT_DOUBLE_EQ(d->baseCurrencyAmount(), 40);
}

TEST_F(LegTest, SettingTheSameAccountAgainDoesNothing) {
    LedgerTransaction* l = leg(euroCash, 100);
    // Differs from EUR's own 1.5, so a leg wrongly taken through the account change again would be
    // likely to show 150 instead of 170.
    l->setExchangeRate(1.7);
    NotificationLog log(books.context.get());
    l->setAccount(euroCash);
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), 170);

    // No account is never the same: clearing an empty account still posts, without values.
    LedgerTransaction* loose = leg(nullptr);
    // Creating the loose leg may post as well; clearing the log leaves just the posts of the call
    // under test.
    log.entries.clear();
    loose->setAccount(nullptr);
    const auto posted = log.forKey(QStringLiteral("account"), loose);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted[0].userInfo.contains(Notifying::OldValueKey));
    EXPECT_FALSE(posted[0].userInfo.contains(Notifying::NewValueKey));
}

TEST_F(LegTest, RerateForAccountCurrencyUsesTheNewRateInBaseUnitsAndRebalances) {
    Ledger* europe = books.ledger("Europe", eur);
    LedgerAccount* euroBank = books.account(europe, "Euro bank", AccountType::Bank);
    LedgerAccount* travel = books.account(europe, "Travel", AccountType::Cash, gbp);
    JournalEntry* e = newEntry();
    LedgerTransaction* spent = leg(travel, -60, e);
    // Adds a second leg that balances the entry; the rest of the test follows how that leg is
    // carried along.
    spent->autobalance();
    ASSERT_EQ(e->transactions().size(), 2);
    // `value(0)` yields null on an empty list rather than failing, so the pointer is checked
    // before use.
    LedgerTransaction* other = spent->balancingTransactions().value(0);
    ASSERT_NE(other, nullptr);
    other->setAccount(euroBank);
    // -60 GBP x 2.0 / 1.5 = -80 EUR, with the other leg at the opposite figure.
    ASSERT_DOUBLE_EQ(spent->baseCurrencyAmount(), -80);
    ASSERT_DOUBLE_EQ(other->baseCurrencyAmount(), 80);

    // The account moves to the ledger's own base currency: the leg is at par, whatever EUR is worth at home.
    travel->setCurrency(eur);
    // Changing the account's currency already rerates its legs, so this explicit call must be
    // repeatable: the amount stays -60 and the base amount is not converted a second time.
    spent->rerateForAccountCurrency();
    EXPECT_DOUBLE_EQ(spent->amount(), -60);
    EXPECT_DOUBLE_EQ(spent->baseCurrencyAmount(), -60);
    EXPECT_DOUBLE_EQ(other->baseCurrencyAmount(), 60);
    EXPECT_TRUE(spent->balanced());

    // And on to USD, worth 1.0 / 1.5 EUR.
    travel->setCurrency(usd);
    spent->rerateForAccountCurrency();
    // -60 USD / 1.5 = -40 EUR, and the other leg is brought to 40 so that the entry balances
    // again.
    EXPECT_DOUBLE_EQ(spent->baseCurrencyAmount(), -40);
    EXPECT_DOUBLE_EQ(other->amount(), 40);
}

TEST_F(LegTest, OriginalAmountTakesTheSignOfTheAmountAndGivesTheOriginalRate) {
    LedgerTransaction* l = leg(bank, -100);
    l->setOriginalCurrency(eur);
    log::Capture capture;
    // The leg is a credit, so a positive original amount is taken as -80 and a warning logged; the
    // capture has to be open before this call.
    l->setOriginalAmount(80);
    EXPECT_DOUBLE_EQ(l->originalAmount(), -80);
    EXPECT_TRUE(capture.contains(
        QStringLiteral("Warning: Incorrect sign for original currency amount: 80.00. Using -80.00 instead.")));
    // 100 USD for 80 EUR: the original rate is the quotient of the two amounts, not EUR's own 1.5.
    EXPECT_DOUBLE_EQ(l->originalExchangeRate(), 1.25);
    EXPECT_EQ(l->amountRelativeToCurrency(eur), Decimal(-80)) << "the stored original amount, whatever the rates";

    l->setAmount(100);
    EXPECT_DOUBLE_EQ(l->originalAmount(), 80) << "the original amount follows the amount's side";
    l->setOriginalExchangeRate(1.5);
    // The original amount stays at 80 and the leg's amount follows the rate: 80 x 1.5 = 120.
    EXPECT_DOUBLE_EQ(l->amount(), 120);

    l->setOriginalCurrency(nullptr);
    EXPECT_DOUBLE_EQ(l->originalAmount(), 0);
    EXPECT_DOUBLE_EQ(l->originalExchangeRate(), 1.0);
    // Choosing one converts through the entry's rates: 120 USD at 1.5 per EUR.
    l->setOriginalCurrency(eur);
    EXPECT_DOUBLE_EQ(l->originalAmount(), 80);
}

TEST_F(LegTest, ConversionsToAndFromOtherCurrencies) {
    LedgerTransaction* l = leg(euroCash, 100);
    // A rate of its own, so that results using 1.6 can be told from those using EUR's 1.5.
    l->setExchangeRate(1.6);
    struct Case {
        const Currency* currency;
        Decimal rate;
        Decimal expected;
    };
    // Each row gives a target currency and its rate. The rate is ignored where none is needed: the
    // leg's own EUR returns 100 despite the 7. A rate of 0 gives 0 instead of a division by zero.
    // For yen, 160 / 0.03 = 5333.33 is rounded to whole units.
    const Case cases[] = {
        {nullptr, Decimal(1), Decimal(160)},                                  // the base amount
        {usd, Decimal(1), Decimal(160)},                                      // the base currency
        {eur, Decimal(7), Decimal(100)},                                      // its own currency
        {gbp, Decimal(2), Decimal(80)},                                       // 100 x 1.6 / 2
        {gbp, Decimal(0), Decimal(0)},                                        // no rate
        {yen, *Decimal::fromString(std::string_view("0.03")), Decimal(5333)}, // rounded by the yen
    };
    for (const Case& c : cases)
        EXPECT_EQ(l->amountRelativeToCurrency(c.currency, c.rate), c.expected) << c.rate.toString().toStdString();

    l->setAmount(Decimal(50), gbp, Decimal(2)); // 50 GBP at 2.0 = 100 USD = 62.5 EUR at 1.6
    EXPECT_DOUBLE_EQ(l->amount(), 62.5);
    // An amount in the base currency sets the base side directly, and one in the leg's own
    // currency, below, sets the amount; neither passes through a given rate.
    l->setAmount(Decimal(200), usd);
    EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), 200);
    l->setAmount(Decimal(10), eur);
    EXPECT_DOUBLE_EQ(l->amount(), 10);
}

// The selling leg stands between two buying ones and is neither first nor last, so 1.7 can win
// only because its amount is negative.
TEST_F(LegTest, ASellingLegFixesTheEntrysRateForItsCurrency) {
    LedgerTransaction* bought = leg(euroCash, 100);
    bought->setExchangeRate(1.4);
    LedgerTransaction* sold = leg(euroCash, -50);
    sold->setExchangeRate(1.7);
    LedgerTransaction* later = leg(euroCash, 10);
    later->setExchangeRate(1.2);
    // Asked on the buying leg, whose own rate is 1.4: the answer comes from the entry's legs
    // together, not from the leg asked.
    EXPECT_EQ(bought->exchangeRateForCurrency(eur), *Decimal::fromString(std::string_view("1.7")));
    EXPECT_EQ(bought->exchangeRateForCurrency(usd), Decimal(1));
    EXPECT_EQ(bought->exchangeRateForCurrency(nullptr), Decimal(1));
    EXPECT_EQ(bought->exchangeRateForCurrency(gbp), Decimal(2)) << "no leg in GBP: its own rate";
}

TEST_F(LegTest, DebitAndCreditColumnsSetTheSide) {
    LedgerTransaction* l = leg(bank, -10);
    NotificationLog log(books.context.get());
    l->setDebitAmount(Decimal(25));
    const auto posted = log.forKey(QStringLiteral("amount"), l);
    // Setting a debit on a credit leg takes two steps, each posted: the side flips first, -10 to
    // 10, then the amount goes to 25. An observer therefore sees the value in between.
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].userInfo.value(Notifying::OldValueKey).toDouble(), -10);
    EXPECT_EQ(posted[0].userInfo.value(Notifying::NewValueKey).toDouble(), 10);
    EXPECT_EQ(posted[1].userInfo.value(Notifying::NewValueKey).toDouble(), 25);
    EXPECT_EQ(l->doubleEntrySide(), LedgerTransaction::Debit);
    EXPECT_EQ(*l->debitAmount(), Decimal(25));
    EXPECT_FALSE(l->creditAmount());

    // A negative debit is a credit: the amount becomes -25 and is read from the credit column as
    // 25.
    l->setDebitAmount(Decimal(-25));
    EXPECT_DOUBLE_EQ(l->amount(), -25);
    EXPECT_EQ(*l->creditAmount(), Decimal(25));

    LedgerTransaction* c = leg(bank);
    c->setCreditAmount(Decimal(40));
    EXPECT_DOUBLE_EQ(c->amount(), -40);
    // Taking the side away clears the amount, as zero is the one amount that is neither debit nor
    // credit.
    c->setDoubleEntrySide(LedgerTransaction::NoSide);
    EXPECT_DOUBLE_EQ(c->amount(), 0);
    // An emptied credit cell arrives as an invalid variant through key-value coding and must count
    // as zero.
    c->setValueForKey(QVariant(), QStringLiteral("creditAmount"));
    EXPECT_DOUBLE_EQ(c->amount(), 0);

    // Seen from the account's normal side: a credit card grows with credits.
    LedgerTransaction* card = leg(books.account(general, "Card", AccountType::CreditCard), -30);
    EXPECT_EQ(card->defaultSideAmount(), Decimal(30));
    // A bank account's normal side is debit, so a credit stays negative here while the card's
    // credit above turns positive.
    EXPECT_EQ(l->defaultSideAmount(), Decimal(-25));
}

TEST_F(LegTest, GainTypeIsFinalAndInvestmentTypesCarryDetails) {
    LedgerTransaction* l = leg(bank, 5);
    l->setTransactionType(TransactionType::RealizedGain);
    // The setter ignores this without an error, so a caller who needs to know must read the type
    // back.
    l->setTransactionType(TransactionType::General);
    EXPECT_EQ(l->transactionType(), TransactionType::RealizedGain);

    LedgerTransaction* shares = leg(bank, 5);
    EXPECT_EQ(shares->transactionType(), TransactionType::General) << "the model's default";
    shares->setTransactionType(TransactionType::TradeShares);
    EXPECT_EQ(shares->type(), TransactionType::TradeShares);
    // The details object is made by the change of type itself and is linked in both directions.
    InvestmentTransaction* details = shares->investmentTransaction();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->transaction(), shares);
    shares->setTransactionType(TransactionType::StockSplit);
    EXPECT_EQ(shares->investmentTransaction(), details) << "another investment type keeps the details";
    // Leaving the investment types unlinks the details and deletes them; `details` is still read
    // below to see that it is marked deleted.
    shares->setTransactionType(TransactionType::General);
    EXPECT_EQ(shares->investmentTransaction(), nullptr);
    EXPECT_TRUE(details->isDeleted()) << "unlinked details are unreachable and go";
}

TEST_F(LegTest, ChequeAndClearingFlagsAreDates) {
    LedgerTransaction* l = leg(bank, 5);
    entry->setDate(QDateTime(QDate(2024, 2, 3), QTime(8, 0), Qt::LocalTime));
    l->setCleared(true);
    // The flag stores the entry's day at noon, not its time of 8:00 or the present moment.
    EXPECT_EQ(l->clearedDate(), QDateTime(QDate(2024, 2, 3), QTime(12, 0), Qt::LocalTime));
    EXPECT_TRUE(l->cleared());

    // Opened after the clearing above, so the log covers just the edits that follow.
    NotificationLog log(books.context.get());
    l->setChequePrinted(true);
    EXPECT_TRUE(l->chequePrinted());
    l->setChequePrinted(false);
    l->setCleared(false);
    EXPECT_FALSE(l->chequePrinted());
    EXPECT_FALSE(l->cleared());
    const auto posted = log.forKey(QStringLiteral("chequePrintDate"), l);
    ASSERT_EQ(posted.size(), 2);
    // An unset date is left out of the notification instead of being sent as an empty value: no
    // old value on the first post, no new one on the second.
    EXPECT_FALSE(posted[0].userInfo.contains(Notifying::OldValueKey));
    EXPECT_FALSE(posted[1].userInfo.contains(Notifying::NewValueKey));

    l->setSelectedForPrint(true);
    EXPECT_TRUE(l->selectedForPrint());
    EXPECT_EQ(log.forKey(QStringLiteral("selectedForPrint"), l).size(), 1);

    // Without an entry the entry's fields are left alone.
    LedgerTransaction* loose = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    // The date belongs to the entry, so on a leg without one the setter has nowhere to store it
    // and reading gives an invalid date.
    loose->setDate(QDateTime::currentDateTime());
    EXPECT_FALSE(loose->date().isValid());
}

TEST_F(LegTest, GainLegCarriesTheSumOfTheOtherLegsGains) {
    LedgerTransaction* a = leg(euroCash, -100);
    LedgerTransaction* b = leg(euroCash, -50);
    // Setting a gain creates the balancing leg on demand, with the opposite sign: a gain of 12.5
    // is a credit of -12.5 on an income account.
    a->setRealizedGain(12.5);
    LedgerTransaction* gainLeg = a->realizedGainTransaction();
    ASSERT_NE(gainLeg, nullptr);
    EXPECT_EQ(gainLeg->transactionType(), TransactionType::RealizedGain);
    EXPECT_DOUBLE_EQ(gainLeg->amount(), -12.5);
    // The account was not in the books before; it is created in the leg's ledger and marked with a
    // setting, which is how it is recognised later.
    LedgerAccount* gainsAccount = gainLeg->account();
    ASSERT_NE(gainsAccount, nullptr);
    EXPECT_EQ(gainsAccount->name(), "Realized Gains and Losses");
    EXPECT_EQ(gainsAccount->type(), AccountType::Income);
    EXPECT_EQ(gainsAccount->ledger(), general);
    EXPECT_TRUE(
        gainsAccount->defaultValueForKey(LedgerTransaction::RealizedGainAccountKey, LedgerTransaction::SystemDomain)
            .toBool());

    b->setRealizedGain(-2.5);
    EXPECT_EQ(b->realizedGainTransaction(), gainLeg);
    // One gain leg serves the whole entry: 12.5 - 2.5 = 10, booked as -10.
    EXPECT_DOUBLE_EQ(gainLeg->amount(), -10);

    // One leg's gain going to zero leaves the other's.
    a->setRealizedGain(0);
    EXPECT_EQ(a->realizedGainTransaction(), gainLeg);
    // Only the loss of 2.5 is left, so the leg changes sides and becomes a debit.
    EXPECT_DOUBLE_EQ(gainLeg->amount(), 2.5);
    b->setRealizedGain(0);
    // With no gain left in the entry the leg is deleted, so pointers to it must not be kept across
    // a change of gains.
    EXPECT_EQ(a->realizedGainTransaction(), nullptr);
    EXPECT_TRUE(gainLeg->isDeleted());

    // The marked account is found again next time.
    a->setRealizedGain(1);
    EXPECT_EQ(a->realizedGainTransaction()->account(), gainsAccount);
}

TEST_F(LegTest, ValidationAndRecoveryOfALegWithoutEntry) {
    // Inserted directly, because the fixture's helper would put the leg in an entry.
    auto* loose = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    Error error;
    EXPECT_FALSE(loose->validateJournalEntry(&error));
    EXPECT_EQ(error.code, 10001);
    EXPECT_EQ(error.userInfo.value(ErrorKey::ValidationKey).toString(), "transactions");
    EXPECT_EQ(error.localizedDescription(), "Inaccessible transaction");
    EXPECT_EQ(error.userInfo.value(ErrorKey::LocalizedFailureReason).toString(),
              "The transaction is missing a journal entry.");
    // With a name the message can point to the transaction, so the description is built when
    // validation runs.
    loose->setName(QStringLiteral("Grocer"));
    loose->validateJournalEntry(&error);
    EXPECT_EQ(error.localizedDescription(), "Inaccessible transaction \"Grocer\"");

    Error incomplete = error;
    incomplete.userInfo.remove(ErrorKey::ValidationKey);
    // An error without its validation key cannot be attributed to a property and raises an
    // exception, while one about another property, below, is just declined with false.
    EXPECT_THROW(loose->attemptRecoveryFromError(incomplete), Exception);
    Error unrelated(ErrorDomain::Cocoa, 1570, {{ErrorKey::ValidationKey, QStringLiteral("account")}});
    EXPECT_FALSE(loose->attemptRecoveryFromError(unrelated));
    Error missing(ErrorDomain::Cocoa, 1570, {{ErrorKey::ValidationKey, QStringLiteral("journalEntry")}});
    // Recovery means deleting the leg: without an entry it cannot be reached in the books.
    EXPECT_TRUE(loose->attemptRecoveryFromError(missing));
    EXPECT_TRUE(loose->isDeleted());
}

TEST_F(LegTest, WithinAnEntryDebitsSortBeforeCredits) {
    LedgerTransaction* credit = leg(bank, -5);
    LedgerTransaction* debit = leg(bank, 5);
    LedgerTransaction* debit2 = leg(bank, 7);
    EXPECT_EQ(debit->compare(credit), -1);
    EXPECT_EQ(credit->compare(debit), 1);
    // Within a side the size does not count: 5 and 7 compare as equal, so their order is left to
    // the sort.
    EXPECT_EQ(debit->compare(debit2), 0);

    JournalEntry* later = newEntry();
    later->setDate(entry->date().addDays(1));
    EXPECT_EQ(leg(bank, -1, later)->compare(debit), 1);
}

TEST_F(LegTest, ClearedScalarsAndUndefinedKeys) {
    LedgerTransaction* l = leg(euroCash, 100);
    l->setSubordinate(true);
    // Set away from the defaults first, so the resets below have something to undo.
    l->setCapitalGainsMethod(fourCC("CGLF"));
    l->setNilValueForKey(QStringLiteral("subordinateIndex"));
    l->setNilValueForKey(QStringLiteral("capitalGainsMethod"));
    l->setNilValueForKey(QStringLiteral("exchangeRate"));
    l->setNilValueForKey(QStringLiteral("doubleEntrySide"));
    EXPECT_EQ(l->subordinateIndex(), -1);
    EXPECT_EQ(l->capitalGainsMethod(), LedgerTransaction::FirstInFirstOut);
    // Clearing the rate or the side leaves the amount alone; only clearing the amount itself,
    // next, brings it to zero.
    EXPECT_DOUBLE_EQ(l->amount(), 100);
    l->setNilValueForKey(QStringLiteral("amount"));
    EXPECT_DOUBLE_EQ(l->amount(), 0);
    // A name is no scalar, so it has no nil replacement and the call raises an exception.
    EXPECT_THROW(l->setNilValueForKey(QStringLiteral("name")), Exception);

    l->setValueForKey(true, QStringLiteral("subordinate"));
    EXPECT_EQ(l->subordinateIndex(), 0);
    // Nothing is expected afterwards: the check is that an unknown key is let pass, as an
    // exception would fail the test.
    l->setValueForKey(1, QStringLiteral("noSuchKey"));
}

TEST_F(LegTest, MoneyValueIsCachedUntilAnAmountChanges) {
    LedgerTransaction* l = leg(euroCash, 100);
    // Held as a copy, so it keeps the old figures when the leg's value is rebuilt after the edit.
    const MoneyValue first = l->currencyAmount();
    EXPECT_EQ(*first.amount(), Decimal(100));
    EXPECT_EQ(*first.baseCurrencyAmount(), Decimal(150));
    EXPECT_EQ(first.currency(), eur);
    ASSERT_TRUE(l->foreignCurrencyAmount());
    l->setAmount(10);
    EXPECT_EQ(*l->currencyAmount().amount(), Decimal(10));
    EXPECT_FALSE(leg(bank, 3)->foreignCurrencyAmount());
}

TEST_F(LegTest, BooksSurviveASaveAndReopen) {
    LedgerTransaction* a = leg(euroCash, 100);
    a->setExchangeRate(1.6);
    a->autobalance();
    // The balancing leg is moved to the bank so that both legs have an account before saving.
    a->balancingTransactions().value(0)->setAccount(bank);
    entry->setExplanation(QStringLiteral("Exchange"));
    TemporaryDocument file;
    ASSERT_TRUE(file.save(*books.context));

    const auto reopened = file.reopen(LedgerBooks::model());
    ASSERT_TRUE(reopened);
    auto* e = onlyObject<JournalEntry>(*reopened, JournalEntry::EntityName);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->explanation(), "Exchange");
    ASSERT_EQ(e->transactions().size(), 2);
    for (LedgerTransaction* l : e->transactions()) {
        EXPECT_EQ(l->subordinateIndex(), -1);
        EXPECT_EQ(l->capitalGainsMethod(), LedgerTransaction::FirstInFirstOut);
        EXPECT_TRUE(l->balanced());
        // The legs are told apart by sign, not by position, so the test does not depend on the
        // order in which they are read back. The debit is the EUR leg: 100 x 1.6 = 160, which
        // shows that the edited rate was saved.
        if (l->amount() > 0) {
            EXPECT_DOUBLE_EQ(l->baseCurrencyAmount(), 160);
            EXPECT_EQ(l->currencyAmount().currency()->currencyCode(), "EUR");
        }
    }
}

} // namespace

namespace {

// The money value after an edit, its undo and its redo matches what a fresh leg in the same state shows.
TEST_F(LegTest, MoneyValueFollowsUndoAndRedoOfWhatItIsBuiltFrom) {
    // `edit` gets the leg, but several cases ignore it and change something the money value
    // depends on elsewhere.
    struct Case {
        const char* what;
        std::function<void(LedgerTransaction*)> edit;
    };
    // Covers the leg's own fields, its account, the library's home currency and the ledger's rate.
    // The last case writes the primitive value and so bypasses the setter, which means the refresh
    // cannot rely on setters alone.
    const Case cases[] = {
        {"amount", [](LedgerTransaction* l) { l->setAmount(70.0); }},
        {"rate", [](LedgerTransaction* l) { l->setExchangeRate(1.7); }},
        {"original currency", [this](LedgerTransaction* l) { l->setOriginalCurrency(gbp); }},
        {"account", [this](LedgerTransaction* l) { l->setAccount(pounds); }},
        {"account currency", [this](LedgerTransaction*) { euroCash->setCurrency(gbp); }},
        {"home currency", [this](LedgerTransaction*) { books.library->setHomeCurrency(eur); }},
        {"ledger rate, written without hooks",
         [this](LedgerTransaction*) { general->setPrimitiveValueForKey(2.0, Ledger::Key::baseExchangeRate); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A leg and an entry per case, so that rates fixed by an earlier case's leg do not carry
        // over.
        LedgerTransaction* l = leg(euroCash, 100, newEntry());
        UndoManager* undo = books.context->undoManager();
        // Creating the leg registered undo actions as well; with those removed, one undo takes
        // back exactly the edit.
        undo->removeAllActions();
        const MoneyValue before = l->currencyAmount();
        undo->beginUndoGrouping();
        c.edit(l);
        undo->endUndoGrouping();
        const MoneyValue after = l->currencyAmount();
        // If the edit left the value unchanged, the comparisons below would pass without proving
        // anything.
        ASSERT_FALSE(after == before);
        undo->undo();
        // The value was read after the edit, so a cached one exists by now, and undo has to
        // discard it.
        EXPECT_EQ(l->currencyAmount(), before);
        undo->redo();
        EXPECT_EQ(l->currencyAmount(), after);
        // Undone once more because the account, the library and the ledger are shared: the next
        // case must start from EUR and USD again.
        undo->undo();
    }
}

TEST_F(LegTest, ReadingTheMoneyValueTellsNoObserver) {
    LedgerTransaction* l = leg(euroCash, 100);
    int told = 0;
    ObservationToken token =
        l->addObserver(LedgerTransaction::Key::currencyAmount, [&](const KeyValueChange&) { ++told; });
    // Drops the cached value so that the read below has to build it. The call may itself tell
    // observers, so the counter is set back afterwards.
    l->invalidateCurrencyAmount();
    told = 0;
    const LedgerTransaction* reader = l;
    // Read once through the getter and once by key, on a const leg: rebuilding the cache during a
    // read must not look like a change, or an observer that reads the value would trigger itself.
    reader->currencyAmount();
    reader->valueForKey(LedgerTransaction::Key::currencyAmount);
    EXPECT_EQ(told, 0);
    // Its sources changing does tell them.
    l->setAmount(20);
    // At least one, not exactly one, since a single edit changes several of the value's sources.
    EXPECT_GT(told, 0);
}

} // namespace
