#pragma once

#include "model/CalendarDateInterval.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QDateTime>

namespace wf {

// A named period relative to a reference date (absent: now, from the Clock): a calendar unit, an offset in
// units from the unit that holds the reference, and a duration in units. The start and end are computed when
// the range is inserted or fetched and when a defining attribute is set, never when they are read, so a range
// of "today" keeps the day of its last computation. A date the calendar cannot give is absent.
class CalendarDateRange : public ManagedObject {
public:
    static inline const QString EntityName = QStringLiteral("CalendarDateRange");
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey title{QStringLiteral("title")};
        static inline const PropertyKey domain{QStringLiteral("domain")};
        static inline const PropertyKey calendarUnit{QStringLiteral("calendarUnit")};
        static inline const PropertyKey duration{QStringLiteral("duration")};
        static inline const PropertyKey offset{QStringLiteral("offset")};
        static inline const PropertyKey referenceDate{QStringLiteral("referenceDate")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey startDate{QStringLiteral("startDate")};
        static inline const PropertyKey endDate{QStringLiteral("endDate")};
    };

    static constexpr FourCharCode Second = fourCC("CUSc");
    static constexpr FourCharCode Minute = fourCC("CUMt");
    static constexpr FourCharCode Hour = fourCC("CUHr");
    static constexpr FourCharCode Day = fourCC("CUDy");
    static constexpr FourCharCode Week = fourCC("CUWk");
    static constexpr FourCharCode Month = fourCC("CUMn");
    static constexpr FourCharCode Year = fourCC("CUYr");

    using ManagedObject::ManagedObject;

    QString title() const { return primitive<QString>(Key::title); }
    void setTitle(const QString& title);
    QString domain() const { return primitive<QString>(Key::domain); }
    void setDomain(const QString& domain);
    // Setting the unit, the reference or the offset recomputes the start and then the end; the duration only
    // the end.
    FourCharCode calendarUnit() const { return primitive<FourCharCode>(Key::calendarUnit); }
    void setCalendarUnit(FourCharCode unit);
    int duration() const { return primitive<int>(Key::duration); }
    void setDuration(int duration);
    int offset() const { return primitive<int>(Key::offset); }
    void setOffset(int offset);
    // Invalid: now.
    QDateTime referenceDate() const { return primitive<QDateTime>(Key::referenceDate); }
    void setReferenceDate(const QDateTime& date);
    // A number or nothing.
    QVariant sortedIndex() const { return primitiveValueForKey(Key::sortedIndex); }
    void setSortedIndex(const QVariant& index);

    QDateTime startDate() const { return m_interval.startDate(); }
    QDateTime endDate() const { return m_interval.endDate(); }
    const CalendarDateInterval& interval() const { return m_interval; }
    // The reference becomes the date and the offset 0: the start is the date truncated to the unit.
    void setStartDate(const QDateTime& date);
    // The unit becomes seconds and the duration the whole seconds from the start to the date (truncated toward
    // zero, held within 32 bits).
    void setEndDate(const QDateTime& date);

    bool containsDate(const QDateTime& date) const { return m_interval.containsDate(date); }
    QString localizedDescriptionWithDateStyle(int dateStyle, int timeStyle) const {
        return m_interval.localizedDescription(dateStyle, timeStyle);
    }

    void recalculateStartDate();
    void recalculateEndDate();

    // The computation itself, for a reference moment.
    static QDateTime startDateFor(FourCharCode unit, int offset, const QDateTime& reference);
    static QDateTime endDateFor(FourCharCode unit, int duration, const QDateTime& start);

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    bool validateValue(const QString& key, QVariant* value, Error* error) override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

private:
    void recalculateBoth();
    CalendarDateInterval m_interval;
};

} // namespace wf
