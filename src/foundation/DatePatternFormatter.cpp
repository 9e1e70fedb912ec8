/*
 * Writes dates as text through a letter pattern and reads such text back. Both directions run the
 * same pattern walker with different callbacks: writing appends each field's value, while reading
 * translates the pattern into a Qt format string and lets an English locale parse with it. Text
 * the pattern does not match goes on to the natural date parser. Values that carry only a day are
 * set to noon.
 */
#include "foundation/DatePatternFormatter.h"

#include "foundation/NaturalDateParser.h"
#include "platform/core/Clock.h"
#include "platform/core/LocalInstants.h"

#include <QLocale>

namespace wf {

namespace {

// Indexed by month() - 1; the three-letter forms are cut from these names, so "September" also
// yields "Sep".
const char* const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
// Starts on Monday because Qt's dayOfWeek() counts Monday as 1 and Sunday as 7.
const char* const DayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The width is a minimum: 5 at width 2 gives "05", but 2024 at width 1 stays "2024".
QString padded(int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

// Accepts ASCII letters only, so accented letters count as literal text and the walker's
// toLatin1() loses nothing.
bool isPatternLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Walks a pattern: fields (a letter and its run length) and literal text.
template <class Field, class Literal> void walk(const QString& pattern, Field field, Literal literal) {
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // A doubled quote outside quoted text stands for one quote and must be tested first,
            // or it would open and close an empty quotation.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString text;
            ++i;
            // Collects up to the closing quote, so 'o''clock' arrives as the single literal
            // o'clock. Without a closing quote, the rest of the pattern is literal.
            while (i < pattern.size()) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += pattern.at(i++);
            }
            literal(text);
        } else if (isPatternLetter(c)) {
            // The run ends where the letter changes, so yyyyMMdd gives three fields with runs 4, 2
            // and 2.
            qsizetype run = 1;
            while (i + run < pattern.size() && pattern.at(i + run) == c)
                ++run;
            field(c.toLatin1(), int(run));
            i += run;
        } else {
            literal(QString(c));
            ++i;
        }
    }
}

} // namespace

QString DatePatternFormatter::stringFromDate(const QDateTime& date) const {
    // This must come before the name lookups: an invalid date has month 0, which would index
    // before the start of the table.
    if (!date.isValid())
        return {};
    if (m_pattern.isEmpty())
        return date.toString(Qt::ISODate);
    const QDate d = date.date();
    const QTime t = date.time();
    QString out;
    walk(
        m_pattern,
        [&](char letter, int run) {
            switch (letter) {
            case 'y':
                // Only a run of exactly two drops the century: 2005 becomes "05" under yy and
                // "2005" under y or yyyy.
                out += run == 2 ? padded(d.year() % 100, 2) : padded(d.year(), run);
                break;
            case 'M':
                out += run >= 4   ? QString::fromLatin1(MonthNames[d.month() - 1])
                       : run == 3 ? QString::fromLatin1(MonthNames[d.month() - 1]).left(3)
                                  : padded(d.month(), run);
                break;
            case 'd':
                out += padded(d.day(), run);
                break;
            case 'E':
                out += run >= 4 ? QString::fromLatin1(DayNames[d.dayOfWeek() - 1])
                                : QString::fromLatin1(DayNames[d.dayOfWeek() - 1]).left(3);
                break;
            case 'a':
                out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
                break;
            case 'h':
                // Hours 0 and 12 both show as 12, and 13 shows as 1, so five past midnight under
                // h:mm a reads "12:05 AM".
                out += padded(t.hour() % 12 == 0 ? 12 : t.hour() % 12, run);
                break;
            case 'H':
                out += padded(t.hour(), run);
                break;
            case 'm':
                out += padded(t.minute(), run);
                break;
            case 's':
                out += padded(t.second(), run);
                break;
            default:
                break;
            }
        },
        [&](const QString& text) { out += text; });
    return out;
}

QString DatePatternFormatter::stringForObjectValue(const QVariant& value) const {
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return stringFromDate(value.toDateTime());
    // Noon only completes the date-time; a null QDate still makes it invalid and so gives a null
    // string.
    if (value.metaType() == QMetaType::fromType<QDate>())
        return stringFromDate(QDateTime(value.toDate(), QTime(12, 0)));
    return {};
}

// Tries the pattern first, then the natural parser. The value is written only on success and the
// error text only when both fail.
bool DatePatternFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    // The pattern in Qt's terms, for the numeric and named fields Qt reads the same way.
    QString qtFormat;
    walk(
        m_pattern,
        [&](char letter, int run) {
            switch (letter) {
            case 'y':
                // Qt has just the two year fields yy and yyyy, so a single y is read as a full
                // year too.
                qtFormat += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
                break;
            case 'M':
                // Runs are capped at the longest field Qt knows, four for months and two for days
                // and times.
                qtFormat += QString(qMin(run, 4), QLatin1Char('M'));
                break;
            case 'd':
                qtFormat += QString(qMin(run, 2), QLatin1Char('d'));
                break;
            case 'E':
                qtFormat += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
                break;
            case 'a':
                qtFormat += QStringLiteral("AP");
                break;
            // Qt reads h on the 12-hour clock when the format also holds AP, and as 0 to 23
            // otherwise.
            case 'h':
            case 'H':
                qtFormat += QString(qMin(run, 2), QLatin1Char('h'));
                break;
            case 'm':
                qtFormat += QString(qMin(run, 2), QLatin1Char('m'));
                break;
            case 's':
                qtFormat += QString(qMin(run, 2), QLatin1Char('s'));
                break;
            default:
                break;
            }
        },
        [&](const QString& literal) {
            qtFormat += QLatin1Char('\'') + QString(literal).replace(QLatin1Char('\''), QStringLiteral("''")) +
                        QLatin1Char('\'');
        });
    // Names are written from the English tables, so they are read in English whatever the user's
    // locale.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (!m_pattern.isEmpty()) {
        // A pattern of days only is read as a day: its midnight may be one the zone skips.
        const bool hasTime = qtFormat.contains(QLatin1Char('h'));
        // Under yyyyMMdd, "20240305" has no hour field and becomes 5 March 2024 at noon.
        const QDateTime date = hasTime
                                   ? english.toDateTime(text.trimmed(), qtFormat)
                                   : LocalInstants::dateTimeOf(english.toDate(text.trimmed(), qtFormat), QTime(12, 0));
        if (date.isValid()) {
            *value = date;
            return true;
        }
    }
    // Reached with an empty pattern or after a failed match; the parser also receives the current
    // day from the shared clock.
    if (auto date = NaturalDateParser().dateFromString(text, Clock::current().currentDateTime().date())) {
        *value = QDateTime(*date, QTime(12, 0));
        return true;
    }
    *errorDescription = QStringLiteral("Invalid date");
    return false;
}

} // namespace wf
