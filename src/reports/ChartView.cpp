/*
 * Turns what a data source gives into numbers per series and category, and works out from these
 * and the view's bounds the geometry of pie, line and bar charts with their scale and legend. A
 * load begins in beginReload, which reads pies and bars whole but leaves a line chart's points to
 * repeated calls of readSomeData. sizeToFit belongs after the load: it sets the step, unit width
 * or radius and moves the bounds' origin, and the geometry methods read those fields. Measured
 * widths of legend cells and value labels are kept between calls, so whatever changes the labels
 * or the font has to drop them. Painting itself is handed to a ChartPainter.
 */
#include "reports/ChartView.h"

#include "reports/ChartPainter.h"

#include "foundation/CalendarDateFormatter.h"
#include "foundation/MoneyValue.h"
#include "model/CalendarArithmetic.h"
#include "platform/core/Decimal.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/Log.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace wf {

namespace {

// A number from a value the data source gives, or none for texts, dates and values that are not finite.
std::optional<double> chartNumber(const QVariant& value, bool* notFinite) {
    // A missing value yields no number rather than 0, so a line chart skips the point and the
    // category table keeps a gap.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    double d = 0;
    if (value.metaType() == QMetaType::fromType<Decimal>())
        d = value.value<Decimal>().toDouble();
    else if (value.metaType() == QMetaType::fromType<MoneyValue>()) {
        // A chart sets accounts side by side on one scale, so each is drawn at its worth in the home currency,
        // never as a count of its own units.
        const MoneyValue money = value.value<MoneyValue>();
        // The first amount that is present wins: home currency, then base currency, then the plain
        // amount. With none of the three the value counts as missing.
        std::optional<Decimal> amount = money.homeCurrencyAmount();
        if (!amount)
            amount = money.baseCurrencyAmount();
        if (!amount)
            amount = money.amount();
        if (!amount)
            return std::nullopt;
        d = amount->toDouble();
    } else {
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            d = value.toDouble();
            break;
        default:
            return std::nullopt;
        }
    }
    // The flag is raised here and not lowered, so a caller can pass the same one for a whole load
    // and log a single warning at its end. A null pointer means the caller does not want to know.
    if (!std::isfinite(d)) {
        if (notFinite)
            *notFinite = true;
        return std::nullopt;
    }
    return d;
}

// The instant of a date value: a date counts from the start of its local day. Kept as an instant, since
// local date-times are converted again at every comparison and read of their instant.
std::optional<qint64> chartInstant(const QVariant& value, LocalInstants& instants) {
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime d = value.toDateTime();
        return d.isValid() ? std::optional(instants.instantOf(d)) : std::nullopt;
    }
    if (value.metaType().id() == QMetaType::QDate) {
        const QDate d = value.toDate();
        return d.isValid() ? std::optional(CalendarArithmetic::startOfDay(d).toMSecsSinceEpoch()) : std::nullopt;
    }
    return std::nullopt;
}

// Whole months from a to b, as far as a advanced by them does not pass b.
qint64 wholeMonths(const QDateTime& a, const QDateTime& b) {
    // A first count from year and month alone, which may be one too many because it ignores the
    // day and time. From 15 January to 10 March it gives 2; 15 March lies past 10 March, so the
    // loop below brings it to 1.
    qint64 m = qint64(b.date().year() - a.date().year()) * 12 + (b.date().month() - a.date().month());
    while (m > 0 && CalendarArithmetic::addMonths(a, m) > b)
        --m;
    // The mirror case for b before a: the count moves towards zero while a, moved back by it,
    // still lies before b. From 10 March to 15 January, -2 becomes -1.
    while (m < 0 && CalendarArithmetic::addMonths(a, m) < b)
        ++m;
    return m;
}

} // namespace

double FontChartTextMetrics::width(const QString& text) const { return m_metrics.horizontalAdvance(text); }

double FontChartTextMetrics::lineHeight() const { return m_metrics.lineSpacing(); }

double FontChartTextMetrics::xHeight() const { return m_metrics.xHeight(); }

QSizeF FontChartTextMetrics::wrappedSize(const QString& text, double width) const {
    // Without room there is nothing to lay out, and the caller gets an empty size.
    if (width <= 0)
        return {};
    QTextLayout layout(text, m_font);
    QTextOption option;
    // Breaks fall between words where they can; a single word wider than the line is broken
    // inside, so it does not run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0, used = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The widest line as really filled, which may be less than the width asked for;
        // pieLabelFrame uses the difference to keep a label close to its wedge.
        used = std::max(used, line.naturalTextWidth());
    }
    layout.endLayout();
    return {used, y};
}

// The bounds start with the frame's size at origin 0, 0. The sizing methods later move that origin
// so that the chart's own zero point, the pie's centre or the start of the axes, falls in the
// right place.
ChartView::ChartView(const QRectF& frame) : m_frame(frame), m_bounds(QPointF(0, 0), frame.size()) {
    // The application font at 11: one unit of a report page is one point, so the size is set in pixels as the
    // page outlets set theirs.
    m_font = QFont();
    m_font.setPixelSize(11);
    m_metrics = std::make_shared<FontChartTextMetrics>(m_font);
    m_valuesFormatter.setPositiveFormat(QStringLiteral("#,##0"));
}

void ChartView::setChartType(FourCharCode type) {
    changed();
    m_chartType = type;
    // Changing the type puts the legend back to its default for that type, so a legend setting
    // made earlier does not outlast this call.
    m_drawsLegend = type == LineChart;
    m_pieLabelsInLegend = false;
    // The legend lists series for a line chart and categories for the others, so widths measured
    // for the former type do not fit the new one.
    m_cellWidths.reset();
}

void ChartView::setFont(const QFont& font) {
    changed();
    m_font = font;
    // The metrics hold the font they were made with and must be replaced together with m_font, or
    // texts would be measured in one font and drawn in another.
    m_metrics = std::make_shared<FontChartTextMetrics>(m_font);
    m_cellWidths.reset();
    // The kept width is checked against scale, step and series count but not against the font, so
    // a new font has to drop it here.
    m_valueLabelWidth.reset();
}

void ChartView::reloadData() {
    // For pie and bar charts this already reads everything and leaves no reload open; for a line
    // chart it prepares the reading of the points.
    beginReload();
    readRemainingData();
}

void ChartView::beginReload() {
    changed();
    // Dropping a reload that is still under way makes it fine to begin again halfway: the next
    // read starts from the first series.
    m_reload.reset();
    m_cellWidths.reset();
    m_instants.clear();
    m_categoryLabels.clear();
    m_seriesLabels.clear();
    m_seriesMin.clear();
    m_seriesMax.clear();
    m_categoryValues.clear();
    m_points.clear();
    // Without a data source the chart stays empty, since the old data is cleared before this
    // check.
    if (!m_dataSource)
        return;
    bool notFinite = false;
    const quint32 seriesCount = m_dataSource->numberOfSeries(*this);
    for (quint32 s = 0; s < seriesCount; ++s)
        m_seriesLabels.push_back(m_dataSource->labelForSeries(*this, s));
    if (m_chartType == LineChart) {
        // The points are read by readSomeData: a series may hold a record for every leg of the book.
        m_xKind = XNone;
        // The numeric ends m_minX and m_maxX need no reset: while the kind is XNone, the first
        // number read overwrites both.
        m_minXDate = m_maxXDate = {};
        // The lists are made for the full number of series at once, so a series not yet read shows
        // as empty, and readSomeData can index them directly.
        m_points.resize(seriesCount);
        ChartLineReload& reload = m_reload.emplace();
        reload.seriesCount = seriesCount;
        startLineSeries();
        return;
    }
    if (m_chartType == PieChart || m_chartType == BarChart) {
        const quint32 categories = m_dataSource->numberOfCategories(*this);
        for (quint32 c = 0; c < categories; ++c)
            m_categoryLabels.push_back(m_dataSource->labelForCategory(*this, c));
        // Indexed by series first, then by category.
        m_categoryValues.resize(seriesCount);
        for (quint32 s = 0; s < seriesCount; ++s) {
            // Both ends start at 0, so the range takes in the zero line: values 5 and 9 give 0 to
            // 9, values -3 and 4 give -3 to 4.
            double lo = 0, hi = 0;
            auto& values = m_categoryValues[s];
            values.reserve(categories);
            for (quint32 c = 0; c < categories; ++c) {
                const std::optional<double> v = chartNumber(m_dataSource->valueForCategory(*this, c, s), &notFinite);
                // A gap is stored too, so that a value's position in the list remains its
                // category's index.
                values.push_back(v);
                if (v) {
                    lo = std::min(lo, *v);
                    hi = std::max(hi, *v);
                }
            }
            m_seriesMin.push_back(lo);
            m_seriesMax.push_back(hi);
        }
    }
    if (notFinite)
        log::warning(QStringLiteral("Warning: a chart left out values that are not finite numbers."));
}

// Sets up the series that reload.series points at; m_reload must hold a value. It is also called
// once past the last series, where the count becomes 0 and m_points is left alone. The ends of the
// x range are not reset here, as they run across the series.
void ChartView::startLineSeries() {
    ChartLineReload& reload = *m_reload;
    reload.index = 0;
    reload.lo = reload.hi = 0;
    reload.count =
        reload.series < reload.seriesCount ? m_dataSource->numberOfDataValuesInSeries(*this, reload.series) : 0;
    if (reload.series < reload.seriesCount)
        m_points[reload.series].reserve(reload.count);
}

// Reads up to count further points and returns true while some are left, false once the load is
// finished or when none is open. The position lives in m_reload, so a call goes on where the last
// one stopped: with count 3 and a single series of five points, the first call reads points 0 to 2
// and the second the other two and finishes.
bool ChartView::readSomeData(quint32 count) {
    if (!m_reload)
        return false;
    changed();
    ChartLineReload& reload = *m_reload;
    while (reload.series < reload.seriesCount) {
        const quint32 s = reload.series;
        auto& points = m_points[s];
        for (; reload.index < reload.count; ++reload.index) {
            // Checked before the point is read and before the index moves on, so the next call
            // begins with this very point. Points skipped further down use up the count as well,
            // which bounds the work of a call.
            if (count-- == 0)
                return true;
            const quint32 i = reload.index;
            const QVariant xv = m_dataSource->independentValue(*this, i, s);
            const std::optional<double> y = chartNumber(m_dataSource->dependentValue(*this, i, s), &reload.notFinite);
            // Dropped before x is looked at, so a point without a usable y neither widens the x
            // range nor decides the kind of axis.
            if (!y)
                continue;
            double x = 0;
            // The first usable x of the whole load decides whether the axis carries dates or
            // numbers. After that, values of the other kind are skipped, since the two cannot
            // share one axis.
            if (m_xKind != XNumber) {
                if (const std::optional<qint64> d = chartInstant(xv, m_instants)) {
                    // With the kind still XNone this is the first date, and it sets both ends
                    // whatever they held before.
                    if (m_xKind == XNone || *d < reload.minInstant)
                        reload.minInstant = *d;
                    if (m_xKind == XNone || *d > reload.maxInstant)
                        reload.maxInstant = *d;
                    m_xKind = XDate;
                    // A double holds whole numbers exactly up to 2^53, far beyond the milliseconds
                    // of ordinary dates, so equal instants still compare equal when doubles are
                    // removed below.
                    x = double(*d);
                } else if (m_xKind == XDate)
                    continue;
            }
            if (m_xKind != XDate) {
                const std::optional<double> number = chartNumber(xv, &reload.notFinite);
                if (!number)
                    continue;
                x = *number;
                if (m_xKind == XNone || x < m_minX)
                    m_minX = x;
                if (m_xKind == XNone || x > m_maxX)
                    m_maxX = x;
                m_xKind = XNumber;
            }
            points.emplace_back(x, *y);
            reload.lo = std::min(reload.lo, *y);
            reload.hi = std::max(reload.hi, *y);
        }
        // One value per x, the last given, by ascending x.
        std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Closes the list up in place, with out just past the last point kept. The sort is stable,
        // so among equal x the one given last comes last and overwrites the others: (1, 5), (2,
        // 7), (2, 4) becomes (1, 5), (2, 4).
        auto out = points.begin();
        for (auto it = points.begin(); it != points.end(); ++it) {
            if (out != points.begin() && (out - 1)->first == it->first)
                *(out - 1) = *it;
            else
                *out++ = *it;
        }
        points.erase(out, points.end());
        // Pushed as each series is completed, which keeps the position in both lists equal to the
        // series' index.
        m_seriesMin.push_back(reload.lo);
        m_seriesMax.push_back(reload.hi);
        ++reload.series;
        startLineSeries();
    }
    // The range becomes local date-times once, at the end. Until then minimumXValue and
    // maximumXValue have no dates to answer with, although the kind may already be XDate.
    if (m_xKind == XDate) {
        m_minXDate = CalendarArithmetic::toLocal(QDateTime::fromMSecsSinceEpoch(reload.minInstant));
        m_maxXDate = CalendarArithmetic::toLocal(QDateTime::fromMSecsSinceEpoch(reload.maxInstant));
    }
    if (reload.notFinite)
        log::warning(QStringLiteral("Warning: a chart left out values that are not finite numbers."));
    // The name reload refers into m_reload, so this has to come after its last use.
    m_reload.reset();
    return false;
}

void ChartView::draw(QPainter& painter, const QRectF& dirty) const { ChartPainter(*this).draw(painter, dirty); }

void ChartView::takeGridMarkerStepValueFromSender(const QVariant& senderValue) {
    // A value that cannot be read as a number gives 0, which gridMarkerValue and valueLabelWidth
    // take as having no step.
    m_gridMarkerStepValue = senderValue.toFloat();
    setNeedsDisplay();
}

// Compares heights in whole points. A frame of 500 in a superview of 400 gives true with (0, 100);
// a frame of 300 there gives false with (1, -101). Being taller by less than one point counts as
// not taller.
ChartView::SuperviewResize ChartView::handleSuperviewDidResize(double superviewFrameHeight) const {
    const double d = std::trunc(m_frame.height() - superviewFrameHeight);
    if (d > 0)
        return {true, QPointF(0, d)};
    return {false, QPointF(1, d - 1)};
}

// Asks the data source again instead of using the values kept by beginReload, so the answer
// follows the source's present state. An index out of range or an absent source gives no value.
std::optional<double> ChartView::valueForCategory(quint32 c, quint32 s) const {
    if (c >= numberOfCategories() || s >= numberOfSeries() || !m_dataSource)
        return std::nullopt;
    return chartNumber(m_dataSource->valueForCategory(*this, c, s), nullptr);
}

// Not above 0 after a load, as each series' range starts from 0; in the same way maximumValue is
// not below 0.
double ChartView::minimumValue() const {
    return m_seriesMin.empty() ? 0.0 : *std::min_element(m_seriesMin.begin(), m_seriesMin.end());
}

double ChartView::maximumValue() const {
    return m_seriesMax.empty() ? 0.0 : *std::max_element(m_seriesMax.begin(), m_seriesMax.end());
}

// Dates are given in milliseconds since the epoch, the same unit as the x of the points.
std::optional<double> ChartView::minimumXValue() const {
    if (m_xKind == XNone)
        return std::nullopt;
    return m_xKind == XDate ? double(m_minXDate.toMSecsSinceEpoch()) : m_minX;
}

std::optional<double> ChartView::maximumXValue() const {
    if (m_xKind == XNone)
        return std::nullopt;
    return m_xKind == XDate ? double(m_maxXDate.toMSecsSinceEpoch()) : m_maxX;
}

// The reference is into the chart's own lists and holds until the next load clears them. An index
// out of range gets a shared empty list.
const std::vector<std::pair<double, double>>& ChartView::pointsOfSeries(quint32 s) const {
    static const std::vector<std::pair<double, double>> none;
    return s < m_points.size() ? m_points[s] : none;
}

// The marker next to v, going away from zero. With a step of 50, ascending from 120 gives 150, and
// from 100 also 150, since an exact multiple moves on. Descending, -120 gives -150, while -100
// stays at -100. A v on the other side of zero, or at zero, gives 0.
double ChartView::gridMarkerValue(double v, bool ascending) const {
    const double s = m_gridMarkerStepValue;
    if (s == 0)
        return v;
    if (ascending) {
        if (v <= 0)
            return 0;
        const float t = std::trunc(float(v) / float(s));
        return double((t + 1) * float(s));
    }
    if (v >= 0)
        return 0;
    const double t = std::trunc(v / s);
    return v >= t * s ? t * s : (t - 1) * s;
}

// Picks the power of ten that leaves a leading digit of the span, halved when five such steps
// would pass the maximum. A maximum of 730 over a minimum of 0 gives 100; a maximum of 320 gives
// 100, and as 500 is more than 320, then 50. A chart of zeros ends at 0.5.
void ChartView::autoAdjustGridMarkerStepValue() {
    const double lo = minimumValue(), hi = maximumValue();
    double span = lo < 0 ? hi - lo : hi;
    double step = 1;
    // Values are finite, so the loop ends; the cap guards a span near the largest double.
    for (int i = 0; std::fabs(span) >= 10 && i < 400; ++i) {
        span /= 10;
        step *= 10;
    }
    if (5 * step > std::fabs(hi))
        step /= 2;
    // The step is held as a float. One that would become 0 or infinite there is refused and the
    // former step stays.
    if (float(step) != 0 && std::isfinite(float(step)))
        m_gridMarkerStepValue = float(step);
    setNeedsDisplay();
}

double ChartView::xAxisHeight() const { return m_gridMarkerHeight + defaultLineHeight() + 24 + defaultLineHeight(); }

// Depends on the step and the scale by way of valueLabelWidth, so the canvas changes its width
// when either changes.
double ChartView::yAxisWidth() const { return defaultLineHeight() + 20 + valueLabelWidth() + 12 + m_gridMarkerWidth; }

QString ChartView::valueLabel(double v) const {
    // The value passes through float, the precision in which the step is held and in which barRect
    // and lineChartPath place values.
    return m_valuesFormatter.stringForObjectValue(QVariant(double(float(v))));
}

double ChartView::valueLabelWidth() const {
    const double lo = scaleLow(), hi = scaleHigh(), step = m_gridMarkerStepValue;
    const quint32 series = numberOfSeries();
    // The kept width counts while the scale, the step and the number of series are those it was
    // measured for; otherwise the labels are measured again.
    if (const auto& kept = m_valueLabelWidth;
        kept && kept->lo == lo && kept->hi == hi && kept->step == step && kept->series == series)
        return kept->width;
    // Never narrower than the room a small scale has always had.
    double width = m_metrics->width(m_valuesFormatter.stringForObjectValue(QVariant(120)));
    // The same labels as the scale draws (ChartPainter), each measured once.
    if (series > 0 && step != 0 && std::trunc((hi - lo) / step) > 0) {
        // One label per step from the low end: 0 to 320 by 50 measures seven, 0 to 300. The cap
        // keeps a tiny step on a long scale from measuring without end.
        double v = lo;
        for (int i = 0; v <= hi && i < MaximumMarkers; ++i, v += step)
            width = std::max(width, m_metrics->width(valueLabel(v)));
    }
    m_valueLabelWidth = ValueLabelWidth{lo, hi, step, series, width};
    return width;
}

QSizeF ChartView::barChartCanvasSize() const {
    return {m_bounds.width() - (yAxisWidth() + m_categorySpacing), m_bounds.height() - (xAxisHeight() + 20)};
}

QSizeF ChartView::canvasSize() const {
    QSizeF size;
    if (m_chartType == BarChart)
        size = barChartCanvasSize();
    else if (m_chartType == LineChart)
        size = lineChartCanvasSize();
    else if (m_chartType == PieChart)
        size = pieChartCanvasSize();
    else
        return {};
    // The legend's height follows from the labels and the bounds' width, not from the canvas, so
    // taking it off here does not go round in a circle.
    if (legendShown())
        size.setHeight(size.height() - (legendHeight() + 20));
    return size;
}

// The height of the value 0 above the canvas's lower edge. With a scale of -100 to 300 on a height
// of 400 it is 100 * 400 / 400 = 100. A scale without extent would divide by zero and gives 0.
double ChartView::xAxisPosition() const {
    const double lo = scaleLow(), hi = scaleHigh();
    if (lo == hi)
        return 0;
    return -lo * canvasSize().height() / (hi - lo);
}

void ChartView::sizeToFit() {
    changed();
    if (m_chartType == BarChart)
        sizeBarChartToFit();
    else if (m_chartType == LineChart)
        sizeLineChartToFit();
    else if (m_chartType == PieChart)
        sizePieChartToFit();
}

// Legend.

const std::vector<double>& ChartView::legendCellWidths() const {
    if (m_cellWidths)
        return *m_cellWidths;
    // The empty list is put in place first, so a chart type without a legend is remembered as well
    // and not looked up again.
    std::vector<double>& widths = m_cellWidths.emplace();
    const std::vector<QString>* labels = m_chartType == LineChart                               ? &m_seriesLabels
                                         : (m_chartType == PieChart || m_chartType == BarChart) ? &m_categoryLabels
                                                                                                : nullptr;
    if (!labels)
        return widths;
    widths.reserve(labels->size());
    // Fixed room of 44 around the text, rounded up to a whole point: a label 40.3 wide gives a
    // cell of 85.
    for (const QString& label : *labels)
        widths.push_back(std::ceil(12 + 12 + 8 + m_metrics->width(label) + 12));
    return widths;
}

ChartView::TextAttributes ChartView::xAxisTitleAttributes() const {
    QFont heavier = m_font;
    heavier.setBold(true);
    return {heavier, Qt::AlignHCenter};
}

// Cuts the list into rows, the last one as long as what remains: five widths in two columns give
// rows of 2, 2 and 1. Zero columns must return early, as the loop would then not advance.
std::vector<std::vector<double>> ChartView::tileCellWidths(const std::vector<double>& widths, quint32 columns) {
    std::vector<std::vector<double>> rows;
    if (columns == 0)
        return rows;
    for (size_t i = 0; i < widths.size(); i += columns)
        rows.emplace_back(widths.begin() + qsizetype(i),
                          widths.begin() + qsizetype(std::min(widths.size(), i + columns)));
    return rows;
}

quint32 ChartView::numberOfLegendColumns() const {
    const std::vector<double>& widths = legendCellWidths();
    const double widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    if (widest <= 0)
        return 0;
    // Counted by the widest cell, so that any label fits in any column: bounds 400 wide and a
    // widest cell of 150 give 2. A cell wider than the bounds gives 0 columns, and with that no
    // rows and no height.
    const double columns = std::trunc(m_bounds.width() / widest);
    return quint32(std::clamp(columns, 0.0, double(widths.size())));
}

quint32 ChartView::numberOfLegendRows() const {
    const quint32 columns = numberOfLegendColumns();
    if (columns == 0)
        return 0;
    const size_t items = legendCellWidths().size();
    // Rounded up, so a last row that is not full counts too: five items in two columns need (5 + 2
    // - 1) / 2 = 3 rows.
    return quint32((items + columns - 1) / columns);
}

// A column is as wide as the widest cell that falls in it, so the legend may be narrower than its
// columns times the widest cell.
double ChartView::widthOfLegendColumn(quint32 column) const {
    const quint32 columns = numberOfLegendColumns();
    if (column >= columns)
        return 0;
    double widest = 0;
    for (const std::vector<double>& row : tileCellWidths(legendCellWidths(), columns))
        if (column < row.size())
            widest = std::max(widest, row[column]);
    return widest;
}

double ChartView::legendWidth() const {
    double w = 0;
    for (quint32 c = 0, n = numberOfLegendColumns(); c < n; ++c)
        w += widthOfLegendColumn(c);
    return w;
}

double ChartView::legendHeight() const { return numberOfLegendRows() * 1.5 * defaultLineHeight(); }

QRectF ChartView::legendRect() const {
    const double w = legendWidth(), h = legendHeight();
    // Centred across the bounds at their low-y edge, which is the bottom since y runs up. Rounding
    // outwards to whole points keeps the cells inside.
    const QRectF r(m_bounds.x() + (m_bounds.width() - w) / 2, m_bounds.y(), w, h);
    return r.toAlignedRect();
}

// Pie.

std::vector<double> ChartView::categoryTotals(const Snapshot* snap) const {
    const quint32 categories = numberOfCategories(), series = numberOfSeries();
    std::vector<double> totals(categories, 0.0);
    for (quint32 c = 0; c < categories; ++c)
        for (quint32 s = 0; s < series; ++s) {
            // A snapshot is read without a check, so it must cover the chart's present series and
            // categories. Values add up by size, as a wedge cannot be negative: 30 and -10 make
            // 40; a missing value adds nothing.
            const std::optional<double> v = snap ? snap->values[s][c] : valueForCategory(c, s);
            totals[c] += std::fabs(double(float(v.value_or(0))));
        }
    return totals;
}

ChartView::Arc ChartView::arcFromTotals(const std::vector<double>& totals, double grand, quint32 c) const {
    double start = m_startAngle, angle = 0;
    if (grand != 0 && c < totals.size()) {
        for (quint32 j = 0; j < c; ++j)
            start += std::fabs(totals[j] / grand) * 360;
        // The extra degree covers gaps left by cutting to whole degrees. Seven equal wedges take
        // 51.43 each: the third starts at 102 and with a length of 51 would end at 153, while the
        // fourth starts at 154; a length of 52 closes that. A single category is held at 360.
        angle = std::min(std::fabs(totals[c] / grand) * 360 + 1, 360.0);
    }
    Arc arc;
    arc.location = std::max(0, int(float(start)));
    // Going through float first rounds a sum such as 119.99999999999999 to 120, which a direct cut
    // to int would make 119.
    arc.length = int(float(angle));
    return arc;
}

ChartView::Arc ChartView::arcAngleForCategory(quint32 c) const {
    // Adds up the whole chart for one category; pieArcs gets the arcs of the full pie from one
    // such sum.
    const std::vector<double> totals = categoryTotals(nullptr);
    double grand = 0;
    for (double t : totals)
        grand += t;
    return arcFromTotals(totals, grand, c);
}

QPointF ChartView::arcMidpointForAngle(double degrees) const {
    // Angles run counterclockwise from the positive x axis, around a pie centred at 0, 0, where
    // placePie puts the origin.
    const double a = degrees * M_PI / 180;
    return {m_radius * std::cos(a), m_radius * std::sin(a)};
}

QRectF ChartView::pieChartLabelFrame(quint32 c, bool clipped) const {
    return pieLabelFrame(c, arcAngleForCategory(c), clipped);
}

QRectF ChartView::pieLabelFrame(quint32 c, const Arc& arc, bool clipped) const {
    const double L = 1.2 * defaultLineHeight();
    const QString label = labelForCategory(c);
    const double W = m_metrics->width(label);
    // A label may take a third of the canvas's width per line. With a canvas of 300, a text 250
    // wide gets three lines, each 83.3 wide.
    const double m = canvasSize().width() / 3;
    const double lines = m > 0 ? std::ceil(W / m) : 0;
    const double w = lines > 0 ? W / lines : 0;
    const double h = lines * L;
    const QPointF P = arcMidpointForAngle(arc.location + arc.length / 2.0);
    const double x = P.x() < 0 ? P.x() - 12 - w : P.x() + 12;
    const double y = P.y() < 0 ? P.y() - (h / 2 + 12) : P.y() + 12;
    if (!clipped)
        return {x, y, w, h};
    const double left = m_bounds.left(), right = m_bounds.right();
    if (P.x() < 0 && x < left) {
        // The part of the frame inside the bounds. Its right edge, left + w2, is the old x + w, so
        // the label keeps its distance from the wedge while its text is wrapped to the narrower
        // width.
        const double w2 = w - (left - x);
        if (w2 <= 0)
            return {left, y, 0, 0};
        const QSizeF used = m_metrics->wrappedSize(label, w2);
        return {left + w2 - used.width(), y, used.width(), used.height() + m_metrics->xHeight()};
    }
    if (P.x() >= 0 && x + w > right) {
        const double w2 = w - (x + w - right);
        if (w2 <= 0)
            return {x, y, w2, 0};
        // The height grows by the whole number of times the text must be folded: a width of 80 cut
        // to 50 doubles it.
        return {x, y, w2, std::ceil(w / w2) * h};
    }
    return {x, y, w, h};
}

std::vector<ChartView::Arc> ChartView::pieArcs(const Snapshot* snap) const {
    const std::vector<double> totals = categoryTotals(snap);
    double grand = 0;
    for (double t : totals)
        grand += t;
    std::vector<Arc> arcs(totals.size());
    for (quint32 c = 0; c < arcs.size(); ++c)
        arcs[c] = arcFromTotals(totals, grand, c);
    return arcs;
}

QRectF ChartView::pieLabelArea() const {
    // The legend lies at the low-y edge, see legendRect, so its height and a gap of 20 come off
    // that side.
    const double share = legendShown() ? legendHeight() + 20 : 0;
    // Frames are drawn rounded outwards to whole points.
    return QRectF(m_bounds.x(), m_bounds.y() + share, m_bounds.width(), m_bounds.height() - share)
        .adjusted(2, 2, -2, -2);
}

std::vector<QSizeF> ChartView::pieLabelSizes() const {
    const double L = 1.2 * defaultLineHeight();
    const double m = canvasSize().width() / 3;
    std::vector<QSizeF> sizes(numberOfCategories());
    for (quint32 c = 0; c < sizes.size(); ++c) {
        const QString label = labelForCategory(c);
        const double W = m_metrics->width(label);
        // Leaves the default size, which counts as empty, so the list still matches the categories
        // and the layout passes over this one.
        if (label.isEmpty() || W <= 0 || m <= 0)
            continue;
        const double lines = std::ceil(W / m);
        const double w = W / lines;
        // Words need not break where an even share of the width falls: the frame holds the lines they take. A
        // point to spare, so that a line measured at its own width is not broken by rounding.
        const QSizeF used = m_metrics->wrappedSize(label, std::ceil(w) + 1);
        // Text set at the scale of a page on the screen may take a little more than its measure.
        sizes[c] = QSizeF(std::max(w, used.width()) + 3, std::max(lines * L, used.height()));
    }
    return sizes;
}

// The largest radius, up to the one given, at which the labels stay inside the area where their
// wedges put them. Overlaps between labels are not looked at; pieLabelLayout settles those. A
// negative result means no radius will do.
double ChartView::pieRadiusForLabels(const std::vector<Arc>& arcs, double radius,
                                     const std::vector<QSizeF>& sizes) const {
    const QRectF area = pieLabelArea();
    // Every edge of a label frame where its wedge puts it lies at radius × (cos or sin) + a constant.
    const auto limit = [&](double factor, double room) {
        // With a factor near zero the edge does not move with the radius: it fits at any size, or
        // at none when the room is negative.
        if (factor > 1e-9)
            radius = std::min(radius, room / factor);
        else if (room < 0)
            radius = -1;
    };
    for (size_t c = 0; c < sizes.size() && c < arcs.size(); ++c) {
        const double w = sizes[c].width(), h = sizes[c].height();
        if (w <= 0 || h <= 0)
            continue;
        const double a = (arcs[c].location + arcs[c].length / 2.0) * M_PI / 180;
        const double ca = std::cos(a), sa = std::sin(a);
        // Right of the centre, radius * cos + 12 + w must not pass the right edge. With that edge
        // at 150 and a label 60 wide, a wedge pointing straight right allows 150 - 12 - 60 = 78.
        if (ca >= 0)
            limit(ca, area.right() - 12 - w);
        else
            limit(-ca, -area.left() - 12 - w);
        if (sa >= 0)
            limit(sa, area.bottom() - 12 - h);
        else
            limit(-sa, -area.top() - h / 2 - 12);
    }
    return radius;
}

// Places the labels beside a pie of this radius without overlap, first stacking each side
// vertically, then pushing labels outwards off the disc. Returns nothing when a side is too full
// or a label would leave the area, so the caller can try a smaller pie.
std::optional<std::vector<QRectF>> ChartView::pieLabelLayout(const std::vector<Arc>& arcs, double radius,
                                                             const std::vector<QSizeF>& sizes) const {
    const QRectF area = pieLabelArea();
    const double gap = 2;
    std::vector<QRectF> frames(sizes.size());
    std::vector<quint32> sides[2]; // left, right
    for (quint32 c = 0; c < sizes.size() && c < arcs.size(); ++c) {
        const double w = sizes[c].width(), h = sizes[c].height();
        if (w <= 0 || h <= 0)
            continue;
        // Where the wedge puts the label, as pieLabelFrame does.
        const double a = (arcs[c].location + arcs[c].length / 2.0) * M_PI / 180;
        const QPointF P(radius * std::cos(a), radius * std::sin(a));
        const double x = P.x() < 0 ? P.x() - 12 - w : P.x() + 12;
        const double y = P.y() < 0 ? P.y() - (h / 2 + 12) : P.y() + 12;
        frames[c] = QRectF(x, y, w, h);
        sides[P.x() < 0 ? 0 : 1].push_back(c);
    }
    for (int side = 0; side < 2; ++side) {
        std::vector<quint32>& order = sides[side];
        // Bottom to top; thin wedges whose labels start level go in the order they turn: down the left side,
        // up the right.
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            if (frames[a].y() != frames[b].y())
                return frames[a].y() < frames[b].y();
            return side == 0 ? a > b : a < b;
        });
        // Up from the lowest, each label above the one below it; then down from the top edge.
        double low = area.top();
        for (quint32 c : order) {
            if (frames[c].y() < low)
                frames[c].moveTop(low);
            low = frames[c].bottom() + gap;
        }
        double high = area.bottom();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            QRectF& frame = frames[*it];
            if (frame.bottom() > high)
                frame.moveBottom(high);
            // The stack is higher than the area. Labels 20 high with gaps of 2 take 86 points for
            // four and 108 for five, so on a height of 100 the fifth ends up here.
            if (frame.top() < area.top())
                return std::nullopt;
            high = frame.top() - gap;
        }
        // Clear of the disc over the label's height.
        for (quint32 c : order) {
            QRectF& frame = frames[c];
            // The disc is widest at the height nearest its centre, so that height counts for the
            // whole label; a label crossing the centre line has the full radius beside it.
            const double nearest = frame.top() <= 0 && frame.bottom() >= 0
                                       ? 0
                                       : std::min(std::fabs(frame.top()), std::fabs(frame.bottom()));
            // Half the disc's width at that height, plus 12. For a radius of 100 and a label from
            // 60 to 80 it is 80 + 12 = 92. It must follow the vertical passes, as a moved label
            // meets another part of the disc.
            const double reach = nearest < radius ? std::sqrt(radius * radius - nearest * nearest) + 12 : 0;
            if (side == 1 && frame.left() < reach)
                frame.moveLeft(reach);
            if (side == 0 && frame.right() > -reach)
                frame.moveRight(-reach);
            if (frame.left() < area.left() || frame.right() > area.right())
                return std::nullopt;
        }
    }
    return frames;
}

// Empty when the legend carries the labels, and also when they find no arrangement at the present
// radius.
std::vector<QRectF> ChartView::pieChartLabelFrames() const {
    if (m_pieLabelsInLegend)
        return {};
    return pieLabelLayout(pieArcs(nullptr), m_radius, pieLabelSizes()).value_or(std::vector<QRectF>());
}

// Puts the pie's centre at 0, 0 by moving the bounds' origin and sets the radius. The return value
// is the full radius before the minimum is applied, so it may be zero or negative and tells the
// caller whether there was room.
double ChartView::placePie() {
    const QSizeF canvas = canvasSize();
    const double cw = canvas.width(), ch = canvas.height(), bw = m_bounds.width(), bh = m_bounds.height();
    double r0;
    if (ch > cw) {
        r0 = cw / 2;
        // In a tall view the centre is the middle of the view; in the other case it lies half the
        // canvas's height below the upper edge.
        setBoundsOrigin(QPointF(-bw / 2, -bh / 2));
    } else {
        r0 = ch / 2;
        setBoundsOrigin(QPointF(-bw / 2, -bh + ch / 2));
    }
    // The disc stays above a legend, also in a tall view whose centre is the view's middle.
    const QRectF area = pieLabelArea().adjusted(-2, -2, 2, 2);
    // The area must be read after the origin is set, since it is built from the bounds. With the
    // centre at 0, -area.top() and area.bottom() are the distances to its lower and upper edges.
    const double full = std::min({r0, -area.top(), area.bottom()}) - 8;
    m_radius = float(std::max(full, double(m_minimumRadius)));
    return full;
}

void ChartView::sizePieChartToFit() {
    // Cleared before anything is measured, so that each sizing first tries to put the labels
    // beside the pie, whatever the last one decided.
    m_pieLabelsInLegend = false;
    const double full = placePie();
    const std::vector<Arc> arcs = pieArcs(nullptr);
    const std::vector<QSizeF> sizes = pieLabelSizes();
    if (std::none_of(sizes.begin(), sizes.end(), [](const QSizeF& s) { return !s.isEmpty(); }))
        return;
    // The largest pie, down to half its full size, whose labels fit beside it apart from each other.
    const double smallest = std::max(double(m_minimumRadius), full / 2);
    // The limit from pieRadiusForLabels is where the search starts, and crowded labels may need
    // less. A start of 100 tries 100, 95, 90.25 and so on, and gives up below half the full size
    // or the minimum radius.
    for (double r = pieRadiusForLabels(arcs, full, sizes); r >= smallest && r > 0; r *= 0.95)
        if (pieLabelLayout(arcs, r, sizes)) {
            m_radius = float(r);
            return;
        }
    // Else the labels go to a legend, the pie taking the room left above it, when that is half its full size.
    m_pieLabelsInLegend = true;
    m_cellWidths.reset();
    // Placed again because a shown legend takes height from the canvas and moves the centre. The
    // result is kept from half the former radius upwards: 50 where the full size was 100.
    const double besideLegend = placePie();
    if (besideLegend > 0 && besideLegend >= full / 2)
        return;
    // Too many for either: the pie at its full size, and the labels that find room beside it.
    m_pieLabelsInLegend = false;
    placePie();
}

// Line.

double ChartView::lineChartDuration() const {
    // In months for dates, in units of x for numbers. The added month gives room to the part after
    // the last whole month and keeps a chart of a single day from having no width: 15 January to
    // 10 March gives 1 + 1 = 2.
    if (m_xKind == XDate)
        return double(wholeMonths(m_minXDate, m_maxXDate) + 1);
    if (m_xKind == XNumber)
        return m_maxX - m_minX;
    return 0;
}

double ChartView::xAxisOffsetForLineChartValue(double x) const {
    if (m_xKind == XNumber)
        return m_unitWidth * (x - m_minX);
    if (m_xKind != XDate)
        return 0;
    // Worked out on the local calendar days and times of day: one time-zone conversion per value, since the
    // conversions dominate a chart of a big book.
    const qint64 localMSecs = m_instants.localMSecsOf(qint64(x));
    constexpr qint64 day = 86'400'000;
    // Rounds down also before 1970, where plain division would round towards zero: -1 ms belongs
    // to day -1, and leaves a time of day of 86,399,999.
    const qint64 days = localMSecs >= 0 ? localMSecs / day : -((-localMSecs + day - 1) / day);
    const QDate d = QDate(1970, 1, 1).addDays(days), d0 = m_minXDate.date();
    const int t = int(localMSecs - days * day), t0 = m_minXDate.time().msecsSinceStartOfDay();
    // Whole months: as far as X0 advanced by them (day clamped, X0's time of day) does not pass the value.
    qint64 m = qint64(d.year() - d0.year()) * 12 + (d.month() - d0.month());
    auto after = [&](qint64 months) {
        const QDate step = d0.addMonths(int(months));
        return step > d || (step == d && t0 > t);
    };
    while (m > 0 && after(m))
        --m;
    // The day before the month reached begins, so offsets count from the start of X0's month. With
    // X0 on 15 January, 20 February at the same time of day has m = 1 and the anchor 31 January; k
    // = 20 and n = 28 in a short February, giving 1 + 20 / 28 = 1.71 units. X0 itself lies at 15 /
    // 31.
    const QDate anchor = d0.addMonths(int(m)).addDays(-d0.day());
    qint64 k = d.toJulianDay() - anchor.toJulianDay();
    if (k > 0 && t < t0)
        --k; // the last day is not whole before X0's time of day
    const qint64 n = anchor.addMonths(1).toJulianDay() - anchor.toJulianDay();
    if (n == 0)
        return double(m) * m_unitWidth;
    return (double(m) + double(k) / double(n)) * m_unitWidth;
}

QString ChartView::lineChartLabelForXAxis(quint32 index) const {
    if (m_xKind == XNumber)
        return QString::number(m_minX + index, 'g', 15);
    if (m_xKind != XDate)
        return {};
    const double D = std::trunc(lineChartDuration());
    const double W = m_unitWidth, M = m_metrics->width(QStringLiteral("M"));
    const QDateTime tick = CalendarArithmetic::addMonths(m_minXDate, index);
    auto format = [&](const char* f) {
        return CalendarDateFormatter(QString::fromLatin1(f), false).stringForObjectValue(QVariant(tick));
    };
    // Up to a year, each month has its name, cut to the first letter when a unit is narrower than
    // three letters M.
    if (D <= 12) {
        const QString name = format("%b");
        return W < 3 * M ? name.left(1) : name;
    }
    // Longer spans label fewer ticks as the units shrink, and the others get an empty text. With
    // an M of 10, units from 15 label each fourth month, from 10 each sixth, and narrower ones
    // each twelfth with the year alone. Index 0 gets a label in each case.
    if (W >= 1.5 * M)
        return index % 4 == 0 ? format("%b %y") : QString();
    if (W >= M)
        return index % 6 == 0 ? format("%b %y") : QString();
    if (index % 12 != 0)
        return {};
    return W >= M / 3 ? format("%Y") : format("%y");
}

std::optional<QPainterPath> ChartView::lineChartGraphicForSeries(quint32 s) const { return lineChartPath(s, nullptr); }

// The offsets map, when given, remembers the offset worked out for an x, so series sharing dates
// convert them once. It holds for one unit width and one smallest x, so it must not outlive a new
// sizing or load.
std::optional<QPainterPath> ChartView::lineChartPath(quint32 s, QHash<double, double>* offsets) const {
    const double lo = scaleLow(), hi = scaleHigh();
    if (hi - lo == 0)
        return std::nullopt;
    const double ch = canvasSize().height();
    // One polyline through the points, with a dot at each end: the same strokes as a segment per pair of points,
    // stroked many times faster.
    QPainterPath path;
    bool first = true;
    QPointF firstPoint, previous;
    for (const auto& [x, y] : pointsOfSeries(s)) {
        double xo;
        if (offsets) {
            auto it = offsets->constFind(x);
            if (it == offsets->cend())
                it = offsets->insert(x, xAxisOffsetForLineChartValue(x));
            xo = *it;
        } else
            xo = xAxisOffsetForLineChartValue(x);
        // Scales the value and lifts it by the height of the zero line, as in xAxisPosition. With
        // a scale of -100 to 300 on a height of 400, the value 50 lands at 50 + 100 = 150.
        const QPointF point(xo, double(float((ch / (hi - lo)) * y)) - (lo / (hi - lo)) * ch);
        if (first) {
            firstPoint = point;
            path.moveTo(point);
        } else
            path.lineTo(point);
        first = false;
        previous = point;
    }
    // A series of one point gets both dots in the same place and so remains visible; one without
    // points gives an empty path, unlike the missing path of a scale without extent.
    if (!first) {
        path.addEllipse(QRectF(QRectF(firstPoint.x() - 2, firstPoint.y() - 2, 4, 4).toAlignedRect()));
        path.addEllipse(QRectF(QRectF(previous.x() - 2, previous.y() - 2, 4, 4).toAlignedRect()));
    }
    return path;
}

void ChartView::sizeLineChartToFit() {
    // The step first: the value labels it gives decide the canvas's width.
    autoAdjustGridMarkerStepValue();
    const QSizeF canvas = canvasSize();
    const double duration = lineChartDuration();
    // Without duration, as with a single numeric x or no points, the unit width is 0 and the
    // points fall on offset 0 instead of dividing by zero.
    m_unitWidth = duration != 0 ? float(canvas.width() / duration) : 0.0f;
    setBoundsOrigin(QPointF(canvas.width() - m_bounds.width() + 8, canvas.height() - m_bounds.height() + 20));
}

// Bar.

QRectF ChartView::barRect(quint32 c, quint32 s, std::optional<double> value) const {
    const double lo = scaleLow(), hi = scaleHigh();
    if (hi - lo == 0)
        return {};
    const double ch = canvasSize().height();
    const double v = double(float(value.value_or(0)));
    // The bars before this one, counted across whole categories. With two series, unit width 10,
    // series spacing 2 and category spacing 5, category 1, series 1 is bar 3 and starts at 3 * 12
    // + 5 = 41.
    const double f = double(c) * numberOfSeries() + s;
    const double x = f * (double(m_unitWidth) + m_seriesSpacing) + c * double(m_categorySpacing);
    // The rectangle starts at the zero line. A negative value gives it a negative height, reaching
    // down from there, so it is not normalized; a missing value gives height 0.
    return {x, -ch * lo / (hi - lo), m_unitWidth, ch * v / (hi - lo)};
}

QRectF ChartView::graphicForCategory(quint32 c, quint32 s) const { return barRect(c, s, valueForCategory(c, s)); }

void ChartView::sizeBarChartToFit() {
    const double S = numberOfSeries(), C = numberOfCategories(), n = S * C;
    // Without bars there is nothing to divide the width by; the former sizes and origin stay.
    if (n == 0)
        return;
    // The step first: the value labels it gives decide the canvas's width.
    autoAdjustGridMarkerStepValue();
    const QSizeF canvas = canvasSize();
    // Whole points left for a bar after the spacings, but at least 8, so very many bars run wider
    // than the canvas. Two series of three categories on a width of 400 with spacings 2 and 5 give
    // (400 - 27) / 6, cut to 62.
    m_unitWidth =
        float(std::max(8.0, std::trunc((canvas.width() - (n * m_seriesSpacing + C * m_categorySpacing)) / n)));
    // The room the axes take lies on the negative side of x, so the bars can count from 0.
    setBoundsOrigin(QPointF(canvas.width() - m_bounds.width(), canvas.height() - m_bounds.height() + 20));
}

// Drawing. The painter is set to the view's coordinates (y up); texts are drawn upright by flipping back
// around their rectangle.

} // namespace wf
