/*
 * Draws one placed report segment, or a page's empty-report labels, as graphics items of their
 * own. A segment item sits at its placement's position and so works in the segment's own
 * coordinates, while the labels item draws at the coordinates stored in its labels. Outlet
 * drawings and strings are fetched from the shared layout on each call, so the layout must be
 * non-null.
 */
#include "reports/ui/PageSegmentView.h"

#include "model/ReportPageSegment.h"

#include <QPainter>
#include <QPen>

namespace wf {

PageSegmentView::PageSegmentView(std::shared_ptr<const ReportLayout> layout, const ReportLayout::PlacedSegment& placed,
                                 quint32 pageNumber, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_layout(std::move(layout)), m_placed(placed), m_pageNumber(pageNumber) {
    // The position carries the placement, so boundingRect and paint must not add x and y again.
    setPos(placed.x, placed.y);
}

// Worked out afresh on each call, in the item's own coordinates. Frames of hidden outlets count
// too, which can only make the rect larger than what is painted.
QRectF PageSegmentView::boundingRect() const {
    // Outlets and borders may reach past the segment; the layout's drawings say how far.
    QRectF bounds(0, 0, m_placed.width, m_placed.segment->height());
    for (const OutletDrawing& d : m_layout->drawingsForSegment(m_placed.segment))
        bounds |= d.frame;
    return bounds;
}

// Uses the same test and the same string call as paint, so it lists the strings paint draws, page
// number included.
QStringList PageSegmentView::texts() const {
    QStringList out;
    for (const OutletDrawing& d : m_layout->drawingsForSegment(m_placed.segment))
        if (d.kind == OutletDrawing::Text && !d.hidden)
            out << m_layout->stringValueForOutlet(d.outlet, m_placed.data, m_pageNumber);
    return out;
}

void PageSegmentView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    for (const OutletDrawing& d : m_layout->drawingsForSegment(m_placed.segment)) {
        if (d.hidden)
            continue;
        // The background goes first so that borders, text and pictures land on top of it.
        if (d.background.isValid())
            painter->fillRect(d.control, d.background);
        switch (d.kind) {
        case OutletDrawing::Text: {
            if (d.bordered) {
                painter->setPen(QPen(Qt::gray, 1));
                painter->drawRect(d.control.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            painter->setFont(d.font);
            painter->setPen(d.textColour);
            // Plain text, one line, clipped to the field as a text field does.
            const QString text = m_layout->stringValueForOutlet(d.outlet, m_placed.data, m_pageNumber);
            painter->drawText(d.control.adjusted(2, 0, -2, 0), d.alignment | Qt::TextSingleLine, text);
            break;
        }
        case OutletDrawing::Image:
            if (!d.image.isNull()) {
                // The picture is fitted whole into the control and centred, and a small one is
                // enlarged. An image 200 by 100 in a control 50 by 50 becomes 50 by 25, with 12.5
                // free above and below.
                const QSizeF size = QSizeF(d.image.size()).scaled(d.control.size(), Qt::KeepAspectRatio);
                QRectF target(QPointF(0, 0), size);
                target.moveCenter(d.control.center());
                painter->drawImage(target, d.image);
            }
            break;
        case OutletDrawing::Button:
            painter->setPen(QPen(Qt::gray, 1));
            painter->drawRoundedRect(d.control.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            painter->setFont(d.font);
            painter->setPen(Qt::black);
            painter->drawText(d.control, Qt::AlignCenter, QObject::tr("Button"));
            break;
        case OutletDrawing::Chart:
            // Charts are drawn once they exist; until then an empty frame keeps their place.
            painter->setPen(QPen(Qt::lightGray, 1));
            painter->drawRect(d.control.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        }
        for (const ViewGeometry::Stroke& s : d.strokes) {
            QPen pen(Qt::black, s.width);
            // An empty pattern leaves the pen solid. Otherwise the lengths count in pen widths, so
            // a dash of 4 at width 0.5 is 2 long before line caps.
            if (!s.dashes.isEmpty())
                pen.setDashPattern(s.dashes);
            painter->setPen(pen);
            painter->drawLine(s.line);
        }
    }
}

PageLabelsView::PageLabelsView(std::vector<ReportLayout::Label> labels, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_labels(std::move(labels)) {}

// Joins the label rects; without labels the result is a null rect.
QRectF PageLabelsView::boundingRect() const {
    QRectF bounds;
    for (const auto& l : m_labels)
        bounds |= l.rect;
    return bounds;
}

// Each label is one line, centred across its rect and starting at the top, with its size cut to
// whole pixels.
void PageLabelsView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    for (const auto& l : m_labels) {
        QFont font;
        font.setPixelSize(int(l.fontSize));
        font.setBold(l.bold);
        painter->setFont(font);
        // Disabled labels read grey.
        painter->setPen(QColor(128, 128, 128));
        painter->drawText(l.rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, l.text);
    }
}

} // namespace wf
