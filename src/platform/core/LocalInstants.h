#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>
#include <vector>

namespace wf {

// The instants of date-times given in local time, without a conversion by the C library for each one (it reads
// the zone file again on every call). A real conversion seeds a span of the zone's constant offset, checked
// against that conversion and kept a day away from the transitions at both ends; later times inside the span
// take its offset. Times near a transition, and any when the zone cannot be read, are converted one by one.
// A cache of one's own lasts until clear(): keep it for one turn of the event loop, so that a change of zone is
// seen. The program's shared() cache forgets its spans when the current clock passes into another local day
// and when told the zone changed. Main thread only.
class LocalInstants {
public:
    // Milliseconds since the epoch; the date-time must be valid.
    qint64 instantOf(const QDateTime& dateTime);
    // The local time of an instant, in milliseconds since the local epoch.
    qint64 localMSecsOf(qint64 instant);
    // Whether a local time lies where the offset is already known to hold steady, so that it exists and exists
    // once; converts nothing (false says only that it is not known).
    bool isKnownSteady(const QDate& date, const QTime& time) { return steadyInstantOf(date, time).has_value(); }
    // The instant of a local time that lies where the offset is known to hold steady; converts nothing.
    std::optional<qint64> steadyInstantOf(const QDate& date, const QTime& time);
    void clear() {
        m_spans.clear();
        m_last = 0;
        ++m_generation;
    }
    // Moves on whenever the cache starts afresh: caches of local times built beside it start afresh with it.
    quint64 generation() const { return m_generation; }

    // The one cache for the whole program.
    static LocalInstants& shared();
    // What the system (or a test) says when the zone changed: the shared cache starts afresh.
    static void zoneDidChange();
    // With TZ unset the C library asks for the system's zone file's status again at every local conversion (a
    // system call each, dear in a virtual machine, tens of thousands in a large import); naming that same file
    // makes it read once per run, so a change of the system's zone shows at the next start. A TZ already set is
    // kept. Call first thing in main, before any thread starts.
    static void readSystemZoneOnce();
    // Today's local date by the current clock.
    static QDate today();
    // The local date-time of a time of day on a calendar day: every date read or typed becomes one here. A time
    // the zone skips (a change of offset at midnight, as in Sao Paulo or Tehran, skips the day's first hour) moves
    // on by the length of the gap, as a clock put forward would read, so the day stays that day. Invalid only for
    // a day that the zone skips whole, or for an invalid day or time.
    static QDateTime dateTimeOf(const QDate& day, const QTime& time);

private:
    struct Span {
        qint64 localFrom; // local milliseconds, both ends included
        qint64 localTo;
        qint64 offset; // local minus instant
    };
    void addSpan(qint64 instant, qint64 offset);
    void watchDay();

    std::vector<Span> m_spans;
    std::size_t m_last = 0;
    quint64 m_generation = 0;
    // The shared cache's local day, as instants [from, to); empty until first read.
    bool m_watchesDay = false;
    qint64 m_dayFrom = 0, m_dayTo = 0;
    QDate m_day;
};

} // namespace wf
