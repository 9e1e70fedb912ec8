#pragma once

#include <QDate>
#include <QDateTime>
#include <limits>

namespace wf {

// Local calendar arithmetic as the schedule and the named date ranges use it: months and days keep the local
// time of day (a month step clamps the day as QDate does), seconds are elapsed time. A result outside the
// calendar's years 1 to 9999, or one it cannot give, is an invalid date: callers read it as "no date".
class CalendarArithmetic {
public:
    static QDateTime addMonths(const QDateTime& local, qint64 months);
    static QDateTime addDays(const QDateTime& local, qint64 days);
    static QDateTime addSeconds(const QDateTime& moment, qint64 seconds);
    // Calendar days, without a time of day to move past a gap.
    static QDate addMonths(const QDate& day, qint64 months);
    static QDate addDays(const QDate& day, qint64 days);

    // The moment in the local time zone; the same moment when it is already local.
    static QDateTime toLocal(const QDateTime& moment) {
        return moment.timeSpec() == Qt::LocalTime ? moment : moment.toLocalTime();
    }
    // The local start of the day (the first moment that exists when midnight is skipped).
    static QDateTime startOfDay(const QDate& day);
    // The local day of the moment, as a day count of the common calendar; LLONG_MIN for an invalid moment.
    static qint64 localDayNumber(const QDateTime& moment) {
        if (!moment.isValid())
            return std::numeric_limits<qint64>::min();
        return toLocal(moment).date().toJulianDay();
    }

    static bool inCalendar(const QDateTime& local) {
        if (!local.isValid())
            return false;
        const int year = local.date().year();
        return year >= 1 && year <= 9999;
    }
};

} // namespace wf
