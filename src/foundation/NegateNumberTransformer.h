#pragma once

#include "foundation/ValueTransformer.h"

#include <cstdint>

namespace wf {

// Negates numbers, as integers (number type 1) or as doubles (every other type). Its own reverse.
class NegateNumberTransformer : public ValueTransformer {
public:
    static constexpr int32_t IntegerType = 1;
    static constexpr int32_t DoubleType = 3;

    explicit NegateNumberTransformer(int32_t numberType = DoubleType) : m_numberType(numberType) {}

    int32_t numberType() const { return m_numberType; }
    void setNumberType(int32_t numberType) { m_numberType = numberType; }

    ValueClass transformedValueClass() const override { return ValueClass::Number; }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant& value) const override;

private:
    int32_t m_numberType;
};

} // namespace wf
