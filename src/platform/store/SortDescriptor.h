#pragma once

#include "platform/store/ValueComparison.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

namespace wf {

class Object;

// How a sort descriptor compares the values it reads.
enum class SortComparison { Compare, CaseInsensitiveCompare, LocalizedCompare, LocalizedCaseInsensitiveCompare };

// One level of an ordering: the value at a key path (the element itself for an empty key path),
// ascending or descending. Values compare by ValueComparison::compare (nil first, then numbers,
// strings, dates, others), or by a comparator the caller gives for kinds this layer does not know.
class SortDescriptor {
public:
    // -1, 0 or 1 for two values read at the key path.
    using Comparator = std::function<int(const QVariant& a, const QVariant& b)>;

    explicit SortDescriptor(QString keyPath = QString(), bool ascending = true,
                            SortComparison comparison = SortComparison::Compare);
    SortDescriptor(QString keyPath, bool ascending, Comparator comparator);

    const QString& key() const { return m_keyPath; }
    bool ascending() const { return m_ascending; }
    SortComparison comparison() const { return m_comparison; }
    SortDescriptor reversedSortDescriptor() const;

    // The order of the two elements by this descriptor, the direction applied.
    int compare(const QVariant& a, const QVariant& b) const;
    // The order of two values already read at the key path, the direction applied.
    int compareValues(const QVariant& a, const QVariant& b) const;

    // The order of two elements by the descriptors in turn: the first that tells them apart decides.
    static int compare(const QVariant& a, const QVariant& b, const QList<SortDescriptor>& descriptors);
    // Stable sorts; each key path is read once per element. On a raise the list is left as it was.
    static void sortObjects(QVariantList& objects, const QList<SortDescriptor>& descriptors);
    static QVariantList sortedArray(const QVariantList& objects, const QList<SortDescriptor>& descriptors);
    static void sortObjects(std::vector<Object*>& objects, const QList<SortDescriptor>& descriptors);
    // The stable permutation that orders elements by values already read: keys holds element i's value for
    // descriptor l at i * descriptors.size() + l; the descriptors' key paths are not read. At least one
    // descriptor.
    static std::vector<qsizetype> sortedOrder(const std::vector<QVariant>& keys,
                                              const QList<SortDescriptor>& descriptors);

private:
    QString m_keyPath;
    bool m_ascending = true;
    SortComparison m_comparison = SortComparison::Compare;
    Comparator m_comparator;
};

} // namespace wf
