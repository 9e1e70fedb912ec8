#pragma once

#include <QDateTime>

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

private:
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

} // namespace wf
