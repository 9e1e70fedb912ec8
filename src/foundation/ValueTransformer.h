#pragma once

#include <QVariant>

namespace wf {

// Turns values into other values for bindings, and back where it allows.
class ValueTransformer {
public:
    enum class ValueClass { Object, Number, String };

    virtual ~ValueTransformer() = default;
    virtual ValueClass transformedValueClass() const { return ValueClass::Object; }
    virtual bool allowsReverseTransformation() const { return false; }
    virtual QVariant transformedValue(const QVariant& value) const = 0;
    // The transformation itself unless overridden; raises when reversing is not allowed.
    virtual QVariant reverseTransformedValue(const QVariant& value) const;
};

} // namespace wf
