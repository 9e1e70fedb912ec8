/*
 * Maps codes to display texts and back by scanning a list of pairs in order.
 */
#include "foundation/EnumeratedValueTransformer.h"

namespace wf {

QVariant EnumeratedValueTransformer::transformedValue(const QVariant& value) const {
    if (!value.isValid())
        return {};
    for (const auto& [key, text] : m_lookupTable) {
        if (key == value)
            return text;
    }
    return {};
}

QVariant EnumeratedValueTransformer::reverseTransformedValue(const QVariant& value) const {
    if (!value.isValid())
        return {};
    const QString text = value.toString();
    QVariant found;
    // There is no early exit, so later pairs win: with (1, "Open") and (2, "Open"), "Open" reads
    // back as 2.
    for (const auto& [key, keyText] : m_lookupTable) {
        if (keyText == text)
            found = key;
    }
    return found;
}

} // namespace wf
