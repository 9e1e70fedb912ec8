/*
 * Checks what an account derives from its type (class, normal side, liquidity level, title), how
 * accounts nest and sort, what a rename posts, how a currency or type change rerates booked legs,
 * and how settings are kept per account. The type table runs as parameterized cases that look up
 * value transformers by name, so a global environment registers those before the tests start. The
 * currency tests share a fixture with a general ledger kept in CAD. They change the account, then
 * read the effect from the legs of its entries, whose base amounts must still sum to zero.
 */
#include "support/LedgerBooks.h"

#include "foundation/ValueTransformerRegistry.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Notifying.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using test::LedgerBooks;

// One row of the expected type table. `side` is the normal side of an ordinary account of the
// type, and `contraSide` is the side once the same account has been made a contra account.
struct TypeCase {
    FourCharCode code;
    const char* title;
    FourCharCode accountClass;
    FourCharCode side;
    FourCharCode contraSide;
    int liquidity;
};

class AccountTypes : public ::testing::TestWithParam<TypeCase> {};

// The order matters: the ordinary side is read before the account becomes a contra account,
// because the same object serves for both expectations.
TEST_P(AccountTypes, DecideClassSidesLiquidityAndTitle) {
    const TypeCase& c = GetParam();
    LedgerBooks books;
    LedgerAccount* account = books.account(nullptr, QStringLiteral("A"), c.code);
    EXPECT_EQ(account->accountClass(), c.accountClass);
    EXPECT_EQ(account->defaultDoubleEntrySide(), c.side);
    EXPECT_EQ(account->liquidityLevel(), c.liquidity);
    EXPECT_EQ(AccountType::title(c.code), QString::fromLatin1(c.title));
    // Being a contra account flips the normal side and leaves the type alone: a Cash account goes
    // from Dbit to Crdt, a Loan from Crdt to Dbit.
    account->setContraAccountFor(books.account(nullptr, QStringLiteral("B"), AccountType::Cash));
    EXPECT_EQ(account->defaultDoubleEntrySide(), c.contraSide);

    auto types =
        ValueTransformerRegistry::shared().valueTransformerForName(QStringLiteral("AccountTypeValueTransformer"));
    // Stops here when the name is not registered, since the next line dereferences the result.
    ASSERT_TRUE(types);
    EXPECT_EQ(types->transformedValue(QVariant::fromValue(c.code)).toString(), QString::fromLatin1(c.title));
    // Going back from title to code works because the thirteen titles are distinct; a new type
    // that reused a title would break the round trip.
    EXPECT_EQ(types->reverseTransformedValue(QString::fromLatin1(c.title)).value<FourCharCode>(), c.code);
    auto classes =
        ValueTransformerRegistry::shared().valueTransformerForName(QStringLiteral("AccountClassValueTransformer"));
    ASSERT_TRUE(classes);
    // Compared with `classTitle` rather than a literal, so this proves that the transformer and
    // the table agree, not what the wording is.
    EXPECT_EQ(classes->transformedValue(QVariant::fromValue(c.accountClass)).toString(),
              AccountType::classTitle(c.accountClass));
}

// Codes are spelled out instead of taken from the AccountType constants, so a change to a
// constant's value does not silently change the expectation with it. Expense is the one Eqty type
// whose normal side is debit. Liquidity levels overlap between classes: Bank, Credit Card and
// Expense are all 2. The name generator drops spaces because GoogleTest accepts only letters,
// digits and underscores in a case name: "Other Asset" becomes OtherAsset.
INSTANTIATE_TEST_SUITE_P(
    Thirteen, AccountTypes,
    ::testing::Values(TypeCase{fourCC("Cash"), "Cash", fourCC("Asst"), fourCC("Dbit"), fourCC("Crdt"), 1},
                      TypeCase{fourCC("Bank"), "Bank", fourCC("Asst"), fourCC("Dbit"), fourCC("Crdt"), 2},
                      TypeCase{fourCC("Invs"), "Investment", fourCC("Asst"), fourCC("Dbit"), fourCC("Crdt"), 3},
                      TypeCase{fourCC("Rcvb"), "Receivable", fourCC("Asst"), fourCC("Dbit"), fourCC("Crdt"), 4},
                      TypeCase{fourCC("GnrA"), "Other Asset", fourCC("Asst"), fourCC("Dbit"), fourCC("Crdt"), 5},
                      TypeCase{fourCC("CrCr"), "Credit Card", fourCC("Lblt"), fourCC("Crdt"), fourCC("Dbit"), 2},
                      TypeCase{fourCC("CrLn"), "Credit Line", fourCC("Lblt"), fourCC("Crdt"), fourCC("Dbit"), 2},
                      TypeCase{fourCC("Loan"), "Loan", fourCC("Lblt"), fourCC("Crdt"), fourCC("Dbit"), 3},
                      TypeCase{fourCC("Pybl"), "Payable", fourCC("Lblt"), fourCC("Crdt"), fourCC("Dbit"), 3},
                      TypeCase{fourCC("GnrL"), "Other Liability", fourCC("Lblt"), fourCC("Crdt"), fourCC("Dbit"), 4},
                      TypeCase{fourCC("GnEq"), "Equity", fourCC("Eqty"), fourCC("Crdt"), fourCC("Dbit"), 3},
                      TypeCase{fourCC("Incm"), "Income", fourCC("Eqty"), fourCC("Crdt"), fourCC("Dbit"), 1},
                      TypeCase{fourCC("Expn"), "Expense", fourCC("Eqty"), fourCC("Dbit"), fourCC("Crdt"), 2}),
    [](const auto& info) { return QString::fromLatin1(info.param.title).remove(QLatin1Char(' ')).toStdString(); });

// Registers the transformers once the test program has started, before the first test body runs;
// the lookups by name above depend on it.
class AccountTypeSetUp : public ::testing::Environment {
public:
    void SetUp() override { LedgerAccount::initializeValueTransformers(); }
};
// The variable exists so that the call happens during static initialization, ahead of
// RUN_ALL_TESTS. GoogleTest takes ownership of the environment, so it must not be deleted here.
const auto* const transformers = ::testing::AddGlobalTestEnvironment(new AccountTypeSetUp);

// A code missing from the table must give neutral answers (class 0, NoSide, level 0) instead of
// failing, so an account with such a type can still be read.
TEST(AccountTypeTable, UnknownTypeHasNoClassSideOrLevel) {
    LedgerBooks books;
    LedgerAccount* odd = books.account(nullptr, QStringLiteral("Odd"), fourCC("Zzzz"));
    EXPECT_EQ(odd->accountClass(), 0u);
    EXPECT_EQ(odd->defaultDoubleEntrySide(), AccountType::NoSide);
    EXPECT_EQ(odd->liquidityLevel(), 0);
    // Matches the thirteen rows above. A type added to the table needs a row there and a new count
    // here.
    EXPECT_EQ(AccountType::table().size(), 13u);
    // Cleared, the type becomes cash.
    odd->setNilValueForKey(QStringLiteral("type"));
    EXPECT_EQ(odd->type(), AccountType::Cash);
}

TEST(AccountTree, NestingLevelAndNameOrder) {
    LedgerBooks books;
    LedgerAccount* top = books.account(nullptr, QStringLiteral("Top"), AccountType::Expense);
    LedgerAccount* parent = top;
    // Each new account is hung under the one before, so `parent` ends at "Three": Top 0, One 1,
    // Two 2, Three 3.
    for (const char* name : {"One", "Two", "Three"}) {
        LedgerAccount* child = books.account(nullptr, QString::fromLatin1(name), AccountType::Expense);
        child->setParentAccount(parent);
        parent = child;
    }
    EXPECT_EQ(top->nestingLevel(), 0);
    EXPECT_EQ(parent->nestingLevel(), 3);
    // Counts direct children only; "Two" and "Three" lie deeper and are not included.
    EXPECT_EQ(top->childAccounts().size(), 1);

    // A null name, as opposed to the empty one below. It sorts before any named account here, and
    // the comparison is checked from both ends.
    LedgerAccount* unnamed = books.account(nullptr, QString(), AccountType::Cash);
    LedgerAccount* lower = books.account(nullptr, QStringLiteral("apple"), AccountType::Cash);
    EXPECT_EQ(unnamed->compare(top), -1);
    EXPECT_EQ(top->compare(unnamed), 1);
    EXPECT_EQ(top->compare(lower), -1); // case-sensitive, literal: upper case first
    LedgerAccount* empty = books.account(nullptr, QStringLiteral(""), AccountType::Cash);
    // Null and empty names rank as equal, so neither sorts ahead of the other.
    EXPECT_EQ(unnamed->compare(empty), 0);
}

TEST(AccountName, SetterPostsTheUpdate) {
    LedgerBooks books;
    LedgerAccount* account = books.account(nullptr, QStringLiteral("Old"), AccountType::Cash);
    QVariantMap seen;
    // The observation is limited to this context and must exist before the rename. It writes into
    // `seen` by reference, so `seen` is declared first and outlives it. A later post would
    // overwrite an earlier one, which means the expectations describe the last update posted.
    NotificationObservation observation(Notifying::DidUpdateNotification, books.context.get(),
                                        [&](const Notification& n) { seen = n.userInfo; });
    account->setName(QStringLiteral("New"));
    EXPECT_EQ(seen.value(Notifying::KeyKey).toString(), QStringLiteral("name"));
    EXPECT_EQ(seen.value(Notifying::OldValueKey).toString(), QStringLiteral("Old"));
    EXPECT_EQ(seen.value(Notifying::NewValueKey).toString(), QStringLiteral("New"));
}

// Books with CAD as home currency and as the general ledger's base. One USD is worth 1.25 CAD and
// one EUR 1.5 CAD. Bank and Food are created without a currency of their own.
class AccountCurrency : public ::testing::Test {
protected:
    void SetUp() override {
        cad = books.currency(QStringLiteral("CAD"), 1.0);
        usd = books.currency(QStringLiteral("USD"), 1.25);
        eur = books.currency(QStringLiteral("EUR"), 1.5);
        books.library->setHomeCurrency(cad);
        general = books.ledger(QStringLiteral("General Ledger"), cad);
        books.library->setGeneralLedger(general);
        bank = books.account(general, QStringLiteral("Bank"), AccountType::Bank);
        food = books.account(general, QStringLiteral("Food"), AccountType::Expense);
    }

    // Sum of the legs in base currency; zero, within rounding, means the entry balances.
    static double baseSum(JournalEntry* entry) {
        double sum = 0.0;
        for (LedgerTransaction* leg : entry->transactions())
            sum += leg->baseCurrencyAmount();
        return sum;
    }
    // Returns the first leg on the account, or null when the entry has none. The tests dereference
    // the result directly, so they must ask for an account they booked in that entry.
    static LedgerTransaction* legOf(JournalEntry* entry, LedgerAccount* account) {
        for (LedgerTransaction* leg : entry->transactions())
            if (leg->account() == account)
                return leg;
        return nullptr;
    }

    // The pointers below refer to objects that live in these books, so they are valid only as long
    // as this member is.
    LedgerBooks books;
    Currency* cad = nullptr;
    Currency* usd = nullptr;
    Currency* eur = nullptr;
    Ledger* general = nullptr;
    LedgerAccount* bank = nullptr;
    LedgerAccount* food = nullptr;
};

// Two entries with the bank on opposite sides, so that rerating must reach more than the first leg
// and work for credits and debits alike. Changing one leg's base amount would unbalance its entry
// unless the other side followed.
TEST_F(AccountCurrency, SwitchingReratesEveryLegAndKeepsEntriesBalanced) {
    JournalEntry* first = books.entry({{bank, -100.0}, {food, 100.0}});
    JournalEntry* second = books.entry({{bank, 40.0}, {food, -40.0}});
    bank->setCurrency(usd);
    for (JournalEntry* entry : {first, second}) {
        LedgerTransaction* leg = legOf(entry, bank);
        EXPECT_DOUBLE_EQ(leg->exchangeRate(), 1.25);
        EXPECT_EQ(leg->currencyAmount().currency(), usd);
        EXPECT_NEAR(baseSum(entry), 0.0, 1e-9);
    }
}

TEST_F(AccountCurrency, SubsidiaryLedgerTakesRatesInItsBaseUnits) {
    Ledger* euro = books.ledger(QStringLiteral("Euro books"), eur);
    LedgerAccount* account = books.account(euro, QStringLiteral("Euro bank"), AccountType::Bank);
    LedgerAccount* costs = books.account(euro, QStringLiteral("Euro costs"), AccountType::Expense);
    // The account was given no currency and takes the ledger's EUR. The figures below rest on
    // that, hence the hard stop.
    ASSERT_EQ(account->currency(), eur);
    JournalEntry* entry = books.entry({{account, -150.0}, {costs, 150.0}});
    account->setCurrency(usd);
    // Rates are kept per home unit but a leg needs them per unit of its ledger's base: 1.25 / 1.5,
    // about 0.8333 EUR for one USD. Using 1.25 directly would be right only in a ledger kept in
    // the home currency.
    EXPECT_DOUBLE_EQ(legOf(entry, account)->exchangeRate(), 1.25 / 1.5);
    EXPECT_NEAR(baseSum(entry), 0.0, 1e-9);
    // Back to the ledger's own base currency: one to one.
    account->setCurrency(eur);
    EXPECT_DOUBLE_EQ(legOf(entry, account)->exchangeRate(), 1.0);
    EXPECT_NEAR(baseSum(entry), 0.0, 1e-9);
}

TEST_F(AccountCurrency, EqualRatesOrNoRateLeaveLegsButRefreshTheirMoneyValue) {
    // PEG has the same rate as CAD, so there is nothing to recompute; XXX has 0, which stands for
    // no rate, so there is nothing to compute with.
    Currency* peg = books.currency(QStringLiteral("PEG"), 1.0);
    Currency* unrated = books.currency(QStringLiteral("XXX"), 0.0);
    JournalEntry* entry = books.entry({{bank, -100.0}, {food, 100.0}});
    LedgerTransaction* leg = legOf(entry, bank);
    ASSERT_EQ(leg->currencyAmount().currency(), cad);
    // Read before the loop, so both passes are held against the first state. The second pass
    // switches from PEG, not from CAD.
    const double amount = leg->amount();
    const double base = leg->baseCurrencyAmount();
    const double rate = leg->exchangeRate();
    for (Currency* next : {peg, unrated}) {
        bank->setCurrency(next);
        EXPECT_DOUBLE_EQ(leg->amount(), amount);
        EXPECT_DOUBLE_EQ(leg->baseCurrencyAmount(), base);
        EXPECT_DOUBLE_EQ(leg->exchangeRate(), rate);
        // The numbers stay but the currency inside the money value must change, so skipping the
        // rerate must not also skip refreshing that value.
        EXPECT_EQ(leg->currencyAmount().currency(), next);
    }
}

// A change from one type to another on a USD account. `movesToBase` tells whether it should end in
// the ledger's CAD or stay in USD.
struct TypeChange {
    const char* name;
    FourCharCode from;
    FourCharCode to;
    bool movesToBase;
};

// AccountCurrency already derives from `::testing::Test`. WithParamInterface adds the parameter
// without a second Test base, which TestWithParam would bring in.
class AccountTypeChange : public AccountCurrency, public ::testing::WithParamInterface<TypeChange> {};

TEST_P(AccountTypeChange, EquityClassTypesMoveIntoTheBaseCurrency) {
    const TypeChange& c = GetParam();
    // The currency is given explicitly, so even an Expense account can start in USD, as the last
    // two cases need.
    LedgerAccount* account = books.account(general, QStringLiteral("A"), c.from, usd);
    account->setType(c.to);
    EXPECT_EQ(account->type(), c.to);
    EXPECT_EQ(account->currency(), c.movesToBase ? cad : usd);
}

// The move is tied to a change into an Eqty type, not to being one: Expense set to Expense again
// keeps USD, and leaving Expense for Cash does not convert either.
INSTANTIATE_TEST_SUITE_P(Types, AccountTypeChange,
                         ::testing::Values(TypeChange{"BankToExpense", AccountType::Bank, AccountType::Expense, true},
                                           TypeChange{"IncomeToExpense", AccountType::Income, AccountType::Expense,
                                                      true},
                                           TypeChange{"CashToEquity", AccountType::Cash, AccountType::Equity, true},
                                           TypeChange{"ExpenseToCash", AccountType::Expense, AccountType::Cash, false},
                                           TypeChange{"SameType", AccountType::Expense, AccountType::Expense, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountCurrency, TypeChangeToExpenseReratesItsLegs) {
    LedgerAccount* wallet = books.account(general, QStringLiteral("Wallet"), AccountType::Cash, usd);
    // Balanced at the start: -20 USD at 1.25 is -25 CAD against 25. Once the wallet is in CAD its
    // rate is 1.0, and the entry has to be balanced anew.
    JournalEntry* entry = books.entry({{wallet, -20.0}, {food, 25.0}});
    wallet->setType(AccountType::Expense);
    EXPECT_EQ(wallet->currency(), cad);
    EXPECT_DOUBLE_EQ(legOf(entry, wallet)->exchangeRate(), 1.0);
    EXPECT_NEAR(baseSum(entry), 0.0, 1e-9);
}

TEST(AccountWithoutLedger, TypeChangeToExpenseLeavesNoCurrency) {
    LedgerBooks books;
    Currency* usd = books.currency(QStringLiteral("USD"), 1.25);
    LedgerAccount* loose = books.account(nullptr, QStringLiteral("Loose"), AccountType::Bank, usd);
    loose->setType(AccountType::Expense);
    // With no ledger there is no base currency to move into, so the old USD is dropped and the
    // account is left with none.
    EXPECT_EQ(loose->currency(), nullptr);
}

TEST(AccountSettings, ReadAndWriteTheSameRecordWithOrWithoutDomain) {
    LedgerBooks books;
    LedgerAccount* account = books.account(nullptr, QStringLiteral("Gains"), AccountType::Income);
    account->setDefaultValue(true, QStringLiteral("IsRealizedGainAccount"), QStringLiteral("System"));
    // A bool is read back as the integer 1, so callers should not expect the variant type they
    // wrote.
    EXPECT_EQ(account->defaultValueForKey(QStringLiteral("IsRealizedGainAccount"), QStringLiteral("System")),
              QVariant(1));
    // The domain is part of the match: the record written under "System" is not found without a
    // domain.
    EXPECT_FALSE(account->defaultValueForKey(QStringLiteral("IsRealizedGainAccount"), QString()).isValid());

    account->setDefaultValue(14, QStringLiteral("TextSize"), QString());
    // The second write replaces the value in the same record, and with it the number's kind: an
    // integer 14 gives way to a float 2.5. The count stays at two, one record per key and domain.
    account->setDefaultValue(2.5, QStringLiteral("TextSize"), QString());
    EXPECT_EQ(account->defaultValueForKey(QStringLiteral("TextSize"), QString()), QVariant::fromValue(2.5f));
    EXPECT_EQ(account->defaultValues().size(), 2);

    // Nil keeps the record, as an empty string.
    account->setDefaultValue(QVariant(), QStringLiteral("TextSize"), QString());
    EXPECT_EQ(account->defaultValues().size(), 2);
    EXPECT_EQ(account->defaultValueForKey(QStringLiteral("TextSize"), QString()), QVariant(QString()));

    // With two matching records (as a damaged or merged document may hold), a write is seen by the next read.
    auto* twin = books.context->insert<UserDefaultsValue>(UserDefaultsValue::EntityName);
    twin->setKey(QStringLiteral("IsRealizedGainAccount"));
    twin->setDomain(QStringLiteral("System"));
    // The first record holds 1 and the twin 0, while the value written next is 7. Were the write
    // to go to one record and the read to the other, the old 1 or 0 would show.
    twin->setObjectValue(0);
    account->addDefaultValuesObject(twin);
    account->setDefaultValue(7, QStringLiteral("IsRealizedGainAccount"), QStringLiteral("System"));
    EXPECT_EQ(account->defaultValueForKey(QStringLiteral("IsRealizedGainAccount"), QStringLiteral("System")),
              QVariant(7));
}

} // namespace
} // namespace wf
