// Amounts shown and read through MoneyFormatter, in one run. The register shows and the importers
// read tens of thousands of these; the goals are 500,000 shown and 100,000 read per second.
#include "foundation/MoneyFormatter.h"
#include "support/BenchRun.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <vector>

using namespace wf;

namespace {

constexpr size_t kCount = 1024; // a power of two, for a cheap wrap-around

// Ledger-like amounts: two places, up to eight digits, both signs, some zeros.
std::vector<QVariant> amounts() {
    std::vector<QVariant> values;
    uint64_t seed = 12345;
    for (size_t i = 0; i < kCount; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const int64_t cents = i % 64 == 0 ? 0 : int64_t((seed >> 33) % 100000000) - 50000000;
        values.push_back(QVariant::fromValue(Decimal(uint64_t(cents < 0 ? -cents : cents), -2, cents < 0)));
    }
    return values;
}

void setUp(MoneyFormatter& formatter) {
    formatter.setCurrencySymbol(QStringLiteral("$"));
    formatter.setCurrencyCode(QStringLiteral("USD"));
    formatter.setCurrencyPrecedesAmount(true);
}

void BM_MoneyFormatterShow(benchmark::State& state) {
    MoneyFormatter formatter;
    setUp(formatter);
    const std::vector<QVariant> values = amounts();
    size_t i = 0;
    for (auto _ : state) {
        QString text = formatter.stringForObjectValue(values[i++ & (kCount - 1)]);
        benchmark::DoNotOptimize(text);
    }
    state.counters["shown/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void readTexts(benchmark::State& state, const std::vector<QString>& texts) {
    MoneyFormatter formatter;
    setUp(formatter);
    QVariant value;
    QString error;
    for (const QString& text : texts) {
        if (!formatter.getObjectValue(&value, text, &error)) {
            state.SkipWithError(qPrintable(QStringLiteral("reading \"%1\" failed: %2").arg(text, error)));
            return;
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        formatter.getObjectValue(&value, texts[i++ & (kCount - 1)], &error);
        benchmark::DoNotOptimize(value);
    }
    state.counters["read/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// What the register shows and an importer meets: "$1,234.56", "$(1,234.56)", "-".
void BM_MoneyFormatterRead(benchmark::State& state) {
    MoneyFormatter formatter;
    setUp(formatter);
    std::vector<QString> texts;
    for (const QVariant& value : amounts())
        texts.push_back(formatter.stringForObjectValue(value));
    readTexts(state, texts);
}

// Typed arithmetic goes through the grammar: "-1234.56*2+10%".
void BM_MoneyFormatterReadExpression(benchmark::State& state) {
    std::vector<QString> texts;
    for (const QVariant& value : amounts())
        texts.push_back(value.value<Decimal>().toString() + QStringLiteral("*2+10%"));
    readTexts(state, texts);
}

BENCHMARK(BM_MoneyFormatterShow);
BENCHMARK(BM_MoneyFormatterRead);
BENCHMARK(BM_MoneyFormatterReadExpression);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
