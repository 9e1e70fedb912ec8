/*
 * Turns numbers into decimal text and back, using separators taken from the user's settings at
 * construction. Doubles become a Decimal first, so both kinds share one path that rounds, splits
 * at the point, pads, groups and adds the sign. Reading undoes the separators and lets Decimal
 * parse the plain text. The two digit limits are kept in order by their setters.
 */
#include "foundation/NumberFormatter.h"

#include "platform/core/Decimal.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/VariantNumber.h"

#include <algorithm>
#include <cmath>

namespace wf {

namespace {

// Far beyond what any text field shows, and within what a Decimal can round to.
constexpr int MaxFractionDigits = 20;

// An empty setting counts as unset and gives way to the fallback.
QString userSeparator(const QString& key, const QString& fallback) {
    const QString separator = UserDefaults::standard().stringForKey(key);
    return separator.isEmpty() ? fallback : separator;
}

bool isNumber(const QVariant& value) { return isNumberVariant(value) && numberKind(value) != NumberKind::Decimal; }

} // namespace

NumberFormatter::NumberFormatter()
    : m_decimalSeparator(userSeparator(GlobalDefaultKey::DecimalSeparator, QStringLiteral("."))),
      m_groupingSeparator(userSeparator(GlobalDefaultKey::ThousandsSeparator, QStringLiteral(","))) {}

void NumberFormatter::setMinimumFractionDigits(int digits) {
    m_minimumFractionDigits = std::clamp(digits, 0, MaxFractionDigits);
    // The limit set last wins and pushes the other along: with a maximum of 3, a minimum of 5
    // raises the maximum to 5.
    m_maximumFractionDigits = std::max(m_maximumFractionDigits, m_minimumFractionDigits);
}

void NumberFormatter::setMaximumFractionDigits(int digits) {
    m_maximumFractionDigits = std::clamp(digits, 0, MaxFractionDigits);
    m_minimumFractionDigits = std::min(m_minimumFractionDigits, m_maximumFractionDigits);
}

std::optional<double> NumberFormatter::doubleValue(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toDouble();
    if (isNumber(value))
        return value.toDouble();
    return std::nullopt;
}

QString NumberFormatter::stringForObjectValue(const QVariant& value) const {
    // Decimals skip the conversion to double, which could lose digits.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return stringForDecimal(value.value<Decimal>());
    const std::optional<double> number = doubleValue(value);
    return number ? stringForDouble(*number) : QString();
}

QString NumberFormatter::stringForDecimal(const Decimal& decimal) const {
    if (decimal.isNaN())
        return QStringLiteral("NaN");
    // Rounding comes before the split so that a carry reaches the integer part: 0.9996 at three
    // digits becomes 1.
    const Decimal rounded = decimal.rounded(m_maximumFractionDigits, RoundingMode::Bankers);
    QString digits = rounded.abs().toString();
    qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString integerPart = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    if (fraction.size() < m_minimumFractionDigits)
        fraction += QString(m_minimumFractionDigits - fraction.size(), QLatin1Char('0'));
    if (m_usesGroupingSeparator) {
        // Working from the right keeps the remaining positions valid after each insertion: 1234567
        // takes separators at 4 and then 1, giving 1,234,567.
        for (qsizetype i = integerPart.size() - 3; i > 0; i -= 3)
            integerPart.insert(i, m_groupingSeparator);
    }
    QString text = rounded.isNegative() ? QStringLiteral("-") : QString();
    text += integerPart;
    if (!fraction.isEmpty())
        text += m_decimalSeparator + fraction;
    return text;
}

QString NumberFormatter::stringForDouble(double value) const {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
    return stringForDecimal(Decimal::fromDouble(value));
}

bool NumberFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    QString plain = text.trimmed();
    // Grouping must go before the decimal separator is replaced. With "." for groups and "," for
    // decimals, "1.234,5" becomes "1234,5" and then "1234.5"; the other order would remove the
    // decimal point too.
    if (!m_groupingSeparator.isEmpty() && m_groupingSeparator != m_decimalSeparator)
        plain.remove(m_groupingSeparator);
    if (!m_decimalSeparator.isEmpty() && m_decimalSeparator != QStringLiteral("."))
        plain.replace(m_decimalSeparator, QStringLiteral("."));
    const std::optional<Decimal> number = Decimal::fromString(plain);
    // NaN is refused on reading although it can be shown.
    if (!number || number->isNaN()) {
        *errorDescription = localizedString(QStringLiteral("Invalid number"));
        return false;
    }
    *value = number->toDouble();
    return true;
}

} // namespace wf
