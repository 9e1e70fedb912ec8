#include "model/CalendarArithmetic.h"

#include <limits>

namespace wf {

namespace {
// More than the calendar's whole span in any unit: such a step can only leave it.
constexpr qint64 MaxMonths = 12 * 10000;
constexpr qint64 MaxDays = 366 * 10000;
constexpr qint64 MaxSeconds = MaxDays * 86400;

QDateTime checked(const QDateTime& result) { return CalendarArithmetic::inCalendar(result) ? result : QDateTime(); }
} // namespace

QDateTime CalendarArithmetic::addMonths(const QDateTime& local, qint64 months) {
    if (!local.isValid() || months > MaxMonths || months < -MaxMonths)
        return {};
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

QDateTime CalendarArithmetic::startOfDay(const QDate& day) {
    if (!day.isValid())
        return {};
    return checked(day.startOfDay(Qt::LocalTime));
}

} // namespace wf
