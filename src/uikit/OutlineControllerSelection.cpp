/*
 * Presents the objects of the selected items as one object for key-value coding. A read merges
 * their values into a shared value or a marker, and a write goes to each of them. Replacing the
 * items announces the recorded keys around the swap, so observers can read the merged value before
 * and after.
 */
#include "uikit/OutlineControllerSelection.h"

#include "foundation/Sorting.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueCoding.h"
#include "uikit/OutlineItem.h"

namespace wf {

namespace {

bool sameValue(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // Objects match by identity alone; an object never equals a plain value, whose pointer here is
    // null.
    if (toObject(a) || toObject(b))
        return toObject(a) == toObject(b);
    try {
        return compareValues(a, b) == 0;
    } catch (const Exception&) {
        return a == b;
    }
}

} // namespace

void OutlineControllerSelection::setItems(const QList<std::shared_ptr<OutlineItem>>& items) {
    // Iterating a copy keeps the will and did calls paired even if a callback adds an observer
    // meanwhile.
    const QSet<QString> recorded = m_observedKeyPaths;
    for (const QString& key : recorded)
        willChangeValueForKey(key);
    m_items = items;
    for (const QString& key : recorded)
        didChangeValueForKey(key);
    m_observedKeyPaths.clear();
}

QVariant OutlineControllerSelection::valueForKey(const QString& key) const {
    if (m_items.isEmpty())
        return marker(SelectionMarker::NoSelection);
    QVariantList distinct;
    for (const auto& item : m_items) {
        const QVariant value = wf::valueForKey(item->object(), key);
        bool seen = false;
        // Values 5, 5, 7 keep one 5, then 7 makes two and ends the read; nil counts as a value
        // too.
        for (const QVariant& d : distinct) {
            if (sameValue(d, value)) {
                seen = true;
                break;
            }
        }
        if (!seen) {
            distinct.append(value);
            if (distinct.size() > 1)
                return marker(SelectionMarker::MultipleValues);
        }
    }
    return distinct.first();
}

void OutlineControllerSelection::setValueForKey(const QVariant& value, const QString& key) {
    // A marker stands for no single value, so writing it back must leave the objects untouched.
    if (isMarker(value))
        return;
    for (const auto& item : m_items)
        wf::setValueForKey(item->object(), value, key);
}

ObservationToken OutlineControllerSelection::addObserver(const QString& keyPath, KeyValueCallback callback) {
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    const QString first = dot < 0 ? keyPath : keyPath.left(dot);
    // For "a.b", "a" is recorded and observed.
    if (dot >= 0)
        m_observedKeyPaths.insert(first);
    return Object::addObserver(first, std::move(callback));
}

} // namespace wf
