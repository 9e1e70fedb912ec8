#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace wf {

// A date format in the classic % directives, used both to show and to read dates:
//   %a %A  weekday name, abbreviated or full      %b %B  month name, abbreviated or full
//   %d     day of the month 01-31                  %e %1d day of the month 1-31
//   %m     month 01-12                             %1m    month 1-12
//   %y     year in two digits                      %Y     year in four digits
//   %H     hour 00-23    %I hour 01-12    %p AM/PM  %M minute 00-59    %S second 00-59
//   %j     day of the year 001-366                 %w     weekday 0 (Sunday) to 6
//   %c     "%a %b %d %H:%M:%S %Y"                  %x     the user's short date format
//   %X     "%H:%M:%S"                              %%     a "%"
// Other text, unknown directives included, stands for itself.
//
// Reading is strict: literal text must match (ignoring case; a blank matches any run of blanks),
// numbers may drop their leading zeros, names may be full or abbreviated, %y also takes four
// digits and otherwise follows the two-digit pivot of NaturalDateParser. A day that does not
// exist, a weekday that does not fall on the date or text left over fails the reading. Fields
// the format lacks are taken from the start of the day, the first of the month and today's year.
// With natural language allowed, text that the format does not read is given to NaturalDateParser.
class CalendarDateFormatterEngine {
public:
    explicit CalendarDateFormatterEngine(const QString& format = QStringLiteral("%c"),
                                         bool allowsNaturalLanguage = false);

    const QString& dateFormat() const { return m_format; }
    bool allowsNaturalLanguage() const { return m_allowsNaturalLanguage; }

    // The date in local time; a null string for an invalid date.
    QString stringFromDate(const QDateTime& date) const;
    // A local date and time; nullopt when the text is not a date.
    std::optional<QDateTime> dateFromString(const QString& text, const QDate& today) const;
    // The same reading as the day and the time of day, before they make a date-time (which asks the zone).
    struct LocalFields {
        QDate date;
        QTime time;
    };
    std::optional<LocalFields> fieldsFromString(const QString& text, const QDate& today) const;

    bool operator==(const CalendarDateFormatterEngine& other) const {
        return m_format == other.m_format && m_allowsNaturalLanguage == other.m_allowsNaturalLanguage;
    }

private:
    enum class Kind {
        Literal,
        WeekdayShort,
        WeekdayLong,
        MonthShort,
        MonthLong,
        Day,
        DayUnpadded,
        Month,
        MonthUnpadded,
        YearShort,
        YearLong,
        Hour24,
        Hour12,
        AmPm,
        Minute,
        Second,
        DayOfYear,
        WeekdayNumber,
    };
    struct Token {
        Kind kind;
        QString text; // literal text
    };
    static void tokenize(const QString& format, std::vector<Token>& tokens, int depth);
    // Reading, step by step: each token in turn, then the date and the time from what the fields read.
    struct Scan;
    struct Fields;
    std::optional<LocalFields> readFormat(QStringView text, const QDate& today) const;
    static bool isNumber(Kind kind);
    static bool readLiteral(const QString& literal, Scan& scan);
    static bool readField(Kind kind, bool numberFollows, Scan& scan, Fields& fields, const QDate& today);
    static std::optional<QDate> dateOf(const Fields& fields, const QDate& today);
    static std::optional<QTime> timeOf(const Fields& fields);

    QString m_format;
    bool m_allowsNaturalLanguage = false;
    std::vector<Token> m_tokens;
};

} // namespace wf
