/*
 * Sorts variants into number kinds by their stored type and orders two of them by value.
 * compareNumbers classifies both sides once and hands the kinds down, so compareKinds is not given
 * None. There a decimal on either side decides the path first, then a floating value, and integer
 * pairs are left for the end. An empty result means the two have no order, which differs from 0
 * for equal.
 */
#include "platform/core/VariantNumber.h"

#include "platform/core/Decimal.h"

#include <cmath>

namespace wf {

namespace {

template <class T> int threeWay(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

Decimal integerAsDecimal(const QVariant& v, NumberKind kind) {
    // Read as signed, an unsigned 18446744073709551615 would turn into -1.
    if (kind == NumberKind::Unsigned)
        return Decimal(uint64_t(v.toULongLong()), 0, false);
    return Decimal(int64_t(v.toLongLong()));
}

std::optional<int> compareKinds(const QVariant& a, NumberKind ka, const QVariant& b, NumberKind kb) {
    if (ka == NumberKind::Decimal || kb == NumberKind::Decimal) {
        // Swaps the sides so the decimal is on the left, then turns the sign back: 2 against
        // decimal 3 is compared as 3 against 2, and the positive result returns negative.
        if (ka != NumberKind::Decimal) {
            const auto r = compareKinds(b, kb, a, ka);
            return r ? std::optional<int>(-*r) : std::nullopt;
        }
        const Decimal left = a.value<Decimal>();
        if (left.isNaN())
            return std::nullopt;
        if (kb == NumberKind::Decimal) {
            const Decimal right = b.value<Decimal>();
            return right.isNaN() ? std::nullopt : std::optional<int>(left.compare(right));
        }
        if (kb != NumberKind::Floating)
            return left.compare(integerAsDecimal(b, kb));
        const double d = b.toDouble();
        if (std::isnan(d))
            return std::nullopt;
        // Beyond the decimal range (or infinite) the double's magnitude decides.
        const Decimal right = Decimal::fromDouble(d);
        if (right.isNaN())
            return threeWay(left.toDouble(), d);
        return left.compare(right);
    }
    if (ka == NumberKind::Floating || kb == NumberKind::Floating) {
        // A long double holds every 64-bit integer and every double exactly.
        const auto wide = [](const QVariant& v, NumberKind k) -> long double {
            if (k == NumberKind::Signed)
                return v.toLongLong();
            if (k == NumberKind::Unsigned)
                return v.toULongLong();
            return v.toDouble();
        };
        const long double x = wide(a, ka), y = wide(b, kb);
        // Both tests in threeWay fail for NaN, which would make it equal to everything, so it has
        // to leave before.
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return threeWay(x, y);
    }
    if (ka == kb)
        return ka == NumberKind::Signed ? threeWay(a.toLongLong(), b.toLongLong())
                                        : threeWay(a.toULongLong(), b.toULongLong());
    // One signed, one unsigned: a negative value is below every unsigned one.
    const bool aSigned = ka == NumberKind::Signed;
    const qlonglong s = aSigned ? a.toLongLong() : b.toLongLong();
    const qulonglong u = aSigned ? b.toULongLong() : a.toULongLong();
    // The sign is tested before the cast, because -1 cast to unsigned would rank above every
    // smaller unsigned value.
    const int r = s < 0 ? -1 : threeWay(qulonglong(s), u);
    // r orders the signed side against the unsigned one: for a = 7 unsigned and b = -1, r is -1
    // and the answer 1.
    return aSigned ? r : -r;
}

} // namespace

NumberKind numberKind(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return NumberKind::Signed;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return NumberKind::Unsigned;
    case QMetaType::Float:
    case QMetaType::Double:
        return NumberKind::Floating;
    default:
        // A custom type's id is assigned at run time and cannot be a case label; texts and invalid
        // variants end here as None.
        return v.metaType() == QMetaType::fromType<Decimal>() ? NumberKind::Decimal : NumberKind::None;
    }
}

bool isIntegerVariant(const QVariant& v, bool countBool) {
    const NumberKind k = numberKind(v);
    if (k != NumberKind::Signed && k != NumberKind::Unsigned)
        return false;
    // Bool shares the Signed kind, so its type id has to tell it apart.
    return countBool || v.typeId() != QMetaType::Bool;
}

std::optional<int> compareNumbers(const QVariant& a, const QVariant& b) {
    const NumberKind ka = numberKind(a), kb = numberKind(b);
    if (ka == NumberKind::None || kb == NumberKind::None)
        return std::nullopt;
    return compareKinds(a, ka, b, kb);
}

} // namespace wf
