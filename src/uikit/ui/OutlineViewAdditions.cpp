/*
 * Carries a view's expansion and selection across a change of columns, turns selected rows into
 * items and back, and measures cells so that columns can be sized to their text. Model indexes do
 * not outlive a model reset, so whatever must last is held as items and looked up again
 * afterwards. Widths flow from neededCellWidth for one cell through widestCell for a column to
 * fitColumnsToContents for the header, and ColumnFitter repeats that fit when rows, expansion or
 * viewport size change. selectedItems, setSelectedItems and firstEditableColumn need an
 * OutlineItemModel set directly on the view and otherwise do nothing or return an empty result or
 * -1.
 */
#include "uikit/ui/OutlineViewAdditions.h"

#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <utility>

namespace wf {

void OutlineViewAdditions::setTableColumns(QTreeView* view, OutlineItemModel* model,
                                           const QList<OutlineItemModel::Column>& columns) {
    WF_ASSERT(columns.size() > 0);
    // The model resets, so what the view keeps is saved by item and put back.
    OutlineItemList expanded;
    for (const OutlineItemPtr& item : model->controller()->items()) {
        // An explicit stack walks the tree and descends only through expanded items, so the cost
        // follows what is open in the view and not the size of the tree.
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
    // The current item is taken as a shared pointer before the reset, because the view's current
    // index is gone once setColumns() has run.
    OutlineItem* current = model->itemForIndex(view->currentIndex());
    OutlineItemPtr currentHeld = current ? current->pointer() : nullptr;
    model->setColumns(columns);
    for (const OutlineItemPtr& item : expanded)
        view->setExpanded(model->indexForItem(item.get()), true);
    if (!selected.isEmpty()) {
        // setSelectedItems() makes the first item of its list the current row, so the item that
        // was current is moved to the front: A, B, C with B current is passed on as B, A, C.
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
    // selectedRows() gives one index per fully selected row, so an item appears once however many
    // columns there are.
    QModelIndexList rows = view->selectionModel()->selectedRows();
    // Ascending row order is the order the rows are shown in.
    std::sort(rows.begin(), rows.end(), [view](const QModelIndex& a, const QModelIndex& b) {
        // Position on screen is compared first because an index's own order looks at its row
        // within its parent: the first child (row 0) of the sixth root (row 5) would sort before
        // that root, though it is drawn below it. The index order only breaks ties, which keeps
        // the comparison a strict ordering.
        return view->visualRect(a).top() < view->visualRect(b).top() ||
               (view->visualRect(a).top() == view->visualRect(b).top() && a < b);
    });
    for (const QModelIndex& index : rows) {
        if (OutlineItem* item = model->itemForIndex(index))
            result.append(item->pointer());
    }
    return result;
}

KeptSelection OutlineViewAdditions::keptSelection(const QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    if (!model || !view->selectionModel())
        return {};
    if (auto* outline = dynamic_cast<const OutlineItemModel*>(model))
        return KeptSelection(*view->selectionModel(), *outline);
    return KeptSelection(*view->selectionModel(), PointerRowObjects(*model));
}

void OutlineViewAdditions::restoreSelection(QAbstractItemView* view, const KeptSelection& kept) {
    const QAbstractItemModel* model = view->model();
    QItemSelectionModel* selection = view->selectionModel();
    if (!model || !selection)
        return;
    if (auto* outline = dynamic_cast<const OutlineItemModel*>(model))
        kept.restore(*selection, *outline);
    else
        kept.restore(*selection, PointerRowObjects(*model));
    view->viewport()->update();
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
        // clearSelection() leaves the current index where it is; only the selected rows go.
        selection->clearSelection();
        return;
    }
    {
        // Listeners hear only the last change, that of the first item.
        const QSignalBlocker blocker(selection);
        selection->clearSelection();
        // The first item is left out here and selected after the blocker is gone, so that its
        // change is the one announced. With items A, B, C in a multiple selection, B and C are
        // added silently and then A is added aloud. In a single selection each step replaces the
        // one before, which leaves A alone.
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
    // The view was deaf to the blocked changes as well, so it is told to repaint or rows could
    // keep their old highlight.
    view->viewport()->update();
}

// The result is a position in the header as the user sees it, not a model column: if column 2 was
// dragged to the front and is editable, the answer is 0. Use the header's logicalIndex() to get
// back to the model's column.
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

namespace {

// The heading of a tree's or a table's columns.
QHeaderView* columnHeader(const QAbstractItemView* view) {
    // A view that is neither a tree nor a table has no heading here, and callers must expect null.
    if (auto* tree = qobject_cast<const QTreeView*>(view))
        return tree->header();
    if (auto* table = qobject_cast<const QTableView*>(view))
        return table->horizontalHeader();
    return nullptr;
}

bool isRowShown(const QAbstractItemView* view, int row, const QModelIndex& parent) {
    if (auto* tree = qobject_cast<const QTreeView*>(view))
        return !tree->isRowHidden(row, parent);
    if (auto* table = qobject_cast<const QTableView*>(view))
        return !table->isRowHidden(row);
    return true;
}

} // namespace

int OutlineViewAdditions::neededCellWidth(const QAbstractItemView* view, const QModelIndex& index) {
    const QVariant fontValue = index.data(Qt::FontRole);
    // A cell without a font of its own is drawn in the view's font, so that is the one to measure
    // with.
    const QFont font = fontValue.isValid() ? fontValue.value<QFont>() : view->font();
    // The style keeps this margin on each side of a cell's text before it elides.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // The style lays text out in fractions of a pixel: rounded down, a text exactly as wide as its cell is elided.
    int width =
        int(std::ceil(QFontMetricsF(font).horizontalAdvance(index.data(Qt::DisplayRole).toString()))) + 1 + 2 * margin;
    // An icon takes its width plus a margin on both sides. With a margin of 3, a text 40.2 wide
    // needs 41 + 1 + 6 = 48, and a 16 pixel icon brings that to 70.
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.isValid() && !decoration.isNull())
        width += view->iconSize().isValid() ? view->iconSize().width() + 2 * margin
                                            : view->style()->pixelMetric(QStyle::PM_SmallIconSize) + 2 * margin;
    // What a delegate draws beside the text it declares in its size hint; the text is measured above.
    if (QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index)) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = font;
        option.fontMetrics = QFontMetrics(font);
        option.decorationSize = view->iconSize();
        // The larger of the two widths is taken, not their sum, since the delegate's hint may
        // already count the text and icon.
        width = std::max(width, delegate->sizeHint(option, index).width());
    }
    auto* tree = qobject_cast<const QTreeView*>(view);
    if (!tree)
        return width;
    // A negative tree position means the branches are drawn in whichever column stands first in
    // the header, so that column is looked up by its visual place.
    const int treeColumn = tree->treePosition() < 0 ? tree->header()->logicalIndex(0) : tree->treePosition();
    if (index.column() == treeColumn) {
        // Indentation is added after the delegate's hint, which knows nothing of depth. With
        // decorated roots and an indentation of 20, a root needs 20 more and its grandchild 60.
        int depth = tree->rootIsDecorated() ? 1 : 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++depth;
        width += depth * tree->indentation();
    }
    return width;
}

// Measures every shown row, so the cost grows with the list; widestCellInSight() is the cheaper
// choice for long ones. A hidden row is skipped together with everything beneath it. The order of
// the stack does not matter because only the maximum is kept.
int OutlineViewAdditions::widestCell(const QAbstractItemView* view, int column, bool underCollapsedParents) {
    const QAbstractItemModel* model = view->model();
    if (!model)
        return 0;
    const QHeaderView* header = columnHeader(view);
    int widest = header && !header->isHidden() ? header->sectionSizeHint(column) : 0;
    auto* tree = qobject_cast<const QTreeView*>(view);
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        const int rows = model->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            if (!isRowShown(view, row, parent))
                continue;
            widest = std::max(widest, neededCellWidth(view, model->index(row, column, parent)));
            // Expansion and children belong to the index in column 0, whichever column is being
            // measured.
            const QModelIndex first = model->index(row, 0, parent);
            if (tree && (underCollapsedParents || tree->isExpanded(first)) && model->hasChildren(first))
                pending.push_back(first);
        }
    }
    return widest;
}

int OutlineViewAdditions::widestCellInSight(const QAbstractItemView* view, int column) {
    const QAbstractItemModel* model = view->model();
    if (!model)
        return 0;
    auto* tree = qobject_cast<const QTreeView*>(view);
    const int bottom = view->viewport()->height();
    int widest = 0;
    // Starts at the row under the viewport's top edge and stops at the first one beginning at or
    // below its bottom, so rows cut off at either edge count. In a viewport 100 high with rows of
    // 30, the tops 0, 30, 60 and 90 are measured and 120 ends the loop. An empty view yields an
    // invalid index at once and the result is 0.
    for (QModelIndex row = view->indexAt(QPoint(0, 0)); row.isValid();
         row = tree ? tree->indexBelow(row) : model->index(row.row() + 1, 0, row.parent())) {
        const QModelIndex cell = row.siblingAtColumn(column);
        if (view->visualRect(cell).top() >= bottom)
            break;
        // indexBelow() already passes over hidden rows in a tree; elsewhere the loop steps by row
        // number and has to test for them.
        if (tree || isRowShown(view, row.row(), row.parent()))
            widest = std::max(widest, neededCellWidth(view, cell));
    }
    return widest;
}

void OutlineViewAdditions::fitColumnsToContents(QAbstractItemView* view, int nameColumn, int total,
                                                int minimumNameWidth) {
    QHeaderView* header = columnHeader(view);
    if (!view->model() || !header)
        return;
    const int columns = view->model()->columnCount();
    int others = 0;
    for (int column = 0; column < columns; ++column) {
        if (column == nameColumn || header->isSectionHidden(column))
            continue;
        // Taking the present width into account means a repeated fit only widens these columns,
        // never narrows them.
        const int width = std::max(header->sectionSize(column), widestCell(view, column));
        header->resizeSection(column, width);
        others += width;
    }
    // With a total of 400, other columns of 120 and 90 and a minimum of 100, the name column gets
    // 190. With a total of 250 only 40 would be left, so it gets 100 and the columns run to 310. A
    // name column outside the range is allowed: every column is then fitted as one of the others
    // and nothing takes up the remainder.
    if (nameColumn >= 0 && nameColumn < columns)
        header->resizeSection(nameColumn, std::max(minimumNameWidth, total - others));
}

namespace {

// Refits once per turn of the event loop however many changes arrive in it.
class ColumnFitter : public QObject {
public:
    // The view is the parent, so the fitter lives as long as the view and its plain pointers need
    // no further care. Signals are connected to the model the view has at this moment, so the
    // model must be set first. The first fit happens right here, without waiting for the event
    // loop.
    ColumnFitter(QAbstractItemView* view, int nameColumn, int minimumNameWidth)
        : QObject(view), m_view(view), m_viewport(view->viewport()), m_nameColumn(nameColumn),
          m_minimumNameWidth(minimumNameWidth) {
        m_viewport->installEventFilter(this);
        if (auto* tree = qobject_cast<QTreeView*>(view)) {
            connect(tree, &QTreeView::expanded, this, &ColumnFitter::schedule);
            connect(tree, &QTreeView::collapsed, this, &ColumnFitter::schedule);
        }
        if (QHeaderView* header = columnHeader(view))
            connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
                // A width the user gives the name column is the least it keeps; the fitter's own are not.
                if (!m_fitting && section == m_nameColumn)
                    m_userNameWidth = size;
            });
        if (QAbstractItemModel* model = view->model()) {
            connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::schedule);
            connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFitter::schedule);
            connect(model, &QAbstractItemModel::dataChanged, this, &ColumnFitter::schedule);
            connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFitter::schedule);
            connect(model, &QAbstractItemModel::rowsRemoved, this, &ColumnFitter::schedule);
        }
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The viewport is compared as it was kept: while the view is torn down it is no longer a scroll area.
        if (watched == m_viewport && event->type() == QEvent::Resize)
            schedule();
        return false;
    }

private:
    void schedule() {
        if (m_queued)
            return;
        m_queued = true;
        // Passing this as the context drops the pending call if the fitter is destroyed first. The
        // flag is cleared before fitting so that a change arriving during the fit can queue
        // another one.
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            guarded([this] { fit(); }, "fitting outline columns");
        });
    }
    void fit() {
        // While the flag is set, the fitter's own resizing of the name column is not mistaken for
        // the user's. The previous value is put back by a destructor, so it is restored even when
        // measuring throws, and a nested fit does not clear it early.
        const bool fitting = std::exchange(m_fitting, true);
        struct Restore {
            bool& flag;
            bool value;
            ~Restore() { flag = value; }
        } restore{m_fitting, fitting};
        OutlineViewAdditions::fitColumnsToContents(m_view, m_nameColumn, m_view->viewport()->width(),
                                                   std::max(m_minimumNameWidth, m_userNameWidth));
    }

    QAbstractItemView* m_view;
    QWidget* m_viewport;
    int m_nameColumn;
    int m_minimumNameWidth;
    int m_userNameWidth = 0;
    bool m_queued = false;
    bool m_fitting = false;
};

} // namespace

void OutlineViewAdditions::keepColumnsFitted(QAbstractItemView* view, int nameColumn, int minimumNameWidth) {
    // Not a leak: the view owns the fitter as its child. Each call adds another one, so call this
    // once per view.
    new ColumnFitter(view, nameColumn, minimumNameWidth);
}

} // namespace wf
