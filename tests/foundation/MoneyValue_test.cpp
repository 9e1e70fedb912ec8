/*
 * Checks MoneyValue, which holds an amount in up to four roles (original, account, base and home),
 * each a currency with its own figure. Arithmetic works role by role, keeps the roles whose
 * currencies match, and rounds each by its own currency. Ordering compares the roles from home
 * back to original. The fixture supplies the currency objects and short builders that the tests
 * share.
 */
#include "foundation/MoneyValue.h"

#include "platform/core/Exception.h"
#include "support/TestCurrency.h"
#include "support/Values.h"

#include <QVariant>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// The values point to these currencies and the tests compare the addresses, so the currencies are
// members that outlive the values made in a test. JPY has no decimal places, which makes its
// rounding differ from the others.
class MoneyValueTest : public ::testing::Test {
protected:
    TestCurrency cad{QStringLiteral("CAD")};
    TestCurrency usd{QStringLiteral("USD")};
    TestCurrency eur{QStringLiteral("EUR")};
    TestCurrency jpy{QStringLiteral("JPY"), 0};

    // Original EUR, account USD, base JPY, home CAD.
    MoneyValue value(const char* original, const char* amount, const char* base, const char* home) {
        return MoneyValue(&eur, dec(original), &usd, dec(amount), &jpy, dec(base), &cad, dec(home));
    }
    MoneyValue homeOnly(const char* home) {
        return MoneyValue(nullptr, std::nullopt, nullptr, std::nullopt, nullptr, std::nullopt, &cad, dec(home));
    }
};

} // namespace

TEST_F(MoneyValueTest, PairWithOnlyOnePartIsDroppedWhole) {
    // The original pair has a currency but no amount, the account pair an amount but no currency.
    // Both go, and the complete pairs beside them stay.
    const MoneyValue v(&eur, std::nullopt, nullptr, dec("3"), &jpy, dec("4"), &cad, dec("5"));
    EXPECT_EQ(v.originalCurrency(), nullptr);
    EXPECT_FALSE(v.originalCurrencyAmount());
    EXPECT_EQ(v.currency(), nullptr);
    EXPECT_FALSE(v.amount());
    EXPECT_EQ(v.baseCurrency(), &jpy);
    EXPECT_EQ(v.baseCurrencyAmount(), dec("4"));
    EXPECT_EQ(v.homeCurrency(), &cad);
    EXPECT_EQ(v.homeCurrencyAmount(), dec("5"));
}

TEST_F(MoneyValueTest, AddingRoundsEachPairByItsOwnCurrency) {
    // Adding zero leaves the ties in place: 1.005 goes to 1.00, 1.015 to 1.02 and 2.5 to 2. The
    // home pair shows that rounding follows the addition: 0.025 + 0.005 is 0.03, while rounding
    // first would give 0.02.
    const auto sum = value("1.005", "1.015", "2.5", "0.025").moneyValueByAdding(value("0", "0", "0", "0.005"));
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->originalCurrency(), &eur);
    EXPECT_EQ(sum->originalCurrencyAmount(), dec("1.00")); // halves go to the even digit
    EXPECT_EQ(sum->amount(), dec("1.02"));
    EXPECT_EQ(sum->baseCurrencyAmount(), dec("2")); // no decimal places
    EXPECT_EQ(sum->homeCurrencyAmount(), dec("0.03"));
}

TEST_F(MoneyValueTest, OnlySharedCurrenciesSurviveArithmetic) {
    // Shares only the home currency: the other pairs are in different currency objects, even where
    // a code is the same.
    TestCurrency otherUsd{QStringLiteral("USD")};
    const MoneyValue other(&cad, dec("1"), &otherUsd, dec("1"), nullptr, std::nullopt, &cad, dec("2"));
    const auto sum = value("1", "1", "1", "1").moneyValueByAdding(other);
    ASSERT_TRUE(sum);
    EXPECT_FALSE(sum->originalCurrency());
    EXPECT_FALSE(sum->currency());
    EXPECT_FALSE(sum->baseCurrency());
    EXPECT_EQ(sum->homeCurrencyAmount(), dec("3"));

    // All four currencies occur on both sides, but in different positions. Pairs are matched
    // position by position, so nothing is shared and there is no result.
    const MoneyValue disjoint(&usd, dec("1"), &eur, dec("1"), &cad, dec("1"), &jpy, dec("1"));
    EXPECT_FALSE(value("1", "1", "1", "1").moneyValueByAdding(disjoint));
    EXPECT_FALSE(value("1", "1", "1", "1").moneyValueBySubtracting(disjoint));
    EXPECT_FALSE(MoneyValue().moneyValueByAdding(MoneyValue()));
}

TEST_F(MoneyValueTest, SubtractingIsReceiverMinusArgument) {
    const MoneyValue v = value("10", "20", "30", "40");
    // A pair that comes out as zero is kept, since a zero amount is not a missing one.
    const auto zero = v.moneyValueBySubtracting(v);
    ASSERT_TRUE(zero);
    for (const auto& amount :
         {zero->originalCurrencyAmount(), zero->amount(), zero->baseCurrencyAmount(), zero->homeCurrencyAmount()})
        EXPECT_EQ(amount, Decimal::zero());

    const auto difference = homeOnly("1").moneyValueBySubtracting(homeOnly("2.5"));
    ASSERT_TRUE(difference);
    EXPECT_EQ(difference->homeCurrencyAmount(), dec("-1.5"));
}

TEST_F(MoneyValueTest, ArithmeticWithNothingGivesTheReceiver) {
    const MoneyValue v = value("1", "2", "3", "4");
    // Here nullopt means nothing to add or take away, unlike an empty MoneyValue: adding two of
    // those gives no result.
    EXPECT_EQ(v.moneyValueByAdding(std::nullopt), v);
    EXPECT_EQ(v.moneyValueBySubtracting(std::nullopt), v);
}

TEST_F(MoneyValueTest, OverflowRaisesAsTheCurrencyDecides) {
    // Twice this amount is more than a Decimal can hold. The exception passes out of the addition
    // and is not turned into an empty result.
    const auto huge = homeOnly("99999999999999999999999999999999999999e127");
    EXPECT_THROW(huge.moneyValueByAdding(huge), Exception);
}

TEST_F(MoneyValueTest, OrdersByHomeThenBaseThenAccountThenOriginal) {
    const struct {
        MoneyValue a, b;
        int expected;
    } cases[] = {
        {value("9", "9", "9", "1"), value("0", "0", "0", "2"), -1},
        {value("0", "0", "1", "5"), value("0", "0", "2", "5"), -1}, // equal home amounts: base decides
        {value("0", "3", "1", "5"), value("0", "2", "1", "5"), 1},
        {value("2", "3", "1", "5"), value("1", "3", "1", "5"), 1},
        {value("1", "3", "1", "5"), value("1", "3", "1", "5"), 0},
        {MoneyValue(), MoneyValue(), 0},
        // An absent amount sorts after a present one at its level.
        {homeOnly("100"),
         MoneyValue(nullptr, std::nullopt, &usd, dec("1"), nullptr, std::nullopt, nullptr, std::nullopt), -1},
        {MoneyValue(), homeOnly("-100"), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.compare(c.b), c.expected);
        EXPECT_EQ(c.b.compare(c.a), -c.expected);
    }
    EXPECT_EQ(homeOnly("1").compare(std::nullopt), -1);
}

TEST_F(MoneyValueTest, OrderingIsAStrictWeakOrderWithMissingAmounts) {
    // The mix that makes "absent counts as the same" cyclic: home missing on one side only.
    const MoneyValue none;
    // If absent amounts counted as equal, the first three would form a cycle: base puts the second
    // before the first (1 < 5) and the first before the third (5 < 9), but home puts the third
    // before the second (1 < 3). Sorting needs an order without such loops.
    const std::vector<MoneyValue> values = {
        MoneyValue(nullptr, std::nullopt, nullptr, std::nullopt, &jpy, dec("5"), nullptr, std::nullopt),
        MoneyValue(nullptr, std::nullopt, nullptr, std::nullopt, &jpy, dec("1"), &cad, dec("3")),
        MoneyValue(nullptr, std::nullopt, nullptr, std::nullopt, &jpy, dec("9"), &cad, dec("1")),
        homeOnly("3"),
        none,
        value("1", "2", "3", "3"),
        MoneyValue(nullptr, std::nullopt, &usd, dec("0"), nullptr, std::nullopt, nullptr, std::nullopt),
    };
    for (const auto& a : values) {
        EXPECT_EQ(a.compare(a), 0);
        for (const auto& b : values) {
            EXPECT_EQ(a.compare(b), -b.compare(a));
            for (const auto& c : values) {
                if (a.compare(b) <= 0 && b.compare(c) <= 0)
                    EXPECT_LE(a.compare(c), 0) << "transitivity";
                if (a.compare(b) == 0 && b.compare(c) == 0)
                    EXPECT_EQ(a.compare(c), 0) << "equivalence is transitive";
            }
        }
    }
}

TEST_F(MoneyValueTest, TravelsInAVariantAsAValue) {
    const MoneyValue v = value("1", "2", "3", "4");
    const QVariant variant = QVariant::fromValue(v);
    ASSERT_EQ(variant.metaType(), QMetaType::fromType<MoneyValue>());
    EXPECT_EQ(variant.value<MoneyValue>(), v);
    // QVariant compares through the equality of MoneyValue, so separately built values match by
    // content, and a different home amount alone sets them apart.
    EXPECT_EQ(variant, QVariant::fromValue(value("1", "2", "3", "4")));
    EXPECT_NE(variant, QVariant::fromValue(value("1", "2", "3", "5")));
}
