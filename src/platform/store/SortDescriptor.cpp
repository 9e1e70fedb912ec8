/*
 * Sorts lists of variants or object pointers by one or more key paths. A sort first reads the key
 * values into a flat table, then sorts a list of indices over that table, and at last builds the
 * reordered list from the indices, so neither the elements nor their keys are moved or read again
 * while comparing. Two elements can also be compared directly, and both routes end in
 * compareValues, which applies the comparator and the direction.
 */
#include "platform/store/SortDescriptor.h"

#include "platform/core/Exception.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Object.h"

#include <algorithm>
#include <numeric>

namespace wf {

namespace {

StringComparisons stringOptions(SortComparison comparison) {
    switch (comparison) {
    case SortComparison::Compare:
        return {};
    case SortComparison::CaseInsensitiveCompare:
        return StringComparison::CaseInsensitive;
    case SortComparison::LocalizedCompare:
        return StringComparison::Localized;
    case SortComparison::LocalizedCaseInsensitiveCompare:
        return StringComparison::Localized | StringComparison::CaseInsensitive;
    }
    return {};
}

QVariant valueAt(const QVariant& element, const QString& keyPath) {
    return keyPath.isEmpty() ? element : valueForKeyPath(element, keyPath);
}

// The permutation that sorts the elements; their key values are read once, up front.
std::vector<qsizetype> sortedOrderOf(const QVariantList& elements, const QList<SortDescriptor>& descriptors) {
    const qsizetype n = elements.size(), levels = descriptors.size();
    // One row of keys per element, one column per descriptor. With 2 descriptors, the second key
    // of element 3 sits at 3 * 2 + 1 = 7, the place where sortedOrder looks for it.
    std::vector<QVariant> keys(static_cast<size_t>(n * levels));
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype l = 0; l < levels; ++l)
            keys[size_t(i * levels + l)] = valueAt(elements.at(i), descriptors.at(l).key());
    return SortDescriptor::sortedOrder(keys, descriptors);
}

} // namespace

std::vector<qsizetype> SortDescriptor::sortedOrder(const std::vector<QVariant>& keys,
                                                   const QList<SortDescriptor>& descriptors) {
    // The number of descriptors divides the size of the key table below, so an empty list would
    // divide by zero. The sortObjects overloads return early for one.
    WF_ASSERT(!descriptors.isEmpty());
    const qsizetype levels = descriptors.size();
    const qsizetype n = qsizetype(keys.size()) / levels;
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype l = 0; l < levels; ++l) {
            const int r = descriptors.at(l).compareValues(keys[size_t(a * levels + l)], keys[size_t(b * levels + l)]);
            if (r != 0)
                return r < 0;
        }
        // Equal on all levels must answer false both ways round, as std::stable_sort requires;
        // such elements then keep their original order.
        return false;
    });
    return order;
}

SortDescriptor::SortDescriptor(QString keyPath, bool ascending, SortComparison comparison)
    : m_keyPath(std::move(keyPath)), m_ascending(ascending), m_comparison(comparison) {}

SortDescriptor::SortDescriptor(QString keyPath, bool ascending, Comparator comparator)
    : m_keyPath(std::move(keyPath)), m_ascending(ascending), m_comparator(std::move(comparator)) {}

SortDescriptor SortDescriptor::reversedSortDescriptor() const {
    SortDescriptor reversed = *this;
    reversed.m_ascending = !m_ascending;
    return reversed;
}

int SortDescriptor::compareValues(const QVariant& a, const QVariant& b) const {
    // An empty comparator falls back to the built-in comparison.
    int r = m_comparator ? m_comparator(a, b) : ValueComparison::compare(a, b, stringOptions(m_comparison));
    // Reduced to -1, 0 or 1 before the sign is turned: a comparator may return any int, and
    // negating the smallest one would overflow.
    r = r < 0 ? -1 : (r > 0 ? 1 : 0);
    return m_ascending ? r : -r;
}

int SortDescriptor::compare(const QVariant& a, const QVariant& b) const {
    return compareValues(valueAt(a, m_keyPath), valueAt(b, m_keyPath));
}

int SortDescriptor::compare(const QVariant& a, const QVariant& b, const QList<SortDescriptor>& descriptors) {
    // Reads the key paths anew on each call, which is why the sorts go through sortedOrder
    // instead.
    for (const SortDescriptor& d : descriptors)
        if (const int r = d.compare(a, b))
            return r;
    return 0;
}

void SortDescriptor::sortObjects(QVariantList& objects, const QList<SortDescriptor>& descriptors) {
    if (descriptors.isEmpty() || objects.size() < 2)
        return;
    const std::vector<qsizetype> order = sortedOrderOf(objects, descriptors);
    QVariantList sorted;
    sorted.reserve(objects.size());
    for (qsizetype i : order)
        sorted.append(objects.at(i));
    objects = std::move(sorted);
}

QVariantList SortDescriptor::sortedArray(const QVariantList& objects, const QList<SortDescriptor>& descriptors) {
    QVariantList sorted = objects;
    sortObjects(sorted, descriptors);
    return sorted;
}

void SortDescriptor::sortObjects(std::vector<Object*>& objects, const QList<SortDescriptor>& descriptors) {
    if (descriptors.isEmpty() || objects.size() < 2)
        return;
    // The pointers are wrapped only to read their keys. The indices that come back apply equally
    // to the original vector, from which the result is built.
    QVariantList values;
    values.reserve(qsizetype(objects.size()));
    for (Object* o : objects)
        values.append(objectValue(o));
    const std::vector<qsizetype> order = sortedOrderOf(values, descriptors);
    std::vector<Object*> sorted;
    sorted.reserve(objects.size());
    for (qsizetype i : order)
        sorted.push_back(objects[size_t(i)]);
    objects = std::move(sorted);
}

} // namespace wf
