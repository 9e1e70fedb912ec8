#pragma once

#include "foundation/ValueTransformer.h"

#include <QList>
#include <QString>
#include <utility>

namespace wf {

// Shows values (codes) by their display texts and reads the texts back.
class EnumeratedValueTransformer : public ValueTransformer {
public:
    // The table in its order of enumeration: value, display text.
    using LookupTable = QList<std::pair<QVariant, QString>>;

    explicit EnumeratedValueTransformer(LookupTable lookupTable) : m_lookupTable(std::move(lookupTable)) {}

    ValueClass transformedValueClass() const override { return ValueClass::String; }
    bool allowsReverseTransformation() const override { return true; }
    // The text of the value, or nothing when the table has none.
    QVariant transformedValue(const QVariant& value) const override;
    // The last value in table order whose text is the given one, or nothing.
    QVariant reverseTransformedValue(const QVariant& value) const override;

private:
    LookupTable m_lookupTable;
};

} // namespace wf
