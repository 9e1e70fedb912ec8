// Cheque printing on the 100,000-entry book, 10,000 legs made unprinted cheques. No account of the book has
// 10,000 legs, so the register shows as many accounts as hold them:
// (a) Print Cheques to the sheet shown (collecting the cheques, loading the sheet, its first layout), beside a bare
//     scan of the account's legs in the same run (goal 0.33 s);
// (b) one tick with all ticked to a new preview (goal 16 ms);
// (c) the 10,000 printed to PDF beside a bare QPainter pass of the same texts into a QPdfWriter (goal 1.3 ×);
// (d) stamping them, one undo group (goal 1 s).
#include "model/ChequeTemplate.h"
#include "model/LedgerTransaction.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportOutlet.h"
#include "model/TransactionType.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/store/ObjectContext.h"
#include "reports/ChequePrintJob.h"
#include "reports/ChequeSheetPainter.h"
#include "reports/ChequeTemplatePrinting.h"
#include "reports/ui/ChequePrintingWindowController.h"
#include "support/BenchRun.h"
#include "support/BookBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace wf;

namespace {

// Takes a book through cheque printing in the order a user would: collect the cheques, show the
// sheet, change one tick, print, and stamp. One timer is restarted for each stage, and preparation
// is done between the readings. The stages feed each other: the job taken from the sheet is drawn
// by both PDF passes and supplies the cheques to stamp. Stamping comes last because it changes the
// legs that the earlier stages read.
constexpr int Cheques = 10000;

// Stands in for the machine's printers with a single one that writes a PDF, so the result does not
// depend on what is installed. Its imageable area is the whole sheet, without margins.
class PdfPrinters : public Printers {
public:
    QStringList printerNames() const override { return {QStringLiteral("PDF")}; }
    std::optional<QRectF> imageableArea(const QString&, const QSizeF& paper) const override {
        return QRectF(QPointF(), paper);
    }
    // Ignores the name and makes a new printer on each call, with the same output file in the
    // scratch folder.
    std::shared_ptr<QPrinter> printer(const QString&) const override {
        auto p = std::make_shared<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(bench::scratch().filePath(QStringLiteral("cheques.pdf")));
        return p;
    }
};

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// Adds one text field to the template: key says which value it shows, and frame where. A style of
// 0 means that no formatter is attached.
ReportOutlet* field(ObjectContext& context, ChequeTemplate* t, const QString& key, const QRectF& frame,
                    FourCharCode style) {
    auto* o = context.insert<ReportOutlet>(ReportOutlet::EntityName);
    o->setIdentifier(key);
    o->setFrame(frame);
    if (style) {
        auto* f = context.insert<ReportFormatter>(ReportFormatter::EntityName);
        f->setType(ReportCode::NumberFormatter);
        f->setReportFormatterStyle(style);
        f->setFormat(QStringLiteral("#,##0.00"));
        o->setFormatter(f);
    }
    t->addOutletsObject(o);
    return o;
}

void BM_Cheques(benchmark::State& state) {
    for (auto _ : state) {
        // Built anew for each iteration, since stamping changes the legs for good.
        bench::Book book = bench::buildBook(bench::bookEntries());
        // The accounts the register shows: as many as hold 10,000 legs.
        QList<LedgerAccount*> shown;
        qsizetype held = 0;
        for (LedgerAccount* a : book.accounts) {
            // Tested before adding, so the last account may go past the target: with 4,000 legs
            // each, three accounts are shown and hold 12,000.
            if (held >= Cheques)
                break;
            shown.append(a);
            held += a->transactions().size();
        }
        {
            // Setup is not recorded for undo while this guard lives.
            const UndoManager::Paused paused(book.context->undoManager());
            int made = 0;
            for (LedgerAccount* a : shown)
                for (LedgerTransaction* leg : a->transactions()) {
                    // Leaves only the inner loop; the accounts that follow stop at their first leg
                    // in the same way.
                    if (made >= Cheques)
                        break;
                    ++made;
                    leg->setTransactionType(TransactionType::Cheque);
                    // made has already been raised, so the numbers run from 1001 to 11000.
                    leg->setChequeNumber(QString::number(1000 + made));
                }
            ChequeTemplate* t = ChequeTemplate::insertNew(book.library);
            t->setName(QStringLiteral("Business"));
            t->setChequesPerPage(3);
            // Three cheques of 264 points fill the page height of 792 points exactly.
            t->setChequeHeight(264);
            field(*book.context, t, QStringLiteral("amount"), QRectF(400, 40, 150, 20), ReportCode::MoneyStyle);
            // The same key as the field above, shown a second time in words; only the style
            // differs.
            field(*book.context, t, QStringLiteral("amount"), QRectF(40, 80, 500, 20), ReportCode::SpelledOutStyle);
            field(*book.context, t, QStringLiteral("chequeNumber"), QRectF(500, 10, 60, 20), 0);
            field(*book.context, t, QStringLiteral("journalEntry.date"), QRectF(400, 10, 90, 20), 0);
            field(*book.context, t, QStringLiteral("name"), QRectF(60, 50, 300, 20), 0);
        }
        book.context->processPendingChanges();
        // Leaves the undo stack empty, so the action name read after stamping can only come from
        // what follows.
        book.context->undoManager()->removeAllActions();
        const PdfPrinters printers;

        QElapsedTimer timer;
        timer.start();
        // Visits the same legs as the collection below but only tests their type, which gives the
        // least that any such walk costs.
        int scanned = 0;
        for (LedgerAccount* a : shown)
            for (LedgerTransaction* leg : a->transactions())
                scanned += leg->transactionType() == TransactionType::Cheque ? 1 : 0;
        const double bareScan = seconds(timer);

        timer.restart();
        QList<LedgerTransaction*> cheques;
        for (LedgerAccount* a : shown)
            for (LedgerTransaction* leg : a->transactions())
                if (ChequePrintJob::isUnprintedCheque(leg))
                    cheques.append(leg);
        ChequePrintingWindowController sheet(printers);
        sheet.loadTransactions(cheques);
        // The result is dropped; the call is there so that making the job counts in the opening
        // time.
        sheet.job();
        const double open = seconds(timer);

        // Done before the restart, so the tick is measured from a settled sheet with everything
        // ticked.
        sheet.setAllTicked(true);
        sheet.job();
        timer.restart();
        sheet.setTicked(cheques.first(), false);
        sheet.job();
        const double tick = seconds(timer);
        // Ticks the cheque again, so that the job printed below includes it.
        sheet.setTicked(cheques.first(), true);
        // A copy, so later changes to the sheet do not reach the job being printed.
        const ChequePrintJob job = *sheet.job();

        // The bare pass: the same texts drawn into a PDF writer, made beforehand.
        QList<QList<ChequePrintJob::Field>> sheets;
        // Texts are worked out ahead, which leaves only drawing in the bare time.
        for (int s = 0; s < job.plan().sheetCount(); ++s)
            sheets.append(job.sheetFields(s));
        timer.restart();
        {
            QPdfWriter writer(bench::scratch().filePath(QStringLiteral("bare.pdf")));
            writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
            // At 72 dots per inch one unit is one point, so the template's coordinates fit the 612
            // by 792 page unscaled.
            writer.setResolution(72);
            // Declared after the writer, so it is destroyed first, as a painter must end before
            // its device goes. Both are gone when the clock is read.
            QPainter painter(&writer);
            for (int s = 0; s < sheets.size(); ++s) {
                // The writer starts with a page open; asking for one before the first sheet would
                // leave it blank.
                if (s > 0)
                    writer.newPage();
                ChequeSheetPainter::paintFields(painter, sheets[s]);
            }
        }
        const double bare = seconds(timer);

        timer.restart();
        PrintResult printed;
        auto operation = std::make_shared<PrintOperation>(
            job.plan().sheetCount(),
            [&job](QPainter& painter, int page) {
                // Pages count from 1 and sheets from 0. Unlike the bare pass, this works out each
                // sheet's fields while the clock runs.
                ChequeSheetPainter::paintFields(painter, job.sheetFields(page - 1));
            },
            ChequeTemplatePrinting::printInfo(*sheet.chequeTemplate(), printers));
        // Both panels are off, so the run waits for no user.
        operation->setShowsPrintPanel(false);
        operation->setShowsProgressPanel(false);
        operation->setPrinter(printers.printer(QStringLiteral("PDF")));
        operation->run(nullptr, [&](const PrintResult& r) { printed = r; });
        const double print = seconds(timer);

        timer.restart();
        ChequePrintJob::stampPrinted(job.cheques());
        // Inside the timed part, because the changes made by stamping are processed only here.
        book.context->processPendingChanges();
        const double stamp = seconds(timer);
        const QString undoName = book.context->undoManager()->undoActionName();

        state.counters["a_open_s"] = open;
        state.counters["a_bare_scan_s"] = bareScan;
        state.counters["b_tick_s"] = tick;
        state.counters["c_print_s"] = print;
        state.counters["c_bare_pdf_s"] = bare;
        state.counters["d_stamp_s"] = stamp;
        std::printf("(a) Print Cheques to the sheet shown: %.3f s for %lld cheques; bare scan finding %d %.4f s\n",
                    open, qlonglong(cheques.size()), scanned, bareScan);
        std::printf("(b) one tick with all ticked to a new preview: %.1f ms\n", 1000 * tick);
        std::printf("(c) %d sheets printed to PDF %.3f s (%s), bare QPainter pass %.3f s: %.2f x\n",
                    job.plan().sheetCount(), print, printed.status == PrintResult::Printed ? "printed" : "FAILED", bare,
                    print / bare);
        std::printf("(d) stamping %lld cheques: %.3f s, undo step \"%s\"\n", qlonglong(job.cheques().size()), stamp,
                    qPrintable(undoName));
        // Printing went through its own operation rather than through the sheet, so the sheet is
        // closed as cancelled.
        sheet.finish(ChequePrintingWindowController::Cancelled);
    }
}

} // namespace

BENCHMARK(BM_Cheques)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Needed before QApplication is made, as the platform is chosen in its constructor.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
