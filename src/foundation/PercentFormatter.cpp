/*
 * Converts between a stored fraction and the percentage shown: 0.125 is multiplied to 12.5 before
 * the base class formats it, and a typed 12.5 is parsed there and divided by 100.
 */
#include "foundation/PercentFormatter.h"

namespace wf {

QString PercentFormatter::stringForObjectValue(const QVariant& value) const {
    const std::optional<double> fraction = doubleValue(value);
    return fraction ? stringForDouble(*fraction * 100.0) : QString();
}

bool PercentFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    QVariant percent;
    if (!NumberFormatter::readObjectValue(&percent, text, errorDescription))
        return false;
    *value = percent.toDouble() / 100.0;
    return true;
}

} // namespace wf
