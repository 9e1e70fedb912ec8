/*
 * Multiplies a number on its way to text and divides by the same factor on the way back, with the
 * inherited formatter doing the digits: at 100, 0.25 shows as 25.
 */
#include "foundation/MultiplierNumberFormatter.h"

#include "platform/core/Exception.h"

namespace wf {

QString MultiplierNumberFormatter::stringForObjectValue(const QVariant& value) const {
    if (!m_multiplier)
        return NumberFormatter::stringForObjectValue(value);
    const std::optional<double> number = doubleValue(value);
    return number ? stringForDouble(*number * *m_multiplier) : QString();
}

bool MultiplierNumberFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    QVariant shown;
    if (!NumberFormatter::readObjectValue(&shown, text, errorDescription))
        return false;
    if (!m_multiplier) {
        *value = shown;
        return true;
    }
    // Tested only after the text has parsed, so bad text is reported first.
    if (*m_multiplier == 0.0)
        Exception::raise(ExceptionName::InternalInconsistency, QStringLiteral("Illegal attempt to divide by zero."));
    *value = shown.toDouble() / *m_multiplier;
    return true;
}

} // namespace wf
