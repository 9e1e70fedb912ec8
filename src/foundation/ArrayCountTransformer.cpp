/*
 * Counts the elements of the Qt container types a QVariant can hold, choosing the conversion by
 * the exact stored type.
 */
#include "foundation/ArrayCountTransformer.h"

#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

namespace wf {

QVariant ArrayCountTransformer::transformedValue(const QVariant& value) const {
    switch (value.typeId()) {
    case QMetaType::QVariantList:
        return int(value.toList().size());
    case QMetaType::QStringList:
        return int(value.toStringList().size());
    case QMetaType::QVariantMap:
        return int(value.toMap().size());
    case QMetaType::QVariantHash:
        return int(value.toHash().size());
    default:
        // An invalid variant means "no count", which differs from the 0 of an empty container.
        return {};
    }
}

} // namespace wf
