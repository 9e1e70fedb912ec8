#include "library/ui/CurrenciesCellEditing.h"

#include "platform/core/EventGuard.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

namespace wf {

namespace {

// The table tells its editing of each commit before it is made and of the key that closed each editor, so that the
// editing moves on from cell to cell itself: Qt's own next cell of a tree is the cell below, and the commit may have
// sorted the row elsewhere.
class CurrenciesOutlineView : public QTreeView {
public:
    std::function<void(const QModelIndex& index, QWidget* editor)> willCommit;
    std::function<void(QAbstractItemDelegate::EndEditHint hint)> didCloseEditor;

protected:
    void commitData(QWidget* editor) override {
        guarded(
            [&] {
                // The editor lies over its cell; the current cell may already be another one.
                const QModelIndex index = editor ? indexAt(editor->geometry().center()) : QModelIndex();
                if (willCommit)
                    willCommit(index.isValid() ? index : currentIndex(), editor);
                QTreeView::commitData(editor);
            },
            "currencies commit");
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        guarded(
            [&] {
                const bool moves =
                    hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
                QTreeView::closeEditor(editor, moves ? QAbstractItemDelegate::NoHint : hint);
                // A cell closed because another became current was left by no key: nothing moves on.
                if (didCloseEditor)
                    didCloseEditor(m_changingCurrent ? QAbstractItemDelegate::NoHint : hint);
            },
            "currencies end of editing");
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        const bool was = m_changingCurrent;
        m_changingCurrent = true;
        QTreeView::currentChanged(current, previous);
        m_changingCurrent = was;
    }

private:
    bool m_changingCurrent = false;
};

} // namespace

CurrenciesCellEditing::CurrenciesCellEditing(std::function<void(const QString&)> showStatus)
    : m_showStatus(std::move(showStatus)) {}

QTreeView* CurrenciesCellEditing::makeOutlineView(OutlineItemModel* model) {
    auto* tree = new CurrenciesOutlineView;
    tree->willCommit = [this](const QModelIndex& index, QWidget* editor) { willCommitCell(index, editor); };
    tree->didCloseEditor = [this](QAbstractItemDelegate::EndEditHint hint) { didCloseCellEditor(int(hint)); };
    m_outlineView = tree;
    m_model = model;
    return tree;
}

void CurrenciesCellEditing::cellWasRefused(const QString& reason) {
    if (m_edit)
        m_edit->refusal = reason;
    showCellError(reason);
}

void CurrenciesCellEditing::willCommitCell(const QModelIndex& index, QWidget* editor) {
    m_edit.reset();
    OutlineItem* item = m_model ? m_model->itemForIndex(index) : nullptr;
    if (!item)
        return;
    const QList<OutlineItem*> rows = shownRows();
    Edit edit;
    edit.item = item->pointer();
    edit.row = int(rows.indexOf(item));
    edit.column = index.column();
    edit.state =
        CellNavigation::savedEditStateForRow(edit.row, int(rows.size()), [&](int r) { return rows[r]->pointer(); });
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        edit.text = line->text();
    m_edit = std::move(edit);
}

void CurrenciesCellEditing::didCloseCellEditor(int hint) {
    std::optional<Edit> edit = std::move(m_edit);
    m_edit.reset();
    if (!edit || !m_outlineView || !m_model)
        return;
    if (!edit->refusal.isEmpty()) {
        // Refused: the typed text goes back into its cell, which says why; nothing moves.
        if (hint == QAbstractItemDelegate::RevertModelCache || !edit->item->rootContainer())
            return;
        const QString reason = edit->refusal;
        const QString text = edit->text;
        QTimer::singleShot(0, m_outlineView, [this, item = edit->item, column = edit->column, text, reason] {
            guarded([&] { reopenCell(item.get(), column, text, reason); }, "currencies refused cell");
        });
        return;
    }
    // Return ends the edit where it is, the row still selected: opening another currency's cell would hand
    // the next keys to a value nobody chose.
    int movement = CellNavigation::NoMovement;
    if (hint == QAbstractItemDelegate::EditNextItem)
        movement = CellNavigation::TabMovement;
    else if (hint == QAbstractItemDelegate::EditPreviousItem)
        movement = CellNavigation::BacktabMovement;
    if (movement == CellNavigation::NoMovement) {
        if (hint == QAbstractItemDelegate::SubmitModelCache && edit->item->rootContainer())
            OutlineViewAdditions::setSelectedItems(m_outlineView, {edit->item});
        return;
    }
    // Reading order is the order the columns show in.
    const QHeaderView* header = m_outlineView->header();
    const QList<OutlineItem*> rows = shownRows();
    const int columns = header->count();
    const auto editable = [&](int r, int visual) {
        if (r < 0 || r >= rows.size() || visual < 0 || visual >= columns ||
            header->isSectionHidden(header->logicalIndex(visual)))
            return false;
        const Qt::ItemFlags f = m_model->indexForItem(rows[r], header->logicalIndex(visual)).flags();
        // Check boxes are clicked, not typed into.
        return (f & Qt::ItemIsEditable) && !(f & Qt::ItemIsUserCheckable);
    };
    const CellNavigation::Cell next = CellNavigation::nextCellForMovement(
        {edit->row, header->visualIndex(edit->column)}, movement, int(rows.size()), columns, editable);
    const int row =
        CellNavigation::sortedRow(next.row, edit->state, [&](const OutlineItem* i) { return int(rows.indexOf(i)); });
    if (row < 0 || row >= rows.size() || next.column < 0)
        return;
    editCell(rows[row], header->logicalIndex(next.column));
}

QList<OutlineItem*> CurrenciesCellEditing::shownRows() const {
    QList<OutlineItem*> rows;
    if (!m_model)
        return rows;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (OutlineItem* item = m_model->itemForIndex(m_model->index(row, 0)))
            rows << item;
    return rows;
}

void CurrenciesCellEditing::editCell(OutlineItem* item, int column) {
    const QModelIndex index = m_model->indexForItem(item, column);
    if (!index.isValid())
        return;
    OutlineViewAdditions::setSelectedItems(m_outlineView, {item->pointer()});
    m_outlineView->scrollTo(index);
    m_outlineView->setCurrentIndex(index);
    m_outlineView->edit(index);
    if (QLineEdit* editor = openEditor())
        editor->selectAll();
}

QLineEdit* CurrenciesCellEditing::openEditor() const {
    if (!m_outlineView)
        return nullptr;
    // A closed editor is hidden until it is deleted.
    for (auto* editor : m_outlineView->viewport()->findChildren<QLineEdit*>())
        if (!editor->isHidden())
            return editor;
    return nullptr;
}

void CurrenciesCellEditing::reopenCell(OutlineItem* item, int column, const QString& text, const QString& reason) {
    if (!item->rootContainer() || openEditor())
        return;
    editCell(item, column);
    if (QLineEdit* editor = openEditor()) {
        editor->setText(text);
        editor->selectAll();
    }
    showCellError(reason);
}

void CurrenciesCellEditing::showCellError(const QString& reason) {
    m_showStatus(reason);
    if (m_outlineView) {
        const QModelIndex current = m_outlineView->currentIndex();
        const QRect cell = m_outlineView->visualRect(current);
        QToolTip::showText(m_outlineView->viewport()->mapToGlobal(cell.bottomLeft()), reason, m_outlineView);
    }
}

} // namespace wf
