#include "reports/ui/PageContentView.h"

#include "model/ReportChartOutlet.h"
#include "model/ReportPageSegment.h"
#include "reports/ui/ChartViewItem.h"

#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

namespace wf {

PageContentView::PageContentView(std::shared_ptr<const ReportLayout> layout, ReportLayout::Page page,
                                 QGraphicsItem* parent)
    : QGraphicsItem(parent), m_layout(std::move(layout)), m_segments(std::move(page.segments)),
      m_labels(std::move(page.labels)), m_pageNumber(page.pageNumber) {
    m_segments.shrink_to_fit();
    for (const ReportLayout::PlacedSegment& placed : m_segments)
        m_bounds |= segmentBounds(placed);
    for (const ReportLayout::Label& l : m_labels)
        m_bounds |= l.rect;
    // Each chart outlet of a placed segment gets its chart, drawn from the segment's group.
    for (const ReportLayout::PlacedSegment& placed : m_segments)
        for (const OutletDrawing& d : m_layout->drawingsForSegment(placed.segment)) {
            if (d.kind != OutletDrawing::Chart || d.hidden)
                continue;
            auto* outlet = dynamic_cast<const ReportChartOutlet*>(d.outlet);
            const int tag = m_layout->newChartForOutlet(d.outlet, placed.data);
            new ChartViewItem(d.control.translated(placed.x, placed.y), outlet ? outlet->chartType() : 0,
                              &m_layout->chartData(), tag, this);
        }
    // Only the segments in the exposed part are painted.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

QRectF PageContentView::segmentBounds(const ReportLayout::PlacedSegment& placed) const {
    // Outlets and borders may reach past the segment; the layout's drawings say how far.
    QRectF bounds(0, 0, placed.width, placed.segment->height());
    for (const OutletDrawing& d : m_layout->drawingsForSegment(placed.segment))
        bounds |= d.frame;
    return bounds.translated(placed.x, placed.y);
}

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
    const QRectF exposed = option && !option->exposedRect.isEmpty() ? option->exposedRect : m_bounds;
    for (const ReportLayout::PlacedSegment& placed : m_segments) {
        if (!segmentBounds(placed).intersects(exposed))
            continue;
        painter->save();
        painter->translate(placed.x, placed.y);
        paintSegment(painter, placed);
        painter->restore();
    }
    for (const ReportLayout::Label& l : m_labels) {
        QFont font;
        font.setPixelSize(int(l.fontSize));
        font.setBold(l.bold);
        painter->setFont(font);
        // Disabled labels read grey.
        painter->setPen(QColor(128, 128, 128));
        painter->drawText(l.rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, l.text);
    }
}

void PageContentView::paintSegment(QPainter* painter, const ReportLayout::PlacedSegment& placed) const {
    for (const OutletDrawing& d : m_layout->drawingsForSegment(placed.segment)) {
        if (d.hidden)
            continue;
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
            const QString text = m_layout->stringValueForOutlet(d.outlet, placed.data, m_pageNumber);
            painter->drawText(d.control.adjusted(2, 0, -2, 0), d.alignment | Qt::TextSingleLine, text);
            break;
        }
        case OutletDrawing::Image:
            if (!d.image.isNull()) {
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
            // Drawn by the page's chart items.
            break;
        }
        for (const ViewGeometry::Stroke& s : d.strokes) {
            QPen pen(Qt::black, s.width);
            if (!s.dashes.isEmpty())
                pen.setDashPattern(s.dashes);
            painter->setPen(pen);
            painter->drawLine(s.line);
        }
    }
}

} // namespace wf
