/*
 * Goes by a variant's stored type, not by what it could convert to, and rebuilds a string list
 * with one string variant per element.
 */
#include "platform/core/VariantList.h"

#include <QStringList>

namespace wf {

bool isListVariant(const QVariant& v) {
    const QMetaType type = v.metaType();
    return type == QMetaType::fromType<QVariantList>() || type == QMetaType::fromType<QStringList>();
}

QVariantList listElements(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QStringList>()) {
        const QStringList strings = v.toStringList();
        QVariantList list;
        list.reserve(strings.size());
        for (const QString& s : strings)
            list.append(s);
        return list;
    }
    // A QVariantList comes back as it is.
    return v.toList();
}

} // namespace wf
