/*
 * Compares two report values held as variants, for order or for equality. Ordering settles nil
 * first and then numbers, whose types may differ, and only after that demands that both types
 * match. Equality treats nil and money itself and leaves the rest to ValueComparison.
 */
#include "model/ReportOrder.h"

#include "foundation/MoneyValue.h"
#include "model/ReportValues.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/ValueComparison.h"

#include <QDate>
#include <QDateTime>

namespace wf::ReportOrder {

std::optional<int> order(const QVariant& a, const QVariant& b, bool strictKinds) {
    if (!a.isValid() || !b.isValid())
        return std::nullopt;
    const NumberKind ka = numberKind(a), kb = numberKind(b);
    if (ka != NumberKind::None || kb != NumberKind::None) {
        if (ka == NumberKind::None || kb == NumberKind::None)
            return std::nullopt;
        // Strictness only separates Decimal from the other number kinds; two different kinds that
        // are both not Decimal are still compared.
        if (strictKinds && ((ka == NumberKind::Decimal) != (kb == NumberKind::Decimal)))
            return std::nullopt;
        return compareNumbers(a, b);
    }
    const QMetaType ta = a.metaType(), tb = b.metaType();
    if (ta != tb)
        return std::nullopt;
    // Only the leading numbers count, so a result of 0 does not mean that the two texts are the
    // same.
    if (ta == QMetaType::fromType<QString>())
        return ReportValues::leadingNumber(a.toString()).compare(ReportValues::leadingNumber(b.toString()));
    if (ta == QMetaType::fromType<QDateTime>()) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    if (ta == QMetaType::fromType<QDate>()) {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    if (!strictKinds && ta == QMetaType::fromType<MoneyValue>())
        return a.value<MoneyValue>().compare(b.value<MoneyValue>());
    return std::nullopt;
}

bool equal(const QVariant& a, const QVariant& b) {
    // Two nils are equal here, although order gives nullopt for them.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // The types are compared first, so a money value never equals a plain number of the same
    // amount.
    if (a.metaType() == QMetaType::fromType<MoneyValue>() || b.metaType() == QMetaType::fromType<MoneyValue>())
        return a.metaType() == b.metaType() && a.value<MoneyValue>() == b.value<MoneyValue>();
    return ValueComparison::equal(a, b);
}

} // namespace wf::ReportOrder
