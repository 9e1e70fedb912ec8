// QIF import and export of 100,000 transactions in one bank account (about 30 categories, a fifth split in
// three). Import into a new document is set beside a bare scan of the same file (read, decode, count lines and
// records). Goals: import within 80 times the bare scan (a ratio, so that the machine's speed does not decide
// it); peak memory growth under 2 KB a transaction; export at least 100,000 transactions a second.
#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/BenchRun.h"
#include "support/QifFile.h"
#include "translators/ImportText.h"
#include "translators/QIFReader.h"
#include "translators/QIFWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace wf;

namespace {

// The import, scan and memory figures are worked out with this count, so it has to match what the
// generator puts in the file; the export rate uses the number of legs it really passed.
constexpr int Transactions = 100000;
// The import against the bare scan of the same file, in times.
constexpr double ImportGoalTimes = 80;

// The static's initialiser writes the file on the first call only, so the import and the scan read
// the same bytes and their ratio compares equal work. A file that cannot be written ends the
// program here.
const QString& qifPath() {
    static const QString path = [] {
        const QString p = bench::scratch().filePath(QStringLiteral("books.qif"));
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::QifFile::generate(Transactions)) < 0)
            qFatal("cannot write the QIF file");
        return p;
    }();
    return path;
}

// The benchmarks leave their results here for main. Each field keeps the last iteration's value,
// and 0 means that the benchmark has not run, for instance because a filter on the command line
// left it out.
struct Figures {
    double importPerSecond = 0;
    double scanPerSecond = 0;
    double bytesPerTransaction = 0;
    double exportPerSecond = 0;
} figures;

std::unique_ptr<AccountingDocument> importFile(const QString& path) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto reader = Translator::make(Translator::QIF, Translator::Read);
    reader->setDocument(document.get());
    reader->setImportFiles({path});
    int status = 0;
    // The handler writes into the local status, which is declared first and so outlives the
    // observation. Status starts at 0, so an import that never reports counts as failed too.
    NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [&](const Notification& n) {
        status = n.userInfo.value(Translator::StatusKey).toInt();
    });
    // No event loop runs between this call and the test of status, so the finish notification has
    // to arrive before the call returns.
    reader->internaliseInBackground(false);
    if (status != 1)
        qFatal("the import failed");
    return document;
}

void BM_QifImport(benchmark::State& state) {
    const QString& path = qifPath();
    for (auto _ : state) {
        bench::resetPeakResident();
        // The peak is reset first and the current size read second, so that the later peak less
        // this value is the growth of this import alone. A growth of 150,000,000 bytes would give
        // 1,500 bytes a transaction.
        const qint64 before = bench::residentBytes("VmRSS");
        QElapsedTimer timer;
        timer.start();
        auto document = importFile(path);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        figures.bytesPerTransaction = double(bench::residentBytes("VmHWM") - before) / Transactions;
        figures.importPerSecond = Transactions / seconds;
        state.PauseTiming();
        // The document is destroyed only after the time and the peak have been taken, so its
        // teardown counts in neither.
        document.reset();
        state.ResumeTiming();
    }
    state.counters["transactions_per_s"] = figures.importPerSecond;
    state.counters["peak_bytes_per_transaction"] = figures.bytesPerTransaction;
}

void BM_QifBareScan(benchmark::State& state) {
    const QString& path = qifPath();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const ImportText::Result text = ImportText::readFile(path);
        qsizetype lines = 0, records = 0;
        const QString& s = text.text;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('\n')) {
                ++lines;
                // A record ends with a caret that directly follows a newline. The text
                // "D1\nT2\n^\n" gives three lines and one record, and the bounds test covers a
                // newline at the very end.
                if (i + 1 < s.size() && s[i + 1] == QLatin1Char('^'))
                    ++records;
            }
        }
        // Without a use of the two counts the compiler could drop the loop, and the scan would
        // look faster than it is.
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(records);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        figures.scanPerSecond = Transactions / seconds;
    }
    state.counters["transactions_per_s"] = figures.scanPerSecond;
}

void BM_QifExport(benchmark::State& state) {
    // The import behind the export is done once, before the timed part, and the static keeps the
    // document should the library call this function again.
    static std::unique_ptr<AccountingDocument> document = importFile(qifPath());
    ObjectContext& context = *document->managedObjectContext();
    QList<Object*> accounts, categories, legs;
    LedgerAccount* checking = nullptr;
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerAccount::EntityName))) {
        auto* a = static_cast<LedgerAccount*>(o);
        const bool category = a->type() == AccountType::Income || a->type() == AccountType::Expense;
        (category ? categories : accounts) << a;
        if (a->name() == QStringLiteral("Checking"))
            checking = a;
    }
    // Only the legs on the Checking side are exported and counted; the opposite legs of their
    // entries do not raise the rate.
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerTransaction::EntityName)))
        if (static_cast<LedgerTransaction*>(o)->account() == checking)
            legs << o;
    const QVariantList segments{QIFWriter::segment(QIFWriter::AccountsSegment, accounts),
                                QIFWriter::segment(QIFWriter::CategoriesSegment, categories),
                                QIFWriter::segment(QIFWriter::TransactionsSegment, legs)};
    for (auto _ : state) {
        auto writer = Translator::make(Translator::QIF, Translator::Write);
        writer->setDocument(document.get());
        writer->setExportFile(bench::scratch().filePath(QStringLiteral("out.qif")));
        int status = 0;
        NotificationObservation finish(Translator::DidFinishNotification, writer.get(), [&](const Notification& n) {
            status = n.userInfo.value(Translator::StatusKey).toInt();
        });
        QElapsedTimer timer;
        timer.start();
        writer->externaliseSegments(segments);
        // The export finishes through the event loop, unlike the import above. If ten minutes pass
        // without a report, status is still 0 and the test below stops the run.
        runEventLoopUntil([&] { return status != 0; }, std::chrono::minutes(10));
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (status != 1)
            qFatal("the export failed");
        state.SetIterationTime(seconds);
        figures.exportPerSecond = legs.size() / seconds;
    }
    state.counters["transactions_per_s"] = figures.exportPerSecond;
}

} // namespace

// UseManualTime makes the library report the seconds given to SetIterationTime, so the setup
// inside an iteration stays out of the result.
BENCHMARK(BM_QifBareScan)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QifImport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QifExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    LocalInstants::readSystemZoneOnce(); // as the program starts
    QCoreApplication app(argc, argv);
    bench::runBenchmarks(argc, argv);
    if (figures.importPerSecond > 0 && figures.scanPerSecond > 0) {
        // Both rates cover the same number of transactions, so scan rate over import rate equals
        // import time over scan time: 2,000,000/s against 40,000/s is 50 times, within the goal.
        const double times = figures.scanPerSecond / figures.importPerSecond;
        std::printf("QIF import: %.0f transactions/s; bare scan: %.0f transactions/s; import takes %.1f times the "
                    "scan (goal: <= %.0f times): %s\n",
                    figures.importPerSecond, figures.scanPerSecond, times, ImportGoalTimes,
                    times <= ImportGoalTimes ? "met" : "not met");
        std::printf("Peak memory growth: %.0f bytes per transaction (goal: < 2,048): %s\n", figures.bytesPerTransaction,
                    figures.bytesPerTransaction < 2048 ? "met" : "not met");
    }
    if (figures.exportPerSecond > 0)
        std::printf("QIF export: %.0f transactions/s (goal: >= 100,000/s): %s\n", figures.exportPerSecond,
                    figures.exportPerSecond >= 100000 ? "met" : "not met");
    // A missed goal is only printed; the exit code stays 0.
    return 0;
}
