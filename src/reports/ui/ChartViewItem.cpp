#include "reports/ui/ChartViewItem.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace wf {

ChartViewItem::ChartViewItem(const QRectF& frame, FourCharCode chartType, const ChartViewDataSource* source, int tag,
                             QGraphicsItem* parent)
    : QGraphicsItem(parent), m_chart(frame) {
    setPos(frame.topLeft());
    m_chart.setChartType(chartType);
    m_chart.setDataSource(source);
    m_chart.setTag(tag);
    m_chart.reloadData();
    m_chart.sizeToFit();
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    m_chart.setNeedsDisplayHandler([this] { update(); });
}

QRectF ChartViewItem::boundingRect() const {
    // Shadows and labels may reach a little past the frame.
    return QRectF(QPointF(0, 0), m_chart.frame().size()).adjusted(-2, -2, 8, 8);
}

void ChartViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    const QRectF exposed = option && !option->exposedRect.isEmpty() ? option->exposedRect : boundingRect();
    painter->save();
    painter->setClipRect(boundingRect(), Qt::IntersectClip);
    m_chart.draw(*painter, exposed);
    painter->restore();
}

} // namespace wf
