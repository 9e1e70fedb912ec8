#pragma once

#include <QAbstractItemView>
#include <QScopeGuard>

namespace wf {

// The cell Tab (forward) or Backtab reaches from a cell of an item view: the next editable cell of the same row
// in the order the columns show, then the next row's, wrapping; the cell itself when it is the only one; an
// invalid index when none may be edited. Check boxes are clicked, not typed into, and are passed over.
QModelIndex nextTabbedCell(const QAbstractItemView& view, const QModelIndex& from, bool forward);

// An item view (a QTreeView or QTableView) whose Tab and Backtab, ending an edit, open the cell nextTabbedCell
// gives: Qt's own next cell of a tree is the cell below, and a table's may be one that cannot be edited.
template <class View> class RowTabbingView : public View {
public:
    using View::View;

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        m_tabbing = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
        const auto reset = qScopeGuard([this] { m_tabbing = false; });
        View::closeEditor(editor, hint);
    }
    QModelIndex moveCursor(QAbstractItemView::CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if (m_tabbing && (action == QAbstractItemView::MoveNext || action == QAbstractItemView::MovePrevious))
            return nextTabbedCell(*this, this->currentIndex(), action == QAbstractItemView::MoveNext);
        return View::moveCursor(action, modifiers);
    }

private:
    bool m_tabbing = false;
};

} // namespace wf
