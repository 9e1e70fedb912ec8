#pragma once

#include <QDateTime>
#include <vector>

namespace wf {

// The instants of date-times given in local time, without a conversion by the C library for each one (it reads
// the zone file again on every call). A real conversion seeds a span of the zone's constant offset, checked
// against that conversion and kept a day away from the transitions at both ends; later times inside the span
// take its offset. Times near a transition, and any when the zone cannot be read, are converted one by one.
// Spans last until clear(): keep a cache for one turn of the event loop, so that a change of zone is seen.
class LocalInstants {
public:
    // Milliseconds since the epoch; the date-time must be valid.
    qint64 instantOf(const QDateTime& dateTime);
    void clear() { m_spans.clear(); }

private:
    struct Span {
        qint64 localFrom; // local milliseconds, both ends included
        qint64 localTo;
        qint64 offset; // local minus instant
    };
    void addSpan(qint64 instant, qint64 offset);

    std::vector<Span> m_spans;
    std::size_t m_last = 0;
};

} // namespace wf
