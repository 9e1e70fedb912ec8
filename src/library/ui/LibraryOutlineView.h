#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

namespace wf {

// The source list: takes no keyboard focus; group headings in small bold capitals, rows with their icons.
class LibraryOutlineView : public QTreeView {
public:
    explicit LibraryOutlineView(QWidget* parent = nullptr);

    // The row height the font size gives (size × 1.2, rounded up); none below 1.
    void setRowFontSize(double points);
    int rowHeight() const { return m_rowHeight; }
    // A top-level expandable row after the first: the row height × 1.3, rounded up.
    int headingRowHeight(int row) const;

private:
    int m_rowHeight = 0;
};

// Draws the source list's rows: headings upper case, bold 11 points, slate grey with a white shadow; other rows
// with the icon the data source gives.
class LibraryOutlineDelegate : public QStyledItemDelegate {
public:
    explicit LibraryOutlineDelegate(LibraryOutlineView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    LibraryOutlineView* m_view;
};

} // namespace wf
