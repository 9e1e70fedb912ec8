#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <optional>
#include <utility>

namespace wf {

// Where time comes from. Time-sliced work and anything that reads "now" asks Clock::current(),
// so tests can install a ManualClock and make slice budgets deterministic.
class Clock {
public:
    virtual ~Clock() = default;

    static Clock& current();

    // Monotonic seconds from an arbitrary origin; only differences mean anything.
    virtual double now();
    virtual QDateTime currentDateTime();
    // The instant of currentDateTime(), without a look at the zone.
    virtual qint64 currentMSecsSinceEpoch();

    // The Julian day of today in currentDateTime()'s zone. A day in local time costs a look at the zone file
    // and a balance walk asks for every row, so the day is kept while the instant stays within it, for a
    // second at most (a change of zone shows within that second).
    qint64 todayJulianDay();

private:
    struct Today {
        qint64 from = 0, to = 0, day = 0;
        QElapsedTimer age;
    };
    Today m_today;

    friend class ScopedClock;
    static Clock* install(Clock* clock);
};

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC))
        : m_start(std::move(start)) {}

    double now() override { return m_seconds; }
    QDateTime currentDateTime() override { return m_start.addMSecs(qRound64(m_seconds * 1000.0)); }
    qint64 currentMSecsSinceEpoch() override { return currentDateTime().toMSecsSinceEpoch(); }

    // Moves both the monotonic time and the date and time forward.
    void advance(double seconds) { m_seconds += seconds; }

private:
    QDateTime m_start;
    double m_seconds = 0.0;
};

// Makes a clock current for its lifetime, then restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : m_previous(Clock::install(&clock)) {}
    ~ScopedClock() { Clock::install(m_previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

// "Now" read once for a stretch of work that stamps many objects (one step of an import): the date and time
// stand still while it lives, read from the current clock when first asked; the monotonic time that slice
// budgets read moves on.
class HeldNow {
public:
    HeldNow() : m_clock(Clock::current()), m_scope(m_clock) {}
    HeldNow(const HeldNow&) = delete;
    HeldNow& operator=(const HeldNow&) = delete;

private:
    class Held : public Clock {
    public:
        explicit Held(Clock& inner) : m_inner(inner) {}
        double now() override { return m_inner.now(); }
        QDateTime currentDateTime() override { return read().first; }
        qint64 currentMSecsSinceEpoch() override { return read().second; }

    private:
        const std::pair<QDateTime, qint64>& read() {
            if (!m_held)
                m_held.emplace(m_inner.currentDateTime(), m_inner.currentMSecsSinceEpoch());
            return *m_held;
        }
        Clock& m_inner;
        std::optional<std::pair<QDateTime, qint64>> m_held;
    };
    Held m_clock;
    ScopedClock m_scope;
};

} // namespace wf
