#pragma once

#include "uikit/OutlineItem.h"

#include <vector>

namespace wf {

// Walks the subtree below an item: depth first (pre-order, children in list order) or breadth first (each
// level from its last item to its first), hidden items included, the walked item itself never returned. A
// container's children are read, as a copy, by the call after the one that returned it.
class OutlineEnumerator {
public:
    OutlineEnumerator(OutlineItemPtr root, bool depthFirst);
    // A depth-first walk below the root that has just returned the item (which lies below the root): the next
    // object is the item's first child, or what follows it.
    static OutlineEnumerator depthFirstResumedAt(OutlineItemPtr root, const OutlineItemPtr& item);

    // The next item, or null at the end.
    OutlineItemPtr nextObject();
    // The next call passes over the children of the item returned last.
    void skipDescendents() { m_descend = false; }

private:
    OutlineItemPtr m_root;
    std::vector<OutlineItemPtr> m_pending; // back is the item returned last
    bool m_depthFirst;
    bool m_descend = true;
};

} // namespace wf
