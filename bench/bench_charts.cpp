// Charts on report pages. The line chart of Transactions by Account over the 100,000-entry synthetic book
// (100 series, about 250,000 points): reloadData, sizeToFit and one full draw into a 1,000 x 600 image, beside a
// bare pass that strokes one QPainterPath per series through the same points, already extracted, into the same
// image. Goals: within 3x the bare pass and under 0.33 s. Also a 1,000-category pie redrawn in one frame (goal
// 16 ms), and its first paint, beside the bare drawing of its 1,000 arcs.
#include "model/ReportChartOutlet.h"
#include "model/ReportPageSegment.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "platform/core/UndoManager.h"
#include "reports/ChartView.h"
#include "reports/QueryRecordGroup.h"
#include "reports/Report.h"
#include "reports/ReportChartData.h"
#include "reports/ReportTemplateReader.h"
#include "support/BookBuilder.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

using namespace wf;
using namespace wf::bench;

namespace {

// Times a ChartView drawing a report's line chart, and another drawing a pie from a synthetic data
// source, each beside plain QPainter work on an image of the same size. lineFixture loads the
// built-in template into a book, runs the report to its last record, and only then looks for the
// chart outlet and makes the chart data from the first record group. LineFixture keeps the book,
// the report and the data alive together, because the chart reads from the data each time it is
// reloaded.
struct LineFixture {
    Book book;
    std::shared_ptr<Report> report;
    const ReportChartOutlet* outlet = nullptr;
    ReportChartData data;
    // Stays -1 when the report, its chart outlet or a record group is not found; the benchmark
    // then skips instead of drawing.
    int tag = -1;
};

LineFixture& lineFixture() {
    // Built on the first call and kept until the program ends, so the costly book and report are
    // made once and outside the measured times. Each early return hands back a fixture whose tag
    // is still -1.
    static LineFixture f = [] {
        LineFixture built;
        built.book = buildBook(bookEntries());
        // Without an undo manager, the inserts that follow leave no undo records.
        built.book.context->setUndoManager(nullptr);
        for (const ReportTemplateReader::BuiltInTemplate& t : ReportTemplateReader::builtInTemplates()) {
            if (t.identifier != QLatin1String("TransactionsByAccount"))
                continue;
            auto* report = built.book.context->insert<ReportTemplate>(ReportTemplate::EntityName);
            report->setIdentifier(t.identifier);
            report->setLibrary(built.book.library);
            Error error;
            if (!ReportTemplateReader::loadContentsOfFile(report, t.path, &error))
                std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
        }
        // If several reports are listed, the last one is kept.
        for (const std::shared_ptr<Report>& r : reports(built.book.library))
            built.report = r;
        if (!built.report)
            return built;
        built.report->prepareToFetchRecords();
        // The body is empty because fetching is the whole purpose: the record groups are read
        // below, after the last record is in.
        while (built.report->fetchNextRecord()) {
        }
        // Walks sections, page segments and outlets, and keeps the last outlet that is a chart.
        for (ReportSection* section : built.report->reportTemplate()->orderedSections())
            for (ReportPageSegment* segment : section->pageSegments())
                for (ReportOutlet* outlet : segment->outlets())
                    if (auto* chart = dynamic_cast<ReportChartOutlet*>(outlet))
                        built.outlet = chart;
        if (built.outlet && !built.report->recordGroups().isEmpty())
            built.tag = built.data.newChartForOutlet(built.outlet, built.report->recordGroups().first());
        return built;
    }();
    return f;
}

// Strokes one path per series through points already in image coordinates.
double barePass(const std::vector<std::vector<QPointF>>& series, QImage& image) {
    // The time includes making the painter and ending it, as the chart's own time does.
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t s = 0; s < series.size(); ++s) {
        QPainterPath path;
        // The first point starts the path and each later one adds a line; a series without points
        // gives an empty path.
        for (size_t i = 0; i < series[s].size(); ++i)
            i ? path.lineTo(series[s][i]) : path.moveTo(series[s][i]);
        painter.strokePath(path, QPen(ReportChartData::hueColour(quint32(s)), 3));
    }
    // Ended explicitly so that the drawing is finished before the clock is read.
    painter.end();
    return timer.nsecsElapsed() / 1e9;
}

void BM_LineChartOfTransactionsByAccount(benchmark::State& state) {
    LineFixture& f = lineFixture();
    if (f.tag < 0) {
        state.SkipWithError("no chart outlet or no group");
        return;
    }
    // Premultiplied ARGB is a format that Qt's raster painter handles quickly, so pixel conversion
    // weighs little in either pass.
    QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared before the timer starts, so the fill is in neither time.
        image.fill(Qt::white);
        QElapsedTimer timer;
        timer.start();
        // A new view in each iteration, so no layout from an earlier one shortens the time.
        ChartView chart(QRectF(0, 0, 1000, 600));
        chart.setChartType(ChartView::LineChart);
        chart.setDataSource(&f.data);
        chart.setTag(f.tag);
        chart.reloadData();
        chart.sizeToFit();
        // A reading on the way, not a separate span: seconds below includes it, and the draw alone
        // is seconds less loaded.
        const double loaded = timer.nsecsElapsed() / 1e9;
        {
            // The painter's scope closes before the next reading, so its end is counted in the
            // draw.
            QPainter painter(&image);
            chart.draw(painter, QRectF(0, 0, 1000, 600));
        }
        const double seconds = timer.nsecsElapsed() / 1e9;

        // The same points in image coordinates, extracted outside the bare pass's time.
        std::vector<std::vector<QPointF>> series(chart.numberOfSeries());
        size_t points = 0;
        const double lo = chart.scaleLow(), hi = chart.scaleHigh(), ch = chart.canvasSize().height();
        for (quint32 s = 0; s < chart.numberOfSeries(); ++s)
            for (const auto& [x, y] : chart.pointsOfSeries(s)) {
                // Scales a value to the canvas height, and gives 0 when the scale has no extent,
                // which avoids a division by zero. With lo 0, hi 200 and a canvas 500 high, the
                // value 50 gives 125.
                const double vy = hi != lo ? ch * (y - lo) / (hi - lo) : 0;
                // Values grow upwards but image rows grow downwards, so the height is taken from
                // the bottom: with bounds at 0 and 600 high, 125 becomes row 475.
                series[s].emplace_back(chart.xAxisOffsetForLineChartValue(x) - chart.bounds().x(),
                                       chart.bounds().height() - (vy - chart.bounds().y()));
                ++points;
            }
        // Starting values beyond any real coordinate, so the first point replaces both. Without
        // points they remain, and left is printed greater than right.
        double left = 1e300, right = -1e300;
        // This points is one series and hides the running count of the same name, which the
        // counters below still use.
        for (const auto& points : series)
            for (const QPointF& p : points) {
                left = std::min(left, p.x());
                right = std::max(right, p.x());
            }
        std::printf("Points span x %.1f to %.1f, duration %.0f months\n", left, right, chart.lineChartDuration());
        image.fill(Qt::white);
        const double bare = barePass(series, image);
        // Counters are overwritten in each iteration, so the reported ones are those of the last;
        // the printed lines show each.
        state.counters["seconds"] = seconds;
        state.counters["reload_fit_s"] = loaded;
        state.counters["bare_pass_s"] = bare;
        state.counters["ratio_to_bare"] = seconds / bare;
        state.counters["series"] = double(series.size());
        state.counters["points"] = double(points);
        std::printf("Line chart: %.3f s (reload and fit %.3f s) for %zu series, %zu points; bare pass %.3f s, "
                    "ratio %.2f\n",
                    seconds, loaded, series.size(), points, bare, seconds / bare);
    }
}

// A single series of 1,000 categories whose values run from 1 to 7 and start over, so category 8
// has 1 + 8 % 7 = 2. They add up to 3,997, which leaves a slice of value 1 about 0.09 degrees:
// many very thin wedges.
class ManySlices : public ChartViewDataSource {
public:
    quint32 numberOfSeries(const ChartView&) const override { return 1; }
    QString labelForSeries(const ChartView&, quint32) const override { return {}; }
    quint32 numberOfCategories(const ChartView&) const override { return 1000; }
    QString labelForCategory(const ChartView&, quint32 c) const override { return QString::number(c); }
    QVariant valueForCategory(const ChartView&, quint32 c, quint32) const override { return 1.0 + c % 7; }
    // There are no x and y points to give, since the chart is a pie; its sizes come from
    // valueForCategory.
    quint32 numberOfDataValuesInSeries(const ChartView&, quint32) const override { return 0; }
    QVariant independentValue(const ChartView&, quint32, quint32) const override { return {}; }
    QVariant dependentValue(const ChartView&, quint32, quint32) const override { return {}; }
    QColor fillColorForCategory(const ChartView&, quint32 c) const override { return ReportChartData::hueColour(c); }
    QColor strokeColorForCategory(const ChartView&, quint32) const override { return Qt::white; }
};

// Unlike the line chart, one view serves all iterations, which is what makes these frames redraws.
// The source is declared first, so it outlives the chart that points to it.
void BM_ThousandSlicePieFrame(benchmark::State& state) {
    ManySlices source;
    ChartView chart(QRectF(0, 0, 1000, 600));
    chart.setChartType(ChartView::PieChart);
    chart.setDataSource(&source);
    chart.reloadData();
    chart.sizeToFit();
    QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
    // The first paint lays out every wedge; later frames of the unchanged chart are redrawn.
    image.fill(Qt::white);
    // Measured ahead of the loop, because a chart has only one first paint; the value is then
    // reported in each iteration.
    QElapsedTimer first;
    first.start();
    {
        QPainter painter(&image);
        chart.draw(painter, QRectF(0, 0, 1000, 600));
    }
    const double firstPaint = first.nsecsElapsed() / 1e9;
    std::printf("Pie of 1,000 slices: first paint %.2f ms\n", firstPaint * 1000);
    for (auto _ : state) {
        image.fill(Qt::white);
        QElapsedTimer timer;
        timer.start();
        {
            QPainter painter(&image);
            chart.draw(painter, QRectF(0, 0, 1000, 600));
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        image.fill(Qt::white);
        timer.start();
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Uses the chart's own radius around the middle of the image, so both drawings cover a
            // disc of the same size.
            const QRectF disc(500 - chart.radius(), 300 - chart.radius(), 2.0 * chart.radius(), 2.0 * chart.radius());
            for (int c = 0; c < 1000; ++c) {
                QPainterPath path;
                path.moveTo(disc.center());
                // 1,000 steps of 0.36 degrees make the full circle. The sweep of 0.37 overlaps the
                // next wedge slightly, so no background shows between neighbours.
                path.arcTo(disc, c * 0.36, 0.37);
                path.closeSubpath();
                painter.fillPath(path, ReportChartData::hueColour(quint32(c)));
            }
        }
        const double bare = timer.nsecsElapsed() / 1e9;
        state.counters["first_paint_ms"] = firstPaint * 1000;
        state.counters["frame_ms"] = seconds * 1000;
        state.counters["bare_ms"] = bare * 1000;
        std::printf("Pie of 1,000 slices: %.2f ms per frame; bare arcs %.2f ms\n", seconds * 1000, bare * 1000);
    }
}

} // namespace

// The framework's time also includes extracting the points and the bare pass, so compare the
// counters instead.
BENCHMARK(BM_LineChartOfTransactionsByAccount)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandSlicePieFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Lets the benchmark run without a display, yet keeps a platform chosen by the caller. It has
    // to come before the application object, which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
