/*
 * Answers the time through one replaceable clock and keeps the current day between its two
 * midnights. The day is worked out from the virtual readings, so a derived clock's time decides
 * it.
 */
#include "platform/core/Clock.h"

#include <QTimeZone>
#include <chrono>

namespace wf {

namespace {
Clock* g_installed = nullptr;

Clock& systemClock() {
    static Clock clock;
    return clock;
}
} // namespace

// Without an installed clock this falls back to one built at first use.
Clock& Clock::current() { return g_installed ? *g_installed : systemClock(); }

double Clock::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QDateTime Clock::currentDateTime() { return QDateTime::currentDateTime(); }

qint64 Clock::currentMSecsSinceEpoch() { return QDateTime::currentMSecsSinceEpoch(); }

qint64 Clock::todayJulianDay() {
    const qint64 instant = currentMSecsSinceEpoch();
    if (instant >= m_today.from && instant < m_today.to && m_today.age.isValid() && !m_today.age.hasExpired(1000))
        return m_today.day;
    const QDateTime now = currentDateTime();
    const QDate day = now.date();
    const auto startOf = [&](const QDate& d) {
        switch (now.timeSpec()) {
        case Qt::TimeZone:
            return d.startOfDay(now.timeZone());
        case Qt::OffsetFromUTC:
            return d.startOfDay(Qt::OffsetFromUTC, now.offsetFromUtc());
        default:
            return d.startOfDay(now.timeSpec());
        }
    };
    m_today.from = startOf(day).toMSecsSinceEpoch();
    // The start of the next day is looked up, not taken as 24 hours on, since a day with a clock
    // change is shorter or longer.
    m_today.to = startOf(day.addDays(1)).toMSecsSinceEpoch();
    m_today.day = day.toJulianDay();
    m_today.age.start();
    // The instant read first may lie just before midnight of the day read second: it is not kept then.
    if (!(instant >= m_today.from && instant < m_today.to))
        m_today.to = m_today.from;
    return m_today.day;
}

// The clock is not owned; the caller must put the previous one back, innermost first.
Clock* Clock::install(Clock* clock) {
    Clock* previous = g_installed;
    g_installed = clock;
    return previous;
}

} // namespace wf
