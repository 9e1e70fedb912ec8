// A QIF import into a bank account whose register is open, beside the same import with no register open: a file
// of 3,000 transactions (WF_BENCH_IMPORT) into an account of 1,000 legs (WF_BENCH_LEGS), through the road the
// import assistant drives (read, matching, the import in slices), first with no window, then with the account's
// register shown in two main windows offscreen, each sorted by Balance, timed until both show the new rows in their
// places. Each import is undone after. The two sides run in turn, WF_BENCH_RUNS pairs (5), and the figure is the
// median of the pairs' ratios. Goal: the open registers make the import take at most 1.5 times as long.
#include "app/PaneMakers.h"
#include "document/AccountingDocument.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "model/AccountingLibrary.h"
#include "model/LedgerAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/BenchRun.h"
#include "support/QifFile.h"
#include "support/RegisterBook.h"
#include "translators/ImportController.h"
#include "translators/Translator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

using namespace wf;

namespace {

int setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The median of each side's runs (WF_BENCH_RUNS, 5): one import is a fraction of a second, and a single run of
// either side moves with whatever else the machine does.
double median(std::vector<double> runs) {
    if (runs.empty())
        return 0;
    std::sort(runs.begin(), runs.end());
    const std::size_t n = runs.size();
    return n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
}

struct Figures {
    std::vector<double> withoutRegister;
    std::vector<double> withRegisters;
    std::vector<double> ratios; // of each pair of runs
    qsizetype rowsShown = 0;
    qsizetype legsAfter = 0;
} figures;

const QString& qifPath() {
    static const QString path = [] {
        const QString p = bench::scratch().filePath(QStringLiteral("import.qif"));
        // Dated after the book's own legs, as a new statement is, so that none is taken for one already there.
        QByteArray text = bench::QifFile::generate(setting("WF_BENCH_IMPORT", 3000), 20261217);
        text.replace("/2000\r\n", "/2028\r\n").replace("/2001\r\n", "/2029\r\n");
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            qFatal("the QIF file could not be written");
        return p;
    }();
    return path;
}

bench::RegisterBook& book() {
    static bench::RegisterBook made = [] {
        std::mt19937_64 random(20261217);
        return bench::makeRegisterBook(random, setting("WF_BENCH_LEGS", 1000));
    }();
    return made;
}

// Whether the open registers have placed what the import brought; none while no register is open.
std::function<bool()> settled;

// Read, matched into the book's bank account and imported in slices, as the assistant does; the time to the end.
double importOnce() {
    AccountingDocument& document = *book().document;
    QElapsedTimer timer;
    timer.start();
    auto imported = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    auto reader = Translator::make(Translator::QIF, Translator::Read);
    reader->setDocument(imported.get());
    reader->setImportFiles({qifPath()});
    int read = 0;
    NotificationObservation readEnd(Translator::DidFinishNotification, reader.get(), [&](const Notification& n) {
        read = n.userInfo.value(Translator::StatusKey).toInt();
    });
    reader->internaliseInBackground(true);
    runEventLoopUntil([&] { return read != 0; }, std::chrono::minutes(30));
    if (read != 1)
        qFatal("the QIF file was not read");
    auto controller = ImportController::create();
    controller->setDocument(&document);
    controller->setImportedDocument(imported.get());
    controller->setImportAccount(book().bank);
    // The file's own account is the book's: matched to it, as the assistant's accounts page does.
    for (LedgerAccount* account : imported->accountingLibrary()->accounts())
        if (account->name() == book().bank->name())
            controller->selectMatch(book().bank, account);
    runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }, std::chrono::minutes(30));
    int status = 0;
    NotificationObservation importEnd(ImportController::DidFinishImportingNotification, controller.get(),
                                      [&](const Notification& n) { status = n.userInfo.value("status").toInt(); });
    controller->importInBackground(true);
    runEventLoopUntil([&] { return status != 0; }, std::chrono::minutes(60));
    if (status != 1)
        qFatal("the import failed");
    // Timed until the open registers show the import's rows in their places.
    if (settled)
        runEventLoopUntil(settled, std::chrono::minutes(30));
    const double s = seconds(timer);
    figures.legsAfter = book().bank->transactions().size();
    return s;
}

void undoImport() {
    UndoManager* undo = book().document->undoManager();
    if (!undo->canUndo())
        qFatal("the import left nothing to undo");
    undo->undo();
    QCoreApplication::processEvents();
}

// The balances walked and the loaded rows memorized: the register's own work after a load or a change is done.
bool walksDone(LedgerTransactionsViewController& controller) {
    return !controller.outlineController()->isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey) &&
           !controller.memorizer().isMemorizing();
}

// A main window showing the bank account's register, sorted by Balance with a header click.
std::unique_ptr<AccountingLibraryWindowController> registerWindow() {
    auto window = std::make_unique<AccountingLibraryWindowController>(book().document.get(), nullptr);
    window->showWindow();
    window->window()->resize(1200, 800);
    window->loadAccounts({book().bank});
    auto* pane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
    LedgerTransactionsPane* rows = pane ? pane->registerView() : nullptr;
    if (!rows)
        qFatal("the register is not the pane in front");
    runEventLoopUntil([&] { return walksDone(rows->controller()); }, std::chrono::minutes(5));
    const int section = rows->tableColumnIdentifiers().indexOf(LedgerTransactionsViewController::BalanceKey);
    if (section < 0)
        qFatal("the register has no Balance column");
    emit rows->outlineView()->header()->sectionClicked(rows->outlineView()->header()->logicalIndex(section));
    if (!rows->controller().sortsByBalance())
        qFatal("the register is not sorted by Balance");
    runEventLoopUntil([&] { return walksDone(rows->controller()); }, std::chrono::minutes(5));
    return window;
}

// One import with no register open, undone.
double importWithoutRegister() {
    const double s = importOnce();
    undoImport();
    return s;
}

// One import with the register shown in two windows sorted by Balance, opened for it and closed after.
double importWithRegisters() {
    auto first = registerWindow();
    auto second = registerWindow();
    settled = [&] {
        for (auto* window : {first.get(), second.get()})
            if (dynamic_cast<RegisterLibraryPane*>(window->viewController())->registerView()->controller().isSortHeld())
                return false;
        return true;
    };
    const double s = importOnce();
    settled = nullptr;
    auto* pane = dynamic_cast<RegisterLibraryPane*>(first->viewController());
    LedgerTransactionsViewController& controller = pane->registerView()->controller();
    runEventLoopUntil([&] { return walksDone(controller); }, std::chrono::minutes(30));
    figures.rowsShown = controller.outlineController()->totalNumberOfItems();
    undoImport();
    first->close();
    second->close();
    return s;
}

// The two sides in turn, so that a stretch of a slower machine falls on both alike.
void BM_ImportWithAndWithoutRegisters(benchmark::State& state) {
    qifPath();
    // The book as the program leaves it once its register has been shown: the register memorizes its rows.
    registerWindow()->close();
    // Once untimed: the first import makes the file's categories.
    importWithoutRegister();
    for (auto _ : state) {
        figures.withoutRegister.push_back(importWithoutRegister());
        figures.withRegisters.push_back(importWithRegisters());
        figures.ratios.push_back(figures.withRegisters.back() / figures.withoutRegister.back());
        state.SetIterationTime(figures.withRegisters.back());
    }
}

} // namespace

BENCHMARK(BM_ImportWithAndWithoutRegisters)
    ->Iterations(setting("WF_BENCH_RUNS", 5))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerPaneMakers();
    const int status = bench::runBenchmarks(argc, argv);
    const double without = median(figures.withoutRegister), with = median(figures.withRegisters);
    if (without > 0 && with > 0)
        std::printf("\nimport of %d QIF transactions into an account of %d legs, %zu pairs of runs in turn: median "
                    "%.2f s with no register open, %.2f s with its register open in two windows sorted by Balance "
                    "(%lld rows): %.2f times, median of the pairs' ratios (goal <= 1.5); the account holds %lld legs "
                    "after the import\n",
                    setting("WF_BENCH_IMPORT", 3000), setting("WF_BENCH_LEGS", 1000), figures.ratios.size(), without,
                    with, static_cast<long long>(figures.rowsShown), median(figures.ratios),
                    static_cast<long long>(figures.legsAfter));
    return status;
}
