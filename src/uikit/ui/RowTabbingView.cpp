/*
 * Works out which cell an edit moves to on Tab or Backtab. nextTabbedCell turns the view into a
 * grid of shown rows and visual columns, lets CellNavigation choose within it by an editable test,
 * and maps the answer back to a model index.
 */
#include "uikit/ui/RowTabbingView.h"

#include "uikit/CellNavigation.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace wf {

namespace {

// The rows as the view shows them, top to bottom, each by its first column.
QModelIndexList shownRows(const QAbstractItemView& view) {
    QModelIndexList rows;
    const QAbstractItemModel* model = view.model();
    if (!model)
        return rows;
    if (const auto* tree = qobject_cast<const QTreeView*>(&view)) {
        // indexBelow steps through expanded branches only, so children of collapsed rows are left
        // out.
        for (QModelIndex row = model->index(0, 0, tree->rootIndex()); row.isValid(); row = tree->indexBelow(row))
            rows << row;
        return rows;
    }
    const auto* table = qobject_cast<const QTableView*>(&view);
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row)
        if (!table || !table->isRowHidden(row))
            rows << model->index(row, 0, view.rootIndex());
    return rows;
}

const QHeaderView* columnHeader(const QAbstractItemView& view) {
    if (const auto* tree = qobject_cast<const QTreeView*>(&view))
        return tree->header();
    if (const auto* table = qobject_cast<const QTableView*>(&view))
        return table->horizontalHeader();
    return nullptr;
}

} // namespace

QModelIndex nextTabbedCell(const QAbstractItemView& view, const QModelIndex& from, bool forward) {
    const QHeaderView* header = columnHeader(view);
    if (!header || !from.isValid())
        return {};
    const QModelIndexList rows = shownRows(view);
    // Rows are listed by their first column, so the starting cell is looked up by its sibling
    // there. A row that is not shown gives -1 and no next cell.
    const int row = int(rows.indexOf(from.siblingAtColumn(0)));
    if (row < 0)
        return {};
    const int columns = header->count();
    // Columns are counted as displayed; if logical column 2 was dragged to the front, visual 0
    // maps back to 2.
    const auto cell = [&](int r, int visual) { return rows[r].siblingAtColumn(header->logicalIndex(visual)); };
    const auto editable = [&](int r, int visual) {
        // Hidden sections still count in header->count(), so they have to be refused here.
        if (header->isSectionHidden(header->logicalIndex(visual)))
            return false;
        const Qt::ItemFlags flags = cell(r, visual).flags();
        return (flags & Qt::ItemIsEditable) && !(flags & Qt::ItemIsUserCheckable);
    };
    const CellNavigation::Cell next = CellNavigation::nextCellForMovement(
        {row, header->visualIndex(from.column())},
        forward ? CellNavigation::TabMovement : CellNavigation::BacktabMovement, int(rows.size()), columns, editable);
    if (next.row < 0 || next.column < 0)
        return {};
    return cell(next.row, next.column);
}

} // namespace wf
