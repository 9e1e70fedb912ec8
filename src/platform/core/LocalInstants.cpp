#include "platform/core/LocalInstants.h"

#include "platform/core/Clock.h"

#include <QFileInfo>
#include <QTimeZone>
#include <limits>

namespace wf {

namespace {

constexpr qint64 MsecsPerDay = 86400000;
constexpr qint64 EpochJulianDay = 2440588; // 1970-01-01

qint64 localMSecs(const QDate& date, const QTime& time) {
    return (date.toJulianDay() - EpochJulianDay) * MsecsPerDay + time.msecsSinceStartOfDay();
}

qint64 localMSecs(const QDateTime& dateTime) { return localMSecs(dateTime.date(), dateTime.time()); }

} // namespace

LocalInstants& LocalInstants::shared() {
    static LocalInstants cache = [] {
        LocalInstants c;
        c.m_watchesDay = true;
        return c;
    }();
    return cache;
}

void LocalInstants::zoneDidChange() {
    LocalInstants& cache = shared();
    cache.clear();
    cache.m_dayFrom = cache.m_dayTo = 0;
}

void LocalInstants::readSystemZoneOnce() {
#ifdef __linux__
    // Qt takes this value for the system zone as well.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
#endif
}

QDate LocalInstants::today() {
    LocalInstants& cache = shared();
    cache.watchDay();
    return cache.m_day;
}

QDateTime LocalInstants::dateTimeOf(const QDate& day, const QTime& time) {
    QDateTime dateTime(day, time, Qt::LocalTime);
    if (dateTime.isValid() || !day.isValid() || !time.isValid())
        return dateTime;
    // The time lies in a gap: find the change of offset that makes it, within a day either side.
    const qint64 local = localMSecs(day, time);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.isValid()) {
        QTimeZone::OffsetData change =
            zone.nextTransition(QDateTime::fromMSecsSinceEpoch(local - MsecsPerDay, Qt::UTC));
        for (int i = 0; i < 4 && change.atUtc.isValid(); ++i) {
            const qint64 at = change.atUtc.toMSecsSinceEpoch();
            if (at > local + MsecsPerDay)
                break;
            const qint64 after = qint64(change.offsetFromUtc) * 1000;
            const qint64 before = qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(at - 1, Qt::UTC))) * 1000;
            if (local >= at + before && local < at + after) {
                // Read with the offset before the change, the time lands past the gap.
                const QDateTime moved = QDateTime::fromMSecsSinceEpoch(local - before, Qt::LocalTime);
                if (moved.date() == day)
                    return moved;
                // A gap running past midnight: the day's last moment keeps the day.
                const QDateTime last = QDateTime::fromMSecsSinceEpoch(at - 1, Qt::LocalTime);
                return last.date() == day ? last : QDateTime();
            }
            change = zone.nextTransition(change.atUtc);
        }
    }
    // No zone data to go by: the day's first moment, which the system finds by itself.
    return time == QTime(0, 0) ? day.startOfDay(Qt::LocalTime) : dateTime;
}

void LocalInstants::watchDay() {
    const qint64 now = Clock::current().currentMSecsSinceEpoch();
    if (now >= m_dayFrom && now < m_dayTo)
        return;
    // A new local day (or another clock): a change of zone since the spans were made shows from here on.
    clear();
    const QDate day = QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime).date();
    m_day = day;
    m_dayFrom = day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    m_dayTo = day.addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    if (!(now >= m_dayFrom && now < m_dayTo)) // read across midnight: look again next time
        m_dayTo = m_dayFrom;
}

qint64 LocalInstants::instantOf(const QDateTime& dateTime) {
    if (dateTime.timeSpec() != Qt::LocalTime)
        return dateTime.toMSecsSinceEpoch();
    if (m_watchesDay)
        watchDay();
    const qint64 local = localMSecs(dateTime);
    if (m_last < m_spans.size()) {
        const Span& s = m_spans[m_last];
        if (local >= s.localFrom && local <= s.localTo)
            return local - s.offset;
    }
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        const Span& s = m_spans[i];
        if (local >= s.localFrom && local <= s.localTo) {
            m_last = i;
            return local - s.offset;
        }
    }
    const qint64 instant = dateTime.toMSecsSinceEpoch();
    addSpan(instant, local - instant);
    return instant;
}

std::optional<qint64> LocalInstants::steadyInstantOf(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (m_watchesDay)
        watchDay();
    const qint64 local = localMSecs(date, time);
    for (const Span& s : m_spans)
        if (local >= s.localFrom && local <= s.localTo)
            return local - s.offset;
    return std::nullopt;
}

qint64 LocalInstants::localMSecsOf(qint64 instant) {
    if (m_watchesDay)
        watchDay();
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        const Span& s = m_spans[i];
        const qint64 local = instant + s.offset;
        if (local >= s.localFrom && local <= s.localTo)
            return local;
    }
    const qint64 local = localMSecs(QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime));
    addSpan(instant, local - instant);
    return local;
}

void LocalInstants::addSpan(qint64 instant, qint64 offset) {
    // Enough spans for decades of daylight-saving changes; past that, times are converted one by one.
    if (m_spans.size() >= 256)
        return;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC);
    if (qint64(zone.offsetFromUtc(at)) * 1000 != offset)
        return;
    qint64 from = std::numeric_limits<qint64>::min() / 2, to = std::numeric_limits<qint64>::max() / 2;
    // A transition at the instant itself counts as the one before it.
    const QTimeZone::OffsetData previous = zone.previousTransition(at.addMSecs(1));
    if (previous.atUtc.isValid()) {
        if (qint64(previous.offsetFromUtc) * 1000 != offset)
            return;
        from = previous.atUtc.toMSecsSinceEpoch() + offset + MsecsPerDay;
    }
    const QTimeZone::OffsetData next = zone.nextTransition(at);
    if (next.atUtc.isValid())
        to = next.atUtc.toMSecsSinceEpoch() + offset - MsecsPerDay;
    const qint64 local = instant + offset;
    if (local < from || local > to)
        return;
    m_spans.push_back({from, to, offset});
    m_last = m_spans.size() - 1;
}

} // namespace wf
