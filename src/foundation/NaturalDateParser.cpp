/*
 * Reads typed text as a date by trying fixed words, weekday names, a month-name pattern and a
 * numeric pattern, in that order. Once one of the two patterns matches, its parts either make a
 * real date or the text is refused. The order of numeric parts is settled in the constructor, and
 * the caller passes in today, so parsing never asks the clock.
 */
#include "foundation/NaturalDateParser.h"

#include "platform/core/UserDefaults.h"

#include <QLocale>
#include <QRegularExpression>
#include <functional>

namespace wf {

namespace {

// Returns the 1-based index of the first long or short name that matches, which leaves 0 free to
// mean no match.
int nameIndex(QStringView name, const std::function<QString(int, QLocale::FormatType)>& nameOf, int count) {
    QStringView bare = name.trimmed();
    if (bare.endsWith(QLatin1Char('.')))
        bare.chop(1);
    // Blank text or a lone dot must stop here, or it could equal an empty name from the locale.
    if (bare.isEmpty())
        return 0;
    for (int i = 1; i <= count; ++i) {
        if (bare.compare(nameOf(i, QLocale::LongFormat), Qt::CaseInsensitive) == 0 ||
            bare.compare(nameOf(i, QLocale::ShortFormat), Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

} // namespace

NaturalDateParser::NaturalDateParser()
    : NaturalDateParser(UserDefaults::standard().stringForKey(GlobalDefaultKey::ShortDateFormatString)) {}

NaturalDateParser::NaturalDateParser(const QString& shortDateFormat) {
    // The order of the first month, day and year directives; a format lacking one keeps month-day-year.
    Field order[3];
    int found = 0;
    bool seen[3] = {false, false, false};
    for (qsizetype i = 0; i + 1 < shortDateFormat.size() && found < 3; ++i) {
        if (shortDateFormat.at(i) != QLatin1Char('%'))
            continue;
        qsizetype at = i + 1;
        // A 1 between the percent sign and the letter is skipped, so "%1m" counts as "%m".
        if (shortDateFormat.at(at) == QLatin1Char('1') && at + 1 < shortDateFormat.size())
            ++at;
        const QChar directive = shortDateFormat.at(at);
        Field field;
        if (directive == QLatin1Char('m'))
            field = Month;
        else if (directive == QLatin1Char('d') || directive == QLatin1Char('e'))
            field = Day;
        else if (directive == QLatin1Char('y') || directive == QLatin1Char('Y'))
            field = Year;
        else {
            // Jumping past the character after the percent sign keeps "%%d" from being read as a
            // day directive.
            i = at;
            continue;
        }
        i = at;
        if (!seen[field]) {
            seen[field] = true;
            order[found++] = field;
        }
    }
    // The local array is filled only as far as found, so it is copied only when complete. It then
    // holds each field once, and the numeric reader sets month, day and year exactly once.
    if (found == 3)
        std::copy(order, order + 3, m_order);
}

int NaturalDateParser::yearFromTwoDigits(int twoDigitYear, int currentYear) {
    // For 2008 the window starts at 1928 and the century base is 1900: 30 gives 1930, while 8
    // gives 1908, which lies before the window and moves to 2008.
    const int first = currentYear - 80;
    int year = first - first % 100 + twoDigitYear;
    if (year < first)
        year += 100;
    return year;
}

int NaturalDateParser::monthFromName(QStringView name) {
    const QLocale locale;
    return nameIndex(
        name, [&](int i, QLocale::FormatType type) { return locale.monthName(i, type); }, 12);
}

int NaturalDateParser::weekdayFromName(QStringView name) {
    const QLocale locale;
    return nameIndex(
        name, [&](int i, QLocale::FormatType type) { return locale.dayName(i, type); }, 7);
}

std::optional<QDate> NaturalDateParser::dateFromString(const QString& input, const QDate& today) const {
    const QString text = input.trimmed();
    if (text.isEmpty() || text.size() > 64 || !today.isValid())
        return std::nullopt;
    if (text.compare(QLatin1String("today"), Qt::CaseInsensitive) == 0)
        return today;
    if (text.compare(QLatin1String("yesterday"), Qt::CaseInsensitive) == 0)
        return today.addDays(-1);
    if (text.compare(QLatin1String("tomorrow"), Qt::CaseInsensitive) == 0)
        return today.addDays(1);
    // Adding 7 keeps the remainder from going negative. On a Wednesday (3), Friday (5) gives 5
    // days back, and Wednesday itself gives 0, meaning today.
    if (const int weekday = weekdayFromName(text))
        return today.addDays(-((today.dayOfWeek() - weekday + 7) % 7));

    const auto yearOf = [&](const QString& digits) {
        const int value = digits.toInt();
        return digits.size() == 2 ? yearFromTwoDigits(value, today.year()) : value;
    };
    const auto validDate = [](int year, int month, int day) -> std::optional<QDate> {
        const QDate date(year, month, day);
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    };

    // A comma or space must part day and year, so "Sep 302008" does not match but "Sep30,08" does.
    static const QRegularExpression named(
        QStringLiteral("^(\\p{L}+\\.?)\\s*(\\d{1,2})\\s*(?:,\\s*|\\s+)(\\d{4}|\\d{2})$"));
    if (const QRegularExpressionMatch match = named.match(text); match.hasMatch()) {
        const int month = monthFromName(match.capturedView(1));
        if (month == 0)
            return std::nullopt;
        return validDate(yearOf(match.captured(3)), month, match.captured(2).toInt());
    }

    // The back-reference demands the same separator twice, so "9/30-08" is refused. Each part may
    // have up to four digits here because only the field order tells which one is the year.
    static const QRegularExpression numeric(QStringLiteral("^(\\d{1,4})([/.-])(\\d{1,4})\\2(\\d{1,4})$"));
    if (const QRegularExpressionMatch match = numeric.match(text); match.hasMatch()) {
        int month = 0, day = 0, year = 0;
        const QString parts[3] = {match.captured(1), match.captured(3), match.captured(4)};
        for (int i = 0; i < 3; ++i) {
            const QString& part = parts[i];
            switch (m_order[i]) {
            case Month:
                if (part.size() > 2)
                    return std::nullopt;
                month = part.toInt();
                break;
            case Day:
                if (part.size() > 2)
                    return std::nullopt;
                day = part.toInt();
                break;
            case Year:
                if (part.size() != 2 && part.size() != 4)
                    return std::nullopt;
                year = yearOf(part);
                break;
            }
        }
        return validDate(year, month, day);
    }
    return std::nullopt;
}

} // namespace wf
