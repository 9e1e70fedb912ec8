#pragma once

#include "reports/ChartView.h"

#include <QPainterPath>
#include <vector>

class QPainter;

namespace wf {

// A wedge or a series' line, ready to paint: filled, then stroked, in the colours that are valid. The weight
// says how much work it is to paint, to share it out.
struct ChartShape {
    QPainterPath path;
    QColor fill;
    QColor stroke;
    double strokeWidth = 1;
    size_t weight = 1;
};

// One painting of a chart from its worked-out data and geometry: each kind, its axes, scale and legend, shapes
// painted in layers of pixels, and the chart's kept picture of the whole used and renewed. Made for each paint.
class ChartPainter {
public:
    explicit ChartPainter(const ChartView& chart) : m_chart(chart) {}

    // In the view's frame coordinates (y down, frame top left at 0, 0); dirty is in the same coordinates.
    void draw(QPainter& painter, const QRectF& dirty) const;

private:
    bool drawFromPicture(QPainter& painter) const;
    void drawContents(QPainter& painter, const QRectF& dirty) const;
    void drawPie(QPainter& p, const QRectF& dirty, const ChartView::Snapshot& snap) const;
    void drawLine(QPainter& p, const QRectF& dirty) const;
    void drawBar(QPainter& p, const QRectF& dirty, const ChartView::Snapshot& snap) const;
    bool paintInLayers(QPainter& p, const std::vector<ChartShape>& shapes, const QRectF& dirty, bool parallel,
                       bool withShadow) const;
    void drawValueScaleAndTitles(QPainter& p) const;
    void drawAxes(QPainter& p) const;
    void drawLegend(QPainter& p, const QRectF& dirty) const;
    void drawText(QPainter& p, const QRectF& rect, const QString& text, int flags, const QFont& font) const;

    const ChartView& m_chart;
};

} // namespace wf
