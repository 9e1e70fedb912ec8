/*
 * Pins two formatters used for display: one writes dates by a Unicode-style pattern and can read
 * them back, the other spells numbers in English words and refuses to read. Both are driven
 * through stringForObjectValue and getObjectValue, and both answer a value of the wrong type with
 * a null string.
 */
#include "foundation/DatePatternFormatter.h"
#include "foundation/SpelledNumberFormatter.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace wf {
namespace {

TEST(DatePatternFormatter, ShowsUnicodePatternFields) {
    // Month, day, minute and second have one digit, so padded and unpadded fields differ: "MM"
    // gives 03 and "M" gives 3.
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7, 9));
    struct Case {
        const char* pattern;
        const char* text;
    };
    // Two apostrophes stand for one, inside quoted text as well as outside it. In the last row "Q"
    // yields no text, but the space before it stays.
    const Case cases[] = {
        {"yyyy-MM-dd", "2024-03-05"}, {"M/d/yy", "3/5/24"},         {"MMMM d, yyyy", "March 5, 2024"},
        {"EEE, MMM d", "Tue, Mar 5"}, {"EEEE", "Tuesday"},          {"h:mm a", "2:07 PM"},
        {"HH:mm:ss", "14:07:09"},     {"'Week of' d", "Week of 5"}, {"d 'o''clock' ''", "5 o'clock '"},
        {"yyyy Q", "2024 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatePatternFormatter(QLatin1String(c.pattern)).stringForObjectValue(date), QLatin1String(c.text))
            << c.pattern;
    // Half past midnight is hour 0, which the twelve-hour clock shows as 12.
    EXPECT_EQ(
        DatePatternFormatter(QStringLiteral("h a")).stringForObjectValue(QDateTime(QDate(2024, 1, 1), QTime(0, 30))),
        QStringLiteral("12 AM"));
    EXPECT_TRUE(DatePatternFormatter(QStringLiteral("yyyy")).stringForObjectValue(12).isNull());
}

TEST(DatePatternFormatter, ReadsWhatItShows) {
    const DatePatternFormatter formatter(QStringLiteral("MMMM d, yyyy"));
    QVariant value;
    QString error;
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("March 5, 2024"), &error));
    // The pattern has no time fields, so just the date part is compared.
    EXPECT_EQ(value.toDateTime().date(), QDate(2024, 3, 5));
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("the fifth of never"), &error));
}

TEST(SpelledNumberFormatter, WritesNumbersInWords) {
    struct Case {
        const char* number;
        const char* words;
    };
    // Groups of three that are zero are passed over, as the millions and thousands in 2000000017
    // are. Digits after the point are spelled one by one, so .05 becomes "zero five".
    const Case cases[] = {
        {"0", "zero"},
        {"7", "seven"},
        {"15", "fifteen"},
        {"40", "forty"},
        {"1234.56", "one thousand two hundred thirty-four point five six"},
        {"-3", "minus three"},
        {"1000000", "one million"},
        {"2000000017", "two billion seventeen"},
        {"100.05", "one hundred point zero five"},
    };
    const SpelledNumberFormatter formatter;
    // The result of fromString is dereferenced unchecked, so a number added to the table must be
    // one that it can parse.
    for (const Case& c : cases)
        EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(*Decimal::fromString(QLatin1String(c.number)))),
                  QLatin1String(c.words))
            << c.number;
    EXPECT_EQ(formatter.stringForObjectValue(21), QStringLiteral("twenty-one"));
    EXPECT_TRUE(formatter.stringForObjectValue(QStringLiteral("21")).isNull());
    QVariant value;
    QString error;
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("one"), &error));
}

} // namespace
} // namespace wf
