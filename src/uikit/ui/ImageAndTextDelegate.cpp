/*
 * Draws a cell in layers and keeps its image and text apart for painting, editing and mouse
 * presses alike. The split comes from CellGeometry::imageAndTextFrames, given the image's size and
 * the chosen edge; painting, editor placement and hit testing each ask for it anew, so no layout
 * is stored between calls. A change to how the image is measured therefore reaches all of them
 * through imageSize.
 */
#include "uikit/ui/ImageAndTextDelegate.h"

#include "platform/core/EventGuard.h"
#include "uikit/CellGeometry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace wf {

// An icon always counts as 16 by 16, whatever sizes it holds; a pixmap counts at its size in
// device-independent units, so a high-resolution one is not laid out too large. Anything else
// gives an empty size, which paint takes as no image.
QSizeF ImageAndTextDelegate::imageSize(const QModelIndex& index) const {
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QIcon>() && !decoration.value<QIcon>().isNull())
        return QSizeF(16, 16);
    if (decoration.canConvert<QPixmap>() && !decoration.value<QPixmap>().isNull())
        return decoration.value<QPixmap>().deviceIndependentSize();
    return {};
}

void ImageAndTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QSizeF size = imageSize(index);
    QRectF cell = opt.rect;
    cell.setHeight(cell.height() - 1);
    const auto frames = CellGeometry::imageAndTextFrames(cell, size, m_imageEdge, opt.font.pointSizeF());
    // The background and selection across the whole cell, then the image centred, then the text beside it.
    const QIcon icon = opt.icon;
    // Icon and text are saved, then taken out of the option, so the style draws only the
    // background and selection. Left in, they would be drawn a second time in the style's own
    // layout.
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.icon = QIcon();
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (!size.isEmpty()) {
        // Rounded up to a whole offset: a row 20 high gives a cell of 19, and a 16-high icon
        // starts ceil(1.5) = 2 below the top of its frame.
        const double y = frames.image.top() + std::ceil((cell.height() - size.height()) / 2);
        const QPixmap pixmap =
            icon.isNull()
                ? index.data(Qt::DecorationRole).value<QPixmap>()
                : icon.pixmap(size.toSize(), opt.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);
        painter->drawPixmap(QPointF(frames.image.left(), y), pixmap);
    }
    // The painter is shared with the cells drawn next, so the pen and font set here must be
    // undone.
    painter->save();
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(frames.text, int(opt.displayAlignment) | Qt::AlignTop,
                      opt.fontMetrics.elidedText(text, opt.textElideMode, int(frames.text.width())));
    painter->restore();
}

QSize ImageAndTextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The base class measures without the decoration, because the image's width is added here: an
    // icon adds 16 + 2 = 18.
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    QSize size = QStyledItemDelegate::sizeHint(opt, index);
    size.rwidth() += int(imageSize(index).width()) + 2;
    return size;
}

void ImageAndTextDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
    const auto frames = CellGeometry::imageAndTextFrames(option.rect, imageSize(index), m_imageEdge, 0);
    // The editor covers the text part only, so the image stays visible and can be pressed during
    // an edit.
    editor->setGeometry(frames.text.toRect().adjusted(0, 0, 0, 0));
}

bool ImageAndTextDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto frames = CellGeometry::imageAndTextFrames(option.rect, imageSize(index), m_imageEdge, 0);
        const QPointF at = static_cast<QMouseEvent*>(event)->position();
        // Hit testing uses the image's frame at the top of the cell, as it was split.
        if (!frames.image.isNull() && frames.image.contains(at)) {
            if (m_imageAction)
                guarded([&] { m_imageAction(index); }, "image cell action");
            // The press is consumed even when no action is set, and a double click too, so neither
            // reaches the base class to start an edit.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace wf
