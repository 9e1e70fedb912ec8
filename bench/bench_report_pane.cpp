// The report pane on the 100,000-entry book in an offscreen main window, Transactions by Account:
// (a) choosing the report to the loading view painted (goal 0.33 s);
// (b) run plus layout to the end beside the bare run of the same report in the same process (goal: layout adds at
//     most half the run's time);
// (c) heap per placed segment, plan and page items together (goal 200 bytes);
// (d) the longest slice of the background finish, as the gap between turns of the event loop (goal 50 ms);
// (e) painting one screen of pages, the best of ten (goal 16 ms);
// (f) choosing the report to its first page painted, the rest laid out in the background (goal 0.33 s).
#include "document/AccountingDocument.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LibraryPanes.h"
#include "model/CapitalGainsManager.h"
#include "model/ReportTemplate.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"
#include "reports/ReportLayout.h"
#include "reports/ReportTemplateReader.h"
#include "reports/ui/PageContentView.h"
#include "reports/ui/ReportViewController.h"
#include "support/BenchRun.h"
#include "support/BookBuilder.h"
#include "uikit/ui/PagesView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace wf;

namespace {

QString documentFile() {
    static QString path;
    if (!path.isEmpty())
        return path;
    path = bench::scratch().filePath(QStringLiteral("Books.ledgersql"));
    CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
    gains.disableCapitalGainCalculations();
    bench::Book book = bench::buildBook(bench::bookEntries());
    gains.enableCapitalGainCalculations();
    book.context->undoManager()->disableUndoRegistration();
    book.library->setGeneralLedger(book.library->ledgers().first());
    for (const ReportTemplateReader::BuiltInTemplate& t : ReportTemplateReader::builtInTemplates()) {
        auto* report = book.context->insert<ReportTemplate>(ReportTemplate::EntityName);
        report->setIdentifier(t.identifier);
        report->setLibrary(book.library);
        Error error;
        if (!ReportTemplateReader::loadContentsOfFile(report, t.path, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
    }
    book.context->undoManager()->enableUndoRegistration();
    book.context->setMetadata(
        {{MetadataKey::DocumentVersion, qulonglong(3)}, {MetadataKey::ApplicationVersion, qulonglong(40)}});
    Error error;
    if (!book.context->saveTo(path, StoreKind::SQLite, &error))
        qFatal("%s", qPrintable(error.localizedDescription()));
    return path;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

std::shared_ptr<Report> transactionsByAccount(AccountingDocument& document) {
    for (const auto& r : reports(document.accountingLibrary()))
        if (r->title() == QLatin1String("Transactions by Account"))
            return r;
    return nullptr;
}

// Records the first paint of a widget or of anything inside it.
class PaintWatch : public QObject {
public:
    QElapsedTimer* timer = nullptr;
    QWidget* watched = nullptr;
    double paintedAt = -1;
    // The first paint of a pages view's viewport while it holds a page.
    double pagePaintedAt = -1;
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() != QEvent::Paint || !widget)
            return false;
        if (paintedAt < 0 && watched && (widget == watched || watched->isAncestorOf(widget)))
            paintedAt = seconds(*timer);
        if (pagePaintedAt < 0 && widget->isVisible())
            if (auto* pages = dynamic_cast<PagesView*>(widget->parentWidget());
                pages && pages->viewport() == widget && pages->pageCount() > 0)
                pagePaintedAt = seconds(*timer);
        return false;
    }
};

void BM_ReportPane(benchmark::State& state) {
    PaneRegistry::shared().setMaker(PaneKind::Reports, [](AccountingDocument* d) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<ReportViewController>(d));
    });
    const QString path = documentFile();
    for (auto _ : state) {
        Error error;
        auto document = AccountingDocument::open(path, &error);
        if (!document) {
            state.SkipWithError(qPrintable(error.localizedDescription()));
            break;
        }
        const std::shared_ptr<Report> report = transactionsByAccount(*document);
        if (!report) {
            state.SkipWithError("no Transactions by Account");
            break;
        }

        // (b) the bare run first, as the reports benchmark runs it.
        QElapsedTimer timer;
        double bare = 1e9;
        for (int round = 0; round < 2; ++round) {
            auto copy = report->clone();
            timer.start();
            copy->prepareToFetchRecords();
            while (copy->fetchNextRecord()) {
            }
            bare = std::min(bare, seconds(timer));
        }

        // (c) the plan and the page items of one run.
        double bytesPerSegment = 0;
        size_t segments = 0;
        {
            std::shared_ptr<Report> copy = report->clone();
            copy->prepareToFetchRecords();
            while (copy->fetchNextRecord()) {
            }
            const size_t before = bench::heapInUse();
            auto layout = std::make_shared<ReportLayout>(copy);
            layout->start();
            while (layout->layoutNext(1 << 20)) {
            }
            layout->finish();
            auto pages = std::make_unique<PagesView>();
            for (ReportLayout::Page& page : layout->takeCompletedPages()) {
                auto* view = new PageView(QRectF(QPointF(0, 0), page.size));
                view->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
                segments += page.segments.size();
                new PageContentView(layout, std::move(page), view->contentView());
                pages->addPage(view);
            }
            bytesPerSegment = segments ? double(bench::heapInUse() - before) / double(segments) : 0;
        }

        AccountingLibraryWindowController window(document.get(), nullptr);
        window.window()->resize(1300, 850);
        window.showWindow();
        // Painting needs the window exposed, which the platform reports on a later turn.
        for (int turn = 0;
             turn < 1000 && !(window.window()->windowHandle() && window.window()->windowHandle()->isExposed()); ++turn)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        window.window()->repaint();
        QWidget* loading = window.window()->findChild<QWidget*>(QStringLiteral("loadingView"));
        PaintWatch watch;
        watch.timer = &timer;
        watch.watched = loading;
        qApp->installEventFilter(&watch);

        // (d) the gaps between turns of the event loop while the pane finishes.
        double longestGap = 0;
        QElapsedTimer gap;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, seconds(gap));
            gap.restart();
        });

        timer.start();
        window.loadReports({report});
        const double choose = watch.paintedAt;
        auto* pane = dynamic_cast<ReportViewController*>(window.viewController());
        gap.start();
        ticker.start();
        while (pane && pane->isLoading())
            QApplication::processEvents(QEventLoop::AllEvents);
        ticker.stop();
        const double toEnd = seconds(timer);
        // A report laid out within the try paints its first page after the loop above.
        for (int turn = 0; turn < 100 && watch.pagePaintedAt < 0; ++turn)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        const double firstPage = watch.pagePaintedAt;
        qApp->removeEventFilter(&watch);

        // (e) one screen of pages.
        double paint = 0;
        if (pane) {
            PagesView* view = pane->reportView();
            view->viewport()->repaint();
            paint = 1e9;
            for (int round = 0; round < 10; ++round) {
                timer.start();
                view->viewport()->repaint();
                paint = std::min(paint, seconds(timer));
            }
        }
        const double layoutShare = (toEnd - bare) / bare;
        state.counters["a_choose_to_loading_painted_s"] = choose;
        state.counters["b_pane_to_end_s"] = toEnd;
        state.counters["b_bare_run_s"] = bare;
        state.counters["b_layout_added_fraction"] = layoutShare;
        state.counters["c_heap_bytes_per_segment"] = bytesPerSegment;
        state.counters["d_longest_slice_s"] = longestGap;
        state.counters["e_paint_screen_s"] = paint;
        state.counters["f_first_page_s"] = firstPage;
        std::printf("(a) choose to loading view painted: %.3f s%s\n", choose, choose < 0 ? " (not shown)" : "");
        std::printf("(f) first page %.3f s (goal <= 0.33 s) after the click, the rest in the background\n", firstPage);
        std::printf("(b) run plus layout to the end %.3f s, bare run %.3f s: layout and window add %.0f%% of the run\n",
                    toEnd, bare, 100 * layoutShare);
        std::printf("(c) %.0f heap bytes per placed segment (%zu segments on %d pages)\n", bytesPerSegment, segments,
                    pane ? pane->reportView()->pageCount() : 0);
        std::printf("(d) longest slice of the background finish: %.3f s (goal <= 0.050 s)\n", longestGap);
        std::printf("(e) one screen of pages painted in %.1f ms\n", 1000 * paint);
        window.close();
    }
    PaneRegistry::shared().setMaker(PaneKind::Reports, nullptr);
}

} // namespace

BENCHMARK(BM_ReportPane)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
