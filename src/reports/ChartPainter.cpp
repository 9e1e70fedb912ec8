#include "reports/ChartPainter.h"

#include "reports/ChartView.h"

#include "platform/core/Log.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

namespace wf {

namespace {

QColor shadowColour() { return QColor(0, 0, 0, 64); }

// Sets the painter to draw in device pixels: the world transform undoes what the device adds (a widget's offset
// in its window, a pixel ratio), so that a layer made in device pixels lands on them.
void drawInDevicePixels(QPainter& p) {
    const QTransform added = p.worldTransform().inverted() * p.deviceTransform();
    p.setWorldTransform(added.inverted());
}

// Whether the painter fills pixels through a plain scale and offset, so shapes may be painted into a layer
// of the same pixels first. Printing and PDFs take the shapes themselves.
bool paintsPixelsUnturned(const QPainter& p) {
    const QPaintEngine* engine = p.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && p.deviceTransform().type() <= QTransform::TxScale;
}

void paintShape(QPainter& painter, const ChartShape& shape) {
    if (shape.fill.isValid())
        painter.fillPath(shape.path, shape.fill);
    if (shape.stroke.isValid())
        painter.strokePath(shape.path, QPen(shape.stroke, shape.strokeWidth));
}

// Paints the shapes in order into a transparent layer whose top left is at the given device pixel.
QImage shapesLayer(const std::vector<ChartShape>& shapes, size_t from, size_t to, const QTransform& toDevice,
                   const QRect& layer) {
    QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toDevice * QTransform::fromTranslate(-layer.x(), -layer.y()));
    for (size_t i = from; i < to; ++i)
        paintShape(painter, shapes[i]);
    return image;
}

} // namespace

void ChartPainter::drawText(QPainter& p, const QRectF& rect, const QString& text, int flags, const QFont& font) const {
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    p.save();
    p.translate(rect.left(), rect.bottom());
    p.scale(1, -1);
    p.setFont(font);
    p.drawText(QRectF(0, 0, rect.width(), rect.height()), flags, text);
    p.restore();
}

void ChartPainter::draw(QPainter& painter, const QRectF& dirtyInFrame) const {
    // Zone spans are kept for one paint only, so a change of zone shows at the next.
    m_chart.m_instants.clear();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, m_chart.m_bounds.height());
    painter.scale(1, -1);
    painter.translate(-m_chart.m_bounds.x(), -m_chart.m_bounds.y());
    // The dirty rectangle in view coordinates.
    const QRectF dirty(dirtyInFrame.left() + m_chart.m_bounds.x(),
                       m_chart.m_bounds.height() - dirtyInFrame.bottom() + m_chart.m_bounds.y(), dirtyInFrame.width(),
                       dirtyInFrame.height());
    if (!drawFromPicture(painter))
        drawContents(painter, dirty);
    painter.restore();
}

// A chart that was slow to paint in pixels is kept as a picture of those pixels, and painted again from it while
// nothing about it changed and it is shown at the same scale (moved by whole pixels, as when scrolling). Printing
// and PDFs always take the shapes.
bool ChartPainter::drawFromPicture(QPainter& painter) const {
    if (!paintsPixelsUnturned(painter))
        return false;
    const QTransform toDevice = painter.deviceTransform();
    // Shadows and labels may reach a little past the bounds.
    const QRectF area = m_chart.m_bounds.adjusted(-16, -16, 16, 16);
    const QRect pixels = toDevice.mapRect(area).toAlignedRect();
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > 4'000'000)
        return false;
    const QTransform toPicture = toDevice * QTransform::fromTranslate(-pixels.x(), -pixels.y());
    const ChartView::Picture* picture = nullptr;
    QImage fresh;
    if (m_chart.m_picture && m_chart.m_picture->generation == m_chart.m_generation &&
        m_chart.m_picture->transform == toPicture)
        picture = &*m_chart.m_picture;
    else {
        m_chart.m_picture.reset();
        QElapsedTimer timer;
        timer.start();
        fresh = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        fresh.fill(Qt::transparent);
        {
            QPainter into(&fresh);
            into.setRenderHint(QPainter::Antialiasing);
            into.setTransform(toPicture);
            drawContents(into, area);
        }
        // Quick charts are painted afresh each time rather than held in memory.
        if (timer.nsecsElapsed() >= 2'000'000)
            picture = &m_chart.m_picture.emplace(ChartView::Picture{fresh, toPicture, m_chart.m_generation});
    }
    painter.save();
    drawInDevicePixels(painter);
    painter.drawImage(pixels.topLeft(), picture ? picture->image : fresh);
    painter.restore();
    return true;
}

void ChartPainter::drawContents(QPainter& painter, const QRectF& dirty) const {
    ChartView::Snapshot snap;
    if (m_chart.m_chartType == ChartView::PieChart || m_chart.m_chartType == ChartView::BarChart) {
        // Each value asked once per draw.
        snap.values.assign(m_chart.numberOfSeries(), std::vector<std::optional<double>>(m_chart.numberOfCategories()));
        for (quint32 s = 0; s < m_chart.numberOfSeries(); ++s)
            for (quint32 c = 0; c < m_chart.numberOfCategories(); ++c)
                snap.values[s][c] = m_chart.valueForCategory(c, s);
    }
    if (m_chart.m_chartType == ChartView::PieChart)
        drawPie(painter, dirty, snap);
    else if (m_chart.m_chartType == ChartView::LineChart)
        drawLine(painter, dirty);
    else if (m_chart.m_chartType == ChartView::BarChart)
        drawBar(painter, dirty, snap);
    if (m_chart.legendShown())
        drawLegend(painter, dirty);
}

void ChartPainter::drawPie(QPainter& p, const QRectF& dirty, const ChartView::Snapshot& snap) const {
    const quint32 categories = m_chart.numberOfCategories();
    const std::vector<double> totals = m_chart.categoryTotals(&snap);
    double grand = 0;
    for (double t : totals)
        grand += t;
    // Wedge starts summed once rather than re-added for every wedge.
    std::vector<ChartView::Arc> arcs(categories);
    double start = m_chart.m_startAngle;
    for (quint32 c = 0; c < categories; ++c) {
        double angle = 0;
        double s = m_chart.m_startAngle;
        if (grand != 0) {
            s = start;
            angle = std::min(std::fabs(totals[c] / grand) * 360 + 1, 360.0);
            start += std::fabs(totals[c] / grand) * 360;
        }
        arcs[c].location = std::max(0, int(float(s)));
        arcs[c].length = int(float(angle));
    }
    const QRectF disc(-m_chart.m_radius, -m_chart.m_radius, 2.0 * m_chart.m_radius, 2.0 * m_chart.m_radius);
    auto wedge = [&](int location, int length) {
        QPainterPath path;
        path.moveTo(0, 0);
        // Qt's angles turn the other way once y points up.
        path.arcTo(disc, -location, -length);
        path.closeSubpath();
        return path;
    };
    std::vector<QColor> fills(categories);
    std::vector<char> shown(categories, 0);
    // The shadow of the filled wedges as one shape: the union of sectors of one disc is the sector of the union
    // of their angles. Painted once, it is the same shade as wedge by wedge and a fraction of the work.
    std::vector<std::pair<int, int>> shaded; // degree ranges [from, to)
    for (quint32 c = 0; c < categories; ++c) {
        const QRectF box = categories == 1 ? disc : wedge(arcs[c].location, arcs[c].length).controlPointRect();
        if (!box.intersects(dirty) && !box.translated(5, -5).intersects(dirty))
            continue;
        shown[c] = 1;
        fills[c] = m_chart.m_dataSource ? m_chart.m_dataSource->fillColorForCategory(m_chart, c) : QColor();
        if (fills[c].isValid() && (categories == 1 || arcs[c].length > 0))
            shaded.emplace_back(arcs[c].location, arcs[c].location + (categories == 1 ? 360 : arcs[c].length));
    }
    std::sort(shaded.begin(), shaded.end());
    QPainterPath shadow;
    for (size_t i = 0; i < shaded.size();) {
        auto [from, to] = shaded[i];
        for (++i; i < shaded.size() && shaded[i].first <= to; ++i)
            to = std::max(to, shaded[i].second);
        if (to - from >= 360)
            shadow.addEllipse(disc);
        else
            shadow.addPath(wedge(from, to - from));
    }
    if (!shadow.isEmpty()) {
        shadow.setFillRule(Qt::WindingFill);
        p.fillPath(shadow.translated(5, -5), shadowColour());
    }
    std::vector<ChartShape> wedges;
    for (quint32 c = 0; c < categories; ++c) {
        if (!shown[c])
            continue;
        QPainterPath path;
        if (categories == 1)
            path.addEllipse(disc);
        else
            path = wedge(arcs[c].location, arcs[c].length);
        if (!path.controlPointRect().intersects(dirty))
            continue;
        const QColor stroke =
            m_chart.m_dataSource ? m_chart.m_dataSource->strokeColorForCategory(m_chart, c) : QColor();
        if (fills[c].isValid() || stroke.isValid())
            wedges.push_back({std::move(path), fills[c], stroke, 1, 1});
    }
    // Many wedges are painted in parallel.
    if (!paintsPixelsUnturned(p) || !paintInLayers(p, wedges, dirty, wedges.size() >= 64, false))
        for (const ChartShape& shape : wedges)
            paintShape(p, shape);
    if (m_chart.m_pieLabelsInLegend)
        return;
    // Labels placed apart by the fitting; too many to place, each beside its wedge where it has room.
    const std::optional<std::vector<QRectF>> placed =
        m_chart.pieLabelLayout(arcs, m_chart.m_radius, m_chart.pieLabelSizes());
    QRectF last;
    p.setPen(QColor(128, 128, 128));
    for (quint32 c = 0; c < categories; ++c) {
        const QRectF frame = QRectF((placed ? (*placed)[c] : m_chart.pieLabelFrame(c, arcs[c], true)).toAlignedRect());
        if (frame.width() <= 0 || frame.height() <= 0 || !frame.intersects(dirty) || !m_chart.m_bounds.contains(frame))
            continue;
        if (!last.isNull() && frame.intersects(last))
            continue;
        drawText(p, frame, m_chart.labelForCategory(c),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere, m_chart.m_font);
        last = frame;
    }
}

void ChartPainter::drawValueScaleAndTitles(QPainter& p) const {
    const QSizeF canvas = m_chart.canvasSize();
    const double L = m_chart.defaultLineHeight();
    const double x0 = 0.5 - m_chart.m_categorySpacing, y0 = 0.5 - m_chart.m_gridThickness;
    const ChartView::TextAttributes xTitle = m_chart.xAxisTitleAttributes(), yTitle = m_chart.yAxisTitleAttributes(),
                                    values = m_chart.yAxisLabelAttributes();
    p.setPen(m_chart.gridPenColour());
    drawText(p, QRectF(x0, y0 - 1.4 * L - 12 - L - 8, canvas.width(), 1.4 * L), m_chart.m_xAxisTitle,
             xTitle.alignment | Qt::AlignVCenter, xTitle.font);
    if (m_chart.numberOfSeries() > 0 && m_chart.m_gridMarkerStepValue != 0) {
        const double lo = m_chart.scaleLow(), hi = m_chart.scaleHigh(), step = m_chart.m_gridMarkerStepValue;
        const double k = std::clamp(std::trunc((hi - lo) / step), 0.0, double(std::numeric_limits<quint32>::max()));
        if (k > 0) {
            QPainterPath marks;
            QRectF last;
            double y = y0, v = lo;
            // However small the step, at most a thousand markers.
            for (int i = 0; v <= hi && i < ChartView::MaximumMarkers; ++i) {
                if (v != 0) {
                    marks.moveTo(x0 - m_chart.m_gridMarkerWidth, y);
                    marks.lineTo(x0, y);
                    marks.moveTo(x0, y);
                    marks.lineTo(canvas.width(), y);
                }
                const QRectF rect(x0 - m_chart.yAxisWidth(), y - 0.7 * L,
                                  m_chart.yAxisWidth() - m_chart.m_gridMarkerWidth - 12, 1.4 * L);
                if (last.isNull() || !rect.intersects(last)) {
                    drawText(p, rect, m_chart.valueLabel(v), values.alignment | Qt::AlignVCenter, values.font);
                    last = rect;
                }
                y += canvas.height() / k;
                v += step;
            }
            p.strokePath(marks, QPen(m_chart.gridPenColour(), m_chart.m_gridThickness));
        }
    }
    if (!m_chart.m_yAxisTitle.isEmpty()) {
        p.save();
        p.rotate(90);
        drawText(p, QRectF(y0, x0 + m_chart.yAxisWidth() - L, canvas.height(), 1.4 * L), m_chart.m_yAxisTitle,
                 yTitle.alignment | Qt::AlignVCenter, yTitle.font);
        p.restore();
    }
}

void ChartPainter::drawAxes(QPainter& p) const {
    const QSizeF canvas = m_chart.canvasSize();
    const double x0 = 0.5 - m_chart.m_categorySpacing, y0 = 0.5 - m_chart.m_gridThickness;
    p.setPen(QPen(m_chart.gridPenColour(), 1));
    p.drawLine(QPointF(x0, canvas.height()), QPointF(x0, y0));
    const double axis = y0 + m_chart.xAxisPosition();
    p.drawLine(QPointF(x0, axis), QPointF(canvas.width(), axis));
}

void ChartPainter::drawLine(QPainter& p, const QRectF& dirty) const {
    const QSizeF canvas = m_chart.canvasSize();
    const double L = m_chart.defaultLineHeight(), y0 = 0.5 - m_chart.m_gridThickness, pos = m_chart.xAxisPosition();
    if (m_chart.m_unitWidth > 0) {
        QPainterPath ticks;
        QRectF last;
        p.setPen(m_chart.gridPenColour());
        const double n = std::clamp(std::trunc(canvas.width() / m_chart.m_unitWidth), 0.0, 100000.0);
        for (quint32 i = 0; i < quint32(n); ++i) {
            const double x = i * double(m_chart.m_unitWidth);
            const double top = pos > 0 ? pos + m_chart.m_gridMarkerHeight : pos;
            ticks.moveTo(x, top);
            ticks.lineTo(x, pos - m_chart.m_gridMarkerHeight);
            const QString label = m_chart.lineChartLabelForXAxis(i);
            if (label.isNull())
                continue;
            const double w = m_chart.m_metrics->width(label);
            const QRectF rect(x - w / 2, y0 - 2 * L - 12, w, 2 * L);
            if (!last.isNull() && rect.intersects(last))
                continue;
            drawText(p, rect, label, Qt::AlignHCenter | Qt::AlignTop, m_chart.m_font);
            last = rect;
        }
        p.strokePath(ticks, QPen(m_chart.gridPenColour(), 0.5));
    }
    drawValueScaleAndTitles(p);
    // Series share their dates: each date's offset is worked out once per draw.
    QHash<double, double> offsets;
    std::vector<ChartShape> lines;
    size_t elements = 0;
    for (quint32 s = 0; s < m_chart.numberOfSeries(); ++s) {
        const QColor fill = m_chart.m_dataSource ? m_chart.m_dataSource->fillColorForSeries(m_chart, s) : QColor();
        if (!fill.isValid())
            continue;
        std::optional<QPainterPath> path = m_chart.lineChartPath(s, &offsets);
        if (!path || !path->boundingRect().adjusted(-8, -8, 8, 8).intersects(dirty))
            continue;
        const size_t weight = size_t(path->elementCount());
        elements += weight;
        // The series is stroked in its fill colour, as a line has no inside.
        lines.push_back({std::move(*path), QColor(), fill, 3, weight});
    }
    // Lines of many points are stroked in parallel; their layer in the shadow colour is their shadow.
    if (!paintsPixelsUnturned(p) || !paintInLayers(p, lines, dirty, elements >= 20'000, true)) {
        for (const ChartShape& line : lines) {
            p.strokePath(line.path.translated(5, -5), QPen(shadowColour(), 3));
            paintShape(p, line);
        }
    }
    drawAxes(p);
}

// Shapes painted in pixels: laid once into a layer (in parallel when asked, each worker taking a run of shapes
// so that their order holds, the runs laid over each other in order) and, when asked, that layer in the shadow
// colour under it as the shadow of all of them, rather than each shape painted twice. False when the shapes are
// to be painted one by one (a layer too big).
bool ChartPainter::paintInLayers(QPainter& p, const std::vector<ChartShape>& shapes, const QRectF& dirty, bool parallel,
                                 bool withShadow) const {
    if (shapes.empty())
        return true;
    size_t elements = 0;
    for (const ChartShape& shape : shapes)
        elements += shape.weight;
    const QTransform toDevice = p.deviceTransform();
    const QRectF chartArea = QRectF(m_chart.m_bounds).adjusted(-8, -8, 8, 8);
    const QRect layer = toDevice.mapRect(dirty.adjusted(-8, -8, 8, 8).intersected(chartArea)).toAlignedRect();
    if (layer.isEmpty() || qint64(layer.width()) * layer.height() > 16'000'000)
        return false;
    const int workers = !parallel ? 1 : std::clamp(QThread::idealThreadCount(), 1, std::min(8, int(shapes.size())));
    std::vector<QImage> layers(static_cast<size_t>(workers));
    if (workers == 1)
        layers[0] = shapesLayer(shapes, 0, shapes.size(), toDevice, layer);
    else {
        std::vector<std::future<QImage>> runs;
        // Runs of about equal work.
        size_t from = 0, done = 0;
        for (int w = 0; w < workers; ++w) {
            size_t to = from;
            const size_t share = elements * size_t(w + 1) / size_t(workers);
            while (to < shapes.size() && (done < share || to == from)) {
                done += shapes[to].weight;
                ++to;
            }
            if (w == workers - 1)
                to = shapes.size();
            try {
                runs.push_back(
                    std::async(std::launch::async, shapesLayer, std::cref(shapes), from, to, toDevice, layer));
            } catch (const std::system_error&) {
                // No thread to be had: this run is painted here when its layer is asked for.
                runs.push_back(
                    std::async(std::launch::deferred, shapesLayer, std::cref(shapes), from, to, toDevice, layer));
            }
            from = to;
        }
        for (size_t w = 0; w < runs.size(); ++w)
            layers[w] = runs[w].get();
        QPainter combine(&layers[0]);
        for (size_t w = 1; w < layers.size(); ++w)
            combine.drawImage(0, 0, layers[w]);
    }
    p.save();
    drawInDevicePixels(p);
    if (withShadow) {
        QImage shadow = layers[0];
        {
            QPainter tint(&shadow);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(shadow.rect(), shadowColour());
        }
        const QPointF offset = toDevice.map(QPointF(5, -5)) - toDevice.map(QPointF(0, 0));
        p.drawImage(QPointF(layer.topLeft()) + offset, shadow);
    }
    p.drawImage(layer.topLeft(), layers[0]);
    p.restore();
    return true;
}

void ChartPainter::drawBar(QPainter& p, const QRectF& dirty, const ChartView::Snapshot& snap) const {
    const QSizeF canvas = m_chart.canvasSize();
    const double L = m_chart.defaultLineHeight(), y0 = 0.5 - m_chart.m_gridThickness;
    const quint32 categories = m_chart.numberOfCategories(), series = m_chart.numberOfSeries();
    p.setPen(m_chart.gridPenColour());
    for (quint32 c = 0; c < categories; ++c)
        drawText(p, QRectF(c * canvas.width() / categories, y0 - 1.4 * L - 12, canvas.width() / categories, 1.4 * L),
                 m_chart.labelForCategory(c), Qt::AlignCenter | Qt::TextSingleLine, m_chart.m_font);
    drawValueScaleAndTitles(p);
    for (int pass = 0; pass < 2; ++pass)
        for (quint32 s = 0; s < series; ++s)
            for (quint32 c = 0; c < categories; ++c) {
                const QRectF bar = m_chart.barRect(c, s, snap.values[s][c]).normalized();
                if (bar.isEmpty() || !bar.adjusted(0, -5, 5, 0).intersects(dirty))
                    continue;
                const QColor fill =
                    m_chart.m_dataSource ? m_chart.m_dataSource->fillColorForCategory(m_chart, c) : QColor();
                if (pass == 0) {
                    if (fill.isValid())
                        p.fillRect(bar.translated(5, -5), shadowColour());
                    continue;
                }
                if (fill.isValid())
                    p.fillRect(bar, fill);
                const QColor stroke =
                    m_chart.m_dataSource ? m_chart.m_dataSource->strokeColorForCategory(m_chart, c) : QColor();
                if (stroke.isValid()) {
                    p.setPen(QPen(stroke, 1));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(bar);
                }
            }
    if (series > 1 && categories > 1) {
        // Separators between category groups, halfway into the gap.
        QPainterPath ticks;
        for (quint32 c = 1; c < categories; ++c) {
            const double x =
                m_chart.barRect(c, 0, 0.0).left() - m_chart.m_categorySpacing / 2.0 - m_chart.m_seriesSpacing / 2.0;
            ticks.moveTo(x, m_chart.xAxisPosition());
            ticks.lineTo(x, m_chart.xAxisPosition() - m_chart.m_gridMarkerHeight);
        }
        p.strokePath(ticks, QPen(m_chart.gridPenColour(), 1));
    }
    drawAxes(p);
}

void ChartPainter::drawLegend(QPainter& p, const QRectF& dirty) const {
    const quint32 columns = m_chart.numberOfLegendColumns();
    if (columns == 0)
        return;
    const QRectF rect = m_chart.legendRect();
    const bool line = m_chart.m_chartType == ChartView::LineChart;
    const quint32 items = line ? m_chart.numberOfSeries() : m_chart.numberOfCategories();
    if (line && items == 1 && m_chart.labelForSeries(0).isEmpty())
        return;
    std::vector<double> columnWidths(columns);
    for (quint32 c = 0; c < columns; ++c)
        columnWidths[c] = m_chart.widthOfLegendColumn(c);
    // The application font, its points taken as page units.
    QFont legendFont;
    legendFont.setPixelSize(std::max(1, int(std::lround(QFont().pointSizeF()))));
    // Rows run downwards from the legend's top (y grows upwards).
    const double rowBottom = rect.bottom() - 20;
    for (quint32 i = 0; i < items; ++i) {
        const quint32 row = i / columns, column = i % columns;
        double x = rect.left();
        for (quint32 c = 0; c < column; ++c)
            x += columnWidths[c];
        const double bottom = rowBottom - row * 20.0;
        const QString label = line ? m_chart.labelForSeries(i) : m_chart.labelForCategory(i);
        const QRectF labelRect(x + 12 + 8, bottom, columnWidths[column] - 12 - 8, 20);
        p.setPen(Qt::black);
        if (labelRect.intersects(dirty))
            drawText(p, labelRect, label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, legendFont);
        const QRectF swatch(x, bottom + (20 - 12) / 2.0 + 2.5, 12, 12);
        if (!swatch.intersects(dirty) || !m_chart.m_dataSource)
            continue;
        const QColor fill = line ? m_chart.m_dataSource->fillColorForSeries(m_chart, i)
                                 : m_chart.m_dataSource->fillColorForCategory(m_chart, i);
        if (!fill.isValid())
            continue;
        p.fillRect(swatch.translated(2, -2), shadowColour());
        p.fillRect(swatch, fill);
    }
}

} // namespace wf
