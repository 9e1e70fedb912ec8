// Opening a document's main window offscreen, with the program's own panes: the time from the document loaded to
// the first page (the accounts summary) or the loading view painted, whether the summary's first, time-limited load
// finished, the time until every balance and the net worth are painted, an amount committed to its account's new
// balance and net worth painted (a leg of the first and of the last account), and the time to build the source list,
// for a 100,000-entry SQLite document beside an empty one. For reference, a plain Decimal sum of every leg per
// account. Goals: the first page within 0.33 s on the first attempt; every balance within 1 s; a commit in a frame.
// Then the book saved in the program's own (binary) kind is reopened in a fresh process of this program, as a user
// starts it again: the seconds from the start of the open to the accounts summary painted with every balance whole
// and the net worth (what the user waits for), the seconds to the summary's first paint, and the resident memory
// once the Balance Sheet has also been run to its end. Goals: the reopen to whole balances within 0.75 s, the memory
// within 139 MB.
#include "app/PaneMakers.h"
#include "document/AccountingDocument.h"
#include "document/DocumentFiles.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LedgerViewController.h"
#include "model/CapitalGainsManager.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ReportTemplate.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"
#include "support/BenchRun.h"
#include "support/BookBuilder.h"
#include "uikit/OutlineController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace wf;

namespace {

// The books benchmark's book saved once as SQLite; an empty document beside it. The full book also in the binary
// kind, for the reopen.
QString binaryBookFile() { return bench::scratch().filePath(QStringLiteral("Books.ledger")); }

QString documentFile(bool full) {
    static QString paths[2];
    QString& path = paths[full];
    if (!path.isEmpty())
        return path;
    path = bench::scratch().filePath(full ? QStringLiteral("Books.ledgersql") : QStringLiteral("Empty.ledgersql"));
    Error error;
    if (full) {
        CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
        gains.disableCapitalGainCalculations();
        bench::Book book = bench::buildBook(bench::bookEntries());
        gains.enableCapitalGainCalculations();
        // The book's one ledger is the general ledger, whose accounts the source list shows.
        book.context->undoManager()->disableUndoRegistration();
        book.library->setGeneralLedger(book.library->ledgers().first());
        book.context->undoManager()->enableUndoRegistration();
        // Stamped as the program writes it, so it opens without the upgrade assistant.
        book.context->setMetadata(
            {{MetadataKey::DocumentVersion, qulonglong(3)}, {MetadataKey::ApplicationVersion, qulonglong(40)}});
        if (!book.context->saveTo(path, StoreKind::SQLite, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
        // The reopened book has its Balance Sheet, which the reopen runs.
        book.context->undoManager()->disableUndoRegistration();
        bench::addBuiltInReport(book, QStringLiteral("BalanceSheet"));
        book.context->undoManager()->enableUndoRegistration();
        if (!book.context->saveTo(binaryBookFile(), StoreKind::Binary, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
    } else {
        auto document = AccountingDocument::makeUntitled(AccountingDocument::SQLTypeName);
        if (!document->saveToURL(path, AccountingDocument::SQLTypeName, SaveOperation::SaveAs, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
    }
    return path;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The program's summary, noting the answer of its first load (the window's time-limited try).
class NotedSummary : public LedgerViewController {
public:
    using LedgerViewController::LedgerViewController;
    static inline int firstAnswer = -1;
    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) override {
        const bool done = LedgerViewController::reloadWithTimeout(budget, delegate);
        if (firstAnswer < 0)
            firstAnswer = done ? 1 : 0;
        return done;
    }
};

void registerNotedPanes() {
    registerPaneMakers();
    PaneRegistry::shared().setMaker(PaneKind::Ledgers, [](AccountingDocument* document) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<NotedSummary>(document));
    });
}

void BM_MainWindow(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    const QString path = documentFile(full);
    double firstPage = 0, sourceList = 0, allBalances = 0, commitFirst = -1, commitLast = -1, decimalSums = 0;
    int firstAttempt = -1;
    qsizetype rowCount = 0;
    for (auto _ : state) {
        Error error;
        auto document = AccountingDocument::open(path, &error);
        if (!document || !document->accountingLibrary()) {
            state.SkipWithError(qPrintable(error.localizedDescription()));
            break;
        }
        QElapsedTimer timer;
        timer.start();
        {
            NotedSummary::firstAnswer = -1;
            AccountingLibraryWindowController window(document.get(), nullptr);
            window.showWindow();
            // Painted at once, as the screen would show it.
            window.window()->repaint();
            firstPage = seconds(timer);
            firstAttempt = NotedSummary::firstAnswer;
            auto* summary = dynamic_cast<LedgerViewController*>(window.viewController());
            if (!summary) {
                state.SkipWithError("the summary is not the first page");
                break;
            }
            // Loaded first (the loading view may stand while the first try goes on), then every balance walked.
            runEventLoopUntil(
                [&] {
                    return summary->summary().isLoaded() &&
                           !summary->summary().tree().isRunningBalanceWalking(LedgerSummary::BalanceKey);
                },
                std::chrono::seconds(600));
            window.window()->repaint();
            allBalances = seconds(timer);
            // An amount committed to a leg of the first and of the last account, until the window shows it.
            const QList<LedgerAccount*> accounts = summary->summary().fetchAccounts();
            auto commit = [&](LedgerAccount* account, bool last) {
                // The account's legs themselves: the summary lists them only under an account with sub-accounts.
                const QList<LedgerTransaction*> legs = account->transactions();
                if (legs.isEmpty())
                    return -1.0;
                LedgerTransaction* leg = last ? legs.last() : legs.first();
                QElapsedTimer commitTimer;
                commitTimer.start();
                leg->setAmount(leg->amount() + 1);
                window.window()->repaint();
                return seconds(commitTimer);
            };
            LedgerAccount* firstWithLegs = nullptr;
            LedgerAccount* lastWithLegs = nullptr;
            for (LedgerAccount* account : accounts)
                if (summary->summary().accountRow(account) && !account->transactions().isEmpty()) {
                    if (!firstWithLegs)
                        firstWithLegs = account;
                    lastWithLegs = account;
                }
            commitFirst = firstWithLegs ? commit(firstWithLegs, false) : -1;
            commitLast = lastWithLegs ? commit(lastWithLegs, true) : -1;
            // Reference: every leg of every account summed as Decimals.
            QElapsedTimer sumTimer;
            sumTimer.start();
            Decimal checksum;
            for (LedgerAccount* account : accounts) {
                Decimal sum;
                for (LedgerTransaction* leg : account->transactions())
                    if (auto amount = leg->currencyAmount().amount())
                        sum = sum.adding(*amount);
                checksum = checksum.adding(sum);
            }
            decimalSums = seconds(sumTimer);
            benchmark::DoNotOptimize(checksum);
            timer.restart();
            window.sourceList().reload();
            sourceList = seconds(timer);
            std::function<qsizetype(const OutlineItem*)> rows = [&](const OutlineItem* item) {
                qsizetype count = 0;
                if (item->expandable())
                    for (const OutlineItemPtr& child : item->items())
                        count += 1 + rows(child.get());
                return count;
            };
            rowCount = rows(window.sourceList().tree().get());
            window.close();
        }
        document.reset();
    }
    state.counters["first_page_s"] = firstPage;
    state.counters["first_attempt_yes"] = firstAttempt;
    state.counters["all_balances_s"] = allBalances;
    state.counters["commit_first_account_s"] = commitFirst;
    state.counters["commit_last_account_s"] = commitLast;
    state.counters["decimal_sums_s"] = decimalSums;
    state.counters["source_list_s"] = sourceList;
    state.counters["source_list_rows"] = double(rowCount);
    state.SetLabel(full ? "100,000 entries" : "empty");
}

// The child's side of the reopen: the document opened, its window shown with the summary painted, its balances
// walked to the end and painted, then the Balance Sheet run. Prints the seconds to the summary's first paint, to
// every balance and the net worth painted, and the resident bytes.
constexpr const char* ReopenVariable = "WF_MAIN_WINDOW_REOPEN";

int reopenInThisProcess(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    Error error;
    auto document = AccountingDocument::open(path, &error);
    std::fprintf(stderr, "open %.3f\n", seconds(timer));
    if (!document || !document->accountingLibrary()) {
        std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    AccountingLibraryWindowController window(document.get(), nullptr);
    window.showWindow();
    window.window()->repaint();
    const double toSummary = seconds(timer);
    auto* summary = dynamic_cast<LedgerViewController*>(window.viewController());
    if (!summary) {
        std::fprintf(stderr, "the summary is not the first page\n");
        return 1;
    }
    // Every balance whole as in the main window benchmark (after the loading view, should the first try not end),
    // then painted with the net worth.
    LedgerSummary& figures = summary->summary();
    runEventLoopUntil(
        [&] { return figures.isLoaded() && !figures.tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); },
        std::chrono::seconds(600));
    window.window()->repaint();
    const double toBalances = seconds(timer);
    if (!figures.netWorth()) {
        std::fprintf(stderr, "the summary shows no net worth\n");
        return 1;
    }
    std::shared_ptr<Report> sheet;
    for (const std::shared_ptr<Report>& r : reports(document->accountingLibrary()))
        if (r->reportTemplate()->identifier() == QStringLiteral("BalanceSheet"))
            sheet = r;
    if (!sheet) {
        std::fprintf(stderr, "no Balance Sheet\n");
        return 1;
    }
    sheet->prepareToFetchRecords();
    while (sheet->fetchNextRecord()) {
    }
    window.window()->repaint();
    std::printf("%.6f %.6f %lld\n", toSummary, toBalances, static_cast<long long>(bench::residentBytes("VmRSS")));
    return 0;
}

void BM_Reopen(benchmark::State& state) {
    documentFile(true);
    double toSummary = 0, toBalances = 0, resident = 0;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ReopenVariable), binaryBookFile());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        const QStringList f = child.waitForFinished(-1) && child.exitCode() == 0
                                  ? QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '))
                                  : QStringList();
        if (f.size() != 3) {
            state.SkipWithError("the child failed");
            return;
        }
        toSummary = f[0].toDouble();
        toBalances = f[1].toDouble();
        resident = f[2].toDouble();
        std::printf("reopen of the binary book to every balance and the net worth painted %.3f s (goal <= 0.75 s), "
                    "to the accounts summary's first paint %.3f s; resident memory with the book open and the "
                    "Balance Sheet run %.0f MB (goal <= 139 MB)\n",
                    toBalances, toSummary, resident / 1e6);
    }
    state.counters["reopen_to_balances_s"] = toBalances;
    state.counters["reopen_to_summary_s"] = toSummary;
    state.counters["resident_MB"] = resident / 1e6;
}

} // namespace

BENCHMARK(BM_Reopen)->Iterations(1)->Unit(benchmark::kSecond);

// The empty document runs again last, once the first window has warmed up the toolkit.
BENCHMARK(BM_MainWindow)->Arg(0)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerNotedPanes();
    if (const QString path = qEnvironmentVariable(ReopenVariable); !path.isEmpty()) {
        UserDefaults::useTestConfiguration(bench::scratch().filePath(QStringLiteral("Wrenfold.conf")));
        return reopenInThisProcess(path);
    }
    return bench::runBenchmarks(argc, argv);
}
