#include "foundation/NegateNumberTransformer.h"

#include "foundation/MoneyValue.h"
#include "platform/core/Decimal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wf {

namespace {

double doubleValue(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toDouble();
    return value.toDouble();
}

// A 32-bit integer value: fractions truncated toward zero, larger magnitudes held to the range.
int32_t intValue(const QVariant& value) {
    const double d = std::trunc(doubleValue(value));
    if (std::isnan(d))
        return 0;
    return int32_t(
        std::clamp(d, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

} // namespace

QVariant NegateNumberTransformer::transformedValue(const QVariant& value) const {
    if (m_numberType == IntegerType) {
        // Widened first, so the smallest 32-bit value negates without overflow.
        return qlonglong(-int64_t(intValue(value)));
    }
    // A report's money total stays money: read as a double it would be 0.
    if (value.metaType() == QMetaType::fromType<MoneyValue>())
        return QVariant::fromValue(value.value<MoneyValue>().negated());
    return -doubleValue(value);
}

} // namespace wf
