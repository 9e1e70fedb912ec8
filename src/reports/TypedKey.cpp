/*
 * Converts a value once into a key that sorts can compare cheaply. A value that fits none of the
 * typed kinds keeps the Generic kind, and compareTyped then goes back to the original values, so
 * callers must keep those beside the keys.
 */
#include "reports/TypedKey.h"

#include "platform/core/VariantNumber.h"
#include "platform/store/ValueComparison.h"

#include <QDateTime>
#include <limits>

namespace wf {

TypedKey typedKeyOf(const QVariant& value) {
    TypedKey t;
    switch (numberKind(value)) {
    case NumberKind::Signed:
        t.kind = TypedKey::Integer;
        t.integer = value.toLongLong();
        break;
    case NumberKind::Unsigned:
        // A larger value stays Generic: cast to qint64 it would turn negative and sort before the
        // small codes.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
            t.kind = TypedKey::Integer;
            t.integer = qint64(value.toULongLong());
        }
        break;
    case NumberKind::None:
        if (value.typeId() == QMetaType::QString) {
            t.kind = TypedKey::Text;
            t.text = ValueComparison::foldedString(value.toString(), {});
        } else if (value.typeId() == QMetaType::QDateTime) {
            // Valid dates order by their instant, as comparing them does; the zone is read once per value.
            const QDateTime date = value.toDateTime();
            if (date.isValid()) {
                t.kind = TypedKey::Instant;
                t.integer = date.toMSecsSinceEpoch();
            }
        }
        break;
    default:
        break;
    }
    return t;
}

} // namespace wf
