#pragma once

#include "foundation/PatternNumberFormatter.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/LocalInstants.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVariant>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace wf {

class ChartView;

// What a chart asks for its numbers. Labels answer a null string for none; values answer an invalid
// QVariant for none. The colour operations are optional: an invalid colour is none.
class ChartViewDataSource {
public:
    virtual ~ChartViewDataSource() = default;
    virtual quint32 numberOfSeries(const ChartView& chart) const = 0;
    virtual QString labelForSeries(const ChartView& chart, quint32 series) const = 0;
    virtual quint32 numberOfCategories(const ChartView& chart) const = 0;
    virtual QString labelForCategory(const ChartView& chart, quint32 category) const = 0;
    virtual QVariant valueForCategory(const ChartView& chart, quint32 category, quint32 series) const = 0;
    virtual quint32 numberOfDataValuesInSeries(const ChartView& chart, quint32 series) const = 0;
    virtual QVariant independentValue(const ChartView& chart, quint32 index, quint32 series) const = 0;
    virtual QVariant dependentValue(const ChartView& chart, quint32 index, quint32 series) const = 0;
    virtual QColor fillColorForCategory(const ChartView&, quint32) const { return {}; }
    virtual QColor strokeColorForCategory(const ChartView&, quint32) const { return {}; }
    virtual QColor fillColorForSeries(const ChartView&, quint32) const { return {}; }
    virtual QColor strokeColorForSeries(const ChartView&, quint32) const { return {}; }
};

// Text measures, so that geometry can be worked out without a screen.
class ChartTextMetrics {
public:
    virtual ~ChartTextMetrics() = default;
    virtual double width(const QString& text) const = 0;
    virtual double lineHeight() const = 0;
    virtual double xHeight() const = 0;
    // The used size of the text wrapped into lines of at most the width.
    virtual QSizeF wrappedSize(const QString& text, double width) const = 0;
};

// Measures of a font, through QFontMetricsF and QTextLayout.
class FontChartTextMetrics : public ChartTextMetrics {
public:
    explicit FontChartTextMetrics(const QFont& font) : m_font(font), m_metrics(font) {}
    double width(const QString& text) const override;
    double lineHeight() const override;
    double xHeight() const override;
    QSizeF wrappedSize(const QString& text, double width) const override;

private:
    QFont m_font;
    QFontMetricsF m_metrics;
};

// Where a line chart's reload in parts stands.
struct ChartLineReload {
    quint32 seriesCount = 0;
    quint32 series = 0;
    quint32 index = 0;
    quint32 count = 0;
    double lo = 0, hi = 0;
    qint64 minInstant = 0, maxInstant = 0;
    bool notFinite = false;
};

// A pie, line or bar chart of the values a data source gives. Coordinates grow upwards (y up); the bounds
// origin is moved by fitting so that the canvas (or the pie's centre) sits at (0, 0). Drawing flips the
// painter itself, so the owner paints it in an item's usual y-down coordinates.
//
// Values that are not finite numbers are left out (one warning per reload), so step searches end.
class ChartView {
public:
    static constexpr FourCharCode BarChart = fourCC("BrCh");
    static constexpr FourCharCode LineChart = fourCC("LnCh");
    static constexpr FourCharCode PieChart = fourCC("PiCh");
    static constexpr int MaximumMarkers = 1000;

    explicit ChartView(const QRectF& frame);

    FourCharCode chartType() const { return m_chartType; }
    void setChartType(FourCharCode type);
    const ChartViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(const ChartViewDataSource* source) {
        m_dataSource = source;
        changed();
    }
    int tag() const { return m_tag; }
    void setTag(int tag) {
        m_tag = tag;
        changed();
    }
    const QFont& font() const { return m_font; }
    void setFont(const QFont& font);
    // Replaces the measures of the font (tests).
    void setTextMetrics(std::shared_ptr<const ChartTextMetrics> metrics) {
        m_metrics = std::move(metrics);
        m_cellWidths.reset();
        m_valueLabelWidth.reset();
        changed();
    }
    const ChartTextMetrics& textMetrics() const { return *m_metrics; }

    float unitWidth() const { return m_unitWidth; }
    void setUnitWidth(float w) {
        m_unitWidth = w;
        changed();
    }
    bool drawsLegend() const { return m_drawsLegend; }
    void setDrawsLegend(bool draws) {
        m_drawsLegend = draws;
        setNeedsDisplay();
    }
    // A legend shows: asked for, or holding the labels of a pie that has no room for them beside its wedges.
    bool legendShown() const { return m_drawsLegend || m_pieLabelsInLegend; }
    const QString& xAxisTitle() const { return m_xAxisTitle; }
    void setXAxisTitle(const QString& t) {
        m_xAxisTitle = t;
        changed();
    }
    const QString& yAxisTitle() const { return m_yAxisTitle; }
    void setYAxisTitle(const QString& t) {
        m_yAxisTitle = t;
        changed();
    }
    const QColor& gridColor() const { return m_gridColor; }
    void setGridColor(const QColor& c) {
        m_gridColor = c;
        changed();
    }
    float gridThickness() const { return m_gridThickness; }
    void setGridThickness(float v) {
        m_gridThickness = v;
        changed();
    }
    float gridMarkerWidth() const { return m_gridMarkerWidth; }
    void setGridMarkerWidth(float v) {
        m_gridMarkerWidth = v;
        changed();
    }
    float gridMarkerHeight() const { return m_gridMarkerHeight; }
    void setGridMarkerHeight(float v) {
        m_gridMarkerHeight = v;
        changed();
    }
    float gridMarkerStepValue() const { return m_gridMarkerStepValue; }
    void setGridMarkerStepValue(float v) {
        m_gridMarkerStepValue = v;
        changed();
    }
    float categorySpacing() const { return m_categorySpacing; }
    void setCategorySpacing(float v) {
        m_categorySpacing = v;
        changed();
    }
    float seriesSpacing() const { return m_seriesSpacing; }
    void setSeriesSpacing(float v) {
        m_seriesSpacing = v;
        changed();
    }
    float radius() const { return m_radius; }
    void setRadius(float v) {
        m_radius = v;
        changed();
    }
    float minimumRadius() const { return m_minimumRadius; }
    void setMinimumRadius(float v) {
        m_minimumRadius = v;
        changed();
    }
    float maximumRadius() const { return m_maximumRadius; }
    void setMaximumRadius(float v) {
        m_maximumRadius = v;
        changed();
    }
    float startAngle() const { return m_startAngle; }
    void setStartAngle(float v) {
        m_startAngle = v;
        changed();
    }

    // Called whenever the chart wants to be painted again (the item showing it repaints).
    void setNeedsDisplayHandler(std::function<void()> handler) { m_needsDisplay = std::move(handler); }
    void setNeedsDisplay() const {
        changed();
        if (m_needsDisplay)
            m_needsDisplay();
    }
    // The step from a control's value (its number as a float); repaints.
    void takeGridMarkerStepValueFromSender(const QVariant& senderValue);

    // A chart loaded from a layout file follows its superview's frame: on a change, either the superview's
    // bounds origin or its frame origin moves to the point given.
    struct SuperviewResize {
        bool movesBoundsOrigin = false;
        QPointF origin;
    };
    SuperviewResize handleSuperviewDidResize(double superviewFrameHeight) const;

    QRectF frame() const { return m_frame; }
    QRectF bounds() const { return m_bounds; }
    void setBoundsOrigin(const QPointF& origin) {
        m_bounds.moveTopLeft(origin);
        changed();
    }

    // Caches.
    void reloadData();
    // The same in parts: beginReload, then readSomeData until it answers false. A line chart reads at most count
    // of its points a call (a series may hold a record for every leg of the book); the others read all at the
    // start.
    void beginReload();
    bool readSomeData(quint32 count);
    void readRemainingData() {
        while (readSomeData(std::numeric_limits<quint32>::max())) {
        }
    }
    bool isReloading() const { return m_reload.has_value(); }
    quint32 numberOfSeries() const { return quint32(m_seriesLabels.size()); }
    quint32 numberOfCategories() const { return quint32(m_categoryLabels.size()); }
    QString labelForSeries(quint32 s) const { return s < m_seriesLabels.size() ? m_seriesLabels[s] : QString(); }
    QString labelForCategory(quint32 c) const { return c < m_categoryLabels.size() ? m_categoryLabels[c] : QString(); }
    std::optional<double> valueForCategory(quint32 c, quint32 s) const;
    double minimumValue() const;
    double maximumValue() const;
    bool xValuesAreDates() const { return m_xKind == XDate; }
    QDateTime minimumXDate() const { return m_minXDate; }
    std::optional<double> minimumXValue() const;
    std::optional<double> maximumXValue() const;
    // The points of a series by ascending x (dates as msecs since the epoch).
    const std::vector<std::pair<double, double>>& pointsOfSeries(quint32 s) const;

    // Scale.
    double gridMarkerValue(double v, bool ascending) const;
    void autoAdjustGridMarkerStepValue();
    double scaleLow() const { return gridMarkerValue(minimumValue(), false); }
    double scaleHigh() const { return gridMarkerValue(maximumValue(), true); }

    // Geometry.
    double defaultLineHeight() const { return m_metrics->lineHeight(); }
    double xAxisHeight() const;
    // Wide enough for the widest value label of the scale, so that no label is cut.
    double yAxisWidth() const;
    QSizeF canvasSize() const;
    QSizeF pieChartCanvasSize() const { return m_bounds.size(); }
    QSizeF lineChartCanvasSize() const { return barChartCanvasSize(); }
    QSizeF barChartCanvasSize() const;
    double xAxisPosition() const;
    void sizeToFit();
    // Lays nothing out: fitting is sizeToFit's.
    void tile() {}

    // How a text is set: its font and alignment in its rectangle.
    struct TextAttributes {
        QFont font;
        Qt::Alignment alignment;
    };
    TextAttributes xAxisTitleAttributes() const;
    TextAttributes yAxisTitleAttributes() const { return xAxisTitleAttributes(); }
    TextAttributes xAxisLabelAttributes() const { return {m_font, Qt::AlignHCenter}; }
    TextAttributes yAxisLabelAttributes() const { return {m_font, Qt::AlignRight}; }

    // Legend.
    QSizeF legendSwatchSize() const { return {12, 12}; }
    const std::vector<double>& legendCellWidths() const;
    // The widths cut into rows of the given number of columns, the last row short.
    static std::vector<std::vector<double>> tileCellWidths(const std::vector<double>& widths, quint32 columns);
    quint32 numberOfLegendColumns() const;
    quint32 numberOfLegendRows() const;
    double widthOfLegendColumn(quint32 column) const;
    double legendWidth() const;
    double legendHeight() const;
    QRectF legendRect() const;

    // Pie.
    struct Arc {
        int location = 0;
        int length = 0;
    };
    Arc arcAngleForCategory(quint32 c) const;
    QPointF arcMidpointForAngle(double degrees) const;
    QRectF pieChartLabelFrame(quint32 c, bool clipped) const;
    // Fitting found no radius at which the labels fit beside the wedges: they are listed in the legend instead.
    bool pieLabelsInLegend() const { return m_pieLabelsInLegend; }
    // Where the labels beside the wedges are drawn, by category (an empty frame for an empty label): each beside
    // its wedge, moved along its side of the pie where it would overlap another, clear of the pie and inside the
    // view. None while the labels are in the legend, or when there are too many to place apart beside the pie or
    // in a legend: then each label that fits inside the view is drawn where its wedge puts it, unless it would
    // overlap the label drawn before it.
    std::vector<QRectF> pieChartLabelFrames() const;

    // Line.
    double lineChartDuration() const;
    double xAxisOffsetForLineChartValue(double x) const;
    QString lineChartLabelForXAxis(quint32 index) const;
    std::optional<QPainterPath> lineChartGraphicForSeries(quint32 s) const;

    // Bar.
    QRectF graphicForCategory(quint32 c, quint32 s) const;

    // Paints the chart in the view's frame coordinates (y down, frame top left at 0, 0) through a ChartPainter;
    // dirty is in the same coordinates.
    void draw(QPainter& painter, const QRectF& dirty) const;

private:
    // The painter reads the worked-out geometry and keeps the picture.
    friend class ChartPainter;

    // Any change that may show: a kept picture of the chart is painted again.
    void changed() const { ++m_generation; }

    enum XKind { XNone, XDate, XNumber };
    void startLineSeries();
    // The values, asked once per draw.
    struct Snapshot {
        std::vector<std::vector<std::optional<double>>> values; // [series][category]
    };
    std::vector<double> categoryTotals(const Snapshot* snap) const;
    Arc arcFromTotals(const std::vector<double>& totals, double grand, quint32 c) const;
    QRectF pieLabelFrame(quint32 c, const Arc& arc, bool clipped) const;
    std::vector<Arc> pieArcs(const Snapshot* snap) const;
    // The room a pie's labels have: the view less the legend's share, a little inside the edges.
    QRectF pieLabelArea() const;
    // Each label's size, wrapped as the label frames wrap it, whatever the radius.
    std::vector<QSizeF> pieLabelSizes() const;
    // The label frames at a radius, none when they cannot be placed apart inside the area.
    std::optional<std::vector<QRectF>> pieLabelLayout(const std::vector<Arc>& arcs, double radius,
                                                      const std::vector<QSizeF>& sizes) const;
    // The largest radius up to the given one at which the labels, each where its wedge puts it, lie inside the
    // area; below zero when some label cannot.
    double pieRadiusForLabels(const std::vector<Arc>& arcs, double radius, const std::vector<QSizeF>& sizes) const;
    std::optional<QPainterPath> lineChartPath(quint32 s, QHash<double, double>* offsets) const;
    void sizePieChartToFit();
    // Centres the pie as its canvas has it and gives it its full radius, which it answers.
    double placePie();
    void sizeLineChartToFit();
    void sizeBarChartToFit();
    QRectF barRect(quint32 c, quint32 s, std::optional<double> value) const;
    QColor gridPenColour() const { return m_gridColor.isValid() ? m_gridColor : QColor(Qt::black); }

    FourCharCode m_chartType = BarChart;
    const ChartViewDataSource* m_dataSource = nullptr;
    int m_tag = 0;
    std::vector<QString> m_categoryLabels;
    std::vector<QString> m_seriesLabels;
    std::vector<double> m_seriesMin, m_seriesMax;
    std::vector<std::vector<std::optional<double>>> m_categoryValues; // [series][category]
    std::vector<std::vector<std::pair<double, double>>> m_points;     // line charts
    XKind m_xKind = XNone;
    std::optional<ChartLineReload> m_reload;
    double m_minX = 0, m_maxX = 0;
    QDateTime m_minXDate, m_maxXDate;
    QFont m_font;
    std::shared_ptr<const ChartTextMetrics> m_metrics;
    float m_unitWidth = 40;
    PatternNumberFormatter m_valuesFormatter;
    bool m_drawsLegend = false;
    bool m_pieLabelsInLegend = false;
    QString m_xAxisTitle, m_yAxisTitle;
    QColor m_gridColor;
    float m_gridThickness = 0.25f;
    float m_gridMarkerWidth = 4;
    float m_gridMarkerHeight = 4;
    float m_gridMarkerStepValue = 1;
    float m_categorySpacing = 8;
    float m_seriesSpacing = 1;
    float m_radius = 100;
    float m_minimumRadius = 0;
    float m_maximumRadius = 0;
    float m_startAngle = 0;
    QRectF m_frame;
    QRectF m_bounds;
    // The legend cells, measured once per reload, font or type: the canvas size asks for them often.
    mutable std::optional<std::vector<double>> m_cellWidths;
    // The widest value label, measured once per scale and font: every label of the scale asks for it.
    struct ValueLabelWidth {
        double lo = 0, hi = 0, step = 0;
        quint32 series = 0;
        double width = 0;
    };
    mutable std::optional<ValueLabelWidth> m_valueLabelWidth;
    double valueLabelWidth() const;
    // The text of a value on the scale.
    QString valueLabel(double v) const;
    std::function<void()> m_needsDisplay;
    mutable quint64 m_generation = 0;
    // The last picture of the whole chart in pixels, kept when it was slow to paint, with what it was painted
    // for: its transform to its pixels and the chart's generation.
    struct Picture {
        QImage image;
        QTransform transform;
        quint64 generation = 0;
    };
    mutable std::optional<Picture> m_picture;
    // Local times of instants without the C library's conversion for each.
    mutable LocalInstants m_instants;
};

} // namespace wf
