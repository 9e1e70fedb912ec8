/*
 * Converts between truth values and text: writing uses two replaceable strings, first looked up at
 * construction, while reading compares with fixed words.
 */
#include "foundation/BooleanFormatter.h"

#include "platform/core/Decimal.h"
#include "platform/core/StringsTable.h"

namespace wf {

BooleanFormatter::BooleanFormatter()
    : m_trueString(localizedString(QStringLiteral("yes"))), m_falseString(localizedString(QStringLiteral("no"))) {}

QString BooleanFormatter::stringForObjectValue(const QVariant& value) const {
    // Decimal is not a type QVariant turns into a bool by itself, so it is tested for zero
    // directly.
    const bool isTrue =
        value.metaType() == QMetaType::fromType<Decimal>() ? !value.value<Decimal>().isZero() : value.toBool();
    return isTrue ? m_trueString : m_falseString;
}

bool BooleanFormatter::readObjectValue(QVariant* value, const QString& text, QString*) const {
    const QString lower = text.toLower();
    *value = lower == QStringLiteral("true") || lower == QStringLiteral("yes") || lower == QStringLiteral("1");
    return true;
}

} // namespace wf
