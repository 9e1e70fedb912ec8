/*
 * Turns numbers, dates and strings into exact text or bytes and reads them back, keeping no state
 * between calls. Readers answer with an empty optional when the input is malformed or out of
 * range. Integers, ordinary doubles and dates are first narrowed to an ASCII stack buffer and then
 * parsed up to its very end. Dates use integer calendar arithmetic in both directions, which also
 * lets a parsed day be checked by converting it back.
 */
#include "platform/store/StoreText.h"

#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace wf {

namespace {
// The forms are ASCII and short: copied to a stack buffer, anything else fails the parse.
struct Ascii {
    char text[64];
    size_t size = 0;
    bool ok = false;
    explicit Ascii(QStringView view) {
        // The longest text taken is 63 characters. No terminator is written, so parsers must stop
        // at end().
        if (view.isEmpty() || view.size() >= qsizetype(sizeof text))
            return;
        for (qsizetype i = 0; i < view.size(); ++i) {
            const char16_t c = view[i].unicode();
            if (c >= 0x80)
                return;
            text[i] = char(c);
        }
        size = size_t(view.size());
        ok = true;
    }
    const char* end() const { return text + size; }
};

template <class T> std::optional<T> parseInteger(QStringView view) {
    const Ascii a(view);
    T value{};
    if (!a.ok)
        return std::nullopt;
    const auto [end, ec] = std::from_chars(a.text, a.end(), value);
    // from_chars stops at the first character that does not fit: "12a" yields 12 with end at the
    // "a", so success alone is not enough. A value too large for T comes back as an error in ec.
    if (ec != std::errc() || end != a.end())
        return std::nullopt;
    return value;
}

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // The year is counted from March, with January and February as months 10 and 11 of the year
    // before, so that a leap day falls at the end and shifts no later month.
    y -= m <= 2;
    // Division rounded down, in eras of 400 years or 146097 days: year -1 gives era -1 and yoe
    // 399, so yoe stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from March 1 of year 0 to 1970-01-01. For that date y is 1969, era
    // 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, qint64& y, unsigned& m, unsigned& d) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. On the last day of an era,
    // 146096, they give 145999 / 365 = 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

} // namespace

QString StoreText::fromDouble(double d) {
    if (std::isnan(d)) {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return QStringLiteral("nan:%1").arg(bits, 16, 16, QLatin1Char('0'));
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return QString::fromLatin1(buffer, end - buffer);
}

std::optional<double> StoreText::toDouble(QStringView text) {
    if (text.startsWith(QLatin1String("nan:"))) {
        bool ok = false;
        const quint64 raw = text.mid(4).toULongLong(&ok, 16);
        double d;
        std::memcpy(&d, &raw, sizeof d);
        // Bits that are not a NaN are refused, so "nan:0" cannot serve as a second spelling of
        // zero.
        if (!ok || !std::isnan(d))
            return std::nullopt;
        return d;
    }
    const Ascii a(text);
    double value = 0;
    if (!a.ok)
        return std::nullopt;
    const auto [end, ec] = std::from_chars(a.text, a.end(), value);
    // from_chars accepts a plain "nan" too; it is refused because it carries no payload.
    // Infinities pass.
    if (ec != std::errc() || end != a.end() || std::isnan(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> StoreText::toInt64(QStringView text) { return parseInteger<qint64>(text); }

std::optional<quint64> StoreText::toUInt64(QStringView text) { return parseInteger<quint64>(text); }

QString StoreText::fromDate(const QDateTime& date) {
    // By hand: QDateTime's own ISO form costs more than everything else an object needs.
    const qint64 ms = date.toMSecsSinceEpoch();
    // Rounded down without overflowing at the ends of the range.
    qint64 days = ms / 86400000;
    qint64 rest = ms % 86400000;
    // Division truncates toward zero, so times before 1970 need a step back: -1 ms gives day 0 and
    // rest -1, which become day -1 and 86399999, or 1969-12-31T23:59:59.999Z.
    if (rest < 0) {
        --days;
        rest += 86400000;
    }
    qint64 y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buffer[48];
    const int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ", (long long)y, m, d,
                                unsigned(rest / 3600000), unsigned(rest / 60000 % 60), unsigned(rest / 1000 % 60),
                                unsigned(rest % 1000));
    return QString::fromLatin1(buffer, n);
}

std::optional<QDateTime> StoreText::toDate(QStringView text) {
    // yyyy-MM-ddTHH:mm:ss.zzzZ, the year with a sign or more digits where needed.
    const Ascii a(text);
    const size_t tail = 20; // "-MM-ddTHH:mm:ss.zzzZ"
    if (!a.ok || a.size < tail + 4)
        return std::nullopt;
    const char* s = a.text;
    const char* yearEnd = a.end() - tail;
    qint64 year = 0;
    {
        // from_chars takes a minus sign but no plus, hence the step past it.
        const auto [end, ec] = std::from_chars(s[0] == '+' ? s + 1 : s, yearEnd, year);
        // Past some 292 million years no date exists; the bound also keeps the day count below from overflowing.
        if (ec != std::errc() || end != yearEnd || year > 300'000'000 || year < -300'000'000)
            return std::nullopt;
    }
    const char* t = yearEnd;
    auto digits = [](const char* p, int n, unsigned& out) {
        out = 0;
        for (int i = 0; i < n; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return false;
            out = out * 10 + unsigned(p[i] - '0');
        }
        return true;
    };
    unsigned mo, d, h, mi, se, ms;
    if (t[0] != '-' || !digits(t + 1, 2, mo) || t[3] != '-' || !digits(t + 4, 2, d) || t[6] != 'T' ||
        !digits(t + 7, 2, h) || t[9] != ':' || !digits(t + 10, 2, mi) || t[12] != ':' || !digits(t + 13, 2, se) ||
        t[15] != '.' || !digits(t + 16, 3, ms) || t[19] != 'Z')
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    // Days of the month, so that February 30 is refused rather than moved on.
    qint64 nextY;
    unsigned nextM, nextD;
    civilFromDays(daysFromCivil(year, mo, d), nextY, nextM, nextD);
    // February 30 of 2023 comes back as March 2 and is refused; February 29 of 2024 comes back
    // unchanged.
    if (nextM != mo || nextD != d)
        return std::nullopt;
    // The year bound alone lets through about 9.47e18 ms, more than 64 bits hold, so the sum is
    // made in 128 bits and then checked.
    const __int128 millis = __int128(daysFromCivil(year, mo, d)) * 86400000 + qint64(h) * 3600000 + qint64(mi) * 60000 +
                            qint64(se) * 1000 + ms;
    if (millis > std::numeric_limits<qint64>::max() || millis < std::numeric_limits<qint64>::min())
        return std::nullopt;
    QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(millis), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QByteArray StoreText::packUtf16(const QString& text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char* out = bytes.data();
    for (QChar c : text) {
        // The byte order is fixed, so the bytes read back alike on a host of either order.
        qToLittleEndian<quint16>(c.unicode(), out);
        out += 2;
    }
    return bytes;
}

std::optional<QString> StoreText::unpackUtf16(const char* data, qsizetype size) {
    if (size % 2)
        return std::nullopt;
    QString text(size / 2, Qt::Uninitialized);
    for (QChar& c : text) {
        c = QChar(qFromLittleEndian<quint16>(data));
        data += 2;
    }
    return text;
}

bool StoreText::isXmlSafe(const QString& text) {
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (c == '\t' || c == '\n')
            continue;
        // Ends at U+FFFD because XML 1.0 excludes U+FFFE and U+FFFF.
        if (c >= 0xE000 && c <= 0xFFFD)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace wf
