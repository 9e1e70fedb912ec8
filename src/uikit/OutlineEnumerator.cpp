#include "uikit/OutlineEnumerator.h"

namespace wf {

OutlineEnumerator::OutlineEnumerator(OutlineItemPtr root, bool depthFirst)
    : m_root(std::move(root)), m_depthFirst(depthFirst) {
    if (m_root)
        m_pending.push_back(m_root);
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
