/*
 * Scales lengths by one factor: with 72 points per unit, 144 gives 2 and 2 gives 144.
 */
#include "foundation/LengthValueTransformer.h"

namespace wf {

QVariant LengthValueTransformer::transformedValue(const QVariant& value) const {
    return m_pointsPerUnit == 0.0 ? 0.0 : value.toDouble() / m_pointsPerUnit;
}

QVariant LengthValueTransformer::reverseTransformedValue(const QVariant& value) const {
    return value.toDouble() * m_pointsPerUnit;
}

} // namespace wf
