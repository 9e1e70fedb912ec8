// Decimal arithmetic at a currency's scale, next to the same operation on double.
#include "platform/core/Decimal.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace wf;

namespace {

constexpr size_t kCount = 1024; // a power of two, for a cheap wrap-around

// Amounts like a ledger's: two places, a few digits, both signs.
struct Operands {
    // Both vectors are filled in one loop, so index i holds the same amount in each and the two
    // sides of a comparison work on the same values.
    std::vector<Decimal> decimals;
    std::vector<double> doubles;
    Operands() {
        // A fixed seed gives the same operands in every run, so that timings can be compared
        // between builds. The multiplication below wraps modulo 2^64, which is defined for
        // unsigned types.
        uint64_t seed = 12345;
        for (size_t i = 0; i < kCount; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const int64_t cents = int64_t((seed >> 33) % 10000000) - 5000000 + 1; // never zero
            // Sign and magnitude go in apart: cents of -1234 passes 1234, exponent -2 and true,
            // for -12.34.
            decimals.emplace_back(uint64_t(cents < 0 ? -cents : cents), -2, cents < 0);
            doubles.push_back(double(cents) / 100.0);
        }
    }
};

const Operands& operands() {
    static const Operands o;
    return o;
}

const DecimalHandler& cents() {
    static const DecimalHandler h(RoundingMode::Bankers, 2);
    return h;
}

// Applies op to neighbours in the operand list. The mask works only while kCount is a power of
// two: at i = 1023, 1024 & 1023 is 0, so the last amount pairs with the first. The operands are
// built before the timed loop starts.
template <typename Op> void runDecimal(benchmark::State& state, Op op) {
    const auto& v = operands().decimals;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(op(v[i], v[(i + 1) & (kCount - 1)]));
        i = (i + 1) & (kCount - 1);
    }
}

// The same walk as runDecimal, so that the indexing costs both sides alike.
template <typename Op> void runDouble(benchmark::State& state, Op op) {
    const auto& v = operands().doubles;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(op(v[i], v[(i + 1) & (kCount - 1)]));
        i = (i + 1) & (kCount - 1);
    }
}

// nearbyint follows the current rounding mode, by default half to even, which matches
// RoundingMode::Bankers: 0.125 gives 12.5, then 12, then 0.12.
double roundCents(double x) { return std::nearbyint(x * 100.0) / 100.0; }

void DecimalAdd(benchmark::State& s) {
    runDecimal(s, [](const Decimal& a, const Decimal& b) { return a.adding(b); });
}
void DoubleAdd(benchmark::State& s) {
    runDouble(s, [](double a, double b) { return a + b; });
}
void DecimalMultiply(benchmark::State& s) {
    runDecimal(s, [](const Decimal& a, const Decimal& b) { return a.multiplying(b); });
}
void DoubleMultiply(benchmark::State& s) {
    runDouble(s, [](double a, double b) { return a * b; });
}
void DecimalDivide(benchmark::State& s) {
    runDecimal(s, [](const Decimal& a, const Decimal& b) { return a.dividing(b); });
}
void DecimalDivideAtScale2(benchmark::State& s) {
    runDecimal(s, [](const Decimal& a, const Decimal& b) { return a.dividing(b, &cents()); });
}
void DoubleDivide(benchmark::State& s) {
    runDouble(s, [](double a, double b) { return a / b; });
}
// The product has four places, so rounding to two has real work to do.
void DecimalRoundToScale2(benchmark::State& s) {
    // Shifting by two places turns 12.34 into 0.1234, which rounds to 0.12. The shift is timed
    // too, and b goes unused.
    runDecimal(s, [](const Decimal& a, const Decimal& b) {
        return a.multiplyingByPowerOf10(-2).rounded(2, RoundingMode::Bankers);
    });
}
void DoubleRoundToScale2(benchmark::State& s) {
    runDouble(s, [](double a, double) { return roundCents(a / 100.0); });
}
void DecimalAddThenRoundAtScale2(benchmark::State& s) {
    // Two-place operands have a two-place sum, so this times the rounding step rather than a
    // change of value.
    runDecimal(s, [](const Decimal& a, const Decimal& b) { return a.adding(b).rounding(cents()); });
}
void DecimalAddUnderScale2(benchmark::State& s) {
    runDecimal(s, [](const Decimal& a, const Decimal& b) { return a.adding(b, &cents()); });
}
void DoubleAddThenRoundAtScale2(benchmark::State& s) {
    // Here rounding can change the sum: 0.1 + 0.2 gives 0.30000000000000004, brought back to 0.3.
    runDouble(s, [](double a, double b) { return roundCents(a + b); });
}

} // namespace

BENCHMARK(DecimalAdd);
BENCHMARK(DoubleAdd);
BENCHMARK(DecimalMultiply);
BENCHMARK(DoubleMultiply);
BENCHMARK(DecimalDivide);
BENCHMARK(DecimalDivideAtScale2);
BENCHMARK(DoubleDivide);
BENCHMARK(DecimalRoundToScale2);
BENCHMARK(DoubleRoundToScale2);
BENCHMARK(DecimalAddThenRoundAtScale2);
BENCHMARK(DecimalAddUnderScale2);
BENCHMARK(DoubleAddThenRoundAtScale2);

BENCHMARK_MAIN();
