#pragma once

#include "uikit/OutlineItem.h"
#include "uikit/ui/OutlineItemModel.h"

class QTreeView;
class QAbstractItemView;

namespace wf {

// What the panes do with an outline view beyond Qt's own: columns by definition, and the selection as items.
class OutlineViewAdditions {
public:
    // The given columns first, in their order, then any others not given are removed; the first given column
    // becomes the outline column. Expansion and selection are kept. An empty list raises.
    static void setTableColumns(QTreeView* view, OutlineItemModel* model,
                                const QList<OutlineItemModel::Column>& columns);
    // The items of the selected rows in ascending row order.
    static OutlineItemList selectedItems(const QTreeView* view);
    // The first item becomes the current row and is selected last; without multiple selection only it is.
    static void setSelectedItems(QTreeView* view, const OutlineItemList& items);
    // The first column whose cells are editable, in the view's column order; -1 when none is.
    static int firstEditableColumn(const QTreeView* view);
};

} // namespace wf
