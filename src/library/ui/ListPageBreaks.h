#pragma once

#include <QPointer>

class QAbstractItemView;

namespace wf {

class PageBreakView;
class PageHeadingSource;
class PrintInfo;

// The page breaks a list pane shows over its list: an overlay on the list's viewport that follows its scrolling
// and size, and whose pages are worked out again from the pane's print info when asked.
class ListPageBreaks {
public:
    ListPageBreaks() = default;
    ~ListPageBreaks() { remove(); }
    ListPageBreaks(const ListPageBreaks&) = delete;
    ListPageBreaks& operator=(const ListPageBreaks&) = delete;

    bool shown() const { return !m_view.isNull(); }
    // Shows the overlay over the list (a tree or a table view).
    void show(QAbstractItemView* list);
    void follow(QAbstractItemView* list, const PrintInfo& info, PageHeadingSource* heading, bool recalculate);
    void remove();

private:
    QPointer<PageBreakView> m_view;
};

} // namespace wf
