/*
 * Draws one report page as a single graphics item and can list the texts that page shows. The
 * constructor takes over the page's placements and labels, works out the bounds once and makes
 * child items for charts and tool tips. Later paint walks the placements, skips those outside the
 * exposed area and hands the others to paintSegment. Both painting and the text lists ask the
 * shared layout for a segment's drawings and for each string, so nothing is cached here and the
 * layout has to be non-null.
 */
#include "reports/ui/PageContentView.h"

#include "model/ReportChartOutlet.h"
#include "model/ReportPageSegment.h"
#include "reports/ui/ChartViewItem.h"

#include <QGraphicsRectItem>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

namespace wf {

// Only the segments and labels are moved out of the page, so its page number can still be read
// afterwards. The segment loops below need m_layout and m_segments already set.
PageContentView::PageContentView(std::shared_ptr<const ReportLayout> layout, ReportLayout::Page page,
                                 QGraphicsItem* parent, PendingCharts* pendingCharts)
    : QGraphicsItem(parent), m_layout(std::move(layout)), m_segments(std::move(page.segments)),
      m_labels(std::move(page.labels)), m_pageNumber(page.pageNumber) {
    // A page keeps its placements for its whole life, so spare vector capacity is given back.
    m_segments.shrink_to_fit();
    for (const ReportLayout::PlacedSegment& placed : m_segments)
        m_bounds |= segmentBounds(placed);
    // Labels carry page coordinates, so their rects join the bounds without a shift. A page with
    // neither segments nor labels keeps a null rect.
    for (const ReportLayout::Label& l : m_labels)
        m_bounds |= l.rect;
    // Each chart outlet of a placed segment gets its chart, drawn from the segment's group.
    for (const ReportLayout::PlacedSegment& placed : m_segments)
        for (const OutletDrawing& d : m_layout->drawingsForSegment(placed.segment)) {
            // A hidden chart outlet gets neither a chart nor an item.
            if (d.kind != OutletDrawing::Chart || d.hidden)
                continue;
            // An outlet that is not a ReportChartOutlet gives null here, and chart type 0 is then
            // used.
            auto* outlet = dynamic_cast<const ReportChartOutlet*>(d.outlet);
            const int tag = m_layout->newChartForOutlet(d.outlet, placed.data);
            // The new item is a child of this page, which deletes it. It points into the layout's
            // chart data rather than holding a copy, and m_layout is what keeps that data alive
            // here.
            new ChartViewItem(d.control.translated(placed.x, placed.y), outlet ? outlet->chartType() : 0,
                              &m_layout->chartData(), tag, this, pendingCharts);
        }
    // An outlet's tool tip shows over its control: an empty item there carries it.
    for (const ReportLayout::PlacedSegment& placed : m_segments)
        for (const OutletDrawing& d : m_layout->drawingsForSegment(placed.segment))
            if (!d.hidden && !d.toolTip.isEmpty()) {
                auto* tip = new QGraphicsRectItem(d.control.translated(placed.x, placed.y), this);
                // Without pen or brush the item paints nothing, yet its rect still takes the hover
                // that brings up the tip.
                tip->setPen(Qt::NoPen);
                tip->setBrush(Qt::NoBrush);
                // The qt tag makes Qt treat the tip as rich text, which it wraps over several
                // lines instead of showing one long one.
                tip->setToolTip(QStringLiteral("<qt>%1</qt>").arg(d.toolTip));
            }
    // Only the segments in the exposed part are painted.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

// Result is in page coordinates: frames are joined in the segment's own coordinates, then shifted.
// A 500 by 20 segment at (36, 100) with a frame from (-2, -2) to (502, 22) gives a rect at (34,
// 98), 504 by 24. The constructor and paint both rely on it, so a segment is not skipped while one
// of its frames is exposed.
QRectF PageContentView::segmentBounds(const ReportLayout::PlacedSegment& placed) const {
    // Outlets and borders may reach past the segment; the layout's drawings say how far.
    QRectF bounds(0, 0, placed.width, placed.segment->height());
    for (const OutletDrawing& d : m_layout->drawingsForSegment(placed.segment))
        bounds |= d.frame;
    return bounds.translated(placed.x, placed.y);
}

// Picks outlets by the test paintSegment uses, visible and of kind Text, and asks for the same
// string with the same page number, so the list matches what is painted. An index past the end
// gives an empty list.
QStringList PageContentView::textsOfSegment(size_t index) const {
    QStringList out;
    if (index >= m_segments.size())
        return out;
    const ReportLayout::PlacedSegment& placed = m_segments[index];
    for (const OutletDrawing& d : m_layout->drawingsForSegment(placed.segment))
        if (d.kind == OutletDrawing::Text && !d.hidden)
            out << m_layout->stringValueForOutlet(d.outlet, placed.data, m_pageNumber);
    return out;
}

QStringList PageContentView::texts() const {
    QStringList out;
    for (size_t i = 0; i < m_segments.size(); ++i)
        out << textsOfSegment(i);
    for (const ReportLayout::Label& l : m_labels)
        out << l.text;
    return out;
}

void PageContentView::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // The exposed rect is narrower than the whole item only because the constructor sets
    // ItemUsesExtendedStyleOption. With no option or an empty rect, the whole page is painted.
    const QRectF exposed = option && !option->exposedRect.isEmpty() ? option->exposedRect : m_bounds;
    for (const ReportLayout::PlacedSegment& placed : m_segments) {
        if (!segmentBounds(placed).intersects(exposed))
            continue;
        // Save and restore undo the shift, so the next segment starts from the page origin again,
        // and fonts and pens do not leak between segments.
        painter->save();
        painter->translate(placed.x, placed.y);
        paintSegment(painter, placed);
        painter->restore();
    }
    for (const ReportLayout::Label& l : m_labels) {
        QFont font;
        // The size is cut to whole pixels: 12.8 becomes 12.
        font.setPixelSize(int(l.fontSize));
        font.setBold(l.bold);
        painter->setFont(font);
        // Disabled labels read grey.
        painter->setPen(QColor(128, 128, 128));
        painter->drawText(l.rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, l.text);
    }
}

namespace {

// A text field's own border: a plain line, a square bezel (darker above and to the left) or a rounded one.
void paintFieldBorder(QPainter* painter, const OutletDrawing& d) {
    const QRectF r = d.control.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setBrush(Qt::NoBrush);
    if (!d.bezeled) {
        painter->setPen(QPen(Qt::gray, 1));
        painter->drawRect(r);
    } else if (d.rounded) {
        // Half the shorter side makes the ends half circles: a control 100 by 21 leaves a rect 99
        // by 20 and a radius of 10.
        const double radius = std::min(r.height(), r.width()) / 2;
        painter->setPen(QPen(QColor(140, 140, 140), 1));
        painter->drawRoundedRect(r, radius, radius);
    } else {
        painter->setPen(QPen(QColor(200, 200, 200), 1));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        // The dark edges come second, so they win the two corners they share with the light ones.
        painter->setPen(QPen(QColor(110, 110, 110), 1));
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
    }
}

// An image view's frame: photo (a line with a shadow), grey bezel, groove or button.
void paintImageFrame(QPainter* painter, const QRectF& control, unsigned style) {
    painter->setBrush(Qt::NoBrush);
    const QRectF r = control.adjusted(0.5, 0.5, -0.5, -0.5);
    switch (style) {
    case 1:
        // The shadow is two translucent strips, 2 wide, along the bottom and right, each starting
        // 3 in from the corner. The outline below gives up 2 units on those sides to leave them
        // free: in a control 100 wide it ends at 97.5 and the strip covers 98 to 100.
        painter->fillRect(QRectF(control.left() + 3, control.bottom() - 2, control.width() - 3, 2),
                          QColor(0, 0, 0, 90));
        painter->fillRect(QRectF(control.right() - 2, control.top() + 3, 2, control.height() - 3), QColor(0, 0, 0, 90));
        painter->setPen(QPen(Qt::black, 1));
        painter->drawRect(r.adjusted(0, 0, -2, -2));
        break;
    case 2:
        // A pen 2 wide centred 1 inside the edge covers exactly the outer 2 units.
        painter->setPen(QPen(QColor(128, 128, 128), 2));
        painter->drawRect(control.adjusted(1, 1, -1, -1));
        break;
    case 3:
        // Two outlines of equal size, the white one shifted 1 right and down, read as a groove.
        painter->setPen(QPen(QColor(120, 120, 120), 1));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->setPen(QPen(Qt::white, 1));
        painter->drawRect(r.adjusted(1, 1, 0, 0));
        break;
    case 4:
        // Light above and left, dark below and right, makes the frame look raised. The dark lines
        // come last and take the shared corners.
        painter->setPen(QPen(Qt::white, 2));
        painter->drawLine(control.topLeft() + QPointF(1, 1), control.topRight() + QPointF(-1, 1));
        painter->drawLine(control.topLeft() + QPointF(1, 1), control.bottomLeft() + QPointF(1, -1));
        painter->setPen(QPen(QColor(100, 100, 100), 2));
        painter->drawLine(control.bottomLeft() + QPointF(1, -1), control.bottomRight() + QPointF(-1, -1));
        painter->drawLine(control.topRight() + QPointF(-1, 1), control.bottomRight() + QPointF(-1, -1));
        break;
    default:
        break;
    }
}

} // namespace

// Expects the painter already moved to the segment's origin, as paint does. Within one outlet the
// order is the stacking: backgrounds, then content, then strokes on top. Outlets that overlap
// stack in the layout's order.
void PageContentView::paintSegment(QPainter* painter, const ReportLayout::PlacedSegment& placed) const {
    for (const OutletDrawing& d : m_layout->drawingsForSegment(placed.segment)) {
        if (d.hidden)
            continue;
        // The bordered view under the control: white, then each edge's own background.
        if (d.hasBorders)
            painter->fillRect(d.frame, Qt::white);
        for (const OutletDrawing::EdgeBand& band : d.edgeBands)
            painter->fillRect(band.rect, band.colour);
        if (d.background.isValid())
            painter->fillRect(d.control, d.background);
        switch (d.kind) {
        case OutletDrawing::Text: {
            if (d.bordered)
                paintFieldBorder(painter, d);
            painter->setFont(d.font);
            painter->setPen(d.textColour);
            // Plain text, one line, clipped to the field as a text field does.
            const QString text = m_layout->stringValueForOutlet(d.outlet, placed.data, m_pageNumber);
            painter->drawText(d.control.adjusted(2, 0, -2, 0), d.alignment | Qt::TextSingleLine, text);
            break;
        }
        case OutletDrawing::Image:
            if (!d.image.isNull() && !d.imageRect.isEmpty()) {
                painter->save();
                // Intersecting keeps a clip already set on the painter in force. The picture is
                // held inside its frame, and the clip is dropped again before the frame itself is
                // drawn.
                painter->setClipRect(d.control - ViewGeometry::imageFrameInsets(d.imageFrame), Qt::IntersectClip);
                painter->drawImage(d.imageRect, d.image);
                painter->restore();
            }
            paintImageFrame(painter, d.control, d.imageFrame);
            break;
        case OutletDrawing::Button:
            painter->setPen(QPen(Qt::gray, 1));
            painter->drawRoundedRect(d.control.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            painter->setFont(d.font);
            painter->setPen(Qt::black);
            painter->drawText(d.control, Qt::AlignCenter, QObject::tr("Button"));
            break;
        case OutletDrawing::Chart:
            // Drawn by the page's chart items.
            break;
        }
        for (const ViewGeometry::Stroke& s : d.strokes) {
            // Qt counts dash lengths in pen widths: a dash of 3 on a stroke 2 wide is 6 long,
            // before line caps.
            QPen pen(s.colour, s.width);
            if (!s.dashes.isEmpty())
                pen.setDashPattern(s.dashes);
            painter->setPen(pen);
            painter->drawLine(s.line);
        }
    }
}

} // namespace wf
