/*
 * Turns a variant amount into cheque text, either digits or words with a fraction.
 * stringForObjectValue picks the form and pads its start. The padding width is state kept between
 * calls: padToFill derives it from measurements of unpadded text, so the width has to be 0 while
 * that text is made.
 */
#include "reports/ChequeAmountNumberFormatter.h"

#include "foundation/SpelledNumberFormatter.h"

#include <cmath>

namespace wf {

std::optional<Decimal> ChequeAmountNumberFormatter::decimalValue(const QVariant& value) {
    // canConvert alone also accepts types that merely have a conversion to Decimal; the exact type
    // check leaves those to the numeric path below.
    if (value.canConvert<Decimal>() && value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    // Integers bypass the double: above 2^53 it no longer holds each whole number, so
    // 9007199254740993 would lose its last digit.
    if (value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Int)
        return Decimal(int64_t(value.toLongLong()));
    return Decimal::fromDouble(d);
}

void ChequeAmountNumberFormatter::padToFill(const QString& padding, int characters, double textWidth, double fieldWidth,
                                            double paddingWidth) {
    m_padding = padding;
    m_formatWidth = 0;
    const double slack = fieldWidth - textWidth;
    // Written as negated tests so that NaN, for which both comparisons are false, also ends here
    // with the width at 0.
    if (padding.isEmpty() || !(paddingWidth > 0) || !(slack > 0))
        return;
    // Single precision, as the field measures in it; never below 0 and never past the cap.
    const float width = std::floor(float(characters) + float(slack) / float(paddingWidth));
    // With 10 characters 60 wide, a field of 100 and padding 8 wide, the slack of 40 holds 5 more
    // characters, so the width becomes 15.
    setFormatWidth(width > MaximumFormatWidth ? MaximumFormatWidth : int(std::max(width, 0.0f)));
}

QString ChequeAmountNumberFormatter::padded(const QString& text) const {
    // A null text stays null, so "no text" never turns into a row of padding.
    if (text.isNull() || m_padding.isEmpty() || text.size() >= m_formatWidth)
        return text;
    return QString(m_formatWidth - text.size(), m_padding.front()) + text;
}

QString ChequeAmountNumberFormatter::stringForObjectValue(const QVariant& value) const {
    if (m_spellsOut)
        return padded(spellOutStringForObjectValue(value));
    // A value that is not a finite number is left to the base class and gets no padding.
    const std::optional<Decimal> amount = decimalValue(value);
    if (!amount)
        return MoneyFormatter::stringForObjectValue(value);
    return padded(MoneyFormatter::stringForObjectValue(QVariant::fromValue(*amount)));
}

QString ChequeAmountNumberFormatter::spellOutStringForObjectValue(const QVariant& value) const {
    const std::optional<Decimal> amount = decimalValue(value);
    if (!amount || amount->isNaN())
        return QString();
    // The whole part at any size: truncation toward zero in decimal, no 32-bit cut.
    // The whole part at any size: truncation toward zero in decimal, no 32-bit cut.
    const Decimal whole =
        amount->isNegative() ? -amount->abs().rounded(0, RoundingMode::Down) : amount->rounded(0, RoundingMode::Down);
    // For 123.05 at two places the whole is 123, the fraction 0.05, the denominator 100 and the
    // numerator 5.
    const Decimal fraction = *amount - whole;
    const QString words = SpelledNumberFormatter::spelledOut(whole);
    const unsigned places = decimalPlaces();
    const Decimal denominator = Decimal(1).multiplyingByPowerOf10(int(places));
    const Decimal numerator = (fraction * denominator).rounded(0, RoundingMode::Bankers);
    return words + QStringLiteral(" and %1/%2").arg(numerator.toString(), denominator.toString());
}

} // namespace wf
