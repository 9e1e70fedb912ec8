/*
 * Extends QTreeView with the register's painting, drag handling, layout and Tab behaviour. For
 * each row drawRow paints the group shading first, unless the row is selected, then Qt's cells,
 * then the highlight multiplied over them. Both painting helpers place their shapes by levelOf,
 * the indentation and the tree column's position. The drag and layout overrides set state on an
 * OutlineItemModel around the base call, and skip that when the model is of another kind.
 */
#include "register/ui/LedgerOutlineView.h"

#include "uikit/ui/OutlineItemModel.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>

namespace wf {

LedgerOutlineView::LedgerOutlineView(QWidget* parent) : QTreeView(parent) {
    setTabKeyNavigation(false);
    // Qt measures one row and takes its height for the rest, so the rows must share one height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // A column's width for its contents is measured over the rows in sight, not the next thousand of them.
    header()->setResizeContentsPrecision(0);
}

void LedgerOutlineView::dragEnterEvent(QDragEnterEvent* event) {
    if (auto* outline = dynamic_cast<OutlineItemModel*>(model()))
        outline->setDragContext(event->source(), event->modifiers());
    QTreeView::dragEnterEvent(event);
}

void LedgerOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    auto* outline = dynamic_cast<OutlineItemModel*>(model());
    if (outline)
        outline->setDragContext(event->source(), event->modifiers());
    QTreeView::dragMoveEvent(event);
    // Ctrl copies; a plain drag within the register moves.
    if (event->isAccepted())
        event->setDropAction((event->modifiers() & Qt::ControlModifier) || !event->source() ? Qt::CopyAction
                                                                                            : Qt::MoveAction);
}

// The context is set again here so that the base call decides with the keys held at the drop, then
// cleared so that no later question meets the source of a finished drag.
void LedgerOutlineView::dropEvent(QDropEvent* event) {
    auto* outline = dynamic_cast<OutlineItemModel*>(model());
    if (outline)
        outline->setDragContext(event->source(), event->modifiers());
    QTreeView::dropEvent(event);
    if (outline)
        outline->setDragContext(nullptr, {});
}

void LedgerOutlineView::doItemsLayout() {
    auto* outline = dynamic_cast<OutlineItemModel*>(model());
    // The flag is set for the base layout only. The destructor takes it back on leaving the scope,
    // also when the layout throws.
    struct LayoutFlags {
        OutlineItemModel* model;
        explicit LayoutFlags(OutlineItemModel* m) : model(m) {
            if (model)
                model->setAnswersLayoutFlags(true);
        }
        ~LayoutFlags() {
            if (model)
                model->setAnswersLayoutFlags(false);
        }
    } layoutFlags(outline);
    QTreeView::doItemsLayout();
}

bool LedgerOutlineView::focusNextPrevChild(bool next) {
    // While a cell is edited Tab belongs to the editor, which moves to the next cell; otherwise it leaves the rows.
    return state() == EditingState ? false : QTreeView::focusNextPrevChild(next);
}

// Counts the parents of the index: a top-level row is level 0, a row inside one group level 1.
int LedgerOutlineView::levelOf(const QModelIndex& index) const {
    int level = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++level;
    return level;
}

void LedgerOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    if (!selected && m_drawsGroupLevels)
        drawGroupLevelsForRow(painter, option, index);
    QTreeView::drawRow(painter, option, index);
    // Over the cells, multiplied: the cells' own backgrounds would hide a capsule drawn beneath them, and the
    // text stays as dark as it was.
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Multiply);
    drawHighlightForRow(painter, option, index);
    painter->restore();
}

// Returns whether a capsule was drawn; without a source, or with an invalid colour from it, the
// row stays as it is.
bool LedgerOutlineView::drawHighlightForRow(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    if (!m_highlight)
        return false;
    const QColor colour = m_highlight(index);
    if (!colour.isValid())
        return false;
    QRectF r = QRectF(option.rect).adjusted(1, 1, -1, -1);
    const double p = indentation();
    const int l = levelOf(index);
    // The left inset for level 2 and indentation 20 is 40, except when group levels are drawn and
    // the tree column is not leftmost: then it is 20.
    const double d = m_drawsGroupLevels ? (header()->logicalIndex(0) == treePosition() ? p * l : p) : p * l;
    r.setLeft(r.left() + d);
    // A selected row gets a capsule one indentation wide instead of the full row. With group
    // levels on, level 2, indentation 20, the tree column at 100 and the row at 0, the left edge
    // goes from 21 to 141.
    if (selectionModel() && selectionModel()->isSelected(index)) {
        if (treePosition() != header()->logicalIndex(0))
            r.moveLeft(r.left() + columnViewportPosition(treePosition()) + p * (l - 1));
        r.setWidth(p);
    }
    const double h = r.height();
    QPainterPath capsule;
    capsule.addRoundedRect(r, h / 2, h / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(capsule, colour);
    painter->restore();
    return true;
}

void LedgerOutlineView::drawGroupLevelsForRow(QPainter* painter, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    // The alpha is cut to a whole number: 0.87 * 255 is 221.85, which gives 221.
    const QColor shade(238, 244, 255, int(0.87 * 255));
    const QColor bar(205, 220, 243);
    const QRectF r = option.rect;
    const int l = levelOf(index);
    const double p = indentation();
    const double cx = columnViewportPosition(treePosition());
    painter->save();
    if (l > 0) {
        painter->fillRect(r, shade);
        QColor line = bar;
        line.setAlphaF(0.5f);
        painter->setPen(QPen(line, 1));
        // The half pixel centres the one-pixel line on the row's last pixel line.
        painter->drawLine(QPointF(r.x(), r.y() + r.height() - 0.5),
                          QPointF(r.x() + r.width(), r.y() + r.height() - 0.5));
    }
    if (model() && model()->hasChildren(index)) {
        // A group's bar runs from its own level to the right edge. At level 2, with indentation 20
        // and the tree column at 100, it starts 140 from the row's left; at level 0 it starts at
        // the row's left edge.
        const double x = r.x() + l * p + (l > 0 ? cx : 0);
        painter->fillRect(QRectF(x, r.y() + 1, r.right() - x, r.height() - 1), bar);
    }
    // One upright bar for each level above the row, a pixel narrower than the indentation so
    // neighbours stay apart. For level 2 with the same numbers the bars start at 120 and 0, each
    // 19 wide.
    for (int k = l - 1; k >= 0; --k)
        painter->fillRect(QRectF(r.x() + k * p + (k > 0 ? cx : 0), r.y(), p - 1, r.height()), bar);
    painter->restore();
}

} // namespace wf
