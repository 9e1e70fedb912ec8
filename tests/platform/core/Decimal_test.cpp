/*
 * Pins down the decimal type: reading and printing, rounding, arithmetic, faults, ordering,
 * hashing and conversion to and from binary numbers. Many tests run a table of cases whose values
 * are written as text and read through D, so a break in parsing shows up far beyond the parsing
 * test. Equality compares values, not digits, so tests that care about the form compare printed
 * text or the mantissa and exponent instead. The random cases use fixed seeds and repeat from run
 * to run.
 */
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "support/Values.h"

#include <QHash>
#include <QVariant>
#include <charconv>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>

// GoogleTest finds PrintTo through the namespace of the printed type, so this one has to stand in
// the global namespace with QString and the next one in wf with Decimal.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace wf {
void PrintTo(const Decimal& d, std::ostream* os) { *os << d.toString().toStdString(); }
} // namespace wf

using namespace wf;
using namespace wf::test;

namespace {

// Reads a literal of a test. A malformed one is reported as a failure and yields NaN, so the test
// goes on; the report matters because NaN equals NaN here and a comparison of two bad literals
// would pass.
Decimal D(const char* text) {
    const std::optional<Decimal> d = Decimal::fromString(std::string_view(text));
    if (!d)
        ADD_FAILURE() << "not a number: " << text;
    return d.value_or(Decimal::notANumber());
}

// The largest whole number of 38 digits. One more makes 10^38, which has 39 places but a single
// significant digit and so is still held exactly.
const char* const kNines38 = "99999999999999999999999999999999999999";

} // namespace

// The results are compared as text, since comparing values would not notice a trailing zero, a
// leading plus or a minus before zero.
TEST(Decimal, ParsesAndPrintsInMinimalForm) {
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"000.000", "0"},
        {"1.50", "1.5"},
        {"+1.5", "1.5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"-2", "-2"},
        {"1e2", "100"},
        {"1E+2", "100"},
        {"1e-3", "0.001"},
        {"-12.345e1", "-123.45"},
        {"0.00012300", "0.000123"},
        {"12345678901234567890.123", "12345678901234567890.123"},
        // More than 38 significant digits round (plain), in the integer and in the fraction.
        {"123456789012345678901234567890123456785", "123456789012345678901234567890123456790"},
        {"0.123456789012345678901234567890123456785", "0.12345678901234567890123456789012345679"},
        {"999999999999999999999999999999999999995", "1000000000000000000000000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D(c.text).toString(), QString::fromLatin1(c.printed)) << c.text;
    // Edges of the exponent range; the mantissa absorbs what the exponent cannot.
    EXPECT_EQ(D("1e127").toString(), QStringLiteral("1") + QString(127, QLatin1Char('0')));
    // 128 decimal places in all: 127 zeros and then the digit.
    EXPECT_EQ(D("1e-128").toString(), QStringLiteral("0.") + QString(127, QLatin1Char('0')) + QStringLiteral("1"));
    // The highest exponent is 127, so 1e150 is held as 10^23 times 10^127. With 38 digits the
    // mantissa can take up 37 places at most, which is why 1e165 is refused in the next test.
    EXPECT_EQ(D("1e150").toString(), QStringLiteral("1") + QString(150, QLatin1Char('0')));
    EXPECT_EQ(D("2.5").toString(QLatin1Char(',')), QStringLiteral("2,5"));
    // The separator given to the parser takes the place of the point; it is not accepted besides
    // it, as the next test shows with 1.5 read with a comma.
    EXPECT_EQ(Decimal::fromString(QStringLiteral("-2,5"), QLatin1Char(','))->toString(), QStringLiteral("-2.5"));
    EXPECT_EQ(Decimal::notANumber().toString(), QStringLiteral("NaN"));
}

TEST(Decimal, RejectsTextThatIsNotANumberInRange) {
    // Spaces are not trimmed, and a sign, point or exponent needs its digits. The last text is a
    // digit one from another script: a digit to Unicode, but not to the parser. Text too small for
    // the range, such as 1e-170, is refused and not read as zero.
    for (const char* text : {"",   "-",  "+",    ".",   "-.",    "e5",  "1e",  "1e+",   "1.2.3",  "1,5", " 1",
                             "1 ", "1x", "0x10", "--1", "1e5.5", "NaN", "inf", "1e165", "1e-170", "١"}) {
        EXPECT_FALSE(Decimal::fromString(std::string_view(text)).has_value()) << text;
        // The QString overload gets the same texts, so that the two ways in cannot drift apart.
        EXPECT_FALSE(Decimal::fromString(QString::fromUtf8(text)).has_value()) << text;
    }
    EXPECT_FALSE(Decimal::fromString(QStringLiteral("1.5"), QLatin1Char(',')).has_value());
    // Zero needs no range, whatever its exponent.
    EXPECT_TRUE(Decimal::fromString(std::string_view("0e999")).has_value());
}

TEST(Decimal, RoundsToScaleByEachMode) {
    using M = RoundingMode;
    struct Case {
        const char* value;
        int scale;
        M mode;
        const char* expected;
    } cases[] = {
        // Ties
        {"2.345", 2, M::Plain, "2.35"},
        {"2.345", 2, M::Bankers, "2.34"},
        {"2.355", 2, M::Bankers, "2.36"},
        {"2.345", 2, M::Down, "2.34"},
        {"2.345", 2, M::Up, "2.35"},
        {"-2.345", 2, M::Plain, "-2.35"},
        {"-2.345", 2, M::Bankers, "-2.34"},
        {"-2.355", 2, M::Bankers, "-2.36"},
        {"-2.345", 2, M::Down, "-2.35"},
        {"-2.345", 2, M::Up, "-2.34"},
        {"2.5", 0, M::Bankers, "2"},
        {"3.5", 0, M::Bankers, "4"},
        {"-0.5", 0, M::Plain, "-1"},
        {"0.5", 0, M::Plain, "1"},
        // Not ties: a digit below the tie decides, also for bankers.
        {"2.3450001", 2, M::Bankers, "2.35"},
        {"2.3449999", 2, M::Plain, "2.34"},
        {"-2.3400001", 2, M::Down, "-2.35"},
        {"2.3400001", 2, M::Up, "2.35"},
        {"2.3499999", 2, M::Down, "2.34"},
        // Already within the scale: untouched.
        {"1.5", 2, M::Plain, "1.5"},
        {"-7", 0, M::Down, "-7"},
        // To zero and carrying into a new digit.
        {"0.004", 2, M::Plain, "0"},
        {"-0.004", 2, M::Up, "0"},
        {"0.001", 2, M::Up, "0.01"},
        {"-0.001", 2, M::Down, "-0.01"},
        {"9.995", 2, M::Plain, "10"},
        {"-9.995", 2, M::Bankers, "-10"},
        // Negative scales round to tens and hundreds; many dropped digits go through the wide path.
        {"1250", -2, M::Bankers, "1200"},
        {"1350", -2, M::Bankers, "1400"},
        {"149", -2, M::Plain, "100"},
        {"0.12345678901234567890123456789012345", 30, M::Plain, "0.12345678901234567890123456789"},
        {"12345678901234567890123456.5", 0, M::Bankers, "12345678901234567890123456"},
        {"1e-100", 2, M::Up, "0.01"},
        {"-1e-100", 2, M::Up, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(D(c.value).rounded(c.scale, c.mode), D(c.expected))
            << c.value << " scale " << c.scale << " mode " << int(c.mode);
        const DecimalHandler h(c.mode, c.scale);
        // The same rounding through a handler, compared as text this time: -0.004 rounded up has
        // to print as 0 without a minus sign, and 9.995 as 10 without decimals.
        EXPECT_EQ(D(c.value).rounding(h).toString(), QString::fromLatin1(c.expected)) << c.value;
    }
}

TEST(Decimal, ArithmeticRoundsToTheBehaviourScale) {
    const DecimalHandler cents(RoundingMode::Bankers, 2);
    // A currency with two places: 0.015 and 0.025 both round to the even 0.02.
    EXPECT_EQ(D("0.01").adding(D("0.005"), &cents), D("0.02"));
    EXPECT_EQ(D("0.02").adding(D("0.005"), &cents), D("0.02"));
    // Adding zero still rounds the result to the scale, so an operand with more places than the
    // scale does not pass through unchanged: 1.005 is a tie and goes to the even 1.00.
    EXPECT_EQ(D("1.005").adding(D("0"), &cents), D("1.00"));
    EXPECT_EQ(D("1.015").adding(D("0.000"), &cents), D("1.02"));
    EXPECT_EQ(D("10").subtracting(D("0.125"), &cents), D("9.88"));
    EXPECT_EQ(D("1.25").multiplying(D("1.1"), &cents), D("1.38")); // 1.375
    // The exact quotient 0.125 is a tie between 0.12 and 0.13, and bankers takes the even one.
    // Below, the same digits with a minus sign give -0.13 by Down and -0.12 by Up.
    EXPECT_EQ(D("1").dividing(D("8"), &cents), D("0.12"));
    EXPECT_EQ(D("-1").dividing(D("8"), &cents), D("-0.12"));
    EXPECT_EQ(D("1").dividing(D("3"), &cents), D("0.33"));
    EXPECT_EQ(D("2").dividing(D("3"), &cents), D("0.67"));
    EXPECT_EQ(D("123456789.12").dividing(D("0.0001"), &cents), D("1234567891200"));
    const DecimalHandler floor(RoundingMode::Down, 2), ceiling(RoundingMode::Up, 2);
    EXPECT_EQ(D("-1").dividing(D("8"), &floor), D("-0.13"));
    EXPECT_EQ(D("-1").dividing(D("8"), &ceiling), D("-0.12"));
    EXPECT_EQ(D("1").dividing(D("3"), &ceiling), D("0.34"));
    // The quotient is rounded once, not first to 38 digits and then to the scale.
    const DecimalHandler whole(RoundingMode::Plain, 0);
    // The quotient lies just under a half. Were it brought to 0.5 on the way, plain rounding would
    // then make it 1.
    EXPECT_EQ(D("0.49999999999999999999999999999999999999").dividing(D("1"), &whole), D("0"));
    EXPECT_EQ(
        D("4999999999999999999999999999999999999.9").dividing(D("10000000000000000000000000000000000000"), &whole),
        D("0"));
}

// With no behaviour passed, the operators round to 38 significant digits only where the exact
// result needs more. 1e20 plus 1e-17 just fits, with 21 digits before the point and 17 after it.
TEST(Decimal, ArithmeticWithoutScaleIsExactUpTo38Digits) {
    struct Case {
        char op;
        const char* a;
        const char* b;
        const char* expected;
    } cases[] = {
        {'+', "1.1", "2.22", "3.32"},
        {'+', "-1.1", "2.22", "1.12"},
        {'-', "1.1", "2.22", "-1.12"},
        {'-', "5", "5.00", "0"},
        {'+', "1e20", "1e-17", "100000000000000000000.00000000000000001"},
        {'+', kNines38, "1", "100000000000000000000000000000000000000"},
        // 39 digits round to 38 (plain): the tie goes up, below it goes down.
        {'+', kNines38, "0.5", "100000000000000000000000000000000000000"},
        {'+', "12345678901234567890123456789012345678", "0.4", "12345678901234567890123456789012345678"},
        {'+', "1", "1e-100", "1"},
        {'-', "1", "1e-100", "1"},
        {'*', "1.5", "-2", "-3"},
        {'*', "12345678901234567890", "98765432109876543210", "1219326311370217952237463801111263526900"},
        {'*', kNines38, kNines38, "9999999999999999999999999999999999999800000000000000000000000000000000000000"},
        {'/', "1", "3", "0.33333333333333333333333333333333333333"},
        {'/', "2", "3", "0.66666666666666666666666666666666666667"},
        {'/', "-10", "4", "-2.5"},
        {'/', "121932631124828532112251181221", "123456789012345678901", "987654321"},
        {'/', "1", "123456789012345678901", "0.0000000000000000000081000000729000006634053960363970749259"},
        {'/', "1e-100", "1e27", "1e-127"},
    };
    for (const Case& c : cases) {
        const Decimal a = D(c.a), b = D(c.b);
        // Any sign other than the first three divides, so a new operation in the table needs its
        // own branch here.
        const Decimal r = c.op == '+' ? a + b : c.op == '-' ? a - b : c.op == '*' ? a * b : a / b;
        EXPECT_EQ(r, D(c.expected)) << c.a << ' ' << c.op << ' ' << c.b;
    }
    // Rounding modes see the lost tail, however far below it lies.
    const DecimalHandler up(RoundingMode::Up), down(RoundingMode::Down);
    EXPECT_EQ(D("1").adding(D("1e-100"), &up), D("1.0000000000000000000000000000000000001"));
    // Below 1 the 38 digits begin one place further right, so the next value under 1 is 1 -
    // 10^-38, while the next one above 1 is 1 + 10^-37.
    EXPECT_EQ(D("1").subtracting(D("1e-100"), &down), D("0.99999999999999999999999999999999999999"));
    // The exact result lies a little below -1, and rounding up moves it toward zero, back to -1.
    // The next line does the same from just below 1.
    EXPECT_EQ(D("-1").subtracting(D("1e-100"), &up), D("-1"));
    EXPECT_EQ(D("1").subtracting(D("1e-100"), &up), D("1"));
}

TEST(Decimal, FaultsRaiseOrSubstituteAsTheHandlerSays) {
    // The largest mantissa at the highest exponent, and next to it the smallest positive value.
    // One step of ten beyond either leaves the range.
    const Decimal huge = D("99999999999999999999999999999999999999e127");
    const Decimal tiny = D("1e-128");
    struct Case {
        const char* what;
        // Takes the behaviour as an argument, so that one and the same operation runs under both
        // the raising and the quiet handler.
        std::function<Decimal(const DecimalBehavior*)> op;
        const QString& exceptionName;
        // Overflow and division by zero give NaN, underflow gives zero and lost precision the
        // rounded value. The last case needs 1.5e-128, whose second digit would take an exponent
        // of -129, so it rounds to 2e-128.
        Decimal quietResult; // when the handler does not raise
    } cases[] = {
        {"overflow", [&](auto b) { return huge.multiplying(D("10"), b); }, ExceptionName::DecimalOverflow,
         Decimal::notANumber()},
        {"overflow by adding", [&](auto b) { return huge.adding(huge, b); }, ExceptionName::DecimalOverflow,
         Decimal::notANumber()},
        {"power overflow", [&](auto b) { return D("10").raisingToPower(200, b); }, ExceptionName::DecimalOverflow,
         Decimal::notANumber()},
        {"power of 10 overflow", [&](auto b) { return D("1").multiplyingByPowerOf10(200, b); },
         ExceptionName::DecimalOverflow, Decimal::notANumber()},
        {"underflow", [&](auto b) { return tiny.dividing(D("10"), b); }, ExceptionName::DecimalUnderflow, Decimal()},
        {"underflow by multiplying", [&](auto b) { return tiny.multiplying(tiny, b); }, ExceptionName::DecimalUnderflow,
         Decimal()},
        {"power underflow", [&](auto b) { return D("0.1").raisingToPower(200, b); }, ExceptionName::DecimalUnderflow,
         Decimal()},
        {"divide by zero", [&](auto b) { return D("1").dividing(Decimal(), b); }, ExceptionName::DivideByZero,
         Decimal::notANumber()},
        {"zero by zero", [&](auto b) { return Decimal().dividing(D("0.00"), b); }, ExceptionName::DivideByZero,
         Decimal::notANumber()},
        {"loss of precision", [&](auto b) { return D("1").dividing(D("3"), b); }, ExceptionName::DecimalExactness,
         D("0.33333333333333333333333333333333333333")},
        {"loss at the exponent floor", [&](auto b) { return tiny.multiplying(D("1.5"), b); },
         ExceptionName::DecimalExactness, D("2e-128")},
    };
    const DecimalHandler raising(RoundingMode::Plain, DecimalBehavior::NoScale, true, true, true, true);
    const DecimalHandler quiet(RoundingMode::Plain, DecimalBehavior::NoScale, false, false, false, false);
    for (const Case& c : cases) {
        EXPECT_EQ(raisedName([&] { c.op(&raising); }), c.exceptionName) << c.what;
        const Decimal r = c.op(&quiet);
        EXPECT_EQ(r, c.quietResult) << c.what;
        // Checked apart from equality, so that a comparison which took NaN and zero for the same
        // value could not hide a wrong substitute.
        EXPECT_EQ(r.isNaN(), c.quietResult.isNaN()) << c.what;
    }
    // The default handler raises on all but loss of precision.
    EXPECT_EQ(raisedName([&] { (void)(D("1") / Decimal()); }), ExceptionName::DivideByZero);
    EXPECT_EQ(raisedName([&] { (void)(huge * D("10")); }), ExceptionName::DecimalOverflow);
    // An empty name means that nothing was raised: a third is rounded to 38 digits without
    // complaint.
    EXPECT_EQ(raisedName([&] { (void)(D("1") / D("3")); }), QString());
    // Rounding to the behaviour's scale is no loss of precision, and a result rounded to zero by the scale
    // is no underflow.
    const DecimalHandler strictCents(RoundingMode::Bankers, 2, true, true, true, true);
    EXPECT_EQ(raisedName([&] { (void)D("1").dividing(D("3"), &strictCents); }), QString());
    // The sum 0.002 becomes 0.00 at two places. This handler raises on each kind of fault, so
    // taking that zero for an underflow would end the test with an exception.
    EXPECT_EQ(D("0.001").adding(D("0.001"), &strictCents), Decimal());
}

TEST(Decimal, NaNPropagatesAndSortsFirst) {
    const Decimal nan = Decimal::notANumber();
    EXPECT_TRUE((nan + D("1")).isNaN());
    EXPECT_TRUE((D("1") * nan).isNaN());
    // NaN goes before the check of the divisor: this gives NaN and does not raise, though a number
    // divided by zero does.
    EXPECT_TRUE((nan / Decimal()).isNaN());
    EXPECT_TRUE(nan.rounded(2, RoundingMode::Plain).isNaN());
    // Unlike a double's NaN, this one equals itself and has a fixed place below the numbers, so
    // sorting and lookup stay well defined with NaN among the values.
    EXPECT_EQ(nan, Decimal::notANumber());
    EXPECT_LT(nan, D("-1e127"));
    EXPECT_NE(nan, Decimal());
}

TEST(Decimal, OrdersNumericallyAcrossExponents) {
    // Each row is strictly ascending.
    const std::vector<std::vector<const char*>> rows = {
        {"-1e127", "-100", "-99.99", "-1", "-0.5", "-1e-128", "0", "1e-128", "0.001", "0.5", "0.99", "1", "1.01",
         "9.999", "10", "99999999999999999999999999999999999999", "1e38", "1e127"},
    };
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            for (size_t j = 0; j < row.size(); ++j) {
                // Each value meets each other one in both orders, and itself, so the sign has to
                // flip when the operands are swapped and be zero on the diagonal.
                const int expected = i < j ? -1 : (i > j ? 1 : 0);
                EXPECT_EQ(D(row[i]).compare(D(row[j])), expected) << row[i] << " vs " << row[j];
            }
    struct Same {
        const char* a;
        const char* b;
    } same[] = {{"1.0", "1.00"},     {"1", "1.000000000000000000000000000000000000"},
                {"0", "-0.000"},     {"100", "1e2"},
                {"-2.50", "-25e-1"}, {"0", "0e100"}};
    for (const Same& s : same) {
        EXPECT_EQ(D(s.a), D(s.b)) << s.a << " vs " << s.b;
        // Equal values must hash alike whatever their digits, or a QHash would lose 2.5 when it
        // was stored as 2.50.
        EXPECT_EQ(qHash(D(s.a), 7), qHash(D(s.b), 7)) << s.a << " vs " << s.b;
    }
    // Built from the parts directly, 250 times 10^-2 keeps its trailing zero, which parsing might
    // have dropped before the comparison or the hash saw it.
    EXPECT_EQ(Decimal(250, -2, false), D("2.5"));
    EXPECT_EQ(qHash(Decimal(250, -2, false)), qHash(D("2.5")));
    EXPECT_EQ(Decimal(25, -1, true).compare(D("-2.5")), 0);
}

TEST(Decimal, TravelsInQVariantWithValueEquality) {
    const QVariant a = QVariant::fromValue(D("1.0")), b = QVariant::fromValue(D("1.00")),
                   c = QVariant::fromValue(D("2"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.value<Decimal>(), D("1"));
    QHash<Decimal, int> hash;
    hash.insert(D("1.50"), 1);
    // A missing key would give 0, so the 1 shows that 1.5 found the entry stored under 1.50.
    EXPECT_EQ(hash.value(D("1.5")), 1);
}

// A double is taken by the shortest digits that read back as it, not by its exact binary value.
// 0.1 therefore becomes 0.1, while 0.1 + 0.2 keeps its visible error. 9007199254740993 is no
// double at all: the literal is already ...992 before the conversion starts.
TEST(Decimal, ConvertsFromAndToDoubleThroughShortestDigits) {
    struct Case {
        double value;
        const char* digits;
    } cases[] = {
        {2.675, "2.675"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-1234.5678, "-1234.5678"},
        {1e-7, "0.0000001"},
        {123456789012345680.0, "123456789012345680"},
        {1e100, "1e100"},
        {1.2345678901234567e-100, "1.2345678901234567e-100"},
        {-0.0, "0"},
        // From 2^53 on, the plain form would spell out the binary tail; the shortest digits do not.
        {12345678901234567890.0, "12345678901234567000"},
        {9007199254740993.0, "9007199254740992"},
        {18446744073709551616.0, "18446744073709552000"},
        {-98765432109876543210.0, "-98765432109876540000"},
        {1e22, "1e22"},
    };
    for (const Case& c : cases) {
        const Decimal d = Decimal::fromDouble(c.value);
        EXPECT_EQ(d, D(c.digits)) << c.digits;
        EXPECT_EQ(d.toDouble(), c.value) << c.digits;
    }
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. Through the digits it is a true tie and goes to the even 2.68.
    EXPECT_EQ(Decimal::fromDouble(2.675).rounded(2, RoundingMode::Bankers), D("2.68"));
    EXPECT_EQ(Decimal::fromDouble(2.665).rounded(2, RoundingMode::Bankers), D("2.66"));
    EXPECT_TRUE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(1e300).isNaN());   // beyond the range
    // The two ends differ: a double too large for the range becomes NaN, one too small becomes
    // zero.
    EXPECT_EQ(Decimal::fromDouble(5e-324), Decimal()); // below the range
    EXPECT_TRUE(std::isnan(Decimal::notANumber().toDouble()));
    // In doubles 0.1 * 3 gives 0.30000000000000004; the decimal product is exactly 0.3.
    EXPECT_EQ(D("0.1").multiplying(D("3")).toDouble(), 0.3);
}

// Whole hundredths take a quick way from a double; it must give the very digits and exponent of the shortest
// form that reads back as the double, as any other double gets them.
TEST(Decimal, FromDoubleOfHundredthsIsTheShortestDigitsExactly) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.01,
                                  -0.01,
                                  0.1,
                                  0.3,
                                  1.0,
                                  10.0,
                                  100.0,
                                  123.45,
                                  -123.45,
                                  1e12,
                                  9999999999999.99,
                                  -9999999999999.99,
                                  1e13,
                                  1e13 + 0.01,
                                  12345678901234.5,
                                  0.005,
                                  2.675,
                                  1.0 / 3.0};
    std::mt19937_64 random(52);
    for (int i = 0; i < 20000; ++i) {
        // The random shift spreads the amounts over many magnitudes, where plain draws would
        // nearly all be huge. The remainder keeps the cents under 10^15 in size, below 2^53, so
        // they are exact as doubles before the division.
        const int64_t cents = int64_t(random() >> (random() % 64)) % 1000000000000000;
        values.push_back(double(cents) / 100.0);
        values.push_back(-double(cents) / 100.0);
        // For small amounts this is just off a whole hundredth and must not be taken for one; for
        // the largest the addition vanishes in the double's precision.
        values.push_back(double(cents) / 100.0 + 1e-9);
        values.push_back(double(cents) * 0.01); // not always the nearest double to the hundredths
    }
    for (const double v : values) {
        char buf[64];
        // Without a precision, to_chars writes the shortest digits that read back as v, so the
        // expected value does not depend on fromDouble.
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        const std::optional<Decimal> shortest = Decimal::fromString(std::string_view(buf, size_t(res.ptr - buf)));
        ASSERT_TRUE(shortest) << buf;
        const Decimal d = Decimal::fromDouble(v);
        // Compares the parts, because equality would accept 150 times 10^-2 for 15 times 10^-1.
        EXPECT_TRUE(d.mantissa() == shortest->mantissa() && d.exponent() == shortest->exponent() &&
                    d.isNegative() == shortest->isNegative())
            << buf << " gave " << d.toString().toStdString();
    }
}

// Small mantissas and exponents take a quick way to a double; it must give the double the digits read back as,
// at its edges and past them.
TEST(Decimal, ToDoubleIsTheDoubleItsDigitsReadAs) {
    // Up to 2^53 each whole number is exactly a double; 2^53 + 1 is the first that is not. The
    // list holds both sides of that edge and the largest 64-bit mantissa.
    const uint64_t twoTo53 = uint64_t(1) << 53;
    std::vector<uint64_t> mantissas = {
        1, 3, 7, 10, 12345, 999999999, twoTo53 - 1, twoTo53, twoTo53 + 1, uint64_t(1) << 60, 18446744073709551615ull};
    std::mt19937_64 random(52);
    for (int i = 0; i < 200; ++i)
        mantissas.push_back(random() >> (random() % 64));
    // 10^22 is the largest power of ten that a double holds exactly, so exponents up to 25 either
    // way cross that edge too.
    for (const uint64_t mantissa : mantissas)
        for (int exponent = -25; exponent <= 25; ++exponent)
            for (const bool negative : {false, true}) {
                const Decimal d(mantissa, exponent, negative);
                // The text is put together from the raw parts and not by toString, so a fault in
                // printing cannot hide one in the conversion. The comparison is exact, down to the
                // last bit.
                const std::string digits =
                    (negative ? "-" : "") + std::to_string(mantissa) + "e" + std::to_string(exponent);
                EXPECT_EQ(d.toDouble(), std::strtod(digits.c_str(), nullptr)) << digits;
            }
}

// The fraction is cut toward zero, so -2.9 gives -2, where rounding down would give -3. Values
// outside the 64-bit range stop at its nearer end and do not wrap.
TEST(Decimal, ConvertsToInt64TruncatingAndSaturating) {
    struct Case {
        const char* value;
        int64_t expected;
    } cases[] = {
        {"2.9", 2},
        {"-2.9", -2},
        {"0.5", 0},
        {"1e3", 1000},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"1e30", std::numeric_limits<int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
        {"1e-50", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D(c.value).toInt64(), c.expected) << c.value;
    // The magnitude 9223372036854775808 is one more than the largest int64_t, so the constructor
    // cannot get it by negating the value in that type.
    EXPECT_EQ(Decimal(std::numeric_limits<int64_t>::min()).toString(), QStringLiteral("-9223372036854775808"));
}

TEST(Decimal, RaisesToPowersAndShiftsByPowersOfTen) {
    EXPECT_EQ(D("2").raisingToPower(10), D("1024"));
    EXPECT_EQ(D("-2").raisingToPower(3), D("-8"));
    EXPECT_EQ(D("-2").raisingToPower(4), D("16"));
    EXPECT_EQ(D("1.1").raisingToPower(20), D("6.72749994932560009201"));
    // Zero to the power zero counts as 1 and raises nothing.
    EXPECT_EQ(D("0").raisingToPower(0), D("1"));
    // The exact value ends in 728. The 39th digit, 8, is rounded off, which lifts the 2 before it
    // to 3 and leaves a zero in its place.
    EXPECT_EQ(D("2").raisingToPower(127), D("170141183460469231731687303715884105730")); // 39 digits rounded
    const DecimalHandler cents(RoundingMode::Bankers, 2);
    EXPECT_EQ(D("1.05").raisingToPower(2, &cents), D("1.10")); // 1.1025
    EXPECT_EQ(D("1.5").multiplyingByPowerOf10(2), D("150"));
    EXPECT_EQ(D("1.5").multiplyingByPowerOf10(-3), D("0.0015"));
    // 0.0015 at two places is 0.00: shifting the point obeys the scale like the other operations.
    EXPECT_EQ(D("1.5").multiplyingByPowerOf10(-3, &cents), D("0"));
    EXPECT_EQ(D("12").multiplyingByPowerOf10(125), D("1.2e126"));
}
