/*
 * Checks how a ledger takes its base exchange rate from its base currency and hands that currency
 * on to accounts and money values. The shared fixture makes CAD the home currency and quotes USD
 * and EUR against it, so expected figures are simple products or quotients of 1.0, 1.2 and 1.5.
 * Tests build ledgers, accounts and entries through the fixture's books, change a currency or a
 * rate, and read the derived values back.
 */
#include "support/LedgerBooks.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using test::LedgerBooks;

class LedgerBase : public ::testing::Test {
protected:
    // The rates count as CAD per unit because CAD becomes the home currency; changing a rate here
    // shifts the expected numbers in the tests below.
    void SetUp() override {
        cad = books.currency(QStringLiteral("CAD"), 1.0);
        usd = books.currency(QStringLiteral("USD"), 1.2);
        eur = books.currency(QStringLiteral("EUR"), 1.5);
        books.library->setHomeCurrency(cad);
    }
    LedgerBooks books;
    Currency* cad = nullptr;
    Currency* usd = nullptr;
    Currency* eur = nullptr;
};

TEST_F(LedgerBase, NewLedgerStartsAtRateOne) {
    // Inserted straight into the context, with no base currency given, so the checks see the
    // entity's own starting values.
    auto* ledger = books.context->insert<Ledger>(Ledger::EntityName);
    EXPECT_DOUBLE_EQ(ledger->baseExchangeRate(), 1.0);
    EXPECT_EQ(ledger->ledgerType(), 0u);
}

TEST_F(LedgerBase, AddedAccountTakesTheBaseCurrencyOnlyWhenItHasNone) {
    Ledger* ledger = books.ledger(QStringLiteral("L"), eur);
    LedgerAccount* plain = books.account(nullptr, QStringLiteral("Plain"), AccountType::Bank);
    LedgerAccount* dollars = books.account(nullptr, QStringLiteral("Dollars"), AccountType::Bank, usd);
    ledger->addAccountsObject(plain);
    ledger->addAccountsObject(dollars);
    EXPECT_EQ(plain->currency(), eur);
    EXPECT_EQ(dollars->currency(), usd);
    EXPECT_EQ(plain->ledger(), ledger);

    Ledger* other = books.ledger(QStringLiteral("Other"), cad);
    LedgerAccount* bare = books.account(nullptr, QStringLiteral("Bare"), AccountType::Cash);
    // Replacing the whole list follows the same currency rule as adding one account. It also takes
    // dollars away from the first ledger, since an account belongs to one ledger at a time.
    other->setAccounts({bare, dollars});
    EXPECT_EQ(bare->currency(), cad);
    EXPECT_EQ(dollars->currency(), usd);
    EXPECT_TRUE(ledger->accounts().contains(plain));
    EXPECT_FALSE(ledger->accounts().contains(dollars));

    LedgerAccount* bound = books.account(nullptr, QStringLiteral("Bound"), AccountType::Cash);
    // The key-value route must fill in the currency too. The list names plain, already a member,
    // and bound, a new one, so a size of 2 shows that plain was not entered twice.
    ledger->setValueForKey(QVariantList{objectValue(plain), objectValue(bound)}, QStringLiteral("accounts"));
    EXPECT_EQ(bound->currency(), eur);
    EXPECT_EQ(ledger->valueForKey(QStringLiteral("accounts")).toList().size(), 2);
}

TEST_F(LedgerBase, BaseRateFollowsTheBaseCurrency) {
    Ledger* ledger = books.ledger(QStringLiteral("L"), cad);
    EXPECT_DOUBLE_EQ(ledger->baseExchangeRate(), 1.0);
    ledger->setBaseCurrency(eur);
    EXPECT_DOUBLE_EQ(ledger->baseExchangeRate(), 1.5);
    ledger->setBaseCurrency(cad);
    EXPECT_DOUBLE_EQ(ledger->baseExchangeRate(), 1.0);
    // A base currency without a rate leaves the last known rate.
    Currency* unrated = books.currency(QStringLiteral("XXX"), 0.0);
    // Moving to EUR first makes the last known rate 1.5, which cannot be mistaken for the starting
    // rate of 1.0.
    ledger->setBaseCurrency(eur);
    ledger->setBaseCurrency(unrated);
    EXPECT_DOUBLE_EQ(ledger->baseExchangeRate(), 1.5);
}

TEST_F(LedgerBase, RatesInBaseUnits) {
    Ledger* home = books.ledger(QStringLiteral("Home"), cad);
    Ledger* euro = books.ledger(QStringLiteral("Euro"), eur);
    Ledger* none = books.ledger(QStringLiteral("None"), nullptr);
    // The expected rate is the currency's rate divided by that of the ledger's base: USD in a EUR
    // ledger gives 1.2 / 1.5 = 0.8. Without a base currency the rate stands as it is, and a null
    // currency gives 0.0.
    struct Case {
        Ledger* ledger;
        Currency* currency;
        double expected;
    } cases[] = {
        {home, usd, 1.2}, {home, cad, 1.0}, {euro, usd, 1.2 / 1.5}, {euro, cad, 1.0 / 1.5},
        {euro, eur, 1.0}, {none, usd, 1.2}, {home, nullptr, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.ledger->exchangeRateInBaseUnits(c.currency), c.expected)
            << c.ledger->name().toStdString() << " "
            << (c.currency ? c.currency->currencyCode().toStdString() : "none");
}

TEST_F(LedgerBase, ChangingTheBaseCurrencyRecomputesMoneyValuesButNotAmounts) {
    Ledger* ledger = books.ledger(QStringLiteral("L"), cad);
    LedgerAccount* bank = books.account(ledger, QStringLiteral("Bank"), AccountType::Bank);
    LedgerAccount* food = books.account(ledger, QStringLiteral("Food"), AccountType::Expense);
    JournalEntry* entry = books.entry({{bank, -40.0}, {food, 40.0}});
    LedgerTransaction* leg = entry->transactions().first();
    EXPECT_EQ(leg->currencyAmount().currency(), cad);
    const double amount = leg->amount();
    const double base = leg->baseCurrencyAmount();

    // The base amount keeps its number but is now read as EUR, so 40 in base units becomes worth
    // 40 * 1.5 = 60 in the home currency.
    ledger->setBaseCurrency(eur);
    EXPECT_DOUBLE_EQ(leg->amount(), amount);
    EXPECT_DOUBLE_EQ(leg->baseCurrencyAmount(), base);
    const MoneyValue& value = leg->currencyAmount();
    EXPECT_EQ(value.baseCurrency(), eur);
    // Stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(value.homeCurrencyAmount().has_value());
    EXPECT_DOUBLE_EQ(value.homeCurrencyAmount()->toDouble(), base * 1.5);
}

TEST_F(LedgerBase, ClearedScalarsTakeTheirDefaults) {
    Ledger* ledger = books.ledger(QStringLiteral("L"), eur);
    // Type and active flag are first moved off their defaults, so that clearing them has a visible
    // effect. The rate starts at 1.5 from EUR and clears to 0.0, not to the 1.0 of a new ledger.
    ledger->setLedgerType(Ledger::GeneralLedger);
    ledger->setNilValueForKey(QStringLiteral("ledgerType"));
    ledger->setNilValueForKey(QStringLiteral("baseExchangeRate"));
    ledger->setActive(true);
    ledger->setNilValueForKey(QStringLiteral("active"));
    EXPECT_EQ(ledger->ledgerType(), Ledger::SubsidiaryLedger);
    EXPECT_DOUBLE_EQ(ledger->baseExchangeRate(), 0.0);
    EXPECT_FALSE(ledger->active());
}

} // namespace
} // namespace wf

namespace wf {
namespace {

TEST_F(LedgerBase, BaseRateFollowsADirectEditOfItsCurrencysRate) {
    Ledger* euro = books.ledger(QStringLiteral("Euro"), eur);
    Ledger* home = books.ledger(QStringLiteral("Home"), cad);
    EXPECT_DOUBLE_EQ(euro->baseExchangeRate(), 1.5);
    // The ledger must follow both the typed setter and the key-value route, hence a different rate
    // for each.
    eur->setExchangeRate(1.6);
    EXPECT_DOUBLE_EQ(euro->baseExchangeRate(), 1.6);
    eur->setValueForKey(1.7, QStringLiteral("exchangeRate"));
    EXPECT_DOUBLE_EQ(euro->baseExchangeRate(), 1.7);
    // The home currency is worth 1.0 whatever its stored rate says.
    cad->setExchangeRate(2.0);
    EXPECT_DOUBLE_EQ(home->baseExchangeRate(), 1.0);
}

} // namespace
} // namespace wf
