#include "uikit/OutlineEnumerator.h"

namespace wf {

OutlineEnumerator::OutlineEnumerator(OutlineItemPtr root, bool depthFirst)
    : m_root(std::move(root)), m_depthFirst(depthFirst) {
    if (m_root)
        m_pending.push_back(m_root);
}

OutlineEnumerator OutlineEnumerator::depthFirstResumedAt(OutlineItemPtr root, const OutlineItemPtr& item) {
    OutlineEnumerator e(root, true);
    e.m_pending.clear();
    // Still to come, as a walk from the top would hold them: at each level down to the item, the siblings after
    // the item's branch, the last deepest.
    std::vector<OutlineItem*> path;
    for (OutlineItem* i = item.get(); i && i != root.get(); i = i->container())
        path.push_back(i);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const OutlineItemList& siblings = (*it)->container()->m_children->items;
        const qsizetype index = (*it)->container()->indexOfItem(*it);
        for (qsizetype k = siblings.size() - 1; k > index; --k)
            e.m_pending.push_back(siblings[k]);
    }
    e.m_pending.push_back(item);
    return e;
}

OutlineItemPtr OutlineEnumerator::nextObject() {
    if (m_pending.empty())
        return nullptr;
    OutlineItemPtr last = std::move(m_pending.back());
    m_pending.pop_back();
    if (m_descend && last->expandable()) {
        const OutlineItemList children = last->items();
        if (m_depthFirst) {
            for (auto it = children.crbegin(); it != children.crend(); ++it)
                m_pending.push_back(*it);
        } else {
            // Children from last to first, each inserted at the front: the front ends up holding the first child.
            std::vector<OutlineItemPtr> front(children.cbegin(), children.cend());
            front.insert(front.end(), std::make_move_iterator(m_pending.begin()),
                         std::make_move_iterator(m_pending.end()));
            m_pending = std::move(front);
        }
    }
    m_descend = true;
    return m_pending.empty() ? nullptr : m_pending.back();
}

} // namespace wf
