/*
 * Pins the small value formatters for booleans, colours, percentages, waiting times, byte counts
 * and scaled numbers, along with the rules they share for empty text, exceptions and the user's
 * separators. Showing goes through stringForObjectValue. Reading goes through the read helper,
 * whose result carries the success flag, the value and the error text, so a test can tell a failed
 * reading from a successful one that yields no value.
 */
#include "foundation/BooleanFormatter.h"
#include "foundation/ByteFormatter.h"
#include "foundation/ColourFormatter.h"
#include "foundation/CountdownFormatter.h"
#include "foundation/MultiplierNumberFormatter.h"
#include "foundation/PercentFormatter.h"
#include "foundation/PhoneNumberFormatter.h"
#include "foundation/PostalCodeFormatter.h"
#include "platform/core/Decimal.h"
#include "platform/core/UserDefaults.h"
#include "support/FormatterReading.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {} // namespace

TEST(Formatter, EmptyTextIsNoValueAndExceptionsBecomeFailures) {
    MultiplierNumberFormatter formatter;
    // Empty text is a successful reading whose value is invalid, which lets a user clear a field.
    const Reading empty = read(formatter, QString());
    EXPECT_TRUE(empty.ok);
    EXPECT_FALSE(empty.value.isValid());

    // Reading divides by the multiplier, so zero makes the division raise. The exception has to
    // end inside the formatter and come out as a failed reading with its reason as the error text.
    formatter.setMultiplier(0.0);
    const Reading divided = read(formatter, QStringLiteral("5"));
    EXPECT_FALSE(divided.ok);
    EXPECT_FALSE(divided.value.isValid());
    EXPECT_EQ(divided.error, QStringLiteral("Illegal attempt to divide by zero."));
}

TEST(BooleanFormatter, ReadsAnyTextAsYesOrNo) {
    BooleanFormatter formatter;
    // Unknown words read as false instead of failing, and spaces are not trimmed, so " yes" is
    // false. Empty text is false here too, unlike the no value that the number formatter gives.
    const std::pair<const char*, bool> cases[] = {
        {"YES", true}, {"True", true}, {"1", true}, {"yes", true},   {"no", false},
        {"0", false},  {"oui", false}, {"", false}, {" yes", false},
    };
    for (const auto& [text, expected] : cases) {
        const Reading r = read(formatter, QString::fromLatin1(text));
        EXPECT_TRUE(r.ok) << text;
        EXPECT_EQ(r.value, QVariant(expected)) << text;
    }
}

TEST(BooleanFormatter, ShowsItsTwoTexts) {
    BooleanFormatter formatter;
    EXPECT_EQ(formatter.stringForObjectValue(true), QStringLiteral("yes"));
    EXPECT_EQ(formatter.stringForObjectValue(QVariant()), QStringLiteral("no"));
    formatter.setTrueString(QStringLiteral("On"));
    formatter.setFalseString(QStringLiteral("Off"));
    EXPECT_EQ(formatter.stringForObjectValue(2), QStringLiteral("On"));
    // Zero in any number type counts as false. The 0.5 below must not be cut to an integer first,
    // or it would turn into 0 and show "Off".
    EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(Decimal(0))), QStringLiteral("Off"));
    EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(Decimal::fromDouble(0.5))), QStringLiteral("On"));
}

TEST(ColourFormatter, ReadsTheCssForms) {
    ColourFormatter formatter;
    // Seven spellings of one opaque red. In the short form a digit is doubled, so F00 is FF0000;
    // 100% equals 255, and a fourth component of 1 is full opacity.
    for (const char* text : {"#ff0000", "#F00", "red", "RED", "rgb(255,0,0)", "rgb(100%,0%,0%)", "rgb(255, 0, 0, 1)"}) {
        const Reading r = read(formatter, QString::fromLatin1(text));
        ASSERT_TRUE(r.ok) << text;
        EXPECT_EQ(r.value.value<QColor>(), QColor(255, 0, 0)) << text;
    }
    const Reading half = read(formatter, QStringLiteral("rgb(0,0,255,50%)"));
    ASSERT_TRUE(half.ok);
    // QColor keeps its components as 16-bit integers, so one half is not held exactly and needs a
    // tolerance.
    EXPECT_NEAR(half.value.value<QColor>().alphaF(), 0.5, 1e-4);
    EXPECT_EQ(read(formatter, QStringLiteral("teal")).value.value<QColor>(), QColor(0, 0x80, 0x80));

    // This name is accepted, but it reads as no value and not as a colour with zero alpha.
    const Reading transparent = read(formatter, QStringLiteral("transparent"));
    EXPECT_TRUE(transparent.ok);
    EXPECT_FALSE(transparent.value.isValid());

    // Four digits fit neither the three-digit nor the six-digit form. The other rows have bad
    // digits, too few components, no closing parenthesis or an unknown name.
    for (const char* text : {"#ff00", "#ggg", "#12345z", "rgb(1,2)", "rgb(1,2,3", "mauve", "#"}) {
        const Reading r = read(formatter, QString::fromLatin1(text));
        EXPECT_FALSE(r.ok) << text;
        EXPECT_FALSE(r.value.isValid()) << text;
    }
}

TEST(ColourFormatter, ComponentsOutOfRangeAreHeldToTheRange) {
    // 300 is held to 255 and -5 to 0. Alpha runs from 0 to 1 on its own scale, so 2 is held to 1,
    // which is 255 in the eight-bit view.
    const QColor colour = ColourFormatter::colourFromRGBString(QStringLiteral("rgb(300,-5,128,2)"));
    ASSERT_TRUE(colour.isValid());
    EXPECT_EQ(colour.red(), 255);
    EXPECT_EQ(colour.green(), 0);
    EXPECT_EQ(colour.blue(), 128);
    EXPECT_EQ(colour.alpha(), 255);
    EXPECT_EQ(ColourFormatter::colourFromRGBString(QStringLiteral("1,2,3)")), QColor(1, 2, 3)) << "no \"(\"";
}

TEST(ColourFormatter, ShowsRgbTextThatReadsBack) {
    ColourFormatter formatter;
    EXPECT_EQ(formatter.stringForObjectValue(QColor(255, 0, 0)), QStringLiteral("rgb(255,0,0)"));
    // The alpha part appears when the colour is not opaque, as a percentage, in a form that the
    // reader accepts.
    EXPECT_EQ(formatter.stringForObjectValue(QColor::fromRgbF(1, 0, 0, 0.5)), QStringLiteral("rgb(255,0,0,50%)"));
    EXPECT_TRUE(formatter.stringForObjectValue(QStringLiteral("red")).isNull());

    // The second colour falls between eight-bit steps, since 0.3 * 255 is 76.5, so a component may
    // come back up to one step away. An alpha of 200 is 78.4 percent and travels as 78.
    for (const QColor& colour : {QColor(12, 200, 99), QColor::fromRgbF(0.3f, 0.6f, 0.9f), QColor(1, 2, 3, 200),
                                 QColor(Qt::white), QColor(Qt::black)}) {
        const Reading back = read(formatter, formatter.stringForObjectValue(colour));
        ASSERT_TRUE(back.ok);
        const QColor c = back.value.value<QColor>();
        EXPECT_NEAR(c.redF(), colour.redF(), 1.0 / 255);
        EXPECT_NEAR(c.greenF(), colour.greenF(), 1.0 / 255);
        EXPECT_NEAR(c.blueF(), colour.blueF(), 1.0 / 255);
        EXPECT_NEAR(c.alphaF(), colour.alphaF(), 0.01); // alpha travels as a whole percentage
    }
}

TEST(PercentFormatter, SevenPercentIsExactlySevenHundredths) {
    PercentFormatter formatter;
    // In doubles 0.07 * 100 is 7.000000000000001, so the raw product would not show as "7".
    EXPECT_EQ(formatter.stringForObjectValue(0.07), QStringLiteral("7"));
    EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(Decimal::fromDouble(0.125))), QStringLiteral("12.5"));
    const Reading seven = read(formatter, QStringLiteral("7"));
    ASSERT_TRUE(seven.ok);
    // Compared without a tolerance: the reading must give the very double that the literal 0.07
    // gives.
    EXPECT_EQ(seven.value.toDouble(), 0.07);
    EXPECT_EQ(read(formatter, QStringLiteral("12.5")).value.toDouble(), 0.125);
    const Reading bad = read(formatter, QStringLiteral("seven"));
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
}

TEST(CountdownFormatter, RoughWaitingTimes) {
    CountdownFormatter formatter;
    // The texts change at 45 and at 75 seconds, and the estimate leans long: 120 seconds shows as
    // 3 minutes. The huge row must be held to the largest 32-bit integer, because converting such
    // a double to int directly is undefined.
    const std::pair<double, const char*> cases[] = {
        {0, "Less than a minute"},
        {44.9, "Less than a minute"},
        {45, "About a minute"},
        {74, "About a minute"},
        {75, "About 2 minutes"},
        {120, "About 3 minutes"},
        {1e300, "About 2147483647 minutes"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(formatter.stringForObjectValue(seconds), QString::fromLatin1(expected)) << seconds;
}

TEST(ByteFormatter, BytesKilobytesMegabytes) {
    ByteFormatter formatter;
    // A unit holds up to and including its limit: 1024 is still bytes, and 1025 / 1024 rounds to
    // 1.001 KB. A megabyte here is 1000 * 1024 bytes, so 5120000 / 1024000 is 5. Negative counts
    // show as zero.
    const std::pair<qlonglong, const char*> cases[] = {
        {0, "0 bytes"},    {1024, "1024 bytes"}, {1025, "1.001 KB"}, {1024000, "1000 KB"},
        {1024001, "1 MB"}, {5120000, "5 MB"},    {-5, "0 bytes"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(formatter.stringForObjectValue(bytes), QString::fromLatin1(expected)) << bytes;
}

TEST(MultiplierNumberFormatter, ScalesBothWays) {
    MultiplierNumberFormatter formatter;
    // Until a multiplier is set the number passes unchanged in both directions.
    EXPECT_EQ(formatter.stringForObjectValue(0.25), QStringLiteral("0.25"));
    EXPECT_EQ(read(formatter, QStringLiteral("0.25")).value.toDouble(), 0.25);
    formatter.setMultiplier(100.0);
    EXPECT_EQ(formatter.stringForObjectValue(0.25), QStringLiteral("25"));
    const Reading r = read(formatter, QStringLiteral("25"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.toDouble(), 0.25);
}

TEST(NumberFormatter, UsesTheUserSeparators) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(QStringLiteral(","), GlobalDefaultKey::DecimalSeparator);
    defaults.setObject(QStringLiteral("."), GlobalDefaultKey::ThousandsSeparator);
    // The defaults are shared by the whole process, so the formatter is built while they are set
    // and they are removed at once, before an assertion could leave the test and let them reach
    // others. The checks below therefore also show that the separators are taken at construction
    // and not looked up at each use.
    MultiplierNumberFormatter formatter;
    defaults.removeObject(GlobalDefaultKey::DecimalSeparator);
    defaults.removeObject(GlobalDefaultKey::ThousandsSeparator);

    formatter.setUsesGroupingSeparator(true);
    EXPECT_EQ(formatter.stringForObjectValue(-1234567.5), QStringLiteral("-1.234.567,5"));
    const Reading r = read(formatter, QStringLiteral("1.234,5"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.toDouble(), 1234.5);
    formatter.setMinimumFractionDigits(2);
    EXPECT_EQ(formatter.stringForObjectValue(3), QStringLiteral("3,00"));
    // The value rounds to zero at the shown places, and a rounded zero carries no minus.
    EXPECT_EQ(formatter.stringForObjectValue(-0.0001), QStringLiteral("0,00"));
}

TEST(PlaceholderFormatters, ShowNothingAndReadNoValue) {
    PhoneNumberFormatter phone;
    PostalCodeFormatter postal;
    phone.setFormat(QStringLiteral("(###) ###-####"));
    EXPECT_EQ(phone.format(), QStringLiteral("(###) ###-####"));
    // The element type is spelled out because the two addresses have different types, from which
    // the loop could not deduce a common one.
    for (const Formatter* formatter : std::initializer_list<const Formatter*>{&phone, &postal}) {
        EXPECT_TRUE(formatter->stringForObjectValue(QStringLiteral("5551234")).isNull());
        const Reading r = read(*formatter, QStringLiteral("5551234"));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.value.isValid());
    }
}
