#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace wf {

// The dates a person may type besides the formatter's own format. Only these forms are read;
// anything else is refused rather than guessed:
//   "today", "yesterday", "tomorrow";
//   a weekday name, full or abbreviated ("Tuesday", "tue"): the latest such day up to today;
//   a month name, day and year: "Sep 30, 2008", "September 30 2008", "sep. 30, 08";
//   numbers in the order of the short date format ("%m/%d/%y": month, day, year), separated by
//   "/", "-" or ".", with the year in two or four digits: "9/30/08", "09-30-2008".
// Names are case-insensitive and in the default locale's language. A two-digit year yy is the
// year ending in yy within the hundred years from 80 years before today's year to 19 after it
// (in 2008: 1928 to 2027). Days must exist: "Feb 30, 2008" is refused.
class NaturalDateParser {
public:
    // Reads numbers in the order of this format's %m, %d and %y (or %Y) directives.
    explicit NaturalDateParser(const QString& shortDateFormat);
    // The user's short date format (NSShortDateFormatString).
    NaturalDateParser();

    std::optional<QDate> dateFromString(const QString& text, const QDate& today) const;

    // The full year of a two-digit year, by the window above.
    static int yearFromTwoDigits(int twoDigitYear, int currentYear);
    // 1-12 for a month name, full or abbreviated (with or without a final "."), ignoring case; 0 otherwise.
    static int monthFromName(QStringView name);
    // 1 (Monday) to 7 for a weekday name, likewise; 0 otherwise.
    static int weekdayFromName(QStringView name);

private:
    enum Field { Month, Day, Year };
    Field m_order[3] = {Month, Day, Year};
};

} // namespace wf
