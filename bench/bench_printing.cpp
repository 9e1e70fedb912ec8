// Prints a tree view of the 100,000 legs of the outline benchmark's book (date, payee, amount, cleared) as pages.
// Prints the time to cut the page rectangles, the paginated view against a bare read of every printed cell's
// text with its bytes per cell, the PDF against a bare QPainter pass drawing the same strings into a QPdfWriter,
// one screen of the page-break overlay, and a pages view of every page: its first screen and a zoom change.
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "platform/core/PrintInfo.h"
#include "platform/desktop/PrintOperation.h"
#include "support/BookBuilder.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/ListPrinting.h"
#include "uikit/ui/OutlineItemDataSource.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/PageBreakView.h"
#include "uikit/ui/PagesView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

using namespace wf;
using namespace wf::bench;

namespace {

// An unset, non-numeric, zero or negative WF_BENCH_LEGS falls back to 100,000, since the parse
// gives 0 for text that is no number.
const int Legs = qEnvironmentVariableIntValue("WF_BENCH_LEGS") > 0 ? qEnvironmentVariableIntValue("WF_BENCH_LEGS")
                                                                   : 100000;

LedgerTransaction* legOf(const OutlineItem& item) { return objectAs<LedgerTransaction>(item.object()); }

// Serves both the tree being printed and the bare read, so the two sides of the ratio ask for the
// same strings.
struct Columns : OutlineItemDataSource {
    QVariant objectValue(const QString& column, OutlineItem& item, int role) override {
        // Roles first, as a data source answers only the few it knows.
        const bool cleared = column == QLatin1String("cleared");
        // The cleared column answers the check state alone and has no display text, so in the bare
        // read it adds 0 characters though its cell is still visited and counted.
        if (role != (cleared ? Qt::CheckStateRole : Qt::DisplayRole))
            return {};
        LedgerTransaction* leg = legOf(item);
        if (!leg)
            return {};
        if (cleared)
            return leg->serial() % 2 ? Qt::Checked : Qt::Unchecked;
        if (column == QLatin1String("date"))
            return leg->journalEntry()->date().date().toString(Qt::ISODate);
        if (column == QLatin1String("payee"))
            return leg->name().isEmpty() ? QStringLiteral("Payee %1").arg(leg->serial() % 977) : leg->name();
        // Reached by any column key not tested above; among the columns set below that is the
        // amount.
        return QString::number(leg->amount(), 'f', 2);
    }
};

// Reads the time since the last start or restart and leaves the timer running, so each phase must
// restart it first.
double seconds(QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e9; }

// The phases depend on their order: the pages left by the last pagination run feed the PDF, the
// bare PDF pass and the pages view.
void BM_PrintRegister(benchmark::State& state) {
    for (auto _ : state) {
        Book book = makeBookFrame();
        {
            std::mt19937_64 random(20240305);
            const QDateTime day(QDate(2020, 1, 1), QTime(9, 0), Qt::LocalTime);
            const DeferredGains deferred(*book.context);
            // Counts entries in i but stops on legs. The last entry can carry the book past Legs,
            // and the cap in the loop below drops the surplus.
            for (int i = 0; book.legs < Legs; ++i)
                enterEntry(book, random, day, i);
        }
        // No group key is set, so the legs are top-level rows and model.rowCount() and
        // model.index(row, c) reach them without a parent.
        auto controller = OutlineController::create();
        controller->setSortKeyPaths({QStringLiteral("journalEntry.date")});
        int added = 0;
        for (JournalEntry* entry : book.library->generalJournal()->journalEntries())
            for (LedgerTransaction* leg : entry->transactions())
                if (added++ < Legs)
                    controller->addObject(objectValue(leg));
        // No event loop turns here to drop the sort values, so they are dropped by hand before any
        // heap reading is taken.
        controller->discardCachedSortValues();

        // The model and the tree hold plain pointers to what they show. Declared in the order
        // columns, model, tree, each is destroyed before the thing it points to.
        Columns columns;
        OutlineItemModel model(controller);
        model.setDataSource(&columns);
        model.setColumns(
            {{QStringLiteral("date"), QStringLiteral("Date")},
             {QStringLiteral("payee"), QStringLiteral("Payee")},
             {QStringLiteral("amount"), QStringLiteral("Amount"), false, Qt::AlignRight | Qt::AlignVCenter},
             {QStringLiteral("cleared"), QStringLiteral("Cleared"), false, Qt::AlignCenter}});
        QTreeView tree;
        tree.setUniformRowHeights(true);
        tree.setRootIsDecorated(false);
        tree.resize(1000, 700);
        tree.setModel(&model);
        // Stretching would widen the last column to fill the 1000-pixel view; without it the
        // columns keep the widths set next, 90 + 200 + 100 + 60 = 450 in all.
        tree.header()->setStretchLastSection(false);
        for (int c = 0; c < 4; ++c)
            tree.header()->resizeSection(c, QList<int>{90, 200, 100, 60}[c]);
        tree.show();
        ListPrinting printing(&tree);
        // The same settings go to the page rectangles, the pagination, the bare PDF and the
        // overlay, so all of them work from one page layout.
        const PrintInfo info;

        QElapsedTimer timer;
        timer.start();
        // Timed once, before any pagination has run, unlike the best-of-three timings below.
        const PageBreaks::Result rects = printing.pageRects(info);
        const double rectsSeconds = seconds(timer);
        const int rowCount = model.rowCount();

        // The bare read: every printed cell's text. Each timing is the best of three, as the machine may be busy.
        double readSeconds = 1e9, paginateSeconds = 1e9, pdfSeconds = 1e9, bareSeconds = 1e9;
        qsizetype characters = 0;
        for (int run = 0; run < 3; ++run) {
            // Reset on each run so that the printed count is of one pass, not three.
            characters = 0;
            timer.restart();
            for (int row = 0; row < rowCount; ++row)
                for (int c = 0; c < 4; ++c)
                    characters += model.index(row, c).data(Qt::DisplayRole).toString().size();
            readSeconds = std::min(readSeconds, seconds(timer));
        }

        std::unique_ptr<PagesView> pages;
        double bytesPerCell = 0;
        for (int run = 0; run < 3; ++run) {
            // The old pages go before the heap is read and the timer restarts. Otherwise the
            // assignment would free them inside the measured span, their release would hide the
            // new pages' growth, and their destruction would be timed.
            pages.reset();
            const size_t heapBefore = heapInUse();
            timer.restart();
            pages = printing.paginatedView(info);
            paginateSeconds = std::min(paginateSeconds, seconds(timer));
            // At 100,000 rows the divisor is 400,000 cells, so the goal of 150 bytes allows 60 MB.
            // This keeps the last run's figure, not the best.
            bytesPerCell = double(heapInUse() - heapBefore) / (double(rowCount) * 4);
        }

        // The PDF, and the same strings drawn bare into a PDF writer.
        QTemporaryDir dir;
        // The drawing callback holds pages by reference, so the view must not be reset or replaced
        // while the operation can still run.
        auto operation = std::make_shared<PrintOperation>(
            pages->pageCount(), [&](QPainter& painter, int page) { pages->drawPage(painter, page); },
            pages->printInfo());
        operation->setShowsPrintPanel(false);
        operation->setShowsProgressPanel(false);
        operation->setOutputFileName(dir.filePath("register.pdf"));
        PrintResult printed;
        for (int run = 0; run < 3; ++run) {
            timer.restart();
            operation->run(nullptr, [&](const PrintResult& r) { printed = r; });
            pdfSeconds = std::min(pdfSeconds, seconds(timer));
        }

        for (int run = 0; run < 3; ++run) {
            timer.restart();
            QPdfWriter writer(dir.filePath("bare.pdf"));
            // At 72 dots per inch one painter unit is one point.
            writer.setResolution(72);
            writer.setPageLayout(info.pageLayout());
            // Set after the layout, which brings margins of its own; with none, the painter's
            // origin is the corner of the paper.
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            for (int k = 0; k < pages->pageCount(); ++k) {
                // The writer starts with a page already open, so three pages need two calls.
                if (k > 0)
                    writer.newPage();
                for (QGraphicsItem* area : pages->pages()[k]->contentView()->childItems())
                    for (QGraphicsItem* item : area->childItems())
                        if (auto* view = dynamic_cast<PageCellsView*>(item)) {
                            // No painter transform is set in this pass, so each cell's rectangle
                            // is shifted by its area's position by hand.
                            const QPointF origin = area->pos();
                            // Style numbers are looked up in their own view, so the memory starts
                            // afresh for each one. Cells styled 0, 0, 1 set the font twice, not
                            // three times.
                            int style = -1;
                            for (const PageCell& cell : view->cells()) {
                                if (cell.style != style) {
                                    style = cell.style;
                                    painter.setFont(view->style(style).font);
                                }
                                painter.drawText(cell.rect().translated(origin), cell.alignment | Qt::TextSingleLine,
                                                 cell.text);
                            }
                        }
            }
            painter.end(); // the file is written out here
            bareSeconds = std::min(bareSeconds, seconds(timer));
        }

        // One screen of the page-break overlay.
        PageBreakView overlay(&tree);
        // The breaks are worked out before the timer restarts, so the overlay figure is of drawing
        // alone.
        overlay.recalculatePageRects(info, printing.pageBreakDelegate());
        QPixmap overlayScreen(overlay.size());
        timer.restart();
        overlay.render(&overlayScreen);
        const double overlaySeconds = seconds(timer);

        // Every page in a pages view: the first screen at 50%, then a zoom change.
        timer.restart();
        pages->resize(1000, 700);
        pages->setZoomFactor(0.5);
        pages->tile();
        pages->show();
        // Grabbing paints the viewport at once, without waiting for an event loop, so the time
        // includes the painting as well as the layout.
        const QPixmap firstScreen = pages->viewport()->grab();
        const double firstScreenSeconds = seconds(timer);
        timer.restart();
        pages->setZoomFactor(0.75);
        const QPixmap zoomed = pages->viewport()->grab();
        const double zoomSeconds = seconds(timer);

        // The page count comes from the page rectangles. If printing did not succeed, its reason
        // appears in the brackets and the remaining figures are still printed.
        std::printf("%d rows, %lld pages (%s)\n", rowCount, static_cast<long long>(rects.rects.size()),
                    printed.status == PrintResult::Printed ? "printed" : qPrintable(printed.reason));
        std::printf("page rectangles %.4f s (goal <= 0.050)\n", rectsSeconds);
        std::printf("paginated view %.3f s, bare read of the cells' text %.3f s (%lld characters): ratio %.2f "
                    "(goal <= 1.5); %.0f bytes per cell (goal <= 150)\n",
                    paginateSeconds, readSeconds, static_cast<long long>(characters), paginateSeconds / readSeconds,
                    bytesPerCell);
        std::printf("PDF %.3f s, bare QPainter pass %.3f s: ratio %.2f (goal <= 1.3)\n", pdfSeconds, bareSeconds,
                    pdfSeconds / bareSeconds);
        std::printf("overlay, one screen %.4f s (goal <= 0.016)\n", overlaySeconds);
        std::printf("pages view of every page: first screen %.3f s (goal <= 0.33), zoom change %.4f s (goal <= "
                    "0.016)\n",
                    firstScreenSeconds, zoomSeconds);
        state.counters["page_rects_s"] = rectsSeconds;
        // Both ratios divide the best of three by the best of three: 0.30 s over 0.20 s gives 1.5.
        state.counters["paginate_ratio"] = paginateSeconds / readSeconds;
        state.counters["bytes_per_cell"] = bytesPerCell;
        state.counters["pdf_ratio"] = pdfSeconds / bareSeconds;
        state.counters["overlay_s"] = overlaySeconds;
        state.counters["first_screen_s"] = firstScreenSeconds;
        state.counters["zoom_s"] = zoomSeconds;
        benchmark::DoNotOptimize(zoomed);
        benchmark::DoNotOptimize(firstScreen);
    }
}

} // namespace

// The library's own time for the iteration also covers building the book and all the repeated
// runs, as the state's timer is never paused; the counters hold the separate figures.
BENCHMARK(BM_PrintRegister)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already named in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Takes Qt's own options out of the arguments before the benchmark library parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
