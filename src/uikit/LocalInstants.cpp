/*
 * Converts local date-times to instants by subtracting a remembered offset where one is known to
 * hold. instantOf() tries the span used last, then all others, and only then asks Qt, handing the
 * result to addSpan() to widen into a new span. addSpan() may decline at several points; the
 * instant returned is right regardless, and only the speed differs.
 */
#include "uikit/LocalInstants.h"

#include <QTimeZone>
#include <limits>

namespace wf {

namespace {

constexpr qint64 MsecsPerDay = 86400000;
constexpr qint64 EpochJulianDay = 2440588; // 1970-01-01

qint64 localMsecs(const QDateTime& dateTime) {
    // Pure calendar arithmetic without a zone: 01:00 on 2 January 1970 gives 86400000 + 3600000 =
    // 90000000.
    return (dateTime.date().toJulianDay() - EpochJulianDay) * MsecsPerDay + dateTime.time().msecsSinceStartOfDay();
}

} // namespace

qint64 LocalInstants::instantOf(const QDateTime& dateTime) {
    if (dateTime.timeSpec() != Qt::LocalTime)
        return dateTime.toMSecsSinceEpoch();
    const qint64 local = localMsecs(dateTime);
    // clear() leaves m_last as it was, so the index must be checked against the size.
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

void LocalInstants::addSpan(qint64 instant, qint64 offset) {
    // Enough spans for decades of daylight-saving changes; past that, times are converted one by one.
    if (m_spans.size() >= 256)
        return;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC);
    // The zone's offset must agree with the conversion that seeds the span, or later times would
    // get a different answer from Qt's.
    if (qint64(zone.offsetFromUtc(at)) * 1000 != offset)
        return;
    qint64 from = std::numeric_limits<qint64>::min() / 2, to = std::numeric_limits<qint64>::max() / 2;
    // A transition at the instant itself counts as the one before it.
    const QTimeZone::OffsetData previous = zone.previousTransition(at.addMSecs(1));
    if (previous.atUtc.isValid()) {
        if (qint64(previous.offsetFromUtc) * 1000 != offset)
            return;
        // Around a transition a local time can occur twice or not at all, so one offset cannot be
        // relied on there; the margin of a day leaves those times out.
        from = previous.atUtc.toMSecsSinceEpoch() + offset + MsecsPerDay;
    }
    const QTimeZone::OffsetData next = zone.nextTransition(at);
    if (next.atUtc.isValid())
        to = next.atUtc.toMSecsSinceEpoch() + offset - MsecsPerDay;
    const qint64 local = instant + offset;
    // A seed within a day of a transition founds no span. Transitions under two days apart make
    // from exceed to, which no time passes.
    if (local < from || local > to)
        return;
    m_spans.push_back({from, to, offset});
    m_last = m_spans.size() - 1;
}

} // namespace wf
