#pragma once

#include "platform/core/Exception.h"

#include <QList>
#include <functional>

namespace wf {

// The Back and Forward list of a window's panes. The caller names the pane that was current when a load began:
// showing a new page drops every page after it, even when the window showed no pane while the load ran.
template <class Pane> class PageHistory {
public:
    const QList<Pane*>& pages() const { return m_pages; }
    bool isEmpty() const { return m_pages.isEmpty(); }
    bool contains(const Pane* pane) const { return m_pages.contains(const_cast<Pane*>(pane)); }
    qsizetype indexOf(const Pane* pane) const { return m_pages.indexOf(const_cast<Pane*>(pane)); }

    // Drops every page after the reference's last occurrence (when it is in the history), then appends.
    void add(Pane* aViewController, const Pane* reference) {
        WF_ASSERT(aViewController);
        if (reference && contains(reference))
            while (m_pages.last() != reference)
                m_pages.removeLast();
        m_pages.append(aViewController);
    }
    void remove(const Pane* pane) { m_pages.removeAll(const_cast<Pane*>(pane)); }
    void clear() { m_pages.clear(); }

    // The newest page that matches, searching from the last entry to the first.
    Pane* newest(const std::function<bool(Pane*)>& matches) const {
        for (qsizetype i = m_pages.size() - 1; i >= 0; --i)
            if (matches(m_pages[i]))
                return m_pages[i];
        return nullptr;
    }

    // The page Forward or Back goes to from the current page; null at either end or when it is no page.
    Pane* forwardDestination(const Pane* current) const {
        const qsizetype index = indexOf(current);
        return index >= 0 && index + 1 < m_pages.size() ? m_pages[index + 1] : nullptr;
    }
    Pane* backwardDestination(const Pane* current) const {
        const qsizetype index = indexOf(current);
        return index > 0 ? m_pages[index - 1] : nullptr;
    }
    // Whether the commands are enabled.
    bool canGoForward(const Pane* current) const { return !m_pages.isEmpty() && m_pages.last() != current; }
    bool canGoBackward(const Pane* current) const { return !m_pages.isEmpty() && m_pages.first() != current; }

private:
    QList<Pane*> m_pages;
};

} // namespace wf
