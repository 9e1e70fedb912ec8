#include "model/ReportChartOutlet.h"
#include "platform/core/Decimal.h"
#include "reports/ChartView.h"
#include "reports/QueryRecord.h"
#include "reports/QueryRecordGroup.h"
#include "reports/ReportChartData.h"
#include "support/ReportFixture.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace wf;

namespace {

// Every character 10 points wide, lines 10 points high.
class TenPointMetrics : public ChartTextMetrics {
public:
    double width(const QString& text) const override { return 10.0 * text.size(); }
    double lineHeight() const override { return 10; }
    double xHeight() const override { return 5; }
    QSizeF wrappedSize(const QString& text, double width) const override {
        const int perLine = std::max(1, int(width / 10));
        const int lines = int((text.size() + perLine - 1) / perLine);
        return {std::min(width, 10.0 * text.size()), 10.0 * lines};
    }
};

// Values by [series][category]; line points by series as (x, y).
class TableSource : public ChartViewDataSource {
public:
    std::vector<QString> categories;
    std::vector<QString> series{QString()};
    std::vector<std::vector<QVariant>> values;
    std::vector<std::vector<std::pair<QVariant, QVariant>>> points;
    mutable int valueAsks = 0;

    quint32 numberOfSeries(const ChartView&) const override { return quint32(series.size()); }
    QString labelForSeries(const ChartView&, quint32 s) const override { return series[s]; }
    quint32 numberOfCategories(const ChartView&) const override { return quint32(categories.size()); }
    QString labelForCategory(const ChartView&, quint32 c) const override { return categories[c]; }
    QVariant valueForCategory(const ChartView&, quint32 c, quint32 s) const override {
        ++valueAsks;
        return s < values.size() && c < values[s].size() ? values[s][c] : QVariant();
    }
    quint32 numberOfDataValuesInSeries(const ChartView&, quint32 s) const override {
        return s < points.size() ? quint32(points[s].size()) : 0;
    }
    QVariant independentValue(const ChartView&, quint32 i, quint32 s) const override { return points[s][i].first; }
    QVariant dependentValue(const ChartView&, quint32 i, quint32 s) const override { return points[s][i].second; }
    QColor fillColorForCategory(const ChartView&, quint32 c) const override { return ReportChartData::hueColour(c); }
    QColor fillColorForSeries(const ChartView&, quint32 s) const override { return ReportChartData::hueColour(s); }
};

// A chart whose canvas (bar and line) is the given size under the ten-point metrics: the value axis takes
// 76 points and the category axis 48 + 20.
struct ChartOnCanvas {
    TableSource source;
    ChartView chart;
    ChartOnCanvas(FourCharCode type, QSizeF canvas, bool pieBounds = false)
        : chart(pieBounds ? QRectF(QPointF(), canvas) : QRectF(0, 0, canvas.width() + 84, canvas.height() + 68)) {
        chart.setTextMetrics(std::make_shared<TenPointMetrics>());
        chart.setChartType(type);
        chart.setDrawsLegend(false);
        chart.setDataSource(&source);
    }
    void load() {
        chart.reloadData();
        chart.sizeToFit();
    }
};

QVariant at(int y, int m, int d) { return QVariant(QDateTime(QDate(y, m, d), QTime(0, 0))); }

} // namespace

TEST(ChartScale, AutomaticStepAndScaleEnds) {
    struct Case {
        double lo, hi, step, scaleLo, scaleHi;
    } cases[] = {{0, 7, 1, 0, 8},       {0, 4, 0.5, 0, 4.5},        {0, 120, 50, 0, 150},
                 {0, 600, 100, 0, 700}, {-300, 100, 50, -300, 150}, {-45, -5, 5, -45, 0},
                 {0, 0, 0.5, 0, 0}};
    for (const Case& c : cases) {
        ChartOnCanvas f(ChartView::BarChart, {500, 300});
        f.source.categories = {"a", "b"};
        f.source.values = {{c.lo, c.hi}};
        f.load();
        EXPECT_DOUBLE_EQ(f.chart.gridMarkerStepValue(), c.step) << c.lo << " " << c.hi;
        EXPECT_DOUBLE_EQ(f.chart.scaleLow(), c.scaleLo) << c.lo << " " << c.hi;
        EXPECT_DOUBLE_EQ(f.chart.scaleHigh(), c.scaleHi) << c.lo << " " << c.hi;
    }
    // A maximum on a marker gets one more step; a step of 0 gives the values themselves.
    ChartOnCanvas f(ChartView::BarChart, {500, 300});
    f.chart.setGridMarkerStepValue(5);
    EXPECT_DOUBLE_EQ(f.chart.gridMarkerValue(10, true), 15);
    EXPECT_DOUBLE_EQ(f.chart.gridMarkerValue(-10, false), -10);
    EXPECT_DOUBLE_EQ(f.chart.gridMarkerValue(-11, false), -15);
    f.chart.setGridMarkerStepValue(0);
    EXPECT_DOUBLE_EQ(f.chart.gridMarkerValue(7.5, true), 7.5);
}

TEST(ChartScale, NoSeriesAndValuesThatAreNotFinite) {
    ChartOnCanvas none(ChartView::BarChart, {500, 300});
    none.source.series.clear();
    none.source.categories = {"a"};
    none.chart.reloadData();
    none.chart.autoAdjustGridMarkerStepValue();
    EXPECT_EQ(none.chart.minimumValue(), 0);
    EXPECT_EQ(none.chart.maximumValue(), 0);
    EXPECT_EQ(none.chart.xAxisPosition(), 0);
    EXPECT_FLOAT_EQ(none.chart.gridMarkerStepValue(), 0.5f);

    // NaN and infinities stay out, so the step search ends on the finite values.
    ChartOnCanvas f(ChartView::BarChart, {500, 300});
    f.source.categories = {"a", "b", "c", "d"};
    f.source.values = {{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        QVariant(float(std::numeric_limits<float>::infinity())), 120}};
    f.load();
    EXPECT_EQ(f.chart.maximumValue(), 120);
    EXPECT_FLOAT_EQ(f.chart.gridMarkerStepValue(), 50);
    EXPECT_FALSE(f.chart.valueForCategory(0, 0).has_value());
}

TEST(ChartLegend, CellsTileIntoColumnsAndRows) {
    ChartOnCanvas f(ChartView::PieChart, {200, 300}, true);
    f.source.categories = {"abcde", "fghij", "klmno"};
    f.source.values = {{1, 2, 3}};
    f.chart.reloadData();
    EXPECT_EQ(f.chart.legendCellWidths(), (std::vector<double>{94, 94, 94}));
    EXPECT_EQ(f.chart.numberOfLegendColumns(), 2u);
    EXPECT_EQ(f.chart.numberOfLegendRows(), 2u);
    EXPECT_DOUBLE_EQ(f.chart.legendWidth(), 188);
    EXPECT_DOUBLE_EQ(f.chart.legendHeight(), 30);
    // Setting the type switches the legend: on for lines only.
    f.chart.setChartType(ChartView::LineChart);
    EXPECT_TRUE(f.chart.drawsLegend());
    f.chart.setChartType(ChartView::BarChart);
    EXPECT_FALSE(f.chart.drawsLegend());
}

TEST(ChartPie, WedgesRadiusAndLabels) {
    struct Case {
        std::vector<QVariant> values;
        std::vector<std::pair<int, int>> arcs;
    } cases[] = {{{1, 1, 2}, {{0, 91}, {90, 91}, {180, 181}}},
                 {{-1, 3}, {{0, 91}, {90, 271}}},
                 {{0, 0}, {{0, 0}, {0, 0}}},
                 {{QVariant(), 5}, {{0, 1}, {0, 360}}}};
    for (const Case& c : cases) {
        ChartOnCanvas f(ChartView::PieChart, {400, 200}, true);
        f.source.categories.assign(c.values.size(), QString());
        f.source.values = {c.values};
        f.chart.reloadData();
        for (quint32 i = 0; i < c.arcs.size(); ++i) {
            EXPECT_EQ(f.chart.arcAngleForCategory(i).location, c.arcs[i].first) << i;
            EXPECT_EQ(f.chart.arcAngleForCategory(i).length, c.arcs[i].second) << i;
        }
    }
    // Radius 92 wide or tall; a tall view has its centre in the middle.
    for (QSizeF size : {QSizeF(400, 200), QSizeF(200, 400)}) {
        ChartOnCanvas f(ChartView::PieChart, size, true);
        f.source.categories = {QString(), QString()};
        f.source.values = {{1, 1}};
        f.load();
        EXPECT_FLOAT_EQ(f.chart.radius(), 92);
        if (size.height() > size.width())
            EXPECT_EQ(f.chart.bounds().topLeft(), QPointF(-100, -200));
        else
            EXPECT_EQ(f.chart.bounds().topLeft(), QPointF(-200, -100));
    }
    // A 250-point label on a 300-point canvas: 3 lines of 83.33.
    ChartOnCanvas f(ChartView::PieChart, {300, 300}, true);
    f.source.categories = {QString(25, QLatin1Char('x')), "y"};
    f.source.values = {{1, 1}};
    f.chart.reloadData();
    const QRectF frame = f.chart.pieChartLabelFrame(0, false);
    EXPECT_NEAR(frame.width(), 250.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(frame.height(), 3 * 12.0);
}

TEST(ChartPie, LabelsClipAtTheEdges) {
    // One wedge up right (0 to 91 degrees) and one down left; radius 100 in a 300-point view.
    ChartOnCanvas f(ChartView::PieChart, {300, 300}, true);
    f.source.categories = {QString(8, QLatin1Char('r')), QString(8, QLatin1Char('l'))};
    f.source.values = {{1, 3}};
    f.chart.reloadData();
    f.chart.setRadius(100);
    f.chart.setBoundsOrigin(QPointF(-150, -150));
    const QRectF rightFree = f.chart.pieChartLabelFrame(0, false);
    const QRectF rightClip = f.chart.pieChartLabelFrame(0, true);
    const double over = rightFree.right() - 150;
    ASSERT_GT(over, 0);
    EXPECT_DOUBLE_EQ(rightClip.left(), rightFree.left());
    EXPECT_DOUBLE_EQ(rightClip.width(), rightFree.width() - over);
    EXPECT_DOUBLE_EQ(rightClip.height(), std::ceil(rightFree.width() / rightClip.width()) * rightFree.height());
    const QRectF leftFree = f.chart.pieChartLabelFrame(1, false);
    const QRectF leftClip = f.chart.pieChartLabelFrame(1, true);
    ASSERT_LT(leftFree.left(), -150);
    // Re-laid out in the narrower width, right edge kept.
    EXPECT_DOUBLE_EQ(leftClip.right(), leftFree.right());
    EXPECT_GE(leftClip.left(), -150);
    EXPECT_DOUBLE_EQ(leftClip.top(), leftFree.top());
    // A label with no room left gives an empty frame, not a division by zero.
    f.chart.setBoundsOrigin(QPointF(-20, -150));
    EXPECT_LE(f.chart.pieChartLabelFrame(1, true).width(), 0);
}

TEST(ChartPie, LabelsMoveApartAndStayInsideTheView) {
    const auto inside = [](const ChartView& chart, const QRectF& frame) {
        return chart.bounds().contains(frame.toAlignedRect().toRectF());
    };
    // Three thin wedges side by side, whose labels beside them lie on each other; and a label at the top of
    // the pie that its wedge puts above the view.
    struct Case {
        const char* what;
        std::vector<QString> labels;
        std::vector<QVariant> values;
        quint32 a, b; // two labels that the wedges alone would overlap or cut
    } cases[] = {
        {"overlapping", {"Dining", "Groceries", "Fuel", "Salary"}, {1, 1, 1, 100}, 0, 1},
        {"cut at the top", {"Salary", "Rent"}, {1, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartOnCanvas f(ChartView::PieChart, {400, 200}, true);
        f.source.categories = c.labels;
        f.source.values = {c.values};
        f.load();
        ASSERT_FALSE(f.chart.pieLabelsInLegend());
        const float fitted = f.chart.radius();
        // Each label where its wedge puts it, the pie at its full size.
        f.chart.setRadius(92);
        const QRectF a = f.chart.pieChartLabelFrame(c.a, false), b = f.chart.pieChartLabelFrame(c.b, false);
        EXPECT_TRUE(c.a != c.b ? a.intersects(b) : !inside(f.chart, a)) << "the fault the case shows";
        f.chart.setRadius(fitted);
        const std::vector<QRectF> frames = f.chart.pieChartLabelFrames();
        ASSERT_EQ(frames.size(), c.labels.size());
        const QRectF disc(-f.chart.radius(), -f.chart.radius(), 2 * f.chart.radius(), 2 * f.chart.radius());
        EXPECT_TRUE(inside(f.chart, disc));
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(inside(f.chart, frames[i])) << c.labels[i].toStdString();
            EXPECT_GE(frames[i].width(), 10.0 * c.labels[i].size()) << "one line, nothing cut";
            for (size_t j = i + 1; j < frames.size(); ++j)
                EXPECT_FALSE(frames[i].intersects(frames[j]))
                    << c.labels[i].toStdString() << " " << c.labels[j].toStdString();
            // Clear of the pie: the frame's nearest point lies outside the disc.
            const QPointF nearest(std::clamp(0.0, frames[i].left(), frames[i].right()),
                                  std::clamp(0.0, frames[i].top(), frames[i].bottom()));
            EXPECT_GE(std::hypot(nearest.x(), nearest.y()), f.chart.radius()) << c.labels[i].toStdString();
        }
        // The pie is no smaller than it need be: half its full size at least.
        EXPECT_GE(f.chart.radius(), 46);
    }
}

TEST(ChartPie, LabelsWithoutRoomBesideThePieGoToALegend) {
    // Eight labels 100 points wide round a pie in a view 300 points wide: beside it the pie would be a third
    // of its size.
    ChartOnCanvas f(ChartView::PieChart, {300, 240}, true);
    for (int i = 0; i < 8; ++i) {
        f.source.categories.push_back(QStringLiteral("Category %1").arg(i));
        f.source.values.resize(1);
        f.source.values[0].push_back(1);
    }
    f.load();
    EXPECT_TRUE(f.chart.pieLabelsInLegend());
    EXPECT_TRUE(f.chart.legendShown());
    EXPECT_FALSE(f.chart.drawsLegend()) << "the setting is left as it was";
    EXPECT_TRUE(f.chart.pieChartLabelFrames().empty());
    // The disc stands whole above the legend.
    ASSERT_GT(f.chart.legendHeight(), 0);
    EXPECT_GT(f.chart.radius(), 0);
    EXPECT_LE(f.chart.bounds().y() + f.chart.legendHeight() + 20, -f.chart.radius());
    EXPECT_LE(f.chart.radius(), f.chart.bounds().bottom());
    // A new chart type starts afresh.
    f.chart.setChartType(ChartView::BarChart);
    EXPECT_FALSE(f.chart.legendShown());

    // Too many for a legend that would leave the pie half its size: the pie keeps its full size, and no label is
    // placed by the fitting (those with room are drawn beside their wedges).
    ChartOnCanvas crowded(ChartView::PieChart, {300, 240}, true);
    crowded.source.categories.assign(200, QStringLiteral("Category"));
    crowded.source.values = {std::vector<QVariant>(200, 1)};
    crowded.load();
    EXPECT_FALSE(crowded.chart.pieLabelsInLegend());
    EXPECT_FALSE(crowded.chart.legendShown());
    EXPECT_FLOAT_EQ(crowded.chart.radius(), 112);
    EXPECT_TRUE(crowded.chart.pieChartLabelFrames().empty());

    // A tall view with its legend asked for keeps the disc above it too, though its centre is the view's middle.
    // Nine empty labels make a legend of three rows.
    ChartOnCanvas tall(ChartView::PieChart, {200, 280}, true);
    tall.source.categories.assign(9, QString());
    tall.source.values = {std::vector<QVariant>(9, 1)};
    tall.chart.setDrawsLegend(true);
    tall.load();
    ASSERT_EQ(tall.chart.numberOfLegendRows(), 3u);
    EXPECT_FALSE(tall.chart.pieLabelsInLegend());
    EXPECT_LE(tall.chart.bounds().y() + tall.chart.legendHeight() + 20, -tall.chart.radius());
}

TEST(ChartLine, DatesNumbersAndTicks) {
    // 1 January and 1 March of a common year.
    ChartOnCanvas f(ChartView::LineChart, {300, 200});
    f.chart.setDrawsLegend(false);
    f.source.points = {{{at(2026, 1, 1), 5}, {at(2026, 3, 1), 10}}};
    f.load();
    EXPECT_DOUBLE_EQ(f.chart.lineChartDuration(), 3);
    EXPECT_FLOAT_EQ(f.chart.unitWidth(), 100);
    const auto& points = f.chart.pointsOfSeries(0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(f.chart.xAxisOffsetForLineChartValue(points[0].first), 100.0 / 31, 1e-9);
    EXPECT_NEAR(f.chart.xAxisOffsetForLineChartValue(points[1].first), 100.0 * (2 + 1.0 / 28), 1e-9);
    EXPECT_EQ(f.chart.lineChartLabelForXAxis(0), "Jan");
    EXPECT_EQ(f.chart.lineChartLabelForXAxis(2), "Mar");
    f.chart.setUnitWidth(20); // below three "M"s: first letters only
    EXPECT_EQ(f.chart.lineChartLabelForXAxis(1), "F");

    // 36 months: every fourth, sixth or twelfth tick by the unit width ("M" is 10 points).
    ChartOnCanvas years(ChartView::LineChart, {300, 200});
    years.source.points = {{{at(2020, 1, 1), 1}, {at(2022, 12, 1), 2}}};
    years.load();
    EXPECT_DOUBLE_EQ(years.chart.lineChartDuration(), 36);
    struct Tick {
        float unitWidth;
        quint32 index;
        QString label;
    } ticks[] = {{15, 0, "Jan 20"},  {15, 4, "May 20"}, {15, 2, QString()}, {10, 6, "Jul 20"},
                 {10, 4, QString()}, {4, 12, "2021"},   {4, 6, QString()},  {3, 24, "22"}};
    for (const Tick& t : ticks) {
        years.chart.setUnitWidth(t.unitWidth);
        EXPECT_EQ(years.chart.lineChartLabelForXAxis(t.index), t.label) << t.unitWidth << " " << t.index;
    }

    // Numbers 1990 to 2000; a later point at the same x replaces the earlier one.
    ChartOnCanvas numbers(ChartView::LineChart, {300, 200});
    numbers.source.points = {{{1990, 1}, {2000, 3}, {1995, 2}, {1995, 4}, {"text", 9}}};
    numbers.load();
    EXPECT_DOUBLE_EQ(numbers.chart.lineChartDuration(), 10);
    EXPECT_EQ(numbers.chart.lineChartLabelForXAxis(0), "1990");
    EXPECT_EQ(numbers.chart.lineChartLabelForXAxis(1), "1991");
    ASSERT_EQ(numbers.chart.pointsOfSeries(0).size(), 3u);
    EXPECT_EQ(numbers.chart.pointsOfSeries(0)[1], std::make_pair(1995.0, 4.0));

    // All zero: no path. One number: duration 0, unit width 0.
    ChartOnCanvas zero(ChartView::LineChart, {300, 200});
    zero.source.points = {{{1, 0}, {2, 0}}};
    zero.load();
    EXPECT_FALSE(zero.chart.lineChartGraphicForSeries(0).has_value());
    ChartOnCanvas single(ChartView::LineChart, {300, 200});
    single.source.points = {{{7, 1}}};
    single.load();
    EXPECT_EQ(single.chart.unitWidth(), 0);
    ChartOnCanvas oneDate(ChartView::LineChart, {300, 200});
    oneDate.source.points = {{{at(2026, 5, 9), 1}}};
    oneDate.load();
    EXPECT_DOUBLE_EQ(oneDate.chart.lineChartDuration(), 1);
}

TEST(ChartLine, ReadInPartsGivesWhatOneReadGives) {
    // Two series, the first with dates, a repeated x and values that are not numbers, the second empty, the
    // third with numbers: any size of part ends in the same points, ranges and scale.
    const std::vector<std::vector<std::pair<QVariant, QVariant>>> points = {
        {{at(2026, 3, 1), 4}, {at(2026, 1, 1), -2}, {"text", 5}, {at(2026, 3, 1), 7}, {at(2026, 2, 1), QVariant()}},
        {},
        {{3, 1}, {1, std::numeric_limits<double>::infinity()}, {2, 9}}};
    ChartOnCanvas whole(ChartView::LineChart, {300, 200});
    whole.source.series = {"a", "b", "c"};
    whole.source.points = points;
    whole.load();
    for (quint32 part : {1u, 2u, 3u, 7u}) {
        ChartOnCanvas parts(ChartView::LineChart, {300, 200});
        parts.source.series = whole.source.series;
        parts.source.points = points;
        parts.chart.beginReload();
        EXPECT_TRUE(parts.chart.isReloading());
        int calls = 1;
        while (parts.chart.readSomeData(part))
            ++calls;
        EXPECT_FALSE(parts.chart.isReloading());
        EXPECT_GE(calls, int(8 / part)) << part; // eight points in all
        parts.chart.sizeToFit();
        for (quint32 s = 0; s < 3; ++s)
            EXPECT_EQ(parts.chart.pointsOfSeries(s), whole.chart.pointsOfSeries(s)) << part << " " << s;
        EXPECT_EQ(parts.chart.minimumValue(), whole.chart.minimumValue());
        EXPECT_EQ(parts.chart.maximumValue(), whole.chart.maximumValue());
        EXPECT_EQ(parts.chart.minimumXDate(), whole.chart.minimumXDate());
        EXPECT_EQ(parts.chart.lineChartDuration(), whole.chart.lineChartDuration());
        EXPECT_EQ(parts.chart.bounds(), whole.chart.bounds());
    }
    // Other charts read everything at the start.
    ChartOnCanvas bar(ChartView::BarChart, {300, 200});
    bar.source.categories = {"x"};
    bar.source.values = {{3}};
    bar.chart.beginReload();
    EXPECT_FALSE(bar.chart.isReloading());
    EXPECT_EQ(bar.chart.valueForCategory(0, 0), 3.0);
}

TEST(ChartBar, WidthsPositionsAndScale) {
    ChartOnCanvas f(ChartView::BarChart, {500, 200});
    f.source.categories = {"a", "b", "c"};
    f.source.series = {"s", "t"};
    f.source.values = {{10, 20, 30}, {40, 50, 60}};
    f.load();
    EXPECT_EQ(f.chart.canvasSize(), QSizeF(500, 200));
    EXPECT_FLOAT_EQ(f.chart.unitWidth(), 78);
    const double xs[] = {0, 79, 166, 245, 332, 411};
    for (quint32 c = 0; c < 3; ++c)
        for (quint32 s = 0; s < 2; ++s)
            EXPECT_DOUBLE_EQ(f.chart.graphicForCategory(c, s).x(), xs[c * 2 + s]) << c << " " << s;

    // Too narrow: at least 8 points.
    ChartOnCanvas narrow(ChartView::BarChart, {40, 200});
    narrow.source.categories = {"a", "b", "c"};
    narrow.source.values = {{1, 2, 3}};
    narrow.load();
    EXPECT_FLOAT_EQ(narrow.chart.unitWidth(), 8);

    // −50 and 100 scale −50 to 150: the zero line a quarter up, the −50 bar down to the bottom.
    ChartOnCanvas mixed(ChartView::BarChart, {500, 200});
    mixed.source.categories = {"a", "b"};
    mixed.source.values = {{-50, 100}};
    mixed.load();
    EXPECT_DOUBLE_EQ(mixed.chart.scaleLow(), -50);
    EXPECT_DOUBLE_EQ(mixed.chart.scaleHigh(), 150);
    EXPECT_DOUBLE_EQ(mixed.chart.xAxisPosition(), 50);
    const QRectF down = mixed.chart.graphicForCategory(0, 0);
    EXPECT_DOUBLE_EQ(down.y(), 50);
    EXPECT_DOUBLE_EQ(down.height(), -50);
    EXPECT_DOUBLE_EQ(mixed.chart.graphicForCategory(1, 0).height(), 100);

    // No categories: nothing is fitted.
    ChartOnCanvas empty(ChartView::BarChart, {500, 200});
    empty.load();
    EXPECT_FLOAT_EQ(empty.chart.unitWidth(), 40);
}

namespace {

std::shared_ptr<QueryRecordGroup> chartGroup(const QString& name, const QVariant& total) {
    auto g = std::make_shared<QueryRecordGroup>();
    g->setAggregateValue(name, QStringLiteral("name"));
    if (total.isValid())
        g->setAggregateValue(total, QStringLiteral("total"));
    return g;
}

} // namespace

TEST(ReportChartDataSource, SeriesCategoriesValuesAndColours) {
    // Two categories; the first has three subgroups, the second two.
    auto root = chartGroup("all", {});
    auto food = chartGroup("Food", {});
    auto rent = chartGroup("Rent", {});
    for (int i = 0; i < 3; ++i)
        food->insertInSubgroups(chartGroup(QStringLiteral("F%1").arg(i), QVariant::fromValue(Decimal(10 + i))));
    for (int i = 0; i < 2; ++i)
        rent->insertInSubgroups(chartGroup(QStringLiteral("R%1").arg(i), QVariant::fromValue(Decimal(20 + i))));
    root->insertInSubgroups(food);
    root->insertInSubgroups(rent);

    test::ReportFixture books;
    auto* outlet = books.context->insert<ReportChartOutlet>(ReportChartOutlet::EntityName);
    outlet->setCategoryIdentifier("name");
    outlet->setSeriesIdentifier("name");
    outlet->setValueIdentifier("total");
    ReportChartData data;
    const int tag = data.newChartForOutlet(outlet, root);
    ChartView chart(QRectF(0, 0, 300, 200));
    chart.setChartType(ChartView::BarChart);
    chart.setTag(tag);
    EXPECT_EQ(data.numberOfCategories(chart), 2u);
    // Series counted from the first category; the second has no value in series 2.
    EXPECT_EQ(data.numberOfSeries(chart), 3u);
    EXPECT_EQ(data.labelForCategory(chart, 1), "Rent");
    EXPECT_EQ(data.labelForSeries(chart, 2), "F2");
    EXPECT_EQ(data.valueForCategory(chart, 1, 1).value<Decimal>(), Decimal(21));
    EXPECT_FALSE(data.valueForCategory(chart, 1, 2).isValid());
    chart.setDataSource(&data);
    chart.reloadData();
    EXPECT_DOUBLE_EQ(chart.maximumValue(), 21);
    chart.setChartType(ChartView::LineChart);
    EXPECT_EQ(data.numberOfSeries(chart), 2u);
    EXPECT_EQ(data.labelForSeries(chart, 1), "Rent");
    EXPECT_EQ(data.numberOfDataValuesInSeries(chart, 5), 0u);

    // A line chart on a group without subgroups: one series of the group's records.
    auto ids = std::make_shared<const QStringList>(QStringList{"name", "total"});
    auto flat = chartGroup("flat", {});
    flat->insertInRecords(std::make_shared<QueryRecord>(ids, QVariantList{QVariant(1990), QVariant(5)}, QVariant(1)));
    flat->insertInRecords(std::make_shared<QueryRecord>(ids, QVariantList{QVariant(1991), QVariant(7)}, QVariant(2)));
    ChartView line(QRectF(0, 0, 300, 200));
    line.setChartType(ChartView::LineChart);
    line.setTag(data.newChartForOutlet(outlet, flat));
    line.setDataSource(&data);
    line.reloadData();
    EXPECT_EQ(line.numberOfSeries(), 1u);
    EXPECT_EQ(line.pointsOfSeries(0), (std::vector<std::pair<double, double>>{{1990, 5}, {1991, 7}}));
    chart.setChartType(fourCC("Xxxx"));
    EXPECT_EQ(data.numberOfSeries(chart), 1u);

    // Out-of-range tags: no outlet, no group.
    for (int bad : {-1, 2}) {
        chart.setTag(bad);
        chart.setChartType(ChartView::PieChart);
        EXPECT_EQ(data.chartOutletForChartView(chart), nullptr);
        EXPECT_EQ(data.queryRecordGroupForChartView(chart), nullptr);
        EXPECT_EQ(data.numberOfCategories(chart), 0u);
        EXPECT_EQ(data.numberOfSeries(chart), 1u);
        EXPECT_TRUE(data.labelForCategory(chart, 0).isNull());
    }

    // Colours: hue 19 + i × 41 round the wheel.
    EXPECT_NEAR(ReportChartData::hueColour(0).hsvHueF(), 19.0 / 360, 1e-3);
    EXPECT_NEAR(ReportChartData::hueColour(8).hsvHueF(), 347.0 / 360, 1e-3);
    EXPECT_NEAR(ReportChartData::hueColour(9).hsvHueF(), 28.0 / 360, 1e-3);
    EXPECT_NEAR(ReportChartData::hueColour(9).hsvSaturationF(), 0.38, 1e-2);
    // 41 × 26 mod 360 = 346: 19 degrees on is past the turn, 5 degrees.
    EXPECT_NEAR(ReportChartData::hueColour(26).hsvHueF(), 5.0 / 360, 1e-3);
    EXPECT_TRUE(ReportChartData::hueColour(26).isValid());
    chart.setTag(tag);
    chart.setChartType(ChartView::BarChart);
    EXPECT_NEAR(data.strokeColorForCategory(chart, 0).alphaF(), 0.33, 1e-3);
    chart.setChartType(ChartView::LineChart);
    EXPECT_FALSE(data.strokeColorForCategory(chart, 0).isValid());
}

TEST(ChartControls, StepFromSenderLegendRowsAndSuperviewResize) {
    ChartOnCanvas f(ChartView::BarChart, {500, 200});
    f.source.categories = {"a", "b"};
    f.source.values = {{7.5, 120}};
    f.load();
    int repaints = 0;
    f.chart.setNeedsDisplayHandler([&] { ++repaints; });
    // A step of 0 from a control: marker values are the data values themselves; the chart repaints.
    f.chart.takeGridMarkerStepValueFromSender(QVariant(QStringLiteral("0")));
    EXPECT_EQ(f.chart.gridMarkerStepValue(), 0);
    EXPECT_DOUBLE_EQ(f.chart.scaleHigh(), 120);
    EXPECT_DOUBLE_EQ(f.chart.gridMarkerValue(7.5, true), 7.5);
    EXPECT_EQ(repaints, 1);
    f.chart.takeGridMarkerStepValueFromSender(QVariant(25.0));
    EXPECT_DOUBLE_EQ(f.chart.scaleHigh(), 125);
    f.chart.setDrawsLegend(true);
    EXPECT_EQ(repaints, 3);

    // Legend cells cut into rows of the columns, the last row short; no columns, no rows.
    EXPECT_EQ(ChartView::tileCellWidths({94, 60, 94, 30, 10}, 2),
              (std::vector<std::vector<double>>{{94, 60}, {94, 30}, {10}}));
    EXPECT_TRUE(ChartView::tileCellWidths({94, 60}, 0).empty());
    EXPECT_EQ(f.chart.legendSwatchSize(), QSizeF(12, 12));

    // Following the superview: a taller chart moves the superview's bounds, else the superview's frame moves.
    struct Case {
        double chartHeight, superviewHeight;
        bool movesBounds;
        QPointF origin;
    } cases[] = {{300, 200.7, true, {0, 99}}, {200, 300, false, {1, -101}}, {250, 250, false, {1, -1}}};
    for (const Case& c : cases) {
        ChartView chart(QRectF(0, 0, 400, c.chartHeight));
        const ChartView::SuperviewResize r = chart.handleSuperviewDidResize(c.superviewHeight);
        EXPECT_EQ(r.movesBoundsOrigin, c.movesBounds) << c.chartHeight;
        EXPECT_EQ(r.origin, c.origin) << c.chartHeight;
    }
}
