/*
 * Checks the transformers that turn one QVariant into another, and the registry that hands them
 * out by name. Each test feeds values in and looks at the type of the result as well as its
 * number, then goes the other way where the transformer allows it. Input that can't be transformed
 * shows up as an invalid QVariant, while reversing a one-way transformer raises. The registry
 * tests cover both the shared instance, which must be filled before use, and a local one whose
 * entries are replaced and removed.
 */
#include "foundation/ArrayCountTransformer.h"
#include "foundation/EnumeratedValueTransformer.h"
#include "foundation/LengthValueTransformer.h"
#include "foundation/MoneyValue.h"
#include "foundation/NegateNumberTransformer.h"
#include "foundation/ValueTransformerRegistry.h"
#include "platform/core/Exception.h"
#include "platform/core/FourCharCode.h"
#include "support/TestCurrency.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

using namespace wf;

TEST(NegateNumberTransformer, IntegersOrDoublesByNumberType) {
    NegateNumberTransformer doubles;
    // The default type negates as a double, whatever number type goes in.
    EXPECT_EQ(doubles.numberType(), 3);
    const QVariant zero = doubles.transformedValue(0);
    EXPECT_EQ(zero.typeId(), QMetaType::Double);
    // Negative zero compares equal to zero, so only the sign bit can tell them apart.
    EXPECT_TRUE(std::signbit(zero.toDouble())) << "0 becomes a negative zero";
    EXPECT_EQ(doubles.transformedValue(2.5).toDouble(), -2.5);
    EXPECT_EQ(doubles.reverseTransformedValue(-2.5).toDouble(), 2.5);

    NegateNumberTransformer integers(NegateNumberTransformer::IntegerType);
    EXPECT_EQ(integers.transformedValue(7), QVariant(qlonglong(-7)));
    // 2.9 is cut to 2 and then negated; rounding would have given -3.
    EXPECT_EQ(integers.transformedValue(2.9).toLongLong(), -2) << "the integer value, truncated";
    // The negation of the smallest 32-bit integer doesn't fit in 32 bits, so the result has to be
    // computed in 64.
    EXPECT_EQ(integers.transformedValue(std::numeric_limits<int32_t>::min()).toLongLong(), 2147483648LL);
    EXPECT_EQ(integers.reverseTransformedValue(-7).toLongLong(), 7);
}

// A report negates its money totals for display; read as a double a money value was 0.
TEST(NegateNumberTransformer, MoneyStaysMoneyWithEveryAmountNegated) {
    const test::TestCurrency cad{QStringLiteral("CAD")};
    const test::TestCurrency usd{QStringLiteral("USD")};
    // The money value hands back the address of its currency, as the check against &usd shows, so
    // the currencies are declared first and outlive it. The original amount differs from the other
    // two so that a mix-up would show.
    const MoneyValue total(&usd, Decimal(int64_t(-25)), &cad, Decimal(int64_t(-37)), &cad, Decimal(int64_t(-37)),
                           nullptr, std::nullopt);
    // The default transformer works in doubles, yet a money value must come back as a money value.
    const QVariant negated = NegateNumberTransformer().transformedValue(QVariant::fromValue(total));
    // Stops the test on a wrong type, since value() would otherwise return a default-made money
    // value and the later failures would mislead.
    ASSERT_EQ(negated.metaType(), QMetaType::fromType<MoneyValue>());
    const MoneyValue money = negated.value<MoneyValue>();
    EXPECT_EQ(money.originalCurrency(), &usd);
    EXPECT_EQ(money.originalCurrencyAmount(), Decimal(int64_t(25)));
    EXPECT_EQ(money.amount(), Decimal(int64_t(37)));
    EXPECT_EQ(money.baseCurrencyAmount(), Decimal(int64_t(37)));
    EXPECT_FALSE(money.homeCurrency());
}

TEST(LengthValueTransformer, PointsToUnitsAndBack) {
    LengthValueTransformer inches(72.0);
    // 144 points at 72 to the unit are 2 units; the reverse multiplies by the same factor.
    EXPECT_EQ(inches.transformedValue(144).toDouble(), 2.0);
    EXPECT_EQ(inches.reverseTransformedValue(2).toDouble(), 144.0);
    // Without a factor the result is 0 rather than infinity.
    LengthValueTransformer unset;
    EXPECT_EQ(unset.transformedValue(144).toDouble(), 0.0) << "no division by zero";
}

TEST(ArrayCountTransformer, CountsCollectionsOnly) {
    ArrayCountTransformer count;
    EXPECT_EQ(count.transformedValue(QVariantList{1, 2, 3}), QVariant(3));
    EXPECT_EQ(count.transformedValue(QStringList{"a"}), QVariant(1));
    EXPECT_EQ(count.transformedValue(QVariantMap{{"a", 1}, {"b", 2}}), QVariant(2));
    // An empty list is still a collection and gives a valid 0, unlike the string below, which
    // gives no value at all rather than its length.
    EXPECT_EQ(count.transformedValue(QVariantList{}), QVariant(0));
    EXPECT_FALSE(count.transformedValue(QStringLiteral("abc")).isValid());
    EXPECT_FALSE(count.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(count.allowsReverseTransformation());
    // A count can't be turned back into a collection, so trying raises instead of returning an
    // invalid value.
    EXPECT_THROW(count.reverseTransformedValue(3), Exception);
}

TEST(EnumeratedValueTransformer, TextsForValuesAndBack) {
    // The keys are four-character codes held as 64-bit integers. "Money" is listed twice on
    // purpose, to fix what the reverse lookup does with it.
    const EnumeratedValueTransformer types({
        {qlonglong(fourCC("Asst")), QStringLiteral("Asset")},
        {qlonglong(fourCC("Cash")), QStringLiteral("Money")},
        {qlonglong(fourCC("Bank")), QStringLiteral("Money")},
    });
    EXPECT_EQ(types.transformedValue(qlonglong(fourCC("Asst"))), QVariant(QStringLiteral("Asset")));
    EXPECT_EQ(types.transformedValue(int(fourCC("Asst"))), QVariant(QStringLiteral("Asset"))) << "any integer kind";
    EXPECT_FALSE(types.transformedValue(qlonglong(fourCC("Eqty"))).isValid());
    EXPECT_FALSE(types.transformedValue(QVariant()).isValid());
    // Two codes share a text: the last in table order wins.
    EXPECT_EQ(types.reverseTransformedValue(QStringLiteral("Money")), QVariant(qlonglong(fourCC("Bank"))));
    EXPECT_FALSE(types.reverseTransformedValue(QStringLiteral("Nothing")).isValid());
}

TEST(ValueTransformerRegistry, StandardTransformersByName) {
    // Has to run before the lookups below, as it puts the named transformers into the shared
    // registry.
    registerStandardValueTransformers();
    const ValueTransformerRegistry& registry = ValueTransformerRegistry::shared();
    // An unknown name fails the expectation and yields an invalid value, so one missing entry
    // doesn't crash the remaining checks.
    const auto transform = [&](const char* name, const QVariant& value) {
        const auto transformer = registry.valueTransformerForName(QString::fromLatin1(name));
        EXPECT_TRUE(transformer) << name;
        return transformer ? transformer->transformedValue(value) : QVariant();
    };
    // 36 points at 72 to the inch.
    EXPECT_EQ(transform("PointsToInches", 36).toDouble(), 0.5);
    EXPECT_EQ(transform("PointsToCentimetres", 283).toDouble(), 10.0); // 28.3 points per centimetre
    EXPECT_EQ(transform("NegateIntegerTransformer", 4).toLongLong(), -4);
    EXPECT_EQ(transform("NegateDoubleTransformer", 4.5).toDouble(), -4.5);
    EXPECT_EQ(transform("ArrayCountTransformer", QVariantList{1}).toInt(), 1);
    EXPECT_FALSE(registry.valueTransformerForName(QStringLiteral("Unknown")));
}

TEST(ValueTransformerRegistry, ReplacedTransformerStaysAliveForItsHolders) {
    ValueTransformerRegistry registry;
    registry.setValueTransformer(std::make_shared<LengthValueTransformer>(72.0), QStringLiteral("Length"));
    // The lookup shares ownership, so this holder keeps the first transformer after the name gets
    // another one.
    const auto held = registry.valueTransformerForName(QStringLiteral("Length"));
    registry.setValueTransformer(std::make_shared<LengthValueTransformer>(10.0), QStringLiteral("Length"));
    // Still the factor 72: 144 / 72 = 2. A new lookup uses the factor 10: 100 / 10 = 10.
    EXPECT_EQ(held->transformedValue(144).toDouble(), 2.0);
    EXPECT_EQ(registry.valueTransformerForName(QStringLiteral("Length"))->transformedValue(100).toDouble(), 10.0);
    // Registering null removes the name itself instead of leaving an empty entry.
    registry.setValueTransformer(nullptr, QStringLiteral("Length"));
    EXPECT_TRUE(registry.valueTransformerNames().isEmpty());
}
