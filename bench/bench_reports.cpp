// Runs the built-in Balance Sheet and Income and Expense reports to the end over a synthetic book of 100,000
// journal entries (real model, 100 accounts in 3 currencies), and beside them a bare pass that adds every
// leg's Decimal::fromDouble(amount) per account. Prints each report's time, its ratio to the bare pass and the
// heap a run holds per record, read from the totals the context keeps and walking every leg. Goals: each report
// within 50 ms from kept totals, and within 1 s and 3x the bare pass walking every leg.
#include "model/CapitalGainsManager.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ReportTemplate.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "reports/QueryRecordGroup.h"
#include "reports/Report.h"
#include "reports/ReportTemplateReader.h"
#include "support/BookBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace wf;
using namespace wf::bench;

namespace {

Book& book() {
    static Book b = [] {
        Book built = buildBook(bookEntries());
        built.context->setUndoManager(nullptr);
        for (const ReportTemplateReader::BuiltInTemplate& t : ReportTemplateReader::builtInTemplates()) {
            auto* report = built.context->insert<ReportTemplate>(ReportTemplate::EntityName);
            report->setIdentifier(t.identifier);
            report->setLibrary(built.library);
            Error error;
            if (!ReportTemplateReader::loadContentsOfFile(report, t.path, &error))
                std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
        }
        // The gains the book's making left pending are worked out now, not in the first timed run.
        CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
        return built;
    }();
    return b;
}

double barePassSeconds() {
    static const double seconds = [] {
        QElapsedTimer timer;
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            timer.start();
            QHash<const LedgerAccount*, Decimal> totals;
            for (ManagedObject* o : book().context->executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
                auto* leg = static_cast<LedgerTransaction*>(o);
                Decimal& total = totals[leg->account()];
                total = total.adding(Decimal::fromDouble(leg->amount()));
            }
            benchmark::DoNotOptimize(totals);
            best = std::min(best, timer.nsecsElapsed() / 1e9);
        }
        return best;
    }();
    return seconds;
}

std::shared_ptr<Report> reportNamed(const QString& identifier) {
    for (const std::shared_ptr<Report>& r : reports(book().library))
        if (r->reportTemplate()->identifier() == identifier)
            return r;
    return nullptr;
}

qint64 recordsOf(const Report& report) {
    qint64 n = 0;
    for (const auto& root : report.recordGroups())
        n += root->records().size();
    return n;
}

void runReport(benchmark::State& state, const QString& identifier, bool keptTotals = true) {
    const std::shared_ptr<Report> report = reportNamed(identifier);
    if (!report) {
        state.SkipWithError("no such report");
        return;
    }
    const double bare = barePassSeconds();
    report->setUsesKeptTotals(keptTotals);
    for (auto _ : state) {
        QElapsedTimer timer;
        const size_t heapBefore = heapInUse();
        timer.start();
        report->prepareToFetchRecords();
        while (report->fetchNextRecord()) {
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        const size_t heapAfter = heapInUse();
        const qint64 records = recordsOf(*report);
        state.counters["seconds"] = seconds;
        state.counters["bare_pass_s"] = bare;
        state.counters["ratio_to_bare"] = seconds / bare;
        state.counters["records"] = double(records);
        state.counters["heap_bytes_per_record"] = records ? double(heapAfter - heapBefore) / double(records) : 0;
        std::printf("%s%s: %.4f s for %lld records (bare pass %.3f s, ratio %.2f), %.0f heap bytes per record\n",
                    qPrintable(identifier),
                    keptTotals ? (report->usedKeptTotals() ? " (kept totals)" : "") : " (every leg)", seconds,
                    static_cast<long long>(records), bare, seconds / bare,
                    records ? double(heapAfter - heapBefore) / double(records) : 0.0);
        // Let the run go before the next one, so each measures its own heap.
        report->prepareToFetchRecords();
    }
}

void BM_BalanceSheet(benchmark::State& state) { runReport(state, QStringLiteral("BalanceSheet")); }
void BM_IncomeAndExpense(benchmark::State& state) { runReport(state, QStringLiteral("IncomeAndExpense")); }
// The same reports walking every leg, as a report must when kept totals cannot answer (a date range, a leg in a
// foreign original currency).
void BM_BalanceSheetEveryLeg(benchmark::State& state) { runReport(state, QStringLiteral("BalanceSheet"), false); }
void BM_IncomeAndExpenseEveryLeg(benchmark::State& state) {
    runReport(state, QStringLiteral("IncomeAndExpense"), false);
}

} // namespace

BENCHMARK(BM_BalanceSheet)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncomeAndExpense)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BalanceSheetEveryLeg)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncomeAndExpenseEveryLeg)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
