/*
 * Steps dates by months, days or seconds and turns whatever leaves the supported years into an
 * invalid date. Each step first rejects an invalid input or an oversized count, then lets Qt do
 * the arithmetic, then checks the year of the result. Because invalid input gives invalid output,
 * callers can chain steps and test only the last one.
 */
#include "model/CalendarArithmetic.h"

#include <limits>

namespace wf {

namespace {
// More than the calendar's whole span in any unit: such a step can only leave it.
constexpr qint64 MaxMonths = 12 * 10000;
constexpr qint64 MaxDays = 366 * 10000;
// 3,660,000 days times 86,400 is 316,224,000,000, too large for 32 bits, hence the 64-bit
// constants.
constexpr qint64 MaxSeconds = MaxDays * 86400;

QDateTime checked(const QDateTime& result) { return CalendarArithmetic::inCalendar(result) ? result : QDateTime(); }
} // namespace

QDateTime CalendarArithmetic::addMonths(const QDateTime& local, qint64 months) {
    if (!local.isValid() || months > MaxMonths || months < -MaxMonths)
        return {};
    // The range test above makes the narrowing to int lossless, as the count is at most 120,000
    // either way.
    return checked(toLocal(local).addMonths(int(months)));
}

QDateTime CalendarArithmetic::addDays(const QDateTime& local, qint64 days) {
    if (!local.isValid() || days > MaxDays || days < -MaxDays)
        return {};
    return checked(toLocal(local).addDays(days));
}

QDateTime CalendarArithmetic::addSeconds(const QDateTime& moment, qint64 seconds) {
    if (!moment.isValid() || seconds > MaxSeconds || seconds < -MaxSeconds)
        return {};
    return checked(toLocal(moment).addSecs(seconds));
}

QDate CalendarArithmetic::addMonths(const QDate& day, qint64 months) {
    if (!day.isValid() || months > MaxMonths || months < -MaxMonths)
        return {};
    const QDate result = day.addMonths(int(months));
    // Also catches a result Qt could not give, because an invalid QDate reports year 0.
    return result.year() >= 1 && result.year() <= 9999 ? result : QDate();
}

QDate CalendarArithmetic::addDays(const QDate& day, qint64 days) {
    if (!day.isValid() || days > MaxDays || days < -MaxDays)
        return {};
    const QDate result = day.addDays(days);
    return result.year() >= 1 && result.year() <= 9999 ? result : QDate();
}

QDateTime CalendarArithmetic::startOfDay(const QDate& day) {
    if (!day.isValid())
        return {};
    return checked(day.startOfDay(Qt::LocalTime));
}

} // namespace wf
