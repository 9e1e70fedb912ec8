// The budgets pane's figures on the benchmark book: every line's figures for the first screen beside a plain
// decimal sum of the same legs, and the figures again after one leg's amount changes. The currencies pane on a
// document of 5,000 currencies: its first screen painted offscreen, and a search's longest slice and total beside
// a plain case-insensitive scan of the same cells' texts.
#include "document/AccountingDocument.h"
#include "foundation/Formatter.h"
#include "library/BudgetOutline.h"
#include "library/ui/CurrenciesViewController.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/Currency.h"
#include "model/LedgerTransaction.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/BookBuilder.h"

#include "uikit/ui/OutlineItemModel.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>

using namespace wf;

namespace {

// Three measures are taken one after another in each round, and each ends up in its own counter.
// The framework's own time for the round also covers the outline's setup and the search for a leg
// to edit, so the counters are the figures to read.
void BM_BudgetFigures(benchmark::State& state) {
    bench::Book book = bench::buildBook(bench::bookEntries());
    // Held in an optional so that the pause can be ended by reset() once the budget is made, well
    // before the function ends. The timed edit further down then runs with undo no longer paused
    // from here.
    std::optional<UndoManager::Paused> paused(book.context->undoManager());
    auto* budget = book.context->insert<Budget>(Budget::EntityName);
    budget->setName(QStringLiteral("Bench"));
    budget->setLibrary(book.library);
    // One flat monthly line of 100 for every account in the book, bank, cash and card accounts
    // included, though the passes below read the income and expense groups alone.
    for (LedgerAccount* account : book.accounts) {
        auto* line = book.context->insert<BudgetAmount>(BudgetAmount::EntityName);
        line->setAccount(account);
        line->setFrequency(fourCC("Mnth"));
        line->setAmount(100);
        line->setType(BudgetAmount::FlatAmount);
        line->setBudget(budget);
    }
    // Settles the inserts now. The timed edit calls the same method, and would otherwise pay for
    // these objects as well.
    book.context->processPendingChanges();
    paused.reset();
    // buildBook starts on 1 January 2020 and enters 40 entries a day, so this leap year covers 366
    // x 40 = 14,640 of the default 100,000 entries, and the rest fall outside the range.
    const CalendarDateInterval year(QDateTime(QDate(2020, 1, 1), QTime(0, 0)),
                                    QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59)));
    for (auto _ : state) {
        // A new outline for each round, so that no figures from an earlier round are at hand. Its
        // budget and range are set before the timer starts, so only the reload and the reading of
        // the cells count.
        BudgetOutline outline(book.context.get(), book.library);
        outline.setBudgets({budget});
        outline.setDateRange(year);
        QElapsedTimer timer;
        timer.start();
        outline.reload();
        int shown = 0;
        // Asking for every cell's data brings into the measure whatever reload() leaves until a
        // cell is read. Only the rows under the two groups are added to shown.
        for (auto group : {BudgetOutline::IncomeGroup, BudgetOutline::ExpensesGroup}) {
            const QModelIndex parent = outline.index(group, 0);
            for (int row = 0; row < outline.rowCount(parent); ++row, ++shown)
                for (int column = 0; column < BudgetOutline::ColumnCount; ++column)
                    benchmark::DoNotOptimize(outline.index(row, column, parent).data());
            // The group's own row is read too, through the siblings of its first cell.
            for (int column = 0; column < BudgetOutline::ColumnCount; ++column)
                benchmark::DoNotOptimize(parent.siblingAtColumn(column).data());
        }
        const double firstScreen = timer.nsecsElapsed() / 1e9;

        // The plain sum: each shown account's legs in the range.
        timer.restart();
        // Every leg of a shown account is visited and its date tested, so this pass costs as much
        // as the accounts' whole histories, not just the year's share of them.
        Decimal total;
        for (auto group : {BudgetOutline::IncomeGroup, BudgetOutline::ExpensesGroup})
            for (BudgetAmount* line : outline.lines(group))
                for (LedgerTransaction* leg : line->account()->transactions())
                    if (year.containsDate(leg->date()))
                        total = total + leg->amountValue();
        benchmark::DoNotOptimize(total);
        const double plainSum = timer.nsecsElapsed() / 1e9;

        // One leg of a shown account changes: its line alone is computed again.
        BudgetAmount* changedLine = outline.lines(BudgetOutline::ExpensesGroup).first();
        // The loop has no break, so the last leg inside the year is kept. The search is over
        // before the timer restarts.
        LedgerTransaction* leg = nullptr;
        for (LedgerTransaction* candidate : changedLine->account()->transactions())
            if (year.containsDate(candidate->date()))
                leg = candidate;
        // computedCount() is a running count. The value before the edit is taken away at the end,
        // which leaves only the lines computed because of it.
        const int computedBefore = outline.computedCount();
        timer.restart();
        {
            // The step's block closes before the pending changes are processed, so the edit is a
            // finished undo step by then.
            UndoManager::Step step(book.context->undoManager(), QStringLiteral("Amount"));
            leg->setAmount(leg->amount() + 1);
        }
        book.context->processPendingChanges();
        // One column a row is read here, against every column for the first screen, so the two
        // times do not cover the same number of cells.
        for (auto group : {BudgetOutline::IncomeGroup, BudgetOutline::ExpensesGroup}) {
            const QModelIndex parent = outline.index(group, 0);
            for (int row = 0; row < outline.rowCount(parent); ++row)
                benchmark::DoNotOptimize(outline.index(row, BudgetOutline::AvailableColumn, parent).data());
            benchmark::DoNotOptimize(parent.siblingAtColumn(BudgetOutline::AvailableColumn).data());
        }
        const double changed = timer.nsecsElapsed() / 1e9;

        state.counters["lines_shown"] = shown;
        state.counters["first_screen_s"] = firstScreen;
        state.counters["plain_sum_s"] = plainSum;
        state.counters["changed_figures_s"] = changed;
        state.counters["lines_computed_again"] = outline.computedCount() - computedBefore;
    }
}

// 5,000 currencies with names, upper-case codes, symbols and rates; one in 250 is a euro of some kind.
std::unique_ptr<AccountingDocument> currencyDocument() {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    // The pause lasts until the function returns, so the settling of the inserts at the end is
    // covered as well.
    const UndoManager::Paused paused(context->undoManager());
    for (int i = 0; i < 4999; ++i) {
        auto* currency = context->insert<Currency>(Currency::EntityName);
        // True for i = 0, 250, ... 4750, which makes 20 euros. Their names hold the search text
        // "eur"; their codes do not, as i = 250 gives "EUQ" and no multiple of 250 lands on R.
        const bool euro = i % 250 == 0;
        currency->setName(euro ? QStringLiteral("Euro zone %1").arg(i)
                               : QStringLiteral("Currency %1").arg(i, 4, 10, QLatin1Char('0')));
        // Codes outside the euros repeat after a thousand, so 251 and 1251 both get "C251", while
        // the names stay distinct.
        currency->setCurrencyCode(euro ? QStringLiteral("EU%1").arg(QChar(u'A' + i % 26))
                                       : QStringLiteral("C%1").arg(i % 1000, 3, 10, QLatin1Char('0')));
        currency->setCurrencySymbol(QStringLiteral("\u00A4%1").arg(i % 7));
        // Runs from 0.50 to 10.46, so no rate is zero.
        currency->setExchangeRate(0.5 + (i % 997) / 100.0);
        currency->setEnabled(i % 3 != 0);
        document->accountingLibrary()->addCurrenciesObject(currency);
    }
    context->processPendingChanges();
    return document;
}

void BM_CurrenciesPane(benchmark::State& state) {
    std::unique_ptr<AccountingDocument> document = currencyDocument();
    const QString search = QStringLiteral("eur");
    for (auto _ : state) {
        auto pane = std::make_unique<CurrenciesViewController>(document.get());
        QWidget* view = pane->contentView();
        // The view gets its size and is shown, and the waiting events are handled, before the
        // timer starts, so that opening the window is not part of the first screen.
        view->resize(1100, 760);
        view->show();
        QCoreApplication::processEvents();

        // First screen: loaded within the window's budget (or finished by the second call), then painted.
        QElapsedTimer timer;
        timer.start();
        if (!pane->reloadWithTimeout(AccountingLibraryViewController::LoadBudget, {}))
            pane->reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, {});
        // grab() renders the view into a pixmap at once, which puts the painting inside the timer
        // without waiting for a paint event.
        benchmark::DoNotOptimize(view->grab());
        const double firstScreen = timer.nsecsElapsed() / 1e9;

        // The search, slice by slice on the event loop, and the plain scan: each shown cell's text as the columns
        // give it, searched with case ignored. The best of five runs of each, on a shared machine.
        OutlineItemModel* model = pane->model();
        // Each starts far above any real time, so that the first run replaces it. For the slices
        // it is the smallest of the runs' longest ones: longest slices of 0.30, 0.12 and 0.15 s
        // give 0.12. The three minima may come from different runs.
        double longest = 1e9, searchTotal = 1e9, scan = 1e9;
        int matches = 0, scanned = 0;
        for (int run = 0; run < 5; ++run) {
            // Ends the previous run's search before the timer restarts, so every search begins
            // from the full list.
            pane->showAll();
            double runLongest = 0;
            timer.restart();
            // The first slice runs inside the call.
            QElapsedTimer slice;
            slice.start();
            pane->performSearch(search);
            runLongest = slice.nsecsElapsed() / 1e9;
            // Each turn of the event loop counts as one slice, with any other events handled in
            // that turn.
            while (pane->isSearching()) {
                slice.start();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                runLongest = std::max(runLongest, slice.nsecsElapsed() / 1e9);
            }
            searchTotal = std::min(searchTotal, timer.nsecsElapsed() / 1e9);
            longest = std::min(longest, runLongest);
            matches = int(pane->shownCurrencies().size());

            // The fetch is inside the scan's time too.
            timer.restart();
            scanned = 0;
            for (ManagedObject* object :
                 document->managedObjectContext()->executeFetch(FetchRequest(Currency::EntityName))) {
                auto* currency = static_cast<Currency*>(object);
                bool found = false;
                // Stops at the first column that matches, so a currency counts once however many
                // of its cells hold the text.
                for (int column = 0; column < model->columnCount() && !found; ++column) {
                    const OutlineItemModel::Column& shown = model->columns()[column];
                    const QVariant value = currency->valueForKey(shown.identifier);
                    // A formatter is used only for values that are not strings already; a name
                    // goes through as it is, and a rate is written out by its column's formatter
                    // if it has one.
                    const QString text = shown.formatter && value.metaType() != QMetaType::fromType<QString>()
                                             ? shown.formatter->stringForObjectValue(value)
                                             : value.toString();
                    found = text.contains(search, Qt::CaseInsensitive);
                }
                scanned += found;
            }
            scan = std::min(scan, timer.nsecsElapsed() / 1e9);
        }

        state.counters["currencies"] = double(pane->outlineController()->totalNumberOfItems());
        state.counters["first_screen_s"] = firstScreen;
        state.counters["search_longest_slice_s"] = longest;
        state.counters["search_total_s"] = searchTotal;
        state.counters["plain_scan_s"] = scan;
        state.counters["search_matches"] = matches;
        // Reported beside search_matches so that a search that finds something other than the scan
        // does can be seen.
        state.counters["scan_matches"] = scanned;
        // The goals are only printed beside the figures; missing one does not make the run fail.
        std::printf("currencies pane: first screen %.4f s (goal <= 0.33), longest search slice %.4f s (goal <= "
                    "0.34), search %.4f s = %.2f x the plain scan's %.4f s (goal <= 2)\n",
                    firstScreen, longest, searchTotal, scan > 0 ? searchTotal / scan : 0.0, scan);
    }
}

} // namespace

BENCHMARK(BM_BudgetFigures)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrenciesPane)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must be set before QApplication is made, since the platform plugin is chosen then. A value
    // already in the environment is kept, so the panes can still be run on a real display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
