#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

namespace wf {

// The generic three-way ordering of object values (-1, 0, 1): numbers of any kind and Decimal by
// value, strings literally and case-sensitively, dates and times, money values, and objects that
// are ComparableObject. Nil sorts after every value and equals nil. Raises
// NSInvalidArgumentException for values that do not compare with each other.
int compareValues(const QVariant& a, const QVariant& b);
// The same for strings without regard to case; other values than strings and nil raise.
int caseInsensitiveCompareValues(const QVariant& a, const QVariant& b);

// The elements' values for the key path, compared as above.
int compareValuesForKeyPath(const QVariant& a, const QVariant& b, const QString& keyPath);
int caseInsensitiveCompareValuesForKeyPath(const QVariant& a, const QVariant& b, const QString& keyPath);

struct IndexRange {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const IndexRange&) const = default;
};

// Sorted-array operations on lists sorted ascending by the ordering named.
class Sorting {
public:
    // Compares an element of the list (first) with the searched object (second): -1, 0, 1.
    using Comparator = std::function<int(const QVariant& element, const QVariant& object)>;

    // The index at which the object keeps the list sorted. When elements compare the same, the
    // index of the first such element the binary search meets (not always the first of the run).
    static qsizetype sortedIndexOfObject(const QVariantList& list, const QVariant& object);
    static qsizetype sortedIndexOfObject(const QVariantList& list, const QVariant& object, const Comparator& compare);
    static qsizetype sortedIndexOfObject(const QVariantList& list, const QVariant& object, const QString& keyPath);

    // The elements whose value for the key path equals the value; when there are none, an empty
    // range at the place the value would go. Raises NSRangeException for a range beyond the list.
    static IndexRange rangeOfObjectsWithValue(const QVariantList& list, const QVariant& value, const QString& keyPath);
    static IndexRange rangeOfObjectsWithValue(const QVariantList& list, const QVariant& value, const QString& keyPath,
                                              IndexRange range);

    // Ascending by the elements' values for the key path; a raise leaves the list unchanged.
    static QVariantList sortedArrayByKey(const QVariantList& list, const QString& keyPath);
    static void sortByKey(QVariantList& list, const QString& keyPath, bool caseSensitive = true);

    // Elements are values, so the copy is the list itself; object elements stay shared, as no
    // object kind here copies itself into anything but itself.
    static QVariantList arrayByCopyingObjects(const QVariantList& list) { return list; }
    static void makeObjectsPerformSelector(
        const QVariantList& list,
        const std::function<void(const QVariant& element, const QVariant& first, const QVariant& second)>& selector,
        const QVariant& first, const QVariant& second);
    // The first inserted element lands at the index. Raises NSRangeException past the end.
    static void insertObjectsFromArray(QVariantList& list, const QVariantList& objects, qsizetype index);
};

} // namespace wf
