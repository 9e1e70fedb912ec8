#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>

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
    // The row's whole name when the list is too narrow to show it, for its tool tip; else empty.
    QString elidedNameToolTip(const QModelIndex& index) const;
    // The width that shows every row whole.
    int fittingWidth() const;

    // Drops: the window decides what a drag over a row would do and performs it. A point within 2 pixels of a
    // row's top or bottom lies between rows (no row).
    struct DropRequest {
        const QMimeData* data = nullptr;
        bool fromThisProgram = false;
        bool copyModifier = false;
        QModelIndex row;
    };
    using DropValidator = std::function<Qt::DropAction(const DropRequest& request)>;
    using DropAcceptor = std::function<bool(const DropRequest& request)>;
    void setDropHandlers(DropValidator validate, DropAcceptor accept);
    DropRequest dropRequest(const QMimeData* data, QObject* source, Qt::KeyboardModifiers modifiers,
                            const QPoint& at) const;
    // What the drag events ask of the window.
    Qt::DropAction validateDrop(const DropRequest& request) const;
    bool acceptDrop(const DropRequest& request);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int m_rowHeight = 0;
    DropValidator m_validateDrop;
    DropAcceptor m_acceptDrop;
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
