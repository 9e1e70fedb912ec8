/*
 * Turns a % format into a list of tokens once, in the constructor, and walks that list both to
 * write a date and to read one. Writing appends the text of each token for the local day and time.
 * Reading moves one Scan along the text token by token and collects the numbers in Fields; the day
 * and the time are built only after the last token, so the fields may stand in any order. Text
 * that the format refuses goes on to NaturalDateParser when natural language is allowed.
 */
#include "foundation/CalendarDateFormatterEngine.h"

#include "foundation/NaturalDateParser.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/UserDefaults.h"

#include <QLocale>
#include <optional>

namespace wf {

namespace {

// The number's decimal digits, zeros before them up to the width, appended without a text made between: a search
// writes the date of every day its rows have.
void appendPadded(QString& out, int value, int width) {
    // The digit loop below needs a value of 0 or more: in C++ -7 % 10 is -7, which would give a
    // character before '0'. Negative years therefore go through QString::arg.
    if (value < 0) {
        out += QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
        return;
    }
    // An int has at most ten decimal digits, so twelve places are enough. The digits come out
    // lowest first, 45 as 5 and 4, and are copied backwards at the end. The loop runs at least
    // once so that 0 gives one digit.
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // 7 with width 2 gets one zero. Width 0 adds none, and a number wider than the width is not
    // cut.
    for (int i = n; i < width; ++i)
        out += QLatin1Char('0');
    while (n > 0)
        out += QLatin1Char(digits[--n]);
}

// The locale's name of a month, asked of it once per thread while the locale stays the same: a search writes the
// date of every day its rows have, and the system locale answers through a query each time.
QString monthName(const QLocale& locale, int month, QLocale::FormatType type) {
    // Only months 1 to 12 in the short and long forms have a place in the table; other requests
    // would index outside it and go straight to the locale.
    if (month < 1 || month > 12 || (type != QLocale::ShortFormat && type != QLocale::LongFormat))
        return locale.monthName(month, type);
    struct Names {
        QLocale locale;
        QString names[2][12];
    };
    thread_local std::optional<Names> known;
    // Each thread has its own table, so no lock is needed. A call with another locale throws the
    // whole table away and fills it again, so changing to and fro between two locales costs 24
    // queries at each change.
    if (!known || !(known->locale == locale)) {
        known.emplace();
        known->locale = locale;
        for (int m = 1; m <= 12; ++m) {
            known->names[0][m - 1] = locale.monthName(m, QLocale::ShortFormat);
            known->names[1][m - 1] = locale.monthName(m, QLocale::LongFormat);
        }
    }
    // The long name of March is names[1][2].
    return known->names[type == QLocale::LongFormat ? 1 : 0][month - 1];
}

} // namespace

// The token list is derived from the format here and nowhere else, so the two stay in step only as
// long as the format is changed by making a new engine. The user's format behind "%x" is also
// looked up here: a later change to it does not reach an engine that already exists.
CalendarDateFormatterEngine::CalendarDateFormatterEngine(const QString& format, bool allowsNaturalLanguage)
    : m_format(format), m_allowsNaturalLanguage(allowsNaturalLanguage) {
    tokenize(format, m_tokens, 0);
}

// Tokens are appended to the list passed in, so the recursive call for "%c", "%x" and "%X" puts
// its tokens exactly where the directive stood.
void CalendarDateFormatterEngine::tokenize(const QString& format, std::vector<Token>& tokens, int depth) {
    // Neighbouring pieces of text grow into one token, across expansions too: "%d, %Y" gives a
    // day, the literal ", " and a year. readLiteral depends on this to see blanks that stand
    // together as one run.
    const auto literal = [&](const QString& text) {
        if (!tokens.empty() && tokens.back().kind == Kind::Literal)
            tokens.back().text += text;
        else
            tokens.push_back({Kind::Literal, text});
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A "%" that ends the format has no directive after it and stands for itself.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            literal(QString(c));
            continue;
        }
        qsizetype at = i + 1;
        // The "1" is a modifier only if another character follows. A format ending in "%1" takes
        // '1' as the directive, which is unknown, and so keeps "%1" as text.
        const bool unpadded = format.at(at) == QLatin1Char('1') && at + 1 < format.size();
        if (unpadded)
            ++at;
        // Characters outside Latin-1 become 0 here, which matches no field, so they end up as
        // literal text.
        const char directive = format.at(at).toLatin1();
        static const std::pair<char, Kind> fields[] = {
            {'a', Kind::WeekdayShort}, {'A', Kind::WeekdayLong}, {'b', Kind::MonthShort}, {'B', Kind::MonthLong},
            {'d', Kind::Day},          {'e', Kind::DayUnpadded}, {'m', Kind::Month},      {'y', Kind::YearShort},
            {'Y', Kind::YearLong},     {'H', Kind::Hour24},      {'I', Kind::Hour12},     {'p', Kind::AmPm},
            {'M', Kind::Minute},       {'S', Kind::Second},      {'j', Kind::DayOfYear},  {'w', Kind::WeekdayNumber},
        };
        std::optional<Kind> kind;
        for (const auto& [letter, fieldKind] : fields)
            if (letter == directive)
                kind = fieldKind;
        // "%1d" and "%1m" drop the leading zero.
        if (unpadded && kind == Kind::Day)
            kind = Kind::DayUnpadded;
        else if (unpadded && kind == Kind::Month)
            kind = Kind::MonthUnpadded;
        // A known field switches on 0 and so passes by the cases. In the cases, continue goes on
        // with the next character of the format, while break falls through to the code below that
        // keeps the directive as text, as happens with "%1%".
        switch (kind ? 0 : directive) {
        case '%':
            if (!unpadded) {
                literal(QStringLiteral("%"));
                i = at;
                continue;
            }
            break;
        case 'c':
        case 'x':
        case 'X':
            // The short date format comes from outside; it may not expand into itself.
            if (!unpadded && depth < 2) {
                // The format itself has depth 0. A "%x" inside the user's short format is expanded
                // once more at depth 1, and at depth 2 it stays as the text "%x", which ends the
                // recursion.
                const QString expansion =
                    directive == 'c'   ? QStringLiteral("%a %b %d %H:%M:%S %Y")
                    : directive == 'X' ? QStringLiteral("%H:%M:%S")
                                       : UserDefaults::standard().stringForKey(GlobalDefaultKey::ShortDateFormatString);
                tokenize(expansion, tokens, depth + 1);
                i = at;
                continue;
            }
            break;
        default:
            break;
        }
        if (!kind) {
            // The whole directive is kept, with its "%" and its "1" if there is one.
            literal(format.mid(i, at - i + 1));
        } else {
            tokens.push_back({*kind, QString()});
        }
        i = at;
    }
}

QString CalendarDateFormatterEngine::stringFromDate(const QDateTime& dateTime) const {
    if (!dateTime.isValid())
        return QString();
    // The change to local time comes before the split into day and time, because near midnight it
    // can move the day, and with it the weekday, month and year.
    const QDateTime local = dateTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const QLocale locale;
    QString out;
    for (const Token& token : m_tokens) {
        switch (token.kind) {
        case Kind::Literal:
            out += token.text;
            break;
        case Kind::WeekdayShort:
            out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            break;
        case Kind::WeekdayLong:
            out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            break;
        case Kind::MonthShort:
            out += monthName(locale, date.month(), QLocale::ShortFormat);
            break;
        case Kind::MonthLong:
            out += monthName(locale, date.month(), QLocale::LongFormat);
            break;
        case Kind::Day:
            appendPadded(out, date.day(), 2);
            break;
        case Kind::DayUnpadded:
            appendPadded(out, date.day(), 0);
            break;
        case Kind::Month:
            appendPadded(out, date.month(), 2);
            break;
        case Kind::MonthUnpadded:
            appendPadded(out, date.month(), 0);
            break;
        case Kind::YearShort:
            // The second remainder keeps negative years within 0 to 99: -5 % 100 is -5, and (-5 +
            // 100) % 100 is 95.
            appendPadded(out, ((date.year() % 100) + 100) % 100, 2);
            break;
        case Kind::YearLong:
            appendPadded(out, date.year(), 4);
            break;
        case Kind::Hour24:
            appendPadded(out, time.hour(), 2);
            break;
        case Kind::Hour12:
            // Hours 0 and 12 both show as 12; hour 13 gives 13 % 12, shown as "01".
            appendPadded(out, time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2);
            break;
        case Kind::AmPm:
            out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            break;
        case Kind::Minute:
            appendPadded(out, time.minute(), 2);
            break;
        case Kind::Second:
            appendPadded(out, time.second(), 2);
            break;
        case Kind::DayOfYear:
            appendPadded(out, date.dayOfYear(), 3);
            break;
        case Kind::WeekdayNumber:
            // QDate counts Monday as 1 to Sunday as 7, so only Sunday changes, to 0. readField
            // turns it back.
            appendPadded(out, date.dayOfWeek() % 7, 0);
            break;
        }
    }
    return out;
}

std::optional<QDateTime> CalendarDateFormatterEngine::dateFromString(const QString& text, const QDate& today) const {
    const std::optional<LocalFields> fields = fieldsFromString(text, today);
    if (!fields)
        return std::nullopt;
    return LocalInstants::dateTimeOf(fields->date, fields->time);
}

std::optional<CalendarDateFormatterEngine::LocalFields>
CalendarDateFormatterEngine::fieldsFromString(const QString& text, const QDate& today) const {
    // The length is taken before trimming, so blanks count towards the limit. It holds for both
    // readers.
    if (text.size() > 256)
        return std::nullopt;
    // The format comes first, so natural language never overrides a text that the format can read.
    if (auto fields = readFormat(QStringView(text).trimmed(), today))
        return fields;
    if (m_allowsNaturalLanguage) {
        // The natural forms give a day only, so the time is set to midnight.
        if (const auto date = NaturalDateParser().dateFromString(text, today))
            return LocalFields{*date, QTime(0, 0)};
    }
    return std::nullopt;
}

// The text being read and how far the reading has come.
struct CalendarDateFormatterEngine::Scan {
    // This is a view, not a copy: the text must outlive the scan.
    QStringView text;
    qsizetype pos = 0;
    QLocale locale;

    bool atEnd() const { return pos >= text.size(); }

    // Tells whether at least one blank was passed, which readLiteral needs to know.
    bool skipBlanks() {
        const qsizetype start = pos;
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
        return pos > start;
    }

    // Digits: at least one, at most maxDigits; exactly maxDigits when a number follows at once.
    qsizetype readDigits(int maxDigits, bool exact, int& value) {
        qsizetype end = pos;
        // isDigit() also holds for the digits of other scripts; the limit to ASCII makes the
        // subtraction of '0' below valid.
        while (end < text.size() && end - pos < maxDigits && text.at(end).isDigit() && text.at(end).unicode() < 128)
            ++end;
        const qsizetype count = end - pos;
        // With "%m%d" the text "0412" must split into 04 and 12, which only a fixed width can do;
        // "412" would give month 41 and fail later in dateOf. On failure neither the position nor
        // the value has changed.
        if (count == 0 || (exact && count != maxDigits))
            return 0;
        // ASCII digits, at most four: summed in place, without a string of their own.
        value = 0;
        for (qsizetype i = pos; i < end; ++i)
            value = value * 10 + (text.at(i).unicode() - u'0');
        pos = end;
        return count;
    }

    // The number (from 1) of the longest full or abbreviated name that the text starts with; 0 for none.
    template <class NameOf> int readName(int count, NameOf nameOf) {
        // Only a strictly longer match replaces the best one, so "March" is not cut to "Mar",
        // which would leave "ch" unread. An empty name from the locale can never win, and without
        // a match the position stays where it was.
        int best = 0;
        qsizetype bestLength = 0;
        for (int i = 1; i <= count; ++i) {
            for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
                const QString name = nameOf(i, type);
                if (name.size() > bestLength && text.mid(pos).startsWith(name, Qt::CaseInsensitive)) {
                    best = i;
                    bestLength = name.size();
                }
            }
        }
        pos += bestLength;
        return best;
    }
};

// What the fields of the format read; -1 where the format has no such field.
struct CalendarDateFormatterEngine::Fields {
    int year = -1, month = -1, day = -1, dayOfYear = -1, weekday = -1;
    // Minute and second start at 0 instead of -1, since 0 is already what timeOf wants when the
    // format lacks them.
    int hour24 = -1, hour12 = -1, minute = 0, second = 0;
    int pm = -1; // -1: none, 0: AM, 1: PM
};

std::optional<CalendarDateFormatterEngine::LocalFields>
CalendarDateFormatterEngine::readFormat(QStringView text, const QDate& today) const {
    Scan scan{text};
    Fields fields;
    for (size_t t = 0; t < m_tokens.size(); ++t) {
        const Token& token = m_tokens[t];
        // Only a number field directly after this one forces the full width. With a literal
        // between them, as in "%m/%d", the text "4/2" reads as well as "04/02".
        const bool numberFollows = t + 1 < m_tokens.size() && isNumber(m_tokens[t + 1].kind);
        const bool read = token.kind == Kind::Literal ? readLiteral(token.text, scan)
                                                      : readField(token.kind, numberFollows, scan, fields, today);
        if (!read)
            return std::nullopt;
    }
    // The whole text must be used up; "12:30 x" is not a reading of "%H:%M".
    if (!scan.atEnd())
        return std::nullopt;
    const std::optional<QDate> date = dateOf(fields, today);
    const std::optional<QTime> time = timeOf(fields);
    if (!date || !time)
        return std::nullopt;
    return LocalFields{*date, *time};
}

// A new kind counts as a number unless it is listed here, and the field before it would then
// insist on its full width.
bool CalendarDateFormatterEngine::isNumber(Kind kind) {
    switch (kind) {
    case Kind::Literal:
    case Kind::AmPm:
    case Kind::WeekdayShort:
    case Kind::WeekdayLong:
    case Kind::MonthShort:
    case Kind::MonthLong:
        return false;
    default:
        return true;
    }
}

bool CalendarDateFormatterEngine::readLiteral(const QString& literal, Scan& scan) {
    for (qsizetype i = 0; i < literal.size(); ++i) {
        const QChar c = literal.at(i);
        if (c.isSpace()) {
            // One call of skipBlanks takes all the blanks of the text, so a run of blanks in the
            // format must count as one; a second blank would find nothing and fail.
            while (i + 1 < literal.size() && literal.at(i + 1).isSpace())
                ++i;
            // Blanks at the ends of the text were trimmed away.
            if (!scan.skipBlanks() && !scan.atEnd())
                return false;
        } else {
            if (scan.atEnd() || scan.text.at(scan.pos).toCaseFolded() != c.toCaseFolded())
                return false;
            ++scan.pos;
        }
    }
    return true;
}

// Hours, minutes and seconds are checked for range here, days and months only in dateOf, where the
// month length is known. If a field occurs twice in the format, its last reading counts.
bool CalendarDateFormatterEngine::readField(Kind kind, bool numberFollows, Scan& scan, Fields& fields,
                                            const QDate& today) {
    switch (kind) {
    case Kind::Literal:
        return false;
    case Kind::WeekdayShort:
    case Kind::WeekdayLong:
        // The locale numbers the days from Monday 1 to Sunday 7 as QDate does, so dateOf can
        // compare them directly.
        fields.weekday =
            scan.readName(7, [&](int i, QLocale::FormatType type) { return scan.locale.dayName(i, type); });
        return fields.weekday != 0;
    case Kind::MonthShort:
    case Kind::MonthLong:
        fields.month =
            scan.readName(12, [&](int i, QLocale::FormatType type) { return scan.locale.monthName(i, type); });
        return fields.month != 0;
    case Kind::Day:
    case Kind::DayUnpadded:
        return scan.readDigits(2, numberFollows, fields.day) != 0;
    case Kind::Month:
    case Kind::MonthUnpadded:
        return scan.readDigits(2, numberFollows, fields.month) != 0;
    case Kind::YearShort: {
        int value = 0;
        // Up to four digits are taken when no number follows, but only two or four pass: "24" goes
        // through the pivot around today's year, "2024" is used as it is, and "123" fails.
        const qsizetype count = scan.readDigits(numberFollows ? 2 : 4, numberFollows, value);
        if (count == 2)
            fields.year = NaturalDateParser::yearFromTwoDigits(value, today.year());
        else if (count == 4)
            fields.year = value;
        return count == 2 || count == 4;
    }
    case Kind::YearLong:
        // Exactly four digits are needed whatever follows, which fits the zeros that
        // stringFromDate writes: "0987", not "987".
        return scan.readDigits(4, true, fields.year) != 0;
    case Kind::Hour24:
        return scan.readDigits(2, numberFollows, fields.hour24) && fields.hour24 <= 23;
    case Kind::Hour12:
        return scan.readDigits(2, numberFollows, fields.hour12) && fields.hour12 >= 1 && fields.hour12 <= 12;
    case Kind::AmPm:
        if (scan.text.mid(scan.pos).startsWith(QLatin1String("AM"), Qt::CaseInsensitive))
            fields.pm = 0;
        else if (scan.text.mid(scan.pos).startsWith(QLatin1String("PM"), Qt::CaseInsensitive))
            fields.pm = 1;
        else
            return false;
        scan.pos += 2;
        return true;
    case Kind::Minute:
        return scan.readDigits(2, numberFollows, fields.minute) && fields.minute <= 59;
    case Kind::Second:
        return scan.readDigits(2, numberFollows, fields.second) && fields.second <= 59;
    case Kind::DayOfYear:
        return scan.readDigits(3, numberFollows, fields.dayOfYear) && fields.dayOfYear >= 1;
    case Kind::WeekdayNumber: {
        int number = 0;
        // At most one digit is taken; a second one is left for the next token.
        if (!scan.readDigits(1, false, number) || number > 6)
            return false;
        fields.weekday = number == 0 ? 7 : number;
        return true;
    }
    }
    return false;
}

std::optional<QDate> CalendarDateFormatterEngine::dateOf(const Fields& fields, const QDate& today) {
    const int year = fields.year < 0 ? today.year() : fields.year;
    QDate date;
    // The day of the year decides the date only when the format gave neither month nor day;
    // otherwise it is just checked against them.
    if (fields.month < 0 && fields.day < 0 && fields.dayOfYear > 0) {
        date = QDate(year, 1, 1).addDays(fields.dayOfYear - 1);
        // Day 60 of 2023 is 1 March. Day 366 of 2023 would be 1 January 2024, which this
        // comparison refuses. Year 0 does not exist for QDate; it gives an invalid date, which the
        // validity check further down catches.
        if (date.year() != year)
            return std::nullopt;
    } else {
        // A format without month and day, such as "%Y", gives 1 January. QDate is invalid for days
        // like 31 April, and such a text is refused.
        date = QDate(year, fields.month < 0 ? 1 : fields.month, fields.day < 0 ? 1 : fields.day);
        if (!date.isValid() || (fields.dayOfYear > 0 && date.dayOfYear() != fields.dayOfYear))
            return std::nullopt;
    }
    if (!date.isValid() || (fields.weekday > 0 && date.dayOfWeek() != fields.weekday))
        return std::nullopt;
    return date;
}

std::optional<QTime> CalendarDateFormatterEngine::timeOf(const Fields& fields) {
    int hour = fields.hour24 >= 0 ? fields.hour24 : 0;
    if (fields.hour12 >= 0) {
        // 12 AM becomes 0, 12 PM becomes 12 and 1 PM becomes 13. Without an AM or PM field the
        // hour counts as morning.
        hour = fields.hour12 % 12 + (fields.pm == 1 ? 12 : 0);
        // When the format has both hour fields they must agree: 13 with 01 PM passes, 14 with 01
        // PM does not.
        if (fields.hour24 >= 0 && fields.hour24 != hour)
            return std::nullopt;
    } else if (fields.pm == 1 && fields.hour24 >= 0 && fields.hour24 < 12) {
        return std::nullopt;
    }
    return QTime(hour, fields.minute, fields.second);
}

} // namespace wf
