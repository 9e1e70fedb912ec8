#pragma once

#include "uikit/OutlineItem.h"

#include <optional>
#include <vector>

namespace wf {

class OutlineController;

// The order of a container's children by the sort key paths of the tree's root: two items compared, an item's
// place in a sorted list, and the sorts of a whole child list (a re-sort, the end of a load in bulk). Sorts of
// many children read each value once and give the order that inserting the children one by one would give.
class OutlineChildOrder {
public:
    OutlineChildOrder(OutlineItem& container, OutlineController* root) : m_container(container), m_root(root) {}

    // -1, 0 or 1 by the root's sort key paths (strings and numbers by themselves), each item's values kept in
    // its cache between calls where one is given. May raise.
    static int compare(const OutlineItem& item, const OutlineItem& other, OutlineController* root,
                       OutlineSortValues* ownValues, OutlineSortValues* otherValues);
    // The same by the item's own root, its values kept in the root's cache for the turn (none without a root).
    static int compare(const OutlineItem& item, const OutlineItem& other, OutlineSortValues* otherValues);

    // Where the item goes in a list sorted by compare(): after every element that does not compare greater.
    qsizetype insertionIndex(const OutlineItem& item, const OutlineItemList& list) const;
    // The children in order. A comparison that raises leaves the children as they were.
    void sort();
    // Orders children appended in bulk after the first `settled` ones (already in order) as inserting them one by
    // one would have: a stable sort of values read once each where they order consistently, else that insertion.
    void sortBulk(qsizetype settled);

private:
    // Sorts the children as the insertion sort would, from sort values read once each; false, with nothing
    // changed, when their values may not order consistently (the insertion sort then runs itself).
    // Stable: the children's order among alike ones kept (as insertion one by one after the alike ones gives).
    bool sortByValues(bool stable);
    // The item's value for a sort key path, read once per cache.
    static const OutlineSortValue* sortValueOf(const OutlineItem& item, const OutlineController* root,
                                               qsizetype keyIndex, qsizetype keyCount, const QString& keyPath,
                                               OutlineSortValues* cache, OutlineSortValue& scratch,
                                               LocalInstants* instants);

    OutlineItem& m_container;
    OutlineController* m_root;
};

} // namespace wf
