#pragma once

#include "foundation/ValueTransformer.h"

namespace wf {

// The number of elements of a list, set or dictionary; nothing for any other value.
class ArrayCountTransformer : public ValueTransformer {
public:
    ValueClass transformedValueClass() const override { return ValueClass::Number; }
    QVariant transformedValue(const QVariant& value) const override;
};

} // namespace wf
