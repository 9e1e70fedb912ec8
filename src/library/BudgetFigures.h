#pragma once

#include "model/CalendarDateInterval.h"
#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"

#include <QDateTime>
#include <optional>

namespace wf {

class BudgetAmount;

// The figures of a budget line over a date range: how many of its periods the range holds, the amount
// budgeted for them, the amount posted to its account, and what is left.
namespace BudgetFigures {

struct Step {
    int months = 0;
    int days = 0;
};
// The period of a frequency code; none for 'None' and codes without a period.
std::optional<Step> step(FourCharCode frequency);
// The next occurrence after the date (before it when descending); invalid when the code has no period or
// the date is invalid.
QDateTime nextOccurrence(FourCharCode frequency, const QDateTime& date, bool ascending = true);
// The whole periods from the range's start that fit in it plus the covered part of the last one, in single
// precision. 'None' counts 0; a code without a period, or no range, counts nothing.
std::optional<float> occurrences(FourCharCode frequency, const std::optional<CalendarDateInterval>& range);

struct Amounts {
    Decimal budgeted;
    Decimal actual;
    Decimal available;
};
// In the line's own currency, and at their home worth for the sums that add lines of other currencies: the
// budgeted amount at the currency's rate, the actual one at each leg's own.
struct Figures : Amounts {
    Amounts home;
};
// The posted amount of the line's account in the range (negated for income), as a decimal sum of its legs.
Decimal actual(const BudgetAmount& line, const CalendarDateInterval& range, bool income);
// The same at the legs' home worth.
Decimal homeActual(const BudgetAmount& line, const CalendarDateInterval& range, bool income);
// None for 'None', an unknown code, or no range.
std::optional<Figures> figures(const BudgetAmount& line, const std::optional<CalendarDateInterval>& range, bool income);

} // namespace BudgetFigures

} // namespace wf
