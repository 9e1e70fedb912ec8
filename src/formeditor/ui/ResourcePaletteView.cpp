/*
 * Shows a fixed table of images and turns a press followed by a small movement into a drag. The
 * press records a cell, the move looks up the context that the cell's tag points to and packs it
 * as mime data, and the release forgets the cell. A cell can therefore be dragged only once
 * setContext has filled the entry for its tag. Painting and hit testing both count cells from one
 * unit inside the widget's edge and have to stay in step.
 */
#include "formeditor/ui/ResourcePaletteView.h"

#include "formeditor/FormEditor.h"
#include "formeditor/ui/FormEditorView.h"
#include "formeditor/ui/GridView.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/desktop/Pasteboard.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace wf {

// Row and column counts below 1 become 1, so the table has at least one cell. The extra unit in
// the size is the leading edge: four columns 32 wide with a gap of 1 need 4 * 33 + 1 = 133.
ResourcePaletteView::ResourcePaletteView(int rows, int columns, QSizeF cellSize, QWidget* parent)
    : QWidget(parent), m_rows(std::max(1, rows)), m_columns(std::max(1, columns)), m_cellSize(cellSize) {
    m_cells.resize(m_rows * m_columns);
    setFixedSize(int(std::ceil(m_columns * (cellSize.width() + m_spacing.width()) + 1)),
                 int(std::ceil(m_rows * (cellSize.height() + m_spacing.height()) + 1)));
}

// A position outside the table is ignored.
void ResourcePaletteView::setCell(int row, int column, const Cell& cell) {
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return;
    m_cells[row * m_columns + column] = cell;
    update();
}

// The pointer refers to the stored cell itself, so a later setCell at that position changes what
// it shows.
const ResourcePaletteView::Cell* ResourcePaletteView::cellAt(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return nullptr;
    return &m_cells[row * m_columns + column];
}

std::optional<std::pair<int, int>> ResourcePaletteView::cellAtPoint(const QPointF& point) const {
    // Takes off the same one-unit edge that paintEvent adds to each box.
    const auto cell =
        FormRadioGroupEditing::radioCellAtOffset(point - QPointF(1, 1), m_cellSize, m_spacing, m_rows, m_columns);
    return cell;
}

QVariant ResourcePaletteView::contextForCellAtIndex(int index) const {
    return index >= 0 && index < m_contexts.size() ? m_contexts.at(index) : QVariant();
}

void ResourcePaletteView::setContext(const QVariant& context, int index) {
    WF_ASSERT(index >= 0 && index < MaximumContexts);
    // Fills the gap with null entries: index 3 on an empty list appends four, and the last is then
    // overwritten.
    while (m_contexts.size() <= index)
        m_contexts.append(QVariant());
    m_contexts[index] = context;
}

QImage ResourcePaletteView::dragImageForCell(int row, int column) const {
    const Cell* cell = cellAt(row, column);
    if (!cell)
        return {};
    // The alternate image, when there is one, is used for dragging only; paintEvent draws the
    // normal one.
    return cell->alternateImage.isNull() ? cell->image : cell->alternateImage;
}

QMimeData* ResourcePaletteView::mimeDataForCell(int row, int column) const {
    const Cell* cell = cellAt(row, column);
    if (!cell)
        return nullptr;
    // The tag, not the cell's position, selects the context, so cells left at the default tag 0
    // share entry 0.
    const QVariant context = contextForCellAtIndex(cell->tag);
    if (!context.isValid() || !TypedStreamWriter::canArchive(context))
        return nullptr;
    QMimeData* mime = Pasteboard::mimeData(FormEditingCommands::PboardType,
                                           {FormEditorView::PasteboardSource, TypedStreamWriter::archive(context)});
    const QImage image = dragImageForCell(row, column);
    // The offset travels as text, x then y, and keeps halves: a 33 by 20 image gives "16.5 10".
    mime->setData(FormEditorView::HotspotMimeType,
                  QByteArray::number(image.width() / 2.0) + ' ' + QByteArray::number(image.height() / 2.0));
    return mime;
}

void ResourcePaletteView::paintEvent(QPaintEvent*) {
    guarded(
        [&] {
            QPainter painter(this);
            painter.fillRect(rect(), palette().color(QPalette::Base));
            for (int r = 0; r < m_rows; ++r) {
                for (int c = 0; c < m_columns; ++c) {
                    const Cell& cell = m_cells[r * m_columns + c];
                    if (cell.image.isNull())
                        continue;
                    const QRectF box(1 + c * (m_cellSize.width() + m_spacing.width()),
                                     1 + r * (m_cellSize.height() + m_spacing.height()), m_cellSize.width(),
                                     m_cellSize.height());
                    // Scaling to fit would also enlarge small images, so the next test gives those
                    // their own size back. In a 32 by 32 box, a 64 by 32 image shrinks to 32 by
                    // 16, while a 16 by 16 one stays as it is.
                    QSizeF size = cell.image.size().scaled(box.size().toSize(), Qt::KeepAspectRatio);
                    if (cell.image.width() <= box.width() && cell.image.height() <= box.height())
                        size = cell.image.size();
                    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
                    painter.drawImage(target, cell.image);
                }
            }
            // One cell plus its gap, the same step that places the boxes above.
            const QSizeF pitch(m_cellSize.width() + m_spacing.width(), m_cellSize.height() + m_spacing.height());
            GridView::drawGrid(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 1.0, pitch,
                               palette().color(QPalette::Mid), QSizeF(0, 0));
            painter.setPen(palette().color(QPalette::Shadow));
            // The half-unit inset runs the frame through the centres of the outermost pixels, on
            // top of images and grid.
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        },
        "ResourcePaletteView::paintEvent");
}

void ResourcePaletteView::mousePressEvent(QMouseEvent* event) {
    // A press of another button clears the cell, so moving with it starts no drag.
    m_pressedCell = event->button() == Qt::LeftButton ? cellAtPoint(event->position()) : std::nullopt;
    m_pressPoint = event->position();
}

void ResourcePaletteView::mouseMoveEvent(QMouseEvent* event) {
    guarded(
        [&] {
            if (!m_pressedCell)
                return;
            const QPointF p = event->position();
            // Movement must reach 2 units along one axis: (1.5, 1.5) is still a click, (2, 0)
            // starts the drag.
            if (std::abs(p.x() - m_pressPoint.x()) < 2 && std::abs(p.y() - m_pressPoint.y()) < 2)
                return;
            const auto [row, column] = *m_pressedCell;
            // Cleared before the drag runs, because exec returns only when the drag is over and
            // later moves must not start a second one. A cell that yields no data also needs a new
            // press.
            m_pressedCell.reset();
            QMimeData* mime = mimeDataForCell(row, column);
            if (!mime)
                return;
            const QImage image = dragImageForCell(row, column);
            auto* drag = new QDrag(this);
            // The drag takes ownership of the mime data here.
            drag->setMimeData(mime);
            if (!image.isNull()) {
                drag->setPixmap(QPixmap::fromImage(image));
                drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
            }
            // Only copying is offered, so the prototype stays in the palette.
            drag->exec(Qt::CopyAction);
        },
        "ResourcePaletteView::mouseMoveEvent");
}

void ResourcePaletteView::mouseReleaseEvent(QMouseEvent*) { m_pressedCell.reset(); }

} // namespace wf
