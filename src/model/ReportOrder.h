#pragma once

#include "platform/store/ManagedObject.h"

#include <QList>
#include <QVariant>
#include <algorithm>
#include <optional>

namespace wf::ReportOrder {

// Members of an unordered relationship in document (object-id) order, so that every walk over a set is the
// same from run to run and from save to load.
template <class T> QList<T*> inDocumentOrder(QList<ManagedObject*> objects) {
    std::sort(objects.begin(), objects.end(),
              [](const ManagedObject* a, const ManagedObject* b) { return a->serial() < b->serial(); });
    QList<T*> out;
    out.reserve(objects.size());
    for (ManagedObject* o : objects)
        if (T* t = dynamic_cast<T*>(o))
            out.append(t);
    return out;
}

// The order of two report values, exact: numbers by value (a Decimal only against a Decimal when strictKinds),
// texts by their leading numbers, dates by time, money values by their own order. nullopt when the two are
// not of one kind, or either is nil.
std::optional<int> order(const QVariant& a, const QVariant& b, bool strictKinds = false);
// Value equality of report values: the same object, equal numbers, texts, dates or money values.
bool equal(const QVariant& a, const QVariant& b);

} // namespace wf::ReportOrder
