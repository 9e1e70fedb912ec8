/*
 * A tree view for the source list that sets its own row heights, gives tool tips for names cut
 * short and leaves drop decisions to two callbacks. LibraryOutlineDelegate paints the rows and
 * asks the view for their heights, so a change of font size has to update the height and then lay
 * the rows out again. Drag moves and drops both turn the event into a DropRequest for the
 * validator; the acceptor runs only on a drop that the validator has just allowed.
 */
#include "library/ui/LibraryOutlineView.h"

#include "platform/core/EventGuard.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <cmath>

namespace wf {

LibraryOutlineView::LibraryOutlineView(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("browserOutlineView"));
    setFocusPolicy(Qt::NoFocus);
    setHeaderHidden(true);
    setDragEnabled(false);
    setRootIsDecorated(true);
    // Heading rows after the first are taller, so Qt must not take one row's height for all.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setIndentation(14);
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(0xE7, 0xEC, 0xF2));
    setPalette(p);
    // The view is the delegate's parent and deletes it; setItemDelegate itself takes no ownership.
    // This also keeps the delegate's plain pointer to the view valid.
    setItemDelegate(new LibraryOutlineDelegate(this));
    // A starting height from the default font, at least 18 pixels; setRowFontSize replaces it
    // without that minimum.
    m_rowHeight = std::max(18, fontMetrics().height() + 4);
}

void LibraryOutlineView::setRowFontSize(double points) {
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
    // 11 points give 13.2, rounded up to 14. The height is stored before doItemsLayout, because
    // the delegate reads it while the rows are being laid out.
    m_rowHeight = int(std::ceil(points * 1.2));
    doItemsLayout();
}

QString LibraryOutlineView::elidedNameToolTip(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect cell = visualRect(index);
    option.rect = cell;
    // The width the delegate would like for the whole cell, worked out with the view's own font
    // and icon settings from initViewItemOption.
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
    // A cell can reach beyond the viewport, so only its visible part counts. With a cell from 28
    // to 227 in a viewport 180 wide, 152 pixels show, and a name needing 170 gets a tip.
    const int shown = std::min(cell.right(), viewport()->width()) - cell.left();
    return needed > shown ? index.data(Qt::DisplayRole).toString() : QString();
}

int LibraryOutlineView::fittingWidth() const {
    // Every name at its depth, those of closed groups too, which open later in the same width, not only the rows
    // Qt happens to have laid out, and room for the scroll bar a long list brings.
    const int scrollBar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                              ? 0
                              : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return OutlineViewAdditions::widestCell(this, 0, true) + scrollBar + 2 * frameWidth();
}

bool LibraryOutlineView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        guarded([&] { tip = elidedNameToolTip(indexAt(help->pos())); }, "source list tool tip");
        // An empty tip hides the one still up from another row. The event counts as handled in
        // both cases, so Qt's own tool tip handling does not run.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QTreeView::viewportEvent(event);
}

int LibraryOutlineView::headingRowHeight(int row) const {
    // The first heading has nothing above it to be set apart from. Later ones get extra height: a
    // row height of 18 gives 23.4, rounded up to 24.
    return row == 0 ? m_rowHeight : int(std::ceil(m_rowHeight * 1.3));
}

void LibraryOutlineView::setDropHandlers(DropValidator validate, DropAcceptor accept) {
    m_validateDrop = std::move(validate);
    m_acceptDrop = std::move(accept);
    // Drops are on only while there is a validator, so passing an empty one turns them off again.
    // Without an acceptor drags are still judged, but acceptDrop gives false.
    setAcceptDrops(bool(m_validateDrop));
    viewport()->setAcceptDrops(bool(m_validateDrop));
    setDropIndicatorShown(true);
}

LibraryOutlineView::DropRequest LibraryOutlineView::dropRequest(const QMimeData* data, QObject* source,
                                                                Qt::KeyboardModifiers modifiers,
                                                                const QPoint& at) const {
    DropRequest request;
    request.data = data;
    // Only a drag that started in this program has a source object.
    request.fromThisProgram = source != nullptr;
    request.copyModifier = modifiers.testFlag(Qt::ControlModifier);
    const QModelIndex index = indexAt(at);
    const QRect rect = visualRect(index);
    // For a row 18 pixels high starting at y 40, bottom() is 57, so points from 42 to 55 belong to
    // the row. Elsewhere request.row stays invalid, which the validator sees as a drop between
    // rows or on empty space.
    if (index.isValid() && at.y() >= rect.top() + 2 && at.y() <= rect.bottom() - 2)
        request.row = index;
    return request;
}

Qt::DropAction LibraryOutlineView::validateDrop(const DropRequest& request) const {
    return m_validateDrop ? m_validateDrop(request) : Qt::IgnoreAction;
}

bool LibraryOutlineView::acceptDrop(const DropRequest& request) {
    // The validator is asked again at the drop itself, so the acceptor does not rely on an answer
    // from an earlier move.
    return validateDrop(request) != Qt::IgnoreAction && m_acceptDrop && m_acceptDrop(request);
}

// Entering is accepted whatever the data, since Qt sends no move events to a widget that refuses
// the enter event. The real decision falls row by row in dragMoveEvent.
void LibraryOutlineView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_validateDrop)
        event->acceptProposedAction();
    else
        event->ignore();
}

void LibraryOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    // Starts as a refusal and is set only inside the guarded call, so a validator that fails
    // midway leaves the drag refused.
    Qt::DropAction action = Qt::IgnoreAction;
    guarded(
        [&] {
            action = validateDrop(
                dropRequest(event->mimeData(), event->source(), event->modifiers(), event->position().toPoint()));
        },
        "LibraryOutlineView::dragMoveEvent");
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The validator's action may differ from the proposed one, so it is set and confirmed with
    // accept(); acceptProposedAction() would put the proposed action back.
    event->setDropAction(action);
    event->accept();
}

void LibraryOutlineView::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void LibraryOutlineView::dropEvent(QDropEvent* event) {
    bool accepted = false;
    guarded(
        [&] {
            const DropRequest request =
                dropRequest(event->mimeData(), event->source(), event->modifiers(), event->position().toPoint());
            accepted = acceptDrop(request);
        },
        "LibraryOutlineView::dropEvent");
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

LibraryOutlineDelegate::LibraryOutlineDelegate(LibraryOutlineView* view) : QStyledItemDelegate(view), m_view(view) {}

namespace {
// A heading is a top-level item with children. A top-level item without any gets the height and
// look of an ordinary row.
bool isHeading(const QModelIndex& index) { return !index.parent().isValid() && index.model()->hasChildren(index); }
} // namespace

QSize LibraryOutlineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int height = isHeading(index) ? m_view->headingRowHeight(index.row()) : m_view->rowHeight();
    // Only the height is replaced; the base class's width stays, and elidedNameToolTip relies on
    // it. The minimum of 1 covers a font size of 0, which would give rows of no height.
    size.setHeight(std::max(height, 1));
    return size;
}

void LibraryOutlineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (!isHeading(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(11);
    // The view paints its rows with one painter, so the font and pen set here must not carry over
    // to the next row.
    painter->save();
    painter->setFont(font);
    const QString text = index.data(Qt::DisplayRole).toString().toUpper();
    QRectF textRect = QRectF(option.rect).adjusted(2, 0, 0, 0);
    // Places the text in a strip at the foot of the row, so a taller heading has its spare room
    // above. In a row 24 high with a font height of 14, the strip covers the lowest 16 pixels.
    textRect.setTop(textRect.bottom() - QFontMetrics(font).height() - 2);
    // A white shadow half a point down and right.
    painter->setPen(QColor(255, 255, 255));
    // The shadow has to come first, so that the heading's own colour lies on top of it.
    painter->drawText(textRect.translated(0.5, 0.5), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->setPen(selected ? option.palette.highlightedText().color() : QColor::fromRgbF(0.375, 0.4296875, 0.5));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

} // namespace wf
