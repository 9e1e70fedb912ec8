#include "foundation/CalendarDateFormatterEngine.h"

#include "foundation/NaturalDateParser.h"
#include "platform/core/UserDefaults.h"

#include <QLocale>

namespace wf {

namespace {

QString padded(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

} // namespace

CalendarDateFormatterEngine::CalendarDateFormatterEngine(const QString& format, bool allowsNaturalLanguage)
    : m_format(format), m_allowsNaturalLanguage(allowsNaturalLanguage) {
    tokenize(format, m_tokens, 0);
}

void CalendarDateFormatterEngine::tokenize(const QString& format, std::vector<Token>& tokens, int depth) {
    const auto literal = [&](const QString& text) {
        if (!tokens.empty() && tokens.back().kind == Kind::Literal)
            tokens.back().text += text;
        else
            tokens.push_back({Kind::Literal, text});
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            literal(QString(c));
            continue;
        }
        qsizetype at = i + 1;
        const bool unpadded = format.at(at) == QLatin1Char('1') && at + 1 < format.size();
        if (unpadded)
            ++at;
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
            out += locale.monthName(date.month(), QLocale::ShortFormat);
            break;
        case Kind::MonthLong:
            out += locale.monthName(date.month(), QLocale::LongFormat);
            break;
        case Kind::Day:
            out += padded(date.day(), 2);
            break;
        case Kind::DayUnpadded:
            out += QString::number(date.day());
            break;
        case Kind::Month:
            out += padded(date.month(), 2);
            break;
        case Kind::MonthUnpadded:
            out += QString::number(date.month());
            break;
        case Kind::YearShort:
            out += padded(((date.year() % 100) + 100) % 100, 2);
            break;
        case Kind::YearLong:
            out += padded(date.year(), 4);
            break;
        case Kind::Hour24:
            out += padded(time.hour(), 2);
            break;
        case Kind::Hour12:
            out += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2);
            break;
        case Kind::AmPm:
            out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            break;
        case Kind::Minute:
            out += padded(time.minute(), 2);
            break;
        case Kind::Second:
            out += padded(time.second(), 2);
            break;
        case Kind::DayOfYear:
            out += padded(date.dayOfYear(), 3);
            break;
        case Kind::WeekdayNumber:
            out += QString::number(date.dayOfWeek() % 7);
            break;
        }
    }
    return out;
}

std::optional<QDateTime> CalendarDateFormatterEngine::dateFromString(const QString& text, const QDate& today) const {
    if (text.size() > 256)
        return std::nullopt;
    if (auto date = readFormat(QStringView(text).trimmed(), today))
        return date;
    if (m_allowsNaturalLanguage) {
        if (const auto date = NaturalDateParser().dateFromString(text, today))
            return QDateTime(*date, QTime(0, 0));
    }
    return std::nullopt;
}

std::optional<QDateTime> CalendarDateFormatterEngine::readFormat(QStringView text, const QDate& today) const {
    const QLocale locale;
    int year = -1, month = -1, day = -1, dayOfYear = -1, weekday = -1;
    int hour24 = -1, hour12 = -1, minute = 0, second = 0;
    int pm = -1; // -1: none, 0: AM, 1: PM
    qsizetype pos = 0;

    const auto skipBlanks = [&] {
        qsizetype start = pos;
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
        return pos > start;
    };
    // Digits: at least one, at most maxDigits; exactly maxDigits when a number follows at once.
    const auto readDigits = [&](int maxDigits, bool exact, int& value) {
        qsizetype end = pos;
        while (end < text.size() && end - pos < maxDigits && text.at(end).isDigit() && text.at(end).unicode() < 128)
            ++end;
        const qsizetype count = end - pos;
        if (count == 0 || (exact && count != maxDigits))
            return qsizetype(0);
        value = text.mid(pos, count).toInt();
        pos = end;
        return count;
    };
    // The longest full or abbreviated name that the text starts with.
    const auto readName = [&](int count, auto nameOf) {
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
    };

    for (size_t t = 0; t < m_tokens.size(); ++t) {
        const Token& token = m_tokens[t];
        const bool numberFollows = t + 1 < m_tokens.size() && m_tokens[t + 1].kind != Kind::Literal &&
                                   m_tokens[t + 1].kind != Kind::AmPm && m_tokens[t + 1].kind != Kind::WeekdayShort &&
                                   m_tokens[t + 1].kind != Kind::WeekdayLong &&
                                   m_tokens[t + 1].kind != Kind::MonthShort && m_tokens[t + 1].kind != Kind::MonthLong;
        int value = 0;
        switch (token.kind) {
        case Kind::Literal:
            for (qsizetype i = 0; i < token.text.size(); ++i) {
                const QChar c = token.text.at(i);
                if (c.isSpace()) {
                    while (i + 1 < token.text.size() && token.text.at(i + 1).isSpace())
                        ++i;
                    // Blanks at the ends of the text were trimmed away.
                    if (!skipBlanks() && pos < text.size())
                        return std::nullopt;
                } else {
                    if (pos >= text.size() || text.at(pos).toCaseFolded() != c.toCaseFolded())
                        return std::nullopt;
                    ++pos;
                }
            }
            break;
        case Kind::WeekdayShort:
        case Kind::WeekdayLong:
            weekday = readName(7, [&](int i, QLocale::FormatType type) { return locale.dayName(i, type); });
            if (weekday == 0)
                return std::nullopt;
            break;
        case Kind::MonthShort:
        case Kind::MonthLong:
            month = readName(12, [&](int i, QLocale::FormatType type) { return locale.monthName(i, type); });
            if (month == 0)
                return std::nullopt;
            break;
        case Kind::Day:
        case Kind::DayUnpadded:
            if (!readDigits(2, numberFollows, day))
                return std::nullopt;
            break;
        case Kind::Month:
        case Kind::MonthUnpadded:
            if (!readDigits(2, numberFollows, month))
                return std::nullopt;
            break;
        case Kind::YearShort: {
            const qsizetype count = readDigits(numberFollows ? 2 : 4, numberFollows, value);
            if (count == 2)
                year = NaturalDateParser::yearFromTwoDigits(value, today.year());
            else if (count == 4)
                year = value;
            else
                return std::nullopt;
            break;
        }
        case Kind::YearLong:
            if (!readDigits(4, true, year))
                return std::nullopt;
            break;
        case Kind::Hour24:
            if (!readDigits(2, numberFollows, hour24) || hour24 > 23)
                return std::nullopt;
            break;
        case Kind::Hour12:
            if (!readDigits(2, numberFollows, hour12) || hour12 < 1 || hour12 > 12)
                return std::nullopt;
            break;
        case Kind::AmPm:
            if (text.mid(pos).startsWith(QLatin1String("AM"), Qt::CaseInsensitive))
                pm = 0;
            else if (text.mid(pos).startsWith(QLatin1String("PM"), Qt::CaseInsensitive))
                pm = 1;
            else
                return std::nullopt;
            pos += 2;
            break;
        case Kind::Minute:
            if (!readDigits(2, numberFollows, minute) || minute > 59)
                return std::nullopt;
            break;
        case Kind::Second:
            if (!readDigits(2, numberFollows, second) || second > 59)
                return std::nullopt;
            break;
        case Kind::DayOfYear:
            if (!readDigits(3, numberFollows, dayOfYear) || dayOfYear < 1)
                return std::nullopt;
            break;
        case Kind::WeekdayNumber: {
            int number = 0;
            if (!readDigits(1, false, number) || number > 6)
                return std::nullopt;
            weekday = number == 0 ? 7 : number;
            break;
        }
        }
    }
    if (pos != text.size())
        return std::nullopt;

    if (year < 0)
        year = today.year();
    QDate date;
    if (month < 0 && day < 0 && dayOfYear > 0) {
        date = QDate(year, 1, 1).addDays(dayOfYear - 1);
        if (date.year() != year)
            return std::nullopt;
    } else {
        date = QDate(year, month < 0 ? 1 : month, day < 0 ? 1 : day);
        if (!date.isValid() || (dayOfYear > 0 && date.dayOfYear() != dayOfYear))
            return std::nullopt;
    }
    if (!date.isValid() || (weekday > 0 && date.dayOfWeek() != weekday))
        return std::nullopt;

    int hour = hour24 >= 0 ? hour24 : 0;
    if (hour12 >= 0) {
        hour = hour12 % 12 + (pm == 1 ? 12 : 0);
        if (hour24 >= 0 && hour24 != hour)
            return std::nullopt;
    } else if (pm == 1 && hour24 >= 0 && hour24 < 12) {
        return std::nullopt;
    }
    return QDateTime(date, QTime(hour, minute, second));
}

} // namespace wf
