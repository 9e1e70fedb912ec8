/*
 * Pins how a number pattern turns a Decimal into text and how text is read back into one. Tables
 * of pattern, input and expected text drive stringForDecimal, while the reading tests go through
 * getObjectValue, which answers with a bool, a QVariant and an error text that the caller may
 * decline. The formats, the zero symbol and the separators are state on the formatter, so each
 * test sets them before it shows or reads anything.
 */
#include "foundation/PatternNumberFormatter.h"
#include "support/Values.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

TEST(PatternNumberFormatter, ShowsByPattern) {
    struct Case {
        const char* format;
        const char* value;
        const char* shown;
    };
    // A "0" forces a digit and a "#" allows one, so 2 gives "2.0" under "0.0#" but plain "2" under
    // "#,##0.##", where the point goes too. The 38-digit row would lose digits if it passed
    // through a double or a 64-bit integer.
    const Case cases[] = {
        {"#,##0.00", "1234.5", "1,234.50"},
        {"#,##0.00", "1234567.891", "1,234,567.89"},
        {"#,##0.00", "0.5", "0.50"},
        {"#,##0", "999", "999"},
        {"#,##0", "1000", "1,000"},
        {"#,##0.##", "1.5", "1.5"},
        {"#,##0.##", "2", "2"},
        {"0.0#", "2", "2.0"},
        {"00.0", "5", "05.0"},
        {"#", "0", "0"},
        {".00", "0.5", ".50"},
        {"$#,##0.00", "12", "$12.00"},
        {"Rs.#,##0.00", "12", "Rs.12.00"},
        {"#,##0 USD", "1234567", "1,234,567 USD"},
        // Bankers' rounding at the pattern's places, never truncation.
        {"0", "2.5", "2"},
        {"0", "3.5", "4"},
        {"0.00", "2.345", "2.34"},
        {"0.00", "2.355", "2.36"},
        {"0.00", "2.349", "2.35"},
        {"0.00", "0.999", "1.00"},
        {"#,##0", "12345678901234567890123456789012345678", "12,345,678,901,234,567,890,123,456,789,012,345,678"},
        {"0.000", "1e-3", "0.001"},
    };
    // One formatter serves all rows, so a new positive format must replace everything the last one
    // set; otherwise the "Rs." prefix would still show in the "USD" row.
    PatternNumberFormatter formatter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + std::string(" ") + c.value);
        formatter.setPositiveFormat(QString::fromLatin1(c.format));
        EXPECT_EQ(formatter.stringForDecimal(dec(c.value)), QString::fromLatin1(c.shown));
    }
}

TEST(PatternNumberFormatter, NegativeAndZero) {
    PatternNumberFormatter formatter;
    formatter.setPositiveFormat(QStringLiteral("$#,##0.00"));
    // Without a negative format the minus goes before the whole positive text, prefix included:
    // "-$12.00", not "$-12.00".
    EXPECT_EQ(formatter.stringForDecimal(dec("-12")), QStringLiteral("-$12.00"));
    formatter.setNegativeFormat(QStringLiteral("($#,##0.00)"));
    EXPECT_EQ(formatter.stringForDecimal(dec("-1234.5")), QStringLiteral("($1,234.50)"));
    // A negative amount that rounds to zero is zero, not "(0.00)".
    EXPECT_EQ(formatter.stringForDecimal(dec("-0.004")), QStringLiteral("$0.00"));
    formatter.setZeroSymbol(QStringLiteral("-"));
    // The zero symbol is chosen after rounding. At two places -0.004 becomes 0.00, so it shows the
    // same symbol as a Decimal that was zero from the start.
    EXPECT_EQ(formatter.stringForDecimal(dec("-0.004")), QStringLiteral("-"));
    EXPECT_EQ(formatter.stringForDecimal(Decimal()), QStringLiteral("-"));
}

TEST(PatternNumberFormatter, ShowsNumbersOnly) {
    PatternNumberFormatter formatter;
    formatter.setPositiveFormat(QStringLiteral("0.00"));
    EXPECT_EQ(formatter.stringForObjectValue(42), QStringLiteral("42.00"));
    EXPECT_EQ(formatter.stringForObjectValue(2.675), QStringLiteral("2.68")); // as typed, not 2.67499...
    // The type of the value decides, not what it could be converted to: the text "12" and a bool
    // both give a null string.
    EXPECT_TRUE(formatter.stringForObjectValue(QStringLiteral("12")).isNull());
    EXPECT_TRUE(formatter.stringForObjectValue(true).isNull());
    EXPECT_TRUE(formatter.stringForObjectValue(QVariant()).isNull());
}

TEST(PatternNumberFormatter, ReadsWhatItShows) {
    struct Case {
        const char* text;
        const char* value; // nullptr: the reading fails
    };
    // The prefix may be left out and a plain minus reads even though the negative format uses
    // parentheses. Commas must stand at the thousands, so "1,234,567" reads while "1,5" and
    // "12,34.5" fail.
    const Case cases[] = {
        {"1,234.50", "1234.5"}, {"$1,234.50", "1234.5"},  {"($1,234.50)", "-1234.5"},
        {"-12", "-12"},         {"  7.25 ", "7.25"},      {".5", "0.5"},
        {"nil", "0"},           {"1,234,567", "1234567"}, {"1,5", nullptr},
        {"12,34.5", nullptr},   {"12.", nullptr},         {"1.2.3", nullptr},
        {"abc", nullptr},       {"12abc", nullptr},       {"($12.00", nullptr},
        {"--12", nullptr},      {"1 2", nullptr},
    };
    PatternNumberFormatter formatter;
    formatter.setPositiveFormat(QStringLiteral("$#,##0.00"));
    formatter.setNegativeFormat(QStringLiteral("($#,##0.00)"));
    formatter.setZeroSymbol(QStringLiteral("nil"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Declared inside the loop so that a value left by an earlier row cannot hide a failed
        // reading that wrote nothing, or the reverse.
        QVariant value;
        QString error;
        const bool ok = formatter.getObjectValue(&value, QString::fromUtf8(c.text), &error);
        if (c.value) {
            ASSERT_TRUE(ok) << error.toStdString();
            EXPECT_EQ(value.value<Decimal>(), dec(c.value));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(value.isValid());
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(PatternNumberFormatter, LocalizedSeparatorsBothWays) {
    PatternNumberFormatter formatter;
    formatter.setDecimalSeparator(QStringLiteral(","));
    formatter.setThousandSeparator(QStringLiteral("."));
    // The pattern keeps "," for grouping and "." for the point; the separators set above replace
    // them in the shown text.
    formatter.setPositiveFormat(QStringLiteral("#,##0.00 €"));
    const QString shown = formatter.stringForDecimal(dec("1234567.5"));
    EXPECT_EQ(shown, QStringLiteral("1.234.567,50 €"));
    QVariant value;
    ASSERT_TRUE(formatter.getObjectValue(&value, shown, nullptr));
    EXPECT_EQ(value.value<Decimal>(), dec("1234567.5"));
    // The pattern's "." is the point whatever the locale, so "1.5" here is not one and a half.
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("1.5"), nullptr));
}

} // namespace
