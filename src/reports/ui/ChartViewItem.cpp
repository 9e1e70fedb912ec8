/*
 * Shows a chart as a graphics item and lets its data be read at once, in slices or at first paint.
 * An item given a list joins it only if its chart is still reloading after beginReload. Item and
 * list point at each other, so whichever is destroyed first clears the other's pointer.
 */
#include "reports/ui/ChartViewItem.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <utility>

namespace wf {

ChartViewItem::ChartViewItem(const QRectF& frame, FourCharCode chartType, const ChartViewDataSource* source, int tag,
                             QGraphicsItem* parent, PendingCharts* pending)
    : QGraphicsItem(parent), m_chart(frame) {
    setPos(frame.topLeft());
    m_chart.setChartType(chartType);
    m_chart.setDataSource(source);
    m_chart.setTag(tag);
    m_chart.beginReload();
    if (pending && m_chart.isReloading()) {
        m_pending = pending;
        pending->m_charts.push_back(this);
    } else {
        m_chart.readRemainingData();
        m_chart.sizeToFit();
    }
    // Without this flag Qt passes the whole bounding rectangle as exposedRect, and paint could not
    // limit drawing to the part that needs it.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    m_chart.setNeedsDisplayHandler([this] { update(); });
}

ChartViewItem::~ChartViewItem() {
    if (m_pending)
        m_pending->remove(this);
}

bool ChartViewItem::loadSome(quint32 count) {
    if (!m_chart.isReloading())
        return false;
    if (m_chart.readSomeData(count))
        return true;
    finishLoading();
    update();
    return false;
}

void ChartViewItem::loadRest() {
    if (!m_chart.isReloading())
        return;
    m_chart.readRemainingData();
    finishLoading();
}

void ChartViewItem::finishLoading() {
    // The pointer is cleared as the item leaves the list, so the destructor does not search the
    // list again.
    if (m_pending)
        std::exchange(m_pending, nullptr)->remove(this);
    // Fitting moves the chart within its frame, which stays as it is.
    m_chart.sizeToFit();
}

QRectF ChartViewItem::boundingRect() const {
    // Shadows and labels may reach a little past the frame.
    return QRectF(QPointF(0, 0), m_chart.frame().size()).adjusted(-2, -2, 8, 8);
}

void ChartViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // A pending chart shown or printed before its turn reads the rest of its data now.
    loadRest();
    const QRectF exposed = option && !option->exposedRect.isEmpty() ? option->exposedRect : boundingRect();
    painter->save();
    painter->setClipRect(boundingRect(), Qt::IntersectClip);
    m_chart.draw(*painter, exposed);
    painter->restore();
}

PendingCharts::~PendingCharts() {
    // Charts that outlive the list must not reach back into it from their destructors. Those still
    // unread load at their first paint.
    for (ChartViewItem* item : m_charts)
        item->m_pending = nullptr;
}

void PendingCharts::loadAll() {
    // loadRest takes a reloading chart off the list through finishLoading, which is what moves
    // this loop on. The front is therefore read anew each turn, and no iterator is held across the
    // call.
    while (!m_charts.empty()) {
        ChartViewItem* chart = m_charts.front();
        chart->loadRest();
        chart->update();
    }
}

void PendingCharts::remove(ChartViewItem* item) {
    const auto it = std::find(m_charts.begin(), m_charts.end(), item);
    if (it != m_charts.end())
        m_charts.erase(it);
}

} // namespace wf
