/*
 * Checks the charts in reports from two sides: through a whole document window and on bare chart
 * objects. The window test saves a small ledger to disk, opens it through the document controller,
 * shows three reports in turn, collects the chart items from their pages, compares the chart data
 * with the booked sums and prints the same pages to PDF. The painting test feeds charts from a
 * fixed data source, draws them into images and compares pixels. The last test follows line charts
 * that wait in a shared list, through stepwise reading, early painting and deletion of either
 * side.
 */
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LibraryPanes.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "reports/ChartView.h"
#include "reports/Report.h"
#include "reports/ReportChartData.h"
#include "reports/ui/ChartViewItem.h"
#include "reports/ui/ReportViewController.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/PagesView.h"

#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Three months of salary into Checking, rent out of it and food on the Visa card.
QString makeChartBooks(const QTemporaryDir& dir) {
    const QString path = dir.filePath("Charts.ledger");
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    // An account is attached to the general ledger as soon as it is made, so the lambda hands back
    // one that is ready to be used in entries.
    auto account = [&](const QString& name, FourCharCode type) {
        auto* a = context->insert<LedgerAccount>(LedgerAccount::EntityName);
        a->setName(name);
        a->setType(type);
        library->generalLedger()->addAccountsObject(a);
        return a;
    };
    LedgerAccount* checking = account("Checking", AccountType::Bank);
    LedgerAccount* visa = account("Visa", AccountType::CreditCard);
    LedgerAccount* salary = account("Salary", AccountType::Income);
    LedgerAccount* food = account("Food", AccountType::Expense);
    LedgerAccount* rent = account("Rent", AccountType::Expense);
    // Books one balanced entry: `to` gets +amount and `from` gets −amount, so the legs sum to
    // zero. Each leg takes its account's name as its own name.
    auto entry = [&](QDate date, LedgerAccount* to, LedgerAccount* from, double amount) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(date, QTime(12, 0)));
        for (auto [a, v] : {std::pair{to, amount}, std::pair{from, -amount}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(a);
            leg->setAmount(v);
            leg->setName(a->name());
        }
    };
    // The sums the test relies on come from here. Checking ends at 3 × 1,000 − 3 × 500 = 1,500,
    // Rent at 1,500, Food at 100 + 200 + 300 = 600 and Visa at −600.
    for (int m = 1; m <= 3; ++m) {
        entry(QDate(2026, m, 1), checking, salary, 1000);
        entry(QDate(2026, m, 2), rent, checking, 500);
        entry(QDate(2026, m, 3), food, visa, 100.0 * m);
    }
    Error error;
    // A fatal assertion needs a function returning void, so a failed save is only recorded here
    // and the path is returned all the same.
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Text taken from a PDF can carry spaces and line breaks that depend on the layout, so white space
// is dropped before searching. Search strings must therefore contain none themselves.
QString chartsSqueezed(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

// Walks each page's item tree breadth first and gathers the charts at any depth. When given,
// pageIndices gets one entry per chart, so both vectors share an index; it is appended to and not
// cleared. The pointers do not own the charts, which stay part of the pages.
std::vector<const ChartViewItem*> chartItems(PagesView* pages, std::vector<int>* pageIndices = nullptr) {
    std::vector<const ChartViewItem*> out;
    for (int i = 0; i < pages->pageCount(); ++i) {
        QList<QGraphicsItem*> items = pages->pages()[i]->contentView()->childItems();
        while (!items.isEmpty()) {
            QGraphicsItem* item = items.takeFirst();
            if (auto* chart = dynamic_cast<const ChartViewItem*>(item)) {
                out.push_back(chart);
                if (pageIndices)
                    pageIndices->push_back(i);
            }
            items << item->childItems();
        }
    }
    return out;
}

QStringList categoryLabels(const ChartView& chart) {
    QStringList out;
    for (quint32 c = 0; c < chart.numberOfCategories(); ++c)
        out << chart.labelForCategory(c);
    return out;
}

// The test fills in document and window after opening the file, and show() needs both. Members are
// destroyed in reverse order, so the controller goes before the temporary directory that holds its
// file and before the presenter.
struct ChartWindow {
    ScriptedSheetPresenter presenter{test::failTest()};
    QTemporaryDir dir;
    DocumentController controller;
    ActionRouter router;
    AccountingDocument* document = nullptr;
    AccountingLibraryWindowController* window = nullptr;

    ChartWindow() {
        PaneRegistry::shared().setMaker(PaneKind::Reports, [](AccountingDocument* d) {
            return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<ReportViewController>(d));
        });
        router.setApplicationResponder(&controller);
        controller.setMainWindowFactory([](AccountingDocument* d, const DocumentWindowController::WindowDecorator& w) {
            return std::make_unique<AccountingLibraryWindowController>(d, w);
        });
    }
    // The registry is shared by the whole process, so the maker is taken out again; otherwise it
    // would stay in place for tests that run later.
    ~ChartWindow() { PaneRegistry::shared().setMaker(PaneKind::Reports, nullptr); }

    // Looks a report up by title and waits until its pane has finished loading. Answers null when
    // no title matches, when the window shows another kind of pane or when loading does not end
    // within the wait. If two reports had the same title, the last would be taken.
    ReportViewController* show(const QString& title) {
        std::shared_ptr<Report> chosen;
        for (const auto& r : reports(document->accountingLibrary()))
            if (r->title() == title)
                chosen = r;
        if (!chosen)
            return nullptr;
        window->loadReports({chosen});
        auto* pane = dynamic_cast<ReportViewController*>(window->viewController());
        if (pane && !runEventLoopUntil([&] { return !pane->isLoading(); }))
            return nullptr;
        return pane;
    }
    // Prints the pane's pages through the window and answers the text of each page.
    QStringList print(PagesView* pages, const QString& name) {
        const QString pdfPath = dir.filePath(name);
        // The answer to the print panel is scripted before the action is sent, because the action
        // is what brings the panel up.
        presenter.expectPrintPanel(pdfPath);
        EXPECT_TRUE(router.sendAction("printDocument:", {}, pages));
        // Both conditions matter: the file can exist while pages are still being written to it,
        // and loading it then could give a partial document.
        EXPECT_TRUE(runEventLoopUntil([&] { return QFile::exists(pdfPath) && !pages->isPrinting(); }));
        QPdfDocument pdf;
        QStringList out;
        // A PDF that cannot be loaded gives an empty list. The callers compare its size with the
        // page index before indexing, so this ends as a failed assertion and not as an access out
        // of range.
        if (pdf.load(pdfPath) != QPdfDocument::Error::None)
            return out;
        for (int i = 0; i < pdf.pageCount(); ++i)
            out << chartsSqueezed(pdf.getAllText(i).text());
        return out;
    }
};

} // namespace

TEST(ReportChartsRoad, BuiltInReportsShowAndPrintTheirCharts) {
    ChartWindow w;
    const QString path = makeChartBooks(w.dir);
    Error error;
    w.document = w.controller.openDocument(path, &error);
    ASSERT_NE(w.document, nullptr);
    w.window = dynamic_cast<AccountingLibraryWindowController*>(w.controller.mainWindowController(w.document));
    ASSERT_NE(w.window, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return w.window->isWindowLoaded() && w.window->window()->isVisible(); }));

    // Income and Expense: a pie of the two expense accounts, Rent before Food, 1,500 and 600.
    {
        ReportViewController* pane = w.show("Income and Expense");
        ASSERT_NE(pane, nullptr);
        std::vector<int> onPage;
        const auto charts = chartItems(pane->reportView(), &onPage);
        ASSERT_EQ(charts.size(), 1u);
        const ChartView& pie = charts[0]->chart();
        EXPECT_EQ(pie.chartType(), ChartView::PieChart);
        EXPECT_EQ(categoryLabels(pie), (QStringList{"Rent", "Food"}));
        EXPECT_EQ(pie.numberOfSeries(), 1u);
        // An absent value reads as 0, which differs from the expected sum and so fails the check
        // without dereferencing an empty optional.
        EXPECT_DOUBLE_EQ(pie.valueForCategory(0, 0).value_or(0), 1500);
        EXPECT_DOUBLE_EQ(pie.valueForCategory(1, 0).value_or(0), 600);
        // 1500 / 2100 × 360 is 257.14; cut to 257 and with the extra degree it gives 258.
        EXPECT_EQ(pie.arcAngleForCategory(0).length, 258); // 1500 / 2100 of the circle, plus one degree
        const QStringList pdf = w.print(pane->reportView(), "pie.pdf");
        // Page numbers in the view are used as page numbers in the PDF, so the printed document
        // must have more pages than the index of the chart's page.
        ASSERT_GT(pdf.size(), onPage[0]);
        EXPECT_TRUE(pdf[onPage[0]].contains("Rent")) << pdf[onPage[0]].toStdString();
        EXPECT_TRUE(pdf[onPage[0]].contains("Food"));
        EXPECT_TRUE(pdf[onPage[0]].contains("Expense")) << "account types by their titles, on paper too";
    }

    // Net Worth: a bar chart of the accounts under each class; Checking ends at 1,500 and Visa at −600.
    {
        ReportViewController* pane = w.show("Net Worth");
        ASSERT_NE(pane, nullptr);
        std::vector<int> onPage;
        const auto charts = chartItems(pane->reportView(), &onPage);
        ASSERT_EQ(charts.size(), 2u);
        const ChartView& assets = charts[0]->chart();
        EXPECT_EQ(assets.chartType(), ChartView::BarChart);
        EXPECT_EQ(categoryLabels(assets), QStringList{"Checking"});
        EXPECT_DOUBLE_EQ(assets.valueForCategory(0, 0).value_or(0), 1500);
        // The scale ends above the largest value, 1,500, while the all-negative chart below runs
        // from exactly −600 up to 0.
        EXPECT_DOUBLE_EQ(assets.scaleHigh(), 2000);
        const ChartView& liabilities = charts[1]->chart();
        EXPECT_EQ(categoryLabels(liabilities), QStringList{"Visa"});
        EXPECT_DOUBLE_EQ(liabilities.valueForCategory(0, 0).value_or(0), -600);
        EXPECT_DOUBLE_EQ(liabilities.scaleLow(), -600);
        EXPECT_DOUBLE_EQ(liabilities.scaleHigh(), 0);
        const QStringList pdf = w.print(pane->reportView(), "bars.pdf");
        ASSERT_GT(pdf.size(), onPage[1]);
        EXPECT_TRUE(pdf[onPage[0]].contains("Checking"));
        EXPECT_TRUE(pdf[onPage[1]].contains("Visa"));
        // No balance here is 1,000: Checking has 1,500, Visa −600, and the two together make 900.
        // The text can thus only be put down to the scale from 0 to 2,000.
        EXPECT_TRUE(pdf[onPage[0]].contains("1,000")) << pdf[onPage[0]].toStdString(); // a value-scale label
    }

    // Transactions by Account: one line per account, running balance by date, January to March.
    {
        ReportViewController* pane = w.show("Transactions by Account");
        ASSERT_NE(pane, nullptr);
        std::vector<int> onPage;
        const auto charts = chartItems(pane->reportView(), &onPage);
        ASSERT_EQ(charts.size(), 1u);
        const ChartView& line = charts[0]->chart();
        EXPECT_EQ(line.chartType(), ChartView::LineChart);
        ASSERT_EQ(line.numberOfSeries(), 5u);
        QStringList series;
        for (quint32 s = 0; s < line.numberOfSeries(); ++s)
            series << line.labelForSeries(s);
        // The index is taken before sorting, since pointsOfSeries() counts in the chart's own
        // order, which the sorted list no longer shows.
        const quint32 checkingIndex = quint32(series.indexOf("Checking"));
        series.sort();
        EXPECT_EQ(series, (QStringList{"Checking", "Food", "Rent", "Salary", "Visa"}));
        // Checking: +1000 and −500 each month, one point per day.
        const auto& checking = line.pointsOfSeries(checkingIndex);
        // Two days in each of three months give six points, with running balances 1000, 500, 1500,
        // 1000, 2000 and 1500.
        ASSERT_EQ(checking.size(), 6u);
        EXPECT_DOUBLE_EQ(checking.front().second, 1000);
        EXPECT_DOUBLE_EQ(checking.back().second, 1500);
        EXPECT_DOUBLE_EQ(line.lineChartDuration(), 3);
        EXPECT_TRUE(line.drawsLegend());
        const QStringList pdf = w.print(pane->reportView(), "lines.pdf");
        ASSERT_GT(pdf.size(), onPage[0]);
        for (const char* month : {"Jan", "Feb", "Mar"})
            EXPECT_TRUE(pdf[onPage[0]].contains(month)) << month << " " << pdf[onPage[0]].toStdString();
        EXPECT_TRUE(pdf[onPage[0]].contains("Salary"));
    }
}

namespace {

// One series of fixed values for drawing checks.
class PaintSource : public ChartViewDataSource {
public:
    quint32 numberOfSeries(const ChartView&) const override { return 1; }
    QString labelForSeries(const ChartView&, quint32) const override { return "s"; }
    quint32 numberOfCategories(const ChartView&) const override { return 3; }
    QString labelForCategory(const ChartView&, quint32 c) const override { return QString("C%1").arg(c); }
    // The values are 10, 20 and 30, 60 in all, so the shares of a pie are 60, 120 and 180 degrees.
    // Each call is counted; asks is mutable because the override is const.
    QVariant valueForCategory(const ChartView&, quint32 c, quint32) const override {
        ++asks;
        return 10.0 * (c + 1);
    }
    quint32 numberOfDataValuesInSeries(const ChartView&, quint32) const override { return 3; }
    QVariant independentValue(const ChartView&, quint32 i, quint32) const override { return 2000 + int(i); }
    QVariant dependentValue(const ChartView&, quint32 i, quint32) const override { return 10.0 * (i + 1); }
    QColor fillColorForCategory(const ChartView&, quint32 c) const override { return ReportChartData::hueColour(c); }
    QColor fillColorForSeries(const ChartView&, quint32 s) const override { return ReportChartData::hueColour(s); }
    mutable int asks = 0;
};

// The image has the size of the chart's frame and is filled first, since a new QImage holds
// undefined pixels. An empty frame would give a null image that cannot be painted on.
QImage paintChart(ChartView& chart) {
    QImage image(chart.frame().size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.draw(painter, QRectF(QPointF(), chart.frame().size()));
    return image;
}

// A view point (y up, after fitting) in the image.
QPoint imagePoint(const ChartView& chart, QPointF p) {
    // Takes off the origin of the bounds and then turns y over, as image rows count downwards.
    // With bounds of 400 by 300 starting at (−200, −150), the view point (100, 50) lands at (300,
    // 100).
    return QPointF(p.x() - chart.bounds().x(), chart.bounds().height() - (p.y() - chart.bounds().y())).toPoint();
}

// Compares red, green and blue separately and leaves out alpha. The limit is strict: with the
// default of 6, a difference of 5 passes and 6 does not.
bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

} // namespace

TEST(ReportChartsPainting, EachKindPaintsItsFirstShapeInItsColour) {
    PaintSource source;
    const QColor first = ReportChartData::hueColour(0).toRgb();

    ChartView pie(QRectF(0, 0, 400, 300));
    pie.setChartType(ChartView::PieChart);
    pie.setDataSource(&source);
    pie.reloadData();
    pie.sizeToFit();
    // The first wedge runs from 0 to 61 degrees: a point inside it at half the radius. A draw asks each value once.
    const double a = 30 * M_PI / 180;
    // Reset after loading and fitting, so that only the questions asked by the draw itself are
    // counted: three categories in one series.
    source.asks = 0;
    QImage image = paintChart(pie);
    EXPECT_EQ(source.asks, 3);
    EXPECT_TRUE(near(
        image.pixelColor(imagePoint(pie, {pie.radius() / 2 * std::cos(a), pie.radius() / 2 * std::sin(a)})), first));

    ChartView bar(QRectF(0, 0, 400, 300));
    bar.setChartType(ChartView::BarChart);
    bar.setDataSource(&source);
    bar.reloadData();
    bar.sizeToFit();
    image = paintChart(bar);
    // The bar's rectangle comes from the chart after fitting and is in view coordinates, so it
    // must go through imagePoint() before a pixel is read.
    const QRectF firstBar = bar.graphicForCategory(0, 0);
    EXPECT_TRUE(near(image.pixelColor(imagePoint(bar, firstBar.center())), first));

    ChartView line(QRectF(0, 0, 400, 300));
    line.setChartType(ChartView::LineChart);
    line.setDataSource(&source);
    line.reloadData();
    line.sizeToFit();
    image = paintChart(line);
    const auto path = line.lineChartGraphicForSeries(0);
    ASSERT_TRUE(path.has_value());
    const auto& points = line.pointsOfSeries(0);
    ASSERT_EQ(points.size(), 3u);
    const QPointF mid(
        (line.xAxisOffsetForLineChartValue(points[0].first) + line.xAxisOffsetForLineChartValue(points[1].first)) / 2,
        0);
    // Halfway along the first segment, on the line.
    const double lo = line.scaleLow(), hi = line.scaleHigh(), ch = line.canvasSize().height();
    // The mean of the first two values, 10 and 20, is 15, scaled by canvas height over value
    // range. On a scale from 0 to 30 this would be half the canvas height.
    const QPointF onLine(mid.x(), ch * (points[0].second + points[1].second) / 2 / (hi - lo));
    // A 3-point line: its middle is the colour, softened a little by the edges.
    EXPECT_TRUE(near(image.pixelColor(imagePoint(line, onLine)), first, 16));

    // A step set from outside far too small for the range: the draw stops at a thousand markers.
    bar.setGridMarkerStepValue(1e-6f);
    paintChart(bar);
    EXPECT_FLOAT_EQ(bar.gridMarkerStepValue(), 1e-6f);

    // Bad input: a 0 × 0 frame and an unknown type paint without trouble.
    ChartView tiny(QRectF(0, 0, 0, 0));
    tiny.setDataSource(&source);
    tiny.reloadData();
    tiny.sizeToFit();
    // This chart cannot go through paintChart(), whose image would be null for an empty frame, so
    // it draws into a one-pixel image. The pixels are not read.
    QImage none(1, 1, QImage::Format_ARGB32);
    QPainter p(&none);
    tiny.draw(p, QRectF(0, 0, 1, 1));
    ChartView unknown(QRectF(0, 0, 100, 100));
    unknown.setChartType(fourCC("Xxxx"));
    unknown.setDrawsLegend(true);
    unknown.setDataSource(&source);
    unknown.reloadData();
    unknown.sizeToFit();
    unknown.draw(p, QRectF(0, 0, 100, 100));
    // The source offers three categories, but a chart of an unknown type takes none of them.
    EXPECT_EQ(unknown.numberOfCategories(), 0u);
}

namespace {

// One line series of the given number of dated points.
class DatedSeries : public ChartViewDataSource {
public:
    explicit DatedSeries(int count) : m_count(count) {}
    quint32 numberOfSeries(const ChartView&) const override { return 1; }
    QString labelForSeries(const ChartView&, quint32) const override { return QStringLiteral("Balance"); }
    quint32 numberOfCategories(const ChartView&) const override { return 0; }
    QString labelForCategory(const ChartView&, quint32) const override { return {}; }
    QVariant valueForCategory(const ChartView&, quint32, quint32) const override { return {}; }
    quint32 numberOfDataValuesInSeries(const ChartView&, quint32) const override { return quint32(m_count); }
    QVariant independentValue(const ChartView&, quint32 i, quint32) const override {
        // Dates wrap after 400 days, so point 400 falls on 1 January 2026 again. The 5,000 points
        // of the test thus run over the same dates twelve and a half times and are neither unique
        // nor in order.
        return QDateTime(QDate(2026, 1, 1).addDays(int(i) % 400), QTime(12, 0));
    }
    // Runs from −40 to 56 and starts over every 97 points, so the series crosses zero again and
    // again.
    QVariant dependentValue(const ChartView&, quint32 i, quint32) const override { return double(i % 97) - 40; }
    QColor fillColorForCategory(const ChartView&, quint32) const override { return {}; }
    QColor fillColorForSeries(const ChartView&, quint32) const override { return {}; }

private:
    int m_count;
};

} // namespace

TEST(ReportChartsPending, ReadInStepsAtPaintOrNeverOnceDeleted) {
    DatedSeries source(5000);
    const QRectF frame(10, 20, 400, 300);
    // Made without a waiting list, this chart reads everything in its constructor and is the
    // standard the deferred ones are compared with.
    ChartViewItem whole(frame, ChartView::LineChart, &source, 0);
    ASSERT_TRUE(whole.isLoaded());

    // Held by pointer so that the list can be destroyed below while a chart still waits in it.
    auto pending = std::make_unique<PendingCharts>();
    auto first = std::make_unique<ChartViewItem>(frame, ChartView::LineChart, &source, 0, nullptr, pending.get());
    auto second = std::make_unique<ChartViewItem>(frame, ChartView::LineChart, &source, 0, nullptr, pending.get());
    auto third = std::make_unique<ChartViewItem>(frame, ChartView::LineChart, &source, 0, nullptr, pending.get());
    // A bar chart reads its few categories at once and never waits.
    ChartViewItem bar(frame, ChartView::BarChart, &source, 0, nullptr, pending.get());
    EXPECT_TRUE(bar.isLoaded());
    EXPECT_FALSE(first->isLoaded());

    // One step at a time, the oldest chart first.
    int steps = 0;
    while (!first->isLoaded()) {
        // The function passed in tells loadSome() when to stop; answering true at once limits a
        // call to one step. The result says whether charts are still waiting, which holds here
        // even after the first is done, because two more follow. The assertion also ends the loop
        // should the list run dry too early.
        ASSERT_TRUE(pending->loadSome([] { return true; }));
        ++steps;
    }
    EXPECT_GT(steps, 1);
    EXPECT_FALSE(second->isLoaded());
    // Reading in steps must give the same points and the same bounds as reading in one go.
    EXPECT_EQ(first->chart().pointsOfSeries(0), whole.chart().pointsOfSeries(0));
    EXPECT_EQ(first->chart().bounds(), whole.chart().bounds());

    // A chart painted before its turn reads the rest at once and leaves the list.
    QImage image(500, 400, QImage::Format_ARGB32);
    QPainter painter(&image);
    second->paint(&painter, nullptr, nullptr);
    painter.end();
    EXPECT_TRUE(second->isLoaded());
    EXPECT_EQ(second->chart().pointsOfSeries(0), whole.chart().pointsOfSeries(0));

    // A deleted chart is no longer read; the list itself may go before its charts.
    third.reset();
    // Never told to stop, the call works through whatever is left. It answers false because the
    // second chart left the list when painted and the third when deleted.
    EXPECT_FALSE(pending->loadSome([] { return false; }));
    auto last = std::make_unique<ChartViewItem>(frame, ChartView::LineChart, &source, 0, nullptr, pending.get());
    // From here the chart outlives its list. It stays unread, and its destructor must not reach
    // for the list that is gone.
    pending.reset();
    EXPECT_FALSE(last->isLoaded());
    last.reset();
}
