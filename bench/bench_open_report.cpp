// Opening a book of 100,000 journal entries (WF_BENCH_ENTRIES for another size) from each store kind and running
// its Balance Sheet to the end, beside a bare pass that reads the file's bytes and adds every leg's amount as a
// Decimal. Prints the seconds of the open, of the sheet and of both, the peak resident growth, the heap the open
// book holds per object and the ratio to the bare pass. Goals for the binary store: open and sheet within 0.3 s and
// 180 MB of peak resident growth at 100,000 entries, within 3 s and 1.5 GB at 1,000,000; the SQLite and XML stores
// within 0.8 s at 100,000 entries, and, where the plain-text ledger tool is installed, within half its wall time
// to parse and balance the same book, taken in the same run. Each open runs in a fresh process of this program, so
// that its peak is its own.
#include "document/Document.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/DocumentModel.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ReportTemplate.h"
#include "platform/core/Decimal.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"
#include "support/BenchRun.h"
#include "support/BookBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace wf;

namespace {

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The book's files and every leg's amount, made once; the book itself is let go before anything is timed.
struct Files {
    std::map<StoreKind, QString> paths;
    std::vector<double> amounts;
    // The same book as a plain-text ledger journal, in one commodity: the comparison is of reading and adding.
    QString journal;
};

void writeJournal(ObjectContext& context, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray text;
    for (ManagedObject* o : context.executeFetch(FetchRequest(JournalEntry::EntityName))) {
        const auto* entry = static_cast<JournalEntry*>(o);
        text += entry->date().date().toString(Qt::ISODate).toLatin1() + ' ' + entry->explanation().toUtf8() + '\n';
        // In the base currency, the last leg's amount left for the tool to work out, so rounding cannot unbalance.
        const QList<LedgerTransaction*> legs = entry->transactions();
        for (qsizetype i = 0; i < legs.size(); ++i) {
            const LedgerAccount* account = legs[i]->account();
            text += "    " + (account ? account->name() : QStringLiteral("Unassigned")).toUtf8();
            if (i + 1 < legs.size())
                text += "  " + QByteArray::number(legs[i]->baseCurrencyAmount(), 'f', 2);
            text += '\n';
        }
        text += '\n';
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
}

const Files& files() {
    static const Files made = [] {
        Files f;
        CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
        gains.disableCapitalGainCalculations();
        bench::Book book = bench::buildBook(bench::bookEntries());
        gains.enableCapitalGainCalculations();
        book.context->setUndoManager(nullptr);
        bench::addBuiltInReport(book, QStringLiteral("BalanceSheet"));
        for (ManagedObject* o : book.context->executeFetch(FetchRequest(LedgerTransaction::EntityName)))
            f.amounts.push_back(static_cast<LedgerTransaction*>(o)->amount());
        for (StoreKind kind : {StoreKind::Binary, StoreKind::SQLite, StoreKind::XML}) {
            const QString path =
                bench::scratch().filePath(QStringLiteral("OpenReport.") + Document::extensionForStoreKind(kind));
            Error error;
            if (!book.context->saveTo(path, kind, &error))
                qFatal("%s", qPrintable(error.localizedDescription()));
            f.paths[kind] = path;
        }
        f.journal = bench::scratch().filePath(QStringLiteral("OpenReport.journal"));
        writeJournal(*book.context, f.journal);
        return f;
    }();
    return made;
}

// The least a reader of the file could do: its bytes read, every leg's amount added as a Decimal.
// The plain-text ledger tool's parse and balance of the same book, when it is installed; 0 when it is not.
double ledgerToolPass() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ledger"));
    if (tool.isEmpty())
        return 0;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(tool, {QStringLiteral("-f"), files().journal, QStringLiteral("balance")});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return 0;
    return seconds(timer);
}

double barePass(const QString& path, Decimal* total) {
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    benchmark::DoNotOptimize(bytes.constData());
    Decimal sum;
    for (double amount : files().amounts)
        sum = sum.adding(Decimal::fromDouble(amount));
    *total = sum;
    return seconds(timer);
}

std::shared_ptr<Report> balanceSheet(AccountingLibrary* library) {
    for (const std::shared_ptr<Report>& r : reports(library))
        if (r->reportTemplate()->identifier() == QStringLiteral("BalanceSheet"))
            return r;
    return nullptr;
}

struct Opened {
    double open = 0, sheet = 0, perObject = 0, peak = 0;
    qsizetype objects = 0;
    QString error;
};

// One open and Balance Sheet in this process.
Opened openAndRun(const QString& path) {
    Opened o;
    const qint64 residentBefore = bench::residentBytes("VmRSS");
    bench::resetPeakResident();
    const size_t heapBefore = bench::heapInUse();
    QElapsedTimer timer;
    timer.start();
    ObjectContext context(documentModel());
    context.setUndoManager(nullptr);
    Error error;
    if (!context.open(path, &error)) {
        o.error = error.localizedDescription();
        return o;
    }
    o.open = seconds(timer);
    o.objects = context.registeredObjectCount();
    o.perObject = double(bench::heapInUse() - heapBefore) / double(o.objects);
    const QList<ManagedObject*> libraries = context.executeFetch(FetchRequest(AccountingLibrary::EntityName));
    const std::shared_ptr<Report> report =
        libraries.isEmpty() ? nullptr : balanceSheet(static_cast<AccountingLibrary*>(libraries.first()));
    if (!report) {
        o.error = QStringLiteral("no Balance Sheet");
        return o;
    }
    timer.restart();
    report->prepareToFetchRecords();
    while (report->fetchNextRecord()) {
    }
    o.sheet = seconds(timer);
    o.peak = double(bench::residentBytes("VmHWM") - residentBefore);
    return o;
}

// The same in a fresh process of this program, as a user's open meets it: no memory left over from making the
// book, so the peak is the open's own.
constexpr const char* ChildVariable = "WF_OPEN_REPORT_FILE";

Opened openInChild(const QString& path) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), path);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    Opened o;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        o.error = QStringLiteral("the child failed: ") + QString::fromLocal8Bit(child.readAllStandardError());
        return o;
    }
    const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (f.size() != 5) {
        o.error = QStringLiteral("the child said nothing");
        return o;
    }
    o.open = f[0].toDouble();
    o.sheet = f[1].toDouble();
    o.objects = f[2].toLongLong();
    o.perObject = f[3].toDouble();
    o.peak = f[4].toDouble();
    return o;
}

void BM_OpenAndBalanceSheet(benchmark::State& state) {
    const StoreKind kind = StoreKind(state.range(0));
    const QString path = files().paths.at(kind);
    double open = 0, sheet = 0, bare = 1e9, peak = 0, perObject = 0;
    qsizetype objects = 0;
    for (auto _ : state) {
        Decimal total;
        for (int round = 0; round < 3; ++round)
            bare = std::min(bare, barePass(path, &total));
        const Opened o = openInChild(path);
        if (!o.error.isEmpty()) {
            state.SkipWithError(qPrintable(o.error));
            return;
        }
        open = o.open;
        sheet = o.sheet;
        objects = o.objects;
        perObject = o.perObject;
        peak = o.peak;
        const double ledger = kind == StoreKind::Binary ? ledgerToolPass() : 0;
        const bool million = bench::bookEntries() >= 1000000;
        const QString goal = kind != StoreKind::Binary ? QStringLiteral(" (goal <= 0.8 s at 100,000 entries)")
                             : million                 ? QStringLiteral(" (goal <= 3 s, <= 1500 MB)")
                                                       : QStringLiteral(" (goal <= 0.3 s, <= 180 MB)");
        std::printf("%s: open %.3f s + Balance Sheet %.3f s = %.3f s (bare pass %.3f s, ratio %.1f); %lld objects, "
                    "%.0f heap bytes per object after open, peak resident growth %.0f MB%s\n",
                    qPrintable(PersistentStore::kindName(kind)), open, sheet, open + sheet, bare, (open + sheet) / bare,
                    static_cast<long long>(objects), perObject, peak / 1e6, qPrintable(goal));
        if (ledger > 0)
            std::printf("  the plain-text ledger tool on the same book: %.3f s; open and sheet are %.2f of it (goal <= "
                        "0.5)\n",
                        ledger, (open + sheet) / ledger);
        else if (kind == StoreKind::Binary)
            std::printf("  the plain-text ledger tool is not installed (or failed): no comparison\n");
    }
    state.counters["objects"] = double(objects);
    state.counters["open_s"] = open;
    state.counters["sheet_s"] = sheet;
    state.counters["open_sheet_s"] = open + sheet;
    state.counters["bare_pass_s"] = bare;
    state.counters["ratio_to_bare"] = (open + sheet) / bare;
    state.counters["heap_bytes_per_object"] = perObject;
    state.counters["peak_resident_growth_MB"] = peak / 1e6;
    state.SetLabel(PersistentStore::kindName(kind).toStdString());
}

} // namespace

BENCHMARK(BM_OpenAndBalanceSheet)
    ->Arg(int(StoreKind::Binary))
    ->Arg(int(StoreKind::SQLite))
    ->Arg(int(StoreKind::XML))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (const QString path = qEnvironmentVariable(ChildVariable); !path.isEmpty()) {
        UserDefaults::useTestConfiguration(bench::scratch().filePath(QStringLiteral("Wrenfold.conf")));
        const Opened o = openAndRun(path);
        if (!o.error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(o.error));
            return 1;
        }
        std::printf("%.6f %.6f %lld %.1f %.0f\n", o.open, o.sheet, static_cast<long long>(o.objects), o.perObject,
                    o.peak);
        return 0;
    }
    return bench::runBenchmarks(argc, argv);
}
