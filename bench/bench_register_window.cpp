// The register of a 100,000-leg bank account as the user meets it in a main window offscreen, each figure until the
// window has painted it: the account chosen in the source list to its first rows (and whether the window's
// time-limited first try finished, so that no loading view was shown) and the memorizing of its rows for auto-fill
// that follows them, then in that register a header click to sort by amount and back to date, a switch to the
// scheduled view and back, a text-size change, and a search through every row; last, the first rows of the same
// register in a new window with memorizing turned off.
#include "app/PaneMakers.h"
#include "document/AccountingDocument.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LedgerViewController.h"
#include "model/LedgerAccount.h"
#include "platform/core/RunLoop.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterSearch.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/BenchRun.h"
#include "support/RegisterBook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace wf;

namespace {

constexpr int Legs = 100000;

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The program's register pane, noting the answer of its first load (the window's time-limited try).
class NotedRegister : public RegisterLibraryPane {
public:
    using RegisterLibraryPane::RegisterLibraryPane;
    static inline int firstAnswer = -1;
    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) override {
        const bool done = RegisterLibraryPane::reloadWithTimeout(budget, delegate);
        if (firstAnswer < 0)
            firstAnswer = done ? 1 : 0;
        return done;
    }
};

// The first rows of the account's register in the window, painted.
double openRegister(AccountingLibraryWindowController& window, LedgerAccount* account) {
    QElapsedTimer timer;
    timer.start();
    window.loadAccounts({account});
    window.window()->repaint();
    return seconds(timer);
}

qsizetype memorizedCount(LedgerAccount* account) {
    return account->membersForKey<ManagedObject>(QStringLiteral("templateTransactions")).size();
}

// The first rows of the register of a new book's bank account in a new window, with the account's memorizing on
// or turned off through the register's own setting.
double firstRowsOfNewBook(bool memorizing) {
    std::mt19937_64 random(20240305);
    bench::RegisterBook book = bench::makeRegisterBook(random, Legs);
    LedgerTransactionsViewController settings(book.document.get());
    settings.setAccounts({book.bank});
    if (!memorizing)
        settings.setUserDefaultsValue(false, QStringLiteral("AutoupdatesTemplateTransactions"));
    AccountingLibraryWindowController window(book.document.get(), nullptr);
    window.showWindow();
    window.window()->resize(1400, 900);
    window.window()->repaint();
    QCoreApplication::processEvents();
    const double firstRows = openRegister(window, book.bank);
    window.close();
    QCoreApplication::processEvents();
    return firstRows;
}

bool walksDone(LedgerTransactionsViewController& controller) {
    auto& tree = *controller.outlineController();
    return !tree.isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey) &&
           !tree.isRunningBalanceWalking(LedgerTransactionsViewController::ClearedBalanceKey) &&
           !tree.isRunningBalanceWalking(LedgerTransactionsViewController::CurrentBalanceKey);
}

void BM_RegisterWindow(benchmark::State& state) {
    for (auto _ : state) {
        std::mt19937_64 random(20240305);
        bench::RegisterBook book = bench::makeRegisterBook(random, Legs);
        AccountingLibraryWindowController window(book.document.get(), nullptr);
        window.showWindow();
        window.window()->resize(1400, 900);
        window.window()->repaint();
        // The accounts summary first, with its balances, as a user would find it.
        if (auto* summary = dynamic_cast<LedgerViewController*>(window.viewController()))
            runEventLoopUntil(
                [&] { return !summary->summary().tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); },
                std::chrono::seconds(600));
        QCoreApplication::processEvents();

        // The click on the account: its register, painted.
        NotedRegister::firstAnswer = -1;
        QElapsedTimer timer;
        timer.start();
        const double firstRows = openRegister(window, book.bank);
        const int firstAnswer = NotedRegister::firstAnswer;
        auto* pane = dynamic_cast<RegisterLibraryPane*>(window.viewController());
        LedgerTransactionsPane* rows = pane ? pane->registerView() : nullptr;
        if (!rows) {
            state.SkipWithError("the register is not the pane in front");
            break;
        }
        LedgerTransactionsViewController& controller = rows->controller();
        QWidget* viewport = rows->outlineView()->viewport();
        runEventLoopUntil([&] { return walksDone(controller) && !controller.memorizer().isMemorizing(); },
                          std::chrono::seconds(600));
        const double memorized = seconds(timer);
        const qsizetype memorizedNames = memorizedCount(book.bank);
        QCoreApplication::processEvents();

        // A header click, until the rows in sight are painted in their new order.
        auto click = [&](const QString& identifier) {
            const int section = rows->tableColumnIdentifiers().indexOf(identifier);
            QElapsedTimer t;
            t.start();
            if (section >= 0)
                emit rows->outlineView()->header()->sectionClicked(
                    rows->outlineView()->header()->logicalIndex(section));
            viewport->repaint();
            const double s = seconds(t);
            runEventLoopUntil([&] { return walksDone(controller); }, std::chrono::seconds(600));
            QCoreApplication::processEvents();
            return s;
        };
        const double byAmount = click(QStringLiteral("debitAmount"));
        const double byDate = click(QStringLiteral("date"));

        timer.restart();
        rows->switchViewType(LedgerTransactionsViewController::ScheduledViewType);
        viewport->repaint();
        const double toScheduled = seconds(timer);
        timer.restart();
        rows->switchViewType(LedgerTransactionsViewController::LedgerViewType);
        viewport->repaint();
        const double toLedger = seconds(timer);
        runEventLoopUntil([&] { return walksDone(controller); }, std::chrono::seconds(600));
        QCoreApplication::processEvents();

        timer.restart();
        rows->changeTextSize(14);
        viewport->repaint();
        const double textSize = seconds(timer);
        QCoreApplication::processEvents();

        timer.restart();
        rows->performSearch(QStringLiteral("flagged"));
        runEventLoopUntil([&] { return !controller.search().isSearching(); }, std::chrono::seconds(600));
        viewport->repaint();
        const double search = seconds(timer);
        qint64 shown = 0;
        for (OutlineItem* row : rows->visibleRows())
            shown += row->expandable() ? 0 : 1;
        rows->showAll();
        QCoreApplication::processEvents();
        window.close();
        // With and without memorizing alike: new books in new windows, in turn, the better of two each.
        double firstRowsMemorizing = 1e9;
        double firstRowsUnmemorized = 1e9;
        for (int round = 0; round < 2; ++round) {
            firstRowsUnmemorized = std::min(firstRowsUnmemorized, firstRowsOfNewBook(false));
            firstRowsMemorizing = std::min(firstRowsMemorizing, firstRowsOfNewBook(true));
        }

        std::printf("\nregister of %d legs in a main window, each until painted (book built in %.1f s)\n", Legs,
                    book.buildSeconds);
        std::printf("  first rows from the click on the account: %.3f s, first try within the budget: %s "
                    "(goals: <= 0.33 s, YES: no loading view)\n",
                    firstRows, firstAnswer == 1 ? "YES" : "NO");
        std::printf("  memorizing the rows for auto-fill: %lld names, the last %.3f s after the click\n",
                    static_cast<long long>(memorizedNames), memorized);
        std::printf("  first rows of a new book in a new window, better of two: with memorizing %.3f s, with it "
                    "turned off %.3f s (goal: no later with it)\n",
                    firstRowsMemorizing, firstRowsUnmemorized);
        std::printf("  re-sort by amount %.3f s (goal <= 0.1 s)\n", byAmount);
        std::printf("  re-sort by date %.3f s (goal <= 0.1 s)\n", byDate);
        std::printf("  view switch to the scheduled view %.3f s, back to the ledger %.3f s (goal <= 0.1 s each)\n",
                    toScheduled, toLedger);
        std::printf("  text-size change %.3f s (goal <= 0.1 s)\n", textSize);
        std::printf("  search of all rows %.3f s, %lld rows found (goal <= 0.1 s)\n", search,
                    static_cast<long long>(shown));
        state.counters["first_rows_s"] = firstRows;
        state.counters["first_attempt_yes"] = firstAnswer == 1 ? 1 : 0;
        state.counters["first_rows_memorizing_s"] = firstRowsMemorizing;
        state.counters["first_rows_unmemorized_s"] = firstRowsUnmemorized;
        state.counters["memorized_s"] = memorized;
        state.counters["sort_amount_s"] = byAmount;
        state.counters["sort_date_s"] = byDate;
        state.counters["to_scheduled_s"] = toScheduled;
        state.counters["to_ledger_s"] = toLedger;
        state.counters["text_size_s"] = textSize;
        state.counters["search_s"] = search;
    }
}

} // namespace

BENCHMARK(BM_RegisterWindow)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerPaneMakers();
    PaneRegistry::shared().setMaker(PaneKind::Accounts, [](AccountingDocument* document) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<NotedRegister>(document));
    });
    return bench::runBenchmarks(argc, argv);
}
