/*
 * Shows dates by percent directives and reads typed text back, first by the format and, if
 * allowed, as words such as "yesterday". Reading needs a current day for words, missing years and
 * two-digit years: the tests pass a fixed one, while getObjectValue takes it from the clock. Text
 * that does not fit exactly gives no date instead of a near one. The last tests run through time
 * zones and through the formats kept in the user defaults.
 */
#include "foundation/CalendarDateFormatter.h"
#include "foundation/DatePatternFormatter.h"
#include "foundation/NaturalDateParser.h"
#include "platform/core/UserDefaults.h"
#include "support/LocalTime.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// Many expectations hang on this day: weekday names count back from it, two-digit years are placed
// around it, and "Feb 29" without a year is valid because 2008 is a leap year.
const QDate Today(2008, 10, 2); // a Thursday

// Local time, midnight unless given, which is also what a reading without a time is expected to
// return.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

TEST(CalendarDateFormatter, ShowsDirectives) {
    const QDateTime date = at(2008, 9, 5, 14, 7, 3);
    const std::pair<const char*, const char*> cases[] = {
        {"%m/%d/%y", "09/05/08"},
        {"%1m/%e/%Y", "9/5/2008"},
        {"%1d.%m.%Y", "5.09.2008"},
        {"%A, %B %e, %Y", "Friday, September 5, 2008"},
        {"%a %b %d", "Fri Sep 05"},
        {"%H:%M:%S", "14:07:03"},
        {"%I:%M %p", "02:07 PM"},
        {"%j %w", "249 5"},
        {"%c", "Fri Sep 05 14:07:03 2008"},
        {"%x", "09/05/08"},
        {"100%% %q", "100% %q"},
    };
    for (const auto& [format, shown] : cases) {
        const CalendarDateFormatter formatter(QString::fromLatin1(format), false);
        EXPECT_EQ(formatter.stringForObjectValue(date), QString::fromLatin1(shown)) << format;
    }
    // Zeros, a year of three digits, midnight and a Sunday: each number as wide as its field, or as it is.
    EXPECT_EQ(CalendarDateFormatter(QStringLiteral("%Y %j %w %H:%M:%S %1d/%1m %y"), false)
                  .stringForObjectValue(at(987, 1, 4)),
              QStringLiteral("0987 004 4 00:00:00 4/1 87"));
    // Midnight is hour 12 AM on the twelve-hour clock, not 0.
    EXPECT_EQ(CalendarDateFormatter(QStringLiteral("%w %I %p %e"), false).stringForObjectValue(at(2026, 3, 1)),
              QStringLiteral("0 12 AM 1"));
    const CalendarDateFormatter formatter(QStringLiteral("%m/%d/%Y"), false);
    EXPECT_EQ(formatter.stringForObjectValue(QDate(2008, 9, 30)), QStringLiteral("09/30/2008"));
    // Only date values are shown; even a string that looks like a date gives a null string.
    EXPECT_TRUE(formatter.stringForObjectValue(QStringLiteral("09/30/2008")).isNull());
    EXPECT_TRUE(formatter.stringForObjectValue(QVariant()).isNull());
}

TEST(CalendarDateFormatter, ReadsByTheFormat) {
    struct Case {
        const char* format;
        const char* text;
        QDateTime expected; // invalid: the reading fails
    };
    const Case cases[] = {
        {"%m/%d/%y", "09/30/08", at(2008, 9, 30)},
        {"%m/%d/%y", "9/30/08", at(2008, 9, 30)},
        {"%m/%d/%y", "9/30/2008", at(2008, 9, 30)},
        {"%m/%d/%y", " 9/30/08 ", at(2008, 9, 30)},
        {"%m/%d/%y", "1/1/27", at(2027, 1, 1)},
        {"%m/%d/%y", "1/1/28", at(1928, 1, 1)},
        {"%A, %B %e, %Y", "Tuesday, September 30, 2008", at(2008, 9, 30)},
        {"%A, %B %e, %Y", "tue,  sep 30, 2008", at(2008, 9, 30)},
        {"%b %d", "Feb 29", at(2008, 2, 29)}, // today's year
        {"%Y%m%d", "20080930", at(2008, 9, 30)},
        {"%d.%m.%Y %H:%M", "30.09.2008 17:45", at(2008, 9, 30, 17, 45)},
        {"%I:%M %p %m/%d/%Y", "12:05 am 9/30/2008", at(2008, 9, 30, 0, 5)},
        {"%I:%M %p %m/%d/%Y", "12:05 PM 9/30/2008", at(2008, 9, 30, 12, 5)},
        {"%j %Y", "274 2008", at(2008, 9, 30)},
        // Refused, never rolled over or guessed.
        {"%m/%d/%y", "2/30/08", {}},
        {"%m/%d/%y", "13/1/08", {}},
        {"%m/%d/%y", "9/30/8", {}},
        {"%m/%d/%y", "9/30/008", {}},
        {"%m/%d/%y", "9/30/08 x", {}},
        {"%m/%d/%y", "9-30-08", {}},
        {"%m/%d/%Y", "9/30/08", {}},
        {"%A, %B %e, %Y", "Monday, September 30, 2008", {}}, // a Tuesday
        {"%H:%M", "24:00", {}},
        {"%m/%d/%y", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " | " + c.text);
        const CalendarDateFormatter formatter(QString::fromLatin1(c.format), false);
        const std::optional<QDateTime> read = formatter.dateFromString(QString::fromLatin1(c.text), Today);
        if (c.expected.isValid()) {
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, c.expected);
        } else {
            EXPECT_FALSE(read);
        }
    }
}

TEST(CalendarDateFormatter, ShowsAndReadsBack) {
    for (const char* format : {"%m/%d/%y", "%A, %B %e, %Y", "%a, %b %e, %Y", "%c", "%e.%1m.%Y %I:%M:%S %p", "%j/%Y"}) {
        const CalendarDateFormatter formatter(QString::fromLatin1(format), false);
        for (const QDateTime& date : {at(2008, 9, 30), at(1999, 12, 31, 23, 59, 59), at(2024, 2, 29, 12, 0, 1)}) {
            const QString shown = formatter.stringForObjectValue(date);
            const std::optional<QDateTime> read = formatter.dateFromString(shown, Today);
            ASSERT_TRUE(read) << format << " " << shown.toStdString();
            // Compares the texts, not the dates, because most of these formats drop the time:
            // 23:59:59 comes back as midnight under %m/%d/%y. The years are chosen to survive two
            // digits, 2024 being below the limit of 2027.
            EXPECT_EQ(formatter.stringForObjectValue(*read), shown) << format;
        }
    }
}

TEST(NaturalDateParser, ReadsTheDocumentedFormsOnly) {
    struct Case {
        const char* text;
        QDate expected; // invalid: refused
    };
    const Case cases[] = {
        {"today", Today},
        {" Today ", Today},
        {"yesterday", Today.addDays(-1)},
        {"TOMORROW", Today.addDays(1)},
        {"thursday", Today},
        {"Tue", QDate(2008, 9, 30)},
        {"friday", QDate(2008, 9, 26)},
        {"Sep 30, 2008", QDate(2008, 9, 30)},
        {"september 30 2008", QDate(2008, 9, 30)},
        {"Sep. 30, 08", QDate(2008, 9, 30)},
        {"Feb 29, 2008", QDate(2008, 2, 29)},
        {"9/30/08", QDate(2008, 9, 30)},
        {"09-30-2008", QDate(2008, 9, 30)},
        {"9.30.2008", QDate(2008, 9, 30)},
        {"Feb 29, 2007", {}},
        {"Sept 30, 2008", {}},
        {"30 Sep 2008", {}},
        {"Sep 30", {}},
        {"9/30", {}},
        {"30/9/08", {}},
        {"9/30-08", {}},
        {"9/30/123", {}},
        {"next tuesday", {}},
        {"last week", {}},
        {"2008", {}},
        {"", {}},
    };
    const NaturalDateParser parser(QStringLiteral("%m/%d/%y"));
    for (const Case& c : cases) {
        const std::optional<QDate> date = parser.dateFromString(QString::fromLatin1(c.text), Today);
        if (c.expected.isValid()) {
            ASSERT_TRUE(date) << c.text;
            EXPECT_EQ(*date, c.expected) << c.text;
        } else {
            // The message is built only when the check fails, that is when there is a date, so
            // reading through the optional is valid.
            EXPECT_FALSE(date) << c.text << " read as " << date->toString().toStdString();
        }
    }
    // The numeric order follows the user's format.
    EXPECT_EQ(NaturalDateParser(QStringLiteral("%d.%m.%Y")).dateFromString(QStringLiteral("30.9.2008"), Today),
              QDate(2008, 9, 30));
    EXPECT_FALSE(NaturalDateParser(QStringLiteral("%d.%m.%Y")).dateFromString(QStringLiteral("9.30.2008"), Today));
}

TEST(NaturalDateParser, TwoDigitYearPivot) {
    // The result lies between 80 years before the current year and 19 years after it: for 2008
    // that is 1928 to 2027, for 2026 it is 1946 to 2045.
    EXPECT_EQ(NaturalDateParser::yearFromTwoDigits(27, 2008), 2027);
    EXPECT_EQ(NaturalDateParser::yearFromTwoDigits(28, 2008), 1928);
    EXPECT_EQ(NaturalDateParser::yearFromTwoDigits(0, 2008), 2000);
    EXPECT_EQ(NaturalDateParser::yearFromTwoDigits(99, 2008), 1999);
    EXPECT_EQ(NaturalDateParser::yearFromTwoDigits(45, 2026), 2045);
    EXPECT_EQ(NaturalDateParser::yearFromTwoDigits(46, 2026), 1946);
}

TEST(CalendarDateFormatter, NaturalLanguageOnlyWhenAllowed) {
    CalendarDateFormatter formatter(QStringLiteral("%m/%d/%Y"), false);
    EXPECT_FALSE(formatter.dateFromString(QStringLiteral("today"), Today));
    formatter.setAllowsNaturalLanguage(true);
    EXPECT_EQ(formatter.format(), QStringLiteral("%m/%d/%Y"));
    EXPECT_EQ(formatter.dateFromString(QStringLiteral("yesterday"), Today), at(2008, 10, 1));
    // This text does not fit the format, so it can only come from the natural reading.
    EXPECT_EQ(formatter.dateFromString(QStringLiteral("Sep 30, 2008"), Today), at(2008, 9, 30));
    formatter.setFormat(QStringLiteral("%d/%m/%Y"));
    EXPECT_TRUE(formatter.allowsNaturalLanguage());
    // Changing the format keeps the permission for words, and 1/2 is now read day first, as 1
    // February.
    EXPECT_EQ(formatter.dateFromString(QStringLiteral("1/2/2008"), Today), at(2008, 2, 1));
}

TEST(CalendarDateFormatter, ReadsThroughTheClock) {
    // Noon, while the expected values are at midnight: a reading of "today" must drop the time of
    // the clock.
    TestClock clock(QDateTime(Today, QTime(12, 0)));
    const CalendarDateFormatter formatter = CalendarDateFormatter::shortSystemDateFormatter();
    QVariant value;
    QString error;
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("today"), &error));
    EXPECT_EQ(value.toDateTime(), at(2008, 10, 2));
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("10/01/08"), &error));
    EXPECT_EQ(value.toDateTime(), at(2008, 10, 1));

    EXPECT_TRUE(formatter.getObjectValue(&value, QString(), &error));
    // The value still held a date from the reading before, so success on empty text has to reset
    // it.
    EXPECT_FALSE(value.isValid());
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("someday"), &error));
    EXPECT_FALSE(value.isValid());
    EXPECT_FALSE(error.isEmpty());
}

// Every real day of a decade, shown and read back in zones whose summer time begins at midnight (and one that
// changes at night), is that day: through the user's short format, a date in words and a report's pattern.
TEST(CalendarDateFormatter, EveryDayReadsAsItselfInEveryZone) {
    // Made once, outside the loop over zones, so a formatter that kept the zone of its
    // construction would fail.
    const CalendarDateFormatter shortFormatter = CalendarDateFormatter::shortSystemDateFormatter();
    const CalendarDateFormatter inWords(QStringLiteral("%d %b %Y"), true);
    const DatePatternFormatter pattern(QStringLiteral("yyyy-MM-dd"));
    for (const char* zone : {"America/Sao_Paulo", "America/Havana", "Asia/Beirut", "Asia/Tehran", "America/Santiago",
                             "America/Asuncion", "Europe/Paris"}) {
        const ScopedTimeZone scoped(zone);
        for (QDate day(2010, 1, 1); day <= QDate(2020, 12, 31); day = day.addDays(1)) {
            const QString shown = shortFormatter.stringForObjectValue(QVariant(day));
            QVariant value;
            QString error;
            ASSERT_TRUE(shortFormatter.getObjectValue(&value, shown, &error)) << zone << " " << shown.toStdString();
            // Only the day is compared. Where summer time starts at midnight, 00:00 does not exist
            // on that date and the reading has to give some other time of the same day.
            ASSERT_EQ(value.toDateTime().date(), day) << zone;
            const std::optional<QDateTime> words =
                inWords.dateFromString(inWords.stringForObjectValue(QVariant(day)), Today);
            // Tests both levels: there must be a result, and it must not be an invalid date-time,
            // which a nonexistent midnight could produce.
            ASSERT_TRUE(words && words->isValid()) << zone << " " << day.toString(Qt::ISODate).toStdString();
            ASSERT_EQ(words->date(), day) << zone;
            ASSERT_TRUE(pattern.getObjectValue(&value, day.toString(Qt::ISODate), &error)) << zone;
            ASSERT_EQ(value.toDateTime().date(), day) << zone;
        }
    }
}

TEST(CalendarDateFormatter, SystemFormatters) {
    EXPECT_EQ(CalendarDateFormatter().format(), QStringLiteral("%c"));
    EXPECT_FALSE(CalendarDateFormatter().allowsNaturalLanguage());
    EXPECT_EQ(CalendarDateFormatter::shortSystemDateFormatter().format(), QStringLiteral("%m/%d/%y"));
    EXPECT_EQ(CalendarDateFormatter::longSystemDateFormatter().format(), QStringLiteral("%A, %B %e, %Y"));
    EXPECT_EQ(CalendarDateFormatter::abbreviatedSystemDateFormatter().format(), QStringLiteral("%a, %b %e, %Y"));
    EXPECT_TRUE(CalendarDateFormatter::abbreviatedSystemDateFormatter().allowsNaturalLanguage());

    // The format is fetched when the formatter is made, so the default can be removed straight
    // afterwards without changing shortFormatter.
    UserDefaults::standard().setObject(QStringLiteral("%1m/%e/%y"), GlobalDefaultKey::ShortDateFormatString);
    const CalendarDateFormatter shortFormatter = CalendarDateFormatter::shortSystemDateFormatter();
    UserDefaults::standard().removeObject(GlobalDefaultKey::ShortDateFormatString);
    // The short format turns %1m into %m, so the month keeps its zero, while %e still shows the
    // day as 5.
    EXPECT_EQ(shortFormatter.format(), QStringLiteral("%m/%e/%y"));
    EXPECT_EQ(shortFormatter.stringForObjectValue(at(2008, 9, 5)), QStringLiteral("09/5/08"));
}

} // namespace
