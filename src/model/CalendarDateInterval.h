#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <limits>

namespace wf {

// A period between two dates, either of which may be absent: what a named date range computes, and what a
// pane keeps for a custom period. Containment compares local days, both ends included.
class CalendarDateInterval {
public:
    // The formatter style numbers of the platform.
    enum Style { NoStyle = 0, ShortStyle = 1, MediumStyle = 2, LongStyle = 3, FullStyle = 4 };

    CalendarDateInterval() = default;
    CalendarDateInterval(const QDateTime& start, const QDateTime& end) {
        setStartDate(start);
        setEndDate(end);
    }

    const QDateTime& startDate() const { return m_start; }
    const QDateTime& endDate() const { return m_end; }
    void setStartDate(const QDateTime& start);
    void setEndDate(const QDateTime& end);

    // NO when the date or either end is absent, or the end is before the start. Inline: filters call it once
    // per leg.
    bool containsDate(const QDateTime& date) const {
        const QDate day = date.timeSpec() == Qt::LocalTime ? date.date() : date.toLocalTime().date();
        // One unsigned comparison, without a branch to mispredict: a day before the start wraps around to a
        // large offset, and so does the number of an invalid day.
        return quint64(day.toJulianDay()) - m_firstDay < m_dayCount;
    }

    // "For %@", "From %@ to %@", "From %@" or "As of %@" with the dates in the given styles; an absent start or
    // the distant past counts as no start, an absent end or the distant future as no end. Null with neither.
    QString localizedDescription(int dateStyle, int timeStyle) const;
    // The text of one date in the given styles.
    static QString formattedDate(const QDateTime& date, int dateStyle, int timeStyle);

    bool operator==(const CalendarDateInterval& other) const {
        return m_start == other.m_start && m_end == other.m_end;
    }

private:
    static constexpr qint64 NoDay = std::numeric_limits<qint64>::min();
    QDateTime m_start;
    QDateTime m_end;
    qint64 m_startDay = NoDay;
    qint64 m_endDay = NoDay;
    // The days contained, from the first: none when either end is absent or the end is before the start.
    quint64 m_firstDay = 0;
    quint64 m_dayCount = 0;
    void countDays();
};

} // namespace wf
