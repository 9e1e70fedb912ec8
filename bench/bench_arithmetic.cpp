// Amount field text read through ArithmeticFormatter: an expression and a bare number, in one run.
// Import reads tens of thousands of amounts this way; the goal is 100,000 bare numbers per second.
#include "foundation/ArithmeticFormatter.h"
#include "support/BenchRun.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace wf;

namespace {

void readThroughFormatter(benchmark::State& state, const QString& text) {
    ArithmeticFormatter formatter;
    QVariant value;
    QString error;
    if (!formatter.getObjectValue(&value, text, &error)) {
        state.SkipWithError(qPrintable(QStringLiteral("reading failed: ") + error));
        return;
    }
    for (auto _ : state) {
        formatter.getObjectValue(&value, text, &error);
        benchmark::DoNotOptimize(value);
    }
    state.counters["evaluations/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AmountExpression(benchmark::State& state) { readThroughFormatter(state, QStringLiteral("1,234.50*2+10%")); }
void BM_BareNumber(benchmark::State& state) { readThroughFormatter(state, QStringLiteral("1234.50")); }

BENCHMARK(BM_AmountExpression);
BENCHMARK(BM_BareNumber);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
