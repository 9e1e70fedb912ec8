#pragma once

#include "foundation/ValueTransformer.h"

namespace wf {

// Points to another unit of length and back.
class LengthValueTransformer : public ValueTransformer {
public:
    explicit LengthValueTransformer(double pointsPerUnit = 0.0) : m_pointsPerUnit(pointsPerUnit) {}

    double pointsPerUnit() const { return m_pointsPerUnit; }
    void setPointsPerUnit(double pointsPerUnit) { m_pointsPerUnit = pointsPerUnit; }

    ValueClass transformedValueClass() const override { return ValueClass::Number; }
    bool allowsReverseTransformation() const override { return true; }
    // Points divided by the points per unit; 0 while the points per unit are 0.
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;

private:
    double m_pointsPerUnit;
};

} // namespace wf
