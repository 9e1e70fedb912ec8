#pragma once

#include "uikit/KeptSelection.h"
#include "uikit/OutlineItem.h"
#include "uikit/ui/OutlineItemModel.h"

class QTreeView;
class QAbstractItemView;
class QModelIndex;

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
    // The view's selection held by what its rows show across a change of the rows (see KeptSelection): over an
    // OutlineItemModel its items, over another model the address each row's first cell keeps under
    // Qt::UserRole. Taken before the rows change; restored after, onto the rows where they then stand.
    static KeptSelection keptSelection(const QAbstractItemView* view);
    static void restoreSelection(QAbstractItemView* view, const KeptSelection& kept);
    // The first column whose cells are editable, in the view's column order; -1 when none is.
    static int firstEditableColumn(const QTreeView* view);

    // The width a cell needs to show its text whole: the text in the cell's own font (a bold row's bold), the
    // style's margins, its icon, in a tree's outline column the indentation and disclosure of its depth, and what
    // the view's delegate asks beside the text (a check box, an image it draws).
    static int neededCellWidth(const QAbstractItemView* view, const QModelIndex& index);
    // The widest cell of a column over every shown row, header included when it is visible; rows under collapsed
    // parents only when asked for (a list sized once for the names it may show).
    static int widestCell(const QAbstractItemView* view, int column, bool underCollapsedParents = false);
    // The same over the rows in sight only, for a list too long to measure whole; no header.
    static int widestCellInSight(const QAbstractItemView* view, int column);
    // Sizes the columns within `total` so no figure is cut: every column other than `nameColumn` is at least its
    // present width and at least its widest cell; the name column takes what is left and so gives way first. Where
    // that leaves less than `minimumNameWidth`, the columns run past `total` and the view scrolls sideways.
    static void fitColumnsToContents(QAbstractItemView* view, int nameColumn, int total, int minimumNameWidth = 0);
    // Fits the columns to the view's width now and again whenever its rows, their texts or its width change. A
    // width the user gives a column is never taken back: the others keep theirs by the rule above, and the name
    // column keeps the user's as its least.
    static void keepColumnsFitted(QAbstractItemView* view, int nameColumn, int minimumNameWidth);
};

} // namespace wf
