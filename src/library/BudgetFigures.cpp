/*
 * Works out what a budget line allows for a date range, what was posted to its account in that
 * range, and the difference, in the account's currency and in the home currency. A frequency code
 * becomes a step in months or days; stepping through the range gives a count of periods, fractions
 * included, which multiplies the line's amount. An empty optional means there is no figure, which
 * is not the same as zero.
 */
#include "library/BudgetFigures.h"

#include "model/BudgetAmount.h"
#include "model/CalendarArithmetic.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"

namespace wf::BudgetFigures {

std::optional<Step> step(FourCharCode frequency) {
    switch (frequency) {
    case fourCC("Wkly"):
        return Step{0, 7};
    case fourCC("BiWk"):
        return Step{0, 14};
    case fourCC("TwMn"):
        return Step{0, 15};
    case fourCC("4Wks"):
        return Step{0, 28};
    case fourCC("Mnth"):
        return Step{1, 0};
    case fourCC("BiMn"):
        return Step{2, 0};
    case fourCC("Qrtr"):
        return Step{3, 0};
    case fourCC("SmAn"):
        return Step{6, 0};
    case fourCC("Annl"):
        return Step{12, 0};
    }
    return std::nullopt;
}

QDateTime nextOccurrence(FourCharCode frequency, const QDateTime& date, bool ascending) {
    const std::optional<Step> s = step(frequency);
    if (!s || !date.isValid())
        return {};
    const int sign = ascending ? 1 : -1;
    QDateTime next = CalendarArithmetic::toLocal(date);
    if (s->months)
        next = CalendarArithmetic::addMonths(next, sign * s->months);
    if (s->days && next.isValid())
        next = CalendarArithmetic::addDays(next, sign * s->days);
    return next;
}

// Counts whole steps, then adds the rest as a share of the step that would overrun the end. With
// "Wkly" from 1 June to 18 June, the steps reach 8 and 15 June, 22 June is too late, and 3 of 7
// days remain: 2 + 3/7, about 2.43.
std::optional<float> occurrences(FourCharCode frequency, const std::optional<CalendarDateInterval>& range) {
    if (frequency == BudgetAmount::NoFrequency)
        return 0.0f;
    if (!step(frequency) || !range || !range->startDate().isValid() || !range->endDate().isValid())
        return std::nullopt;
    QDateTime d = range->startDate();
    const QDateTime e = range->endDate();
    double n = 0;
    QDateTime x;
    for (;;) {
        x = nextOccurrence(frequency, d);
        // Past the calendar's end: no further period.
        if (!x.isValid() || x > e)
            break;
        // A step landing exactly on the end is a full period, and the remainder is then zero.
        n += 1;
        d = x;
    }
    const qint64 period = x.isValid() ? d.msecsTo(x) : 0;
    if (period > 0)
        n += double(d.msecsTo(e)) / double(period);
    return float(n);
}

namespace {

// The figure of each leg of the line's account in the range, added (negated for income).
template <typename Figure>
Decimal posted(const BudgetAmount& line, const CalendarDateInterval& range, bool income, Figure figure) {
    Decimal sum;
    if (LedgerAccount* account = line.account())
        for (LedgerTransaction* leg : account->transactions())
            if (leg && !leg->isDeleted() && range.containsDate(leg->date()))
                sum = sum + figure(*leg);
    return income ? sum.negated() : sum;
}

} // namespace

Decimal actual(const BudgetAmount& line, const CalendarDateInterval& range, bool income) {
    return posted(line, range, income, [](const LedgerTransaction& leg) { return leg.amountValue(); });
}

Decimal homeActual(const BudgetAmount& line, const CalendarDateInterval& range, bool income) {
    return posted(line, range, income, [](const LedgerTransaction& leg) {
        // A leg without a home amount counts at its own amount, unconverted.
        return leg.currencyAmount().homeCurrencyAmount().value_or(leg.amountValue());
    });
}

std::optional<Figures> figures(const BudgetAmount& line, const std::optional<CalendarDateInterval>& range,
                               bool income) {
    const FourCharCode frequency = line.frequency();
    if (frequency == BudgetAmount::NoFrequency)
        return std::nullopt;
    const std::optional<float> count = occurrences(frequency, range);
    if (!count)
        return std::nullopt;
    // A count exists here only when the range does, so range may be dereferenced from now on.
    Figures f;
    f.budgeted = Decimal::fromDouble(double(*count) * line.amount());
    f.actual = actual(line, *range, income);
    // Positive is favourable either way: with 500 budgeted and an actual of 450, income gives -50
    // and an expense 50.
    f.available = income ? f.actual - f.budgeted : f.budgeted - f.actual;
    const Currency* currency = line.account() ? line.account()->currency() : nullptr;
    if (!currency || currency->isHomeCurrency()) {
        f.home = f;
        return f;
    }
    // The budget is converted at the currency's single rate while postings use their own home
    // amounts, so home.available need not equal available times the rate.
    f.home.budgeted = f.budgeted * Decimal::fromDouble(currency->exchangeRate());
    f.home.actual = homeActual(line, *range, income);
    f.home.available = income ? f.home.actual - f.home.budgeted : f.home.budgeted - f.home.actual;
    return f;
}

} // namespace wf::BudgetFigures
