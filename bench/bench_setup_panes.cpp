// The budgets pane's figures on the benchmark book: every line's figures for the first screen beside a plain
// decimal sum of the same legs, and the figures again after one leg's amount changes.
#include "library/BudgetOutline.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/UndoManager.h"
#include "support/BookBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <optional>

using namespace wf;

namespace {

void BM_BudgetFigures(benchmark::State& state) {
    bench::Book book = bench::buildBook(bench::bookEntries());
    std::optional<UndoManager::Paused> paused(book.context->undoManager());
    auto* budget = book.context->insert<Budget>(Budget::EntityName);
    budget->setName(QStringLiteral("Bench"));
    budget->setLibrary(book.library);
    for (LedgerAccount* account : book.accounts) {
        auto* line = book.context->insert<BudgetAmount>(BudgetAmount::EntityName);
        line->setAccount(account);
        line->setFrequency(fourCC("Mnth"));
        line->setAmount(100);
        line->setType(BudgetAmount::FlatAmount);
        line->setBudget(budget);
    }
    book.context->processPendingChanges();
    paused.reset();
    const CalendarDateInterval year(QDateTime(QDate(2020, 1, 1), QTime(0, 0)),
                                    QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59)));
    for (auto _ : state) {
        BudgetOutline outline(book.context.get(), book.library);
        outline.setBudgets({budget});
        outline.setDateRange(year);
        QElapsedTimer timer;
        timer.start();
        outline.reload();
        int shown = 0;
        for (auto group : {BudgetOutline::IncomeGroup, BudgetOutline::ExpensesGroup}) {
            const QModelIndex parent = outline.index(group, 0);
            for (int row = 0; row < outline.rowCount(parent); ++row, ++shown)
                for (int column = 0; column < BudgetOutline::ColumnCount; ++column)
                    benchmark::DoNotOptimize(outline.index(row, column, parent).data());
            for (int column = 0; column < BudgetOutline::ColumnCount; ++column)
                benchmark::DoNotOptimize(parent.siblingAtColumn(column).data());
        }
        const double firstScreen = timer.nsecsElapsed() / 1e9;

        // The plain sum: each shown account's legs in the range.
        timer.restart();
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
        LedgerTransaction* leg = nullptr;
        for (LedgerTransaction* candidate : changedLine->account()->transactions())
            if (year.containsDate(candidate->date()))
                leg = candidate;
        const int computedBefore = outline.computedCount();
        timer.restart();
        {
            UndoManager::Step step(book.context->undoManager(), QStringLiteral("Amount"));
            leg->setAmount(leg->amount() + 1);
        }
        book.context->processPendingChanges();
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

} // namespace

BENCHMARK(BM_BudgetFigures)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
