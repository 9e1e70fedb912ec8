#include "uikit/ui/OutlineViewAdditions.h"

#include "platform/core/Exception.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTreeView>
#include <algorithm>

namespace wf {

void OutlineViewAdditions::setTableColumns(QTreeView* view, OutlineItemModel* model,
                                           const QList<OutlineItemModel::Column>& columns) {
    WF_ASSERT(columns.size() > 0);
    // The model resets, so what the view keeps is saved by item and put back.
    OutlineItemList expanded;
    for (const OutlineItemPtr& item : model->controller()->items()) {
        std::vector<OutlineItemPtr> pending{item};
        while (!pending.empty()) {
            OutlineItemPtr next = pending.back();
            pending.pop_back();
            // Only a container can be expanded.
            if (!next->expandable())
                continue;
            const QModelIndex index = model->indexForItem(next.get());
            if (!index.isValid() || !view->isExpanded(index))
                continue;
            expanded.append(next);
            for (const OutlineItemPtr& child : next->visibleItems())
                pending.push_back(child);
        }
    }
    const OutlineItemList selected = selectedItems(view);
    OutlineItem* current = model->itemForIndex(view->currentIndex());
    OutlineItemPtr currentHeld = current ? current->pointer() : nullptr;
    model->setColumns(columns);
    for (const OutlineItemPtr& item : expanded)
        view->setExpanded(model->indexForItem(item.get()), true);
    if (!selected.isEmpty()) {
        OutlineItemList ordered = selected;
        if (currentHeld) {
            ordered.removeOne(currentHeld);
            ordered.prepend(currentHeld);
        }
        setSelectedItems(view, ordered);
    }
}

OutlineItemList OutlineViewAdditions::selectedItems(const QTreeView* view) {
    auto* model = dynamic_cast<OutlineItemModel*>(view->model());
    OutlineItemList result;
    if (!model || !view->selectionModel())
        return result;
    QModelIndexList rows = view->selectionModel()->selectedRows();
    // Ascending row order is the order the rows are shown in.
    std::sort(rows.begin(), rows.end(), [view](const QModelIndex& a, const QModelIndex& b) {
        return view->visualRect(a).top() < view->visualRect(b).top() ||
               (view->visualRect(a).top() == view->visualRect(b).top() && a < b);
    });
    for (const QModelIndex& index : rows) {
        if (OutlineItem* item = model->itemForIndex(index))
            result.append(item->pointer());
    }
    return result;
}

void OutlineViewAdditions::setSelectedItems(QTreeView* view, const OutlineItemList& items) {
    auto* model = dynamic_cast<OutlineItemModel*>(view->model());
    QItemSelectionModel* selection = view->selectionModel();
    if (!model || !selection)
        return;
    const bool multiple = view->selectionMode() == QAbstractItemView::ExtendedSelection ||
                          view->selectionMode() == QAbstractItemView::MultiSelection;
    const auto rowFlags = QItemSelectionModel::Rows;
    // Emptied: listeners hear it.
    if (items.isEmpty()) {
        selection->clearSelection();
        return;
    }
    {
        // Listeners hear only the last change, that of the first item.
        const QSignalBlocker blocker(selection);
        selection->clearSelection();
        for (qsizetype i = 1; i < items.size(); ++i) {
            const QModelIndex index = model->indexForItem(items[i].get());
            if (index.isValid())
                selection->select(
                    index, (multiple ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | rowFlags);
        }
    }
    const QModelIndex first = model->indexForItem(items.first().get());
    if (first.isValid())
        selection->setCurrentIndex(
            first, (multiple ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | rowFlags);
    view->viewport()->update();
}

int OutlineViewAdditions::firstEditableColumn(const QTreeView* view) {
    auto* model = dynamic_cast<OutlineItemModel*>(view->model());
    if (!model)
        return -1;
    const QHeaderView* header = view->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < model->columns().size() && model->columns()[logical].editable)
            return visual;
    }
    return -1;
}

} // namespace wf
