#pragma once

#include "reports/ChartView.h"

#include <QGraphicsItem>

namespace wf {

// A chart on a report page: one chart view in the outlet's frame, loaded and fitted when made, painted on
// screen and when printing. Goes with its page.
class ChartViewItem : public QGraphicsItem {
public:
    ChartViewItem(const QRectF& frame, FourCharCode chartType, const ChartViewDataSource* source, int tag,
                  QGraphicsItem* parent = nullptr);

    const ChartView& chart() const { return m_chart; }
    ChartView& chart() { return m_chart; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    ChartView m_chart;
};

} // namespace wf
