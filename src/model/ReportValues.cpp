/*
 * Reads numbers, flags, dates and lengths out of text and variants, and answers input that doesn't
 * fit with a plain default such as zero, false or an empty variant. The two leading-number readers
 * skip blanks through one helper and stop at the first character that can't belong, while
 * realValue needs the whole text to parse. decimalValue sorts a variant by its number kind and
 * passes strings on to leadingNumber.
 */
#include "model/ReportValues.h"

#include "foundation/MoneyValue.h"
#include "foundation/NaturalDateParser.h"
#include "platform/core/Clock.h"
#include "platform/core/VariantNumber.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace wf::ReportValues {

namespace {

qsizetype skipBlanks(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

} // namespace

qint64 leadingInteger(const QString& text) {
    qsizetype i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    unsigned long long magnitude = 0;
    const unsigned long long limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would not give 0 to
    // 9, so the code must lie below 128 too.
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        magnitude = magnitude * 10 + unsigned(text.at(i).unicode() - '0');
        if (magnitude > limit) {
            magnitude = limit;
            break;
        }
    }
    // The lowest value is returned by name because its magnitude, 9223372036854775808, has no
    // positive qint64 to negate.
    if (negative)
        return magnitude == 9223372036854775808ull ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

Decimal leadingNumber(const QString& text) {
    const qsizetype start = skipBlanks(text);
    qsizetype i = start;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    // A sign or a point alone passes the scan, so a digit must have been seen too. A second point
    // ends the number: "1.2.3" reads as 1.2.
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9')
            digits = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return Decimal::zero();
    // Longer than a decimal holds: fall back to the double reading.
    if (auto d = Decimal::fromString(text.mid(start, i - start)))
        return *d;
    return Decimal::fromDouble(text.mid(start, i - start).toDouble());
}

double realValue(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

bool booleanValue(const QString& text) {
    const QString lower = text.toLower();
    return lower == QLatin1String("true") || lower == QLatin1String("yes") || lower == QLatin1String("1");
}

QString dateText(const QDate& day) { return day.isValid() ? day.toString(Qt::ISODate) : QString(); }

QVariant dateValue(const QString& text) {
    // The stored form first, the same in every locale; then what a person types, for older books.
    static const QRegularExpression stored(QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})\\s*$"));
    if (const QRegularExpressionMatch match = stored.match(text); match.hasMatch()) {
        const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        // A text shaped like a stored date but naming no real day, such as "2010-02-30", ends here
        // as empty and is not offered to the natural parser.
        return day.isValid() ? QVariant(QDateTime(day, QTime(12, 0))) : QVariant();
    }
    const QDate today = Clock::current().currentDateTime().date();
    const std::optional<QDate> date = NaturalDateParser().dateFromString(text, today);
    if (!date || !date->isValid())
        return {};
    return QDateTime(*date, QTime(12, 0));
}

std::optional<Decimal> decimalValue(const QVariant& value) {
    switch (numberKind(value)) {
    case NumberKind::Decimal:
        return value.value<Decimal>();
    case NumberKind::Signed:
        return Decimal(int64_t(value.toLongLong()));
    // Kept apart from the signed case because values above 9223372036854775807 don't fit an
    // int64_t.
    case NumberKind::Unsigned: {
        const quint64 u = value.toULongLong();
        return Decimal(u, 0, false);
    }
    case NumberKind::Floating:
        return Decimal::fromDouble(value.toDouble());
    case NumberKind::None:
        break;
    }
    // Text without a leading number counts as zero here, not as nullopt.
    if (value.metaType() == QMetaType::fromType<QString>())
        return leadingNumber(value.toString());
    return std::nullopt;
}

bool isMoney(const QVariant& value) { return value.metaType() == QMetaType::fromType<MoneyValue>(); }

float clampedLength(double points) {
    // Positive infinity becomes 0 too, not the upper bound, while 12000 becomes 10000.
    if (!std::isfinite(points) || points < 0)
        return 0.0f;
    return float(std::min(points, 10000.0));
}

} // namespace wf::ReportValues
