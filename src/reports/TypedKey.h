#pragma once

#include "platform/store/SortDescriptor.h"
#include "platform/store/ValueComparison.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace wf {

// A key made ready for comparing: codes as integers, dates as their instants, texts folded once; anything else
// is compared as sorting compares it.
struct TypedKey {
    enum Kind : quint8 { Generic, Integer, Text, Instant };
    Kind kind = Generic;
    qint64 integer = 0;
    QString text;
};

TypedKey typedKeyOf(const QVariant& value);

// Three-way comparison of two keys, a and b the values they were made from. Inline: sorts call it per compare.
inline int compareTyped(const TypedKey& x, const TypedKey& y, const QVariant& a, const QVariant& b) {
    if ((x.kind == TypedKey::Integer && y.kind == TypedKey::Integer) ||
        (x.kind == TypedKey::Instant && y.kind == TypedKey::Instant))
        return x.integer < y.integer ? -1 : (y.integer < x.integer ? 1 : 0);
    if (x.kind == TypedKey::Text && y.kind == TypedKey::Text)
        return ValueComparison::compareCodePoints(x.text, y.text);
    const int r = ValueComparison::compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Three-way comparison of two elements' keys by the descriptors' directions, as the report's sorts compare.
inline int compareKeys(const QList<SortDescriptor>& descriptors, const TypedKey* x, const QVariant* a,
                       const TypedKey* y, const QVariant* b) {
    for (qsizetype l = 0; l < descriptors.size(); ++l)
        if (const int r = compareTyped(x[l], y[l], a[l], b[l]); r != 0)
            return descriptors.at(l).ascending() ? r : -r;
    return 0;
}

} // namespace wf
