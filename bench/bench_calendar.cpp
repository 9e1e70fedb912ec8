// Schedule arithmetic and period filters, each beside the bare Qt work it wraps.
//
// Occurrences: per frequency (and an unknown code), 10,000 events at random local times of 2024 (fixed seed),
// each stepped ten years by nextOccurrenceRelativeToDate, beside QDateTime::addDays/addMonths on the same dates.
// Goal: within 1.5 times the bare additions (one look-up and one addition per step).
//
// Containment: containsDate over 100,000 dates spread across 20 years, beside converting the same dates to local
// day numbers. Goal: within 1.5 times the bare conversion and at least 1,000,000 tests per second, so that
// 100,000 legs filter in 0.1 s.
#include "model/CalendarDateRange.h"
#include "model/CalendarEvent.h"
#include "model/DocumentModel.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

using namespace wf;

namespace {

constexpr int EventCount = 10000;
constexpr int DateCount = 100000;

std::vector<QDateTime> randomLocalTimes(int count, int firstYear, int years, unsigned seed) {
    std::mt19937 random(seed);
    const qint64 first = QDate(firstYear, 1, 1).toJulianDay();
    const qint64 days = QDate(firstYear + years, 1, 1).toJulianDay() - first;
    std::uniform_int_distribution<qint64> day(0, days - 1);
    std::uniform_int_distribution<int> second(0, 86399);
    std::vector<QDateTime> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int s = second(random);
        out.emplace_back(QDate::fromJulianDay(first + day(random)), QTime(s / 3600, s / 60 % 60, s % 60),
                         Qt::LocalTime);
    }
    return out;
}

// Steps in ten years; a frequency without a step is asked as often as a monthly one.
int stepsInTenYears(FourCharCode frequency) {
    const std::optional<CalendarEvent::Step> step = CalendarEvent::stepForFrequency(frequency);
    if (!step)
        return 120;
    return step->months ? 120 / step->months : 3653 / step->days;
}

struct Schedule {
    ObjectContext context{documentModel()};
    std::vector<CalendarEvent*> events;
    std::vector<QDateTime> dates;

    explicit Schedule(FourCharCode frequency) {
        dates = randomLocalTimes(EventCount, 2024, 1, 2024);
        context.setUndoManager(nullptr);
        for (const QDateTime& date : dates) {
            auto* e = context.insert<CalendarEvent>(CalendarEvent::EntityName);
            e->setDate(date);
            e->setFrequency(frequency);
            // More than one occurrence would make a 'None' event monthly.
            e->setIterations(frequency == CalendarEvent::None ? 1 : 1000);
            events.push_back(e);
        }
    }
};

void BM_NextOccurrence(benchmark::State& state, FourCharCode frequency) {
    Schedule schedule(frequency);
    const int steps = stepsInTenYears(frequency);
    qint64 occurrences = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < schedule.events.size(); ++i) {
            const CalendarEvent* e = schedule.events[i];
            QDateTime d = schedule.dates[i];
            for (int s = 0; s < steps; ++s)
                d = e->nextOccurrenceRelativeToDate(d, true);
            benchmark::DoNotOptimize(d);
        }
        occurrences += qint64(schedule.events.size()) * steps;
    }
    state.counters["occurrences/s"] = benchmark::Counter(double(occurrences), benchmark::Counter::kIsRate);
}

void BM_BareAddition(benchmark::State& state, FourCharCode frequency) {
    const std::vector<QDateTime> dates = randomLocalTimes(EventCount, 2024, 1, 2024);
    const std::optional<CalendarEvent::Step> step = CalendarEvent::stepForFrequency(frequency);
    const int steps = stepsInTenYears(frequency);
    qint64 occurrences = 0;
    for (auto _ : state) {
        for (const QDateTime& date : dates) {
            QDateTime d = date;
            for (int s = 0; s < steps; ++s) {
                // Without a step the bare work is an addition of nothing.
                d = !step ? d.addDays(0) : step->months ? d.addMonths(step->months) : d.addDays(step->days);
            }
            benchmark::DoNotOptimize(d);
        }
        occurrences += qint64(dates.size()) * steps;
    }
    state.counters["occurrences/s"] = benchmark::Counter(double(occurrences), benchmark::Counter::kIsRate);
}

void BM_ContainsDate(benchmark::State& state) {
    ObjectContext context{documentModel()};
    auto* range = context.insert<CalendarDateRange>(CalendarDateRange::EntityName);
    range->setReferenceDate(QDateTime(QDate(2015, 6, 15), QTime(12, 0), Qt::LocalTime));
    range->setCalendarUnit(CalendarDateRange::Year);
    range->setOffset(-2);
    range->setDuration(5);
    const std::vector<QDateTime> dates = randomLocalTimes(DateCount, 2005, 20, 20);
    qint64 tests = 0;
    int inside = 0;
    for (auto _ : state) {
        for (const QDateTime& date : dates)
            inside += range->containsDate(date);
        tests += qint64(dates.size());
    }
    benchmark::DoNotOptimize(inside);
    state.counters["tests/s"] = benchmark::Counter(double(tests), benchmark::Counter::kIsRate);
}

void BM_BareLocalDayNumber(benchmark::State& state) {
    const std::vector<QDateTime> dates = randomLocalTimes(DateCount, 2005, 20, 20);
    qint64 conversions = 0;
    qint64 sum = 0;
    for (auto _ : state) {
        for (const QDateTime& date : dates)
            sum += date.toLocalTime().date().toJulianDay();
        conversions += qint64(dates.size());
    }
    benchmark::DoNotOptimize(sum);
    state.counters["tests/s"] = benchmark::Counter(double(conversions), benchmark::Counter::kIsRate);
}

void registerOccurrenceBenchmarks() {
    for (FourCharCode frequency :
         {CalendarEvent::Weekly, CalendarEvent::Biweekly, CalendarEvent::TwiceMonthly, CalendarEvent::FourWeeks,
          CalendarEvent::Monthly, CalendarEvent::Bimonthly, CalendarEvent::Quarterly, CalendarEvent::Semiannual,
          CalendarEvent::Annual, CalendarEvent::None, fourCC("Junk")}) {
        const char code[5] = {char(frequency >> 24), char(frequency >> 16), char(frequency >> 8), char(frequency), 0};
        benchmark::RegisterBenchmark((std::string("NextOccurrence/") + code).c_str(), BM_NextOccurrence, frequency)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BareAddition/") + code).c_str(), BM_BareAddition, frequency)
            ->Unit(benchmark::kMillisecond);
    }
}

BENCHMARK(BM_ContainsDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLocalDayNumber)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A zone with daylight-saving changes, so that local arithmetic does its real work.
    qputenv("TZ", "America/New_York");
    tzset();
    QCoreApplication app(argc, argv);
    registerOccurrenceBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
