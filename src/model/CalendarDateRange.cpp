/*
 * Turns a unit, an offset, a duration and a reference date into a concrete start and end, held in
 * m_interval. The setters for those inputs store the value and then recalculate what depends on
 * it: the duration affects only the end, the others both ends. The start is always worked out
 * first, because the end is counted from it. Setting a start or end directly works backwards, by
 * rewriting the inputs. Inserting or fetching an object also recalculates, so the interval is
 * filled before use.
 */
#include "model/CalendarDateRange.h"

#include "model/CalendarArithmetic.h"
#include "platform/core/Clock.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/SetterOrder.h"

#include <limits>

namespace wf {

namespace {
constexpr qint64 SecondsPerMinute = 60;
constexpr qint64 SecondsPerHour = 3600;

QDateTime withoutSeconds(const QDateTime& local) {
    const QTime t = local.time();
    // Subtracts the seconds and milliseconds as elapsed time: 10:42:37.250 goes back by 37,250 ms
    // to 10:42:00.000.
    return local.addMSecs(-(qint64(t.second()) * 1000 + t.msec()));
}

// Units of whole days are counted on the calendar, so that a day keeps its date when the zone skips its midnight.
QDate daysAfter(FourCharCode unit, qint64 count, const QDate& day) {
    switch (unit) {
    case CalendarDateRange::Year:
        // The count is 64 bits wide, so multiplying any int offset by 12 cannot overflow; a step
        // that is too long then comes back from CalendarArithmetic as an invalid day.
        return CalendarArithmetic::addMonths(day, count * 12);
    case CalendarDateRange::Month:
        return CalendarArithmetic::addMonths(day, count);
    case CalendarDateRange::Week:
        return CalendarArithmetic::addDays(day, count * 7);
    default:
        return CalendarArithmetic::addDays(day, count);
    }
}

// The first day of the unit holding the day, moved by offset units.
QDate firstDay(FourCharCode unit, int offset, const QDate& day) {
    if (unit == CalendarDateRange::Year)
        return daysAfter(unit, offset, QDate(day.year(), 1, 1));
    // Going to the first of the month before stepping means no day has to be clamped: 31 March
    // with offset -1 becomes 1 March, then 1 February.
    if (unit == CalendarDateRange::Month)
        return daysAfter(unit, offset, QDate(day.year(), day.month(), 1));
    // Weeks are not aligned to a weekday. They start on the given day, so offset -1 from 15 March
    // gives 8 March.
    return daysAfter(unit, offset, day);
}
} // namespace

void CalendarDateRange::setTitle(const QString& title) { SetterOrder::set(this, Key::title, title, Posting::None); }
void CalendarDateRange::setDomain(const QString& domain) { SetterOrder::set(this, Key::domain, domain, Posting::None); }

void CalendarDateRange::setCalendarUnit(FourCharCode unit) {
    // The callback reads the unit back through calendarUnit(), so it has to run after the new
    // value is stored.
    SetterOrder::set(this, Key::calendarUnit, unit, Posting::None, nullptr,
                     [this](FourCharCode) { recalculateBoth(); });
}

void CalendarDateRange::setDuration(int duration) {
    // The start does not depend on the duration, so only the end is recalculated.
    SetterOrder::set(this, Key::duration, duration, Posting::None, nullptr, [this](int) { recalculateEndDate(); });
}

void CalendarDateRange::setOffset(int offset) {
    SetterOrder::set(this, Key::offset, offset, Posting::None, nullptr, [this](int) { recalculateBoth(); });
}

void CalendarDateRange::setReferenceDate(const QDateTime& date) {
    SetterOrder::set(this, Key::referenceDate, date, Posting::None, nullptr,
                     [this](const QDateTime&) { recalculateBoth(); });
}

void CalendarDateRange::setSortedIndex(const QVariant& index) {
    SetterOrder::set(this, Key::sortedIndex, index, Posting::None);
}

void CalendarDateRange::setStartDate(const QDateTime& date) {
    // The date becomes the reference and the offset is cleared, so that no shift is applied to it.
    // The unit still rounds it: with Month, 15 March gives a start of 1 March.
    setReferenceDate(date);
    setOffset(0);
}

void CalendarDateRange::setEndDate(const QDateTime& date) {
    // Must come first. Changing the unit recalculates the start, and the seconds below have to be
    // measured from that new start, not from one rounded to the old unit.
    setCalendarUnit(Second);
    qint64 seconds = 0;
    // With either date missing the duration becomes 0. Otherwise part seconds are dropped, so 90.5
    // seconds gives 90.
    if (date.isValid() && startDate().isValid())
        seconds = startDate().msecsTo(date) / 1000; // C++ division truncates toward zero
    // Keeps the value within what an int duration can hold: a span of 3,000,000,000 seconds is cut
    // to 2,147,483,647 instead of wrapping in the cast.
    seconds = std::clamp<qint64>(seconds, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    setDuration(int(seconds));
}

QDateTime CalendarDateRange::startDateFor(FourCharCode unit, int offset, const QDateTime& reference) {
    if (!reference.isValid())
        return {};
    const QDateTime local = CalendarArithmetic::toLocal(reference);
    const QDate day = local.date();
    switch (unit) {
    case Year:
    case Month:
    case Week:
    case Day:
        // For Month with offset -1 and a reference of 15 March 2024, firstDay gives 1 February
        // 2024 and the start is the first moment of that day. An invalid day passes through as an
        // invalid start.
        return CalendarArithmetic::startOfDay(firstDay(unit, offset, day));
    case Hour:
        // Removes seconds, then minutes, and only then applies the offset as elapsed hours:
        // 10:42:37 with offset 2 goes to 10:00:00 and then to 12:00:00.
        return CalendarArithmetic::addSeconds(
            withoutSeconds(local).addSecs(-qint64(local.time().minute()) * SecondsPerMinute),
            qint64(offset) * SecondsPerHour);
    case Minute:
        return CalendarArithmetic::addSeconds(withoutSeconds(local), qint64(offset) * SecondsPerMinute);
    case Second:
        // The only unit that rounds nothing, so milliseconds of the reference are kept.
        return CalendarArithmetic::addSeconds(local, offset);
    default:
        return CalendarArithmetic::inCalendar(local) ? local : QDateTime();
    }
}

QDateTime CalendarDateRange::endDateFor(FourCharCode unit, int duration, const QDateTime& start) {
    if (!start.isValid())
        return {};
    switch (unit) {
    case Year:
    case Month:
    case Week:
    case Day: {
        // The second before the next day starts: the last second of the last day, whatever hour a day the zone
        // skips midnight on starts at.
        const QDate next = daysAfter(unit, duration, CalendarArithmetic::toLocal(start).date());
        return CalendarArithmetic::addSeconds(CalendarArithmetic::startOfDay(next), -1);
    }
    case Hour:
        // The end is inclusive, one second short of the full span: 12:00:00 with a duration of 3
        // ends at 14:59:59.
        return CalendarArithmetic::addSeconds(start, qint64(duration) * SecondsPerHour - 1);
    case Minute:
        return CalendarArithmetic::addSeconds(start, qint64(duration) * SecondsPerMinute - 1);
    case Second:
        return CalendarArithmetic::addSeconds(start, qint64(duration) - 1);
    default:
        return CalendarArithmetic::addSeconds(start, -1);
    }
}

void CalendarDateRange::recalculateStartDate() {
    // Without a reference the current time is used, read once per recalculation. The resulting
    // start stays put as time passes until something recalculates it.
    const QDateTime reference = referenceDate().isValid() ? referenceDate() : Clock::current().currentDateTime();
    // The interval is written directly rather than through SetterOrder, so observers of the start
    // have to be told by hand, before and after the change.
    willChangeValueForKey(Key::startDate);
    m_interval.setStartDate(startDateFor(calendarUnit(), offset(), reference));
    didChangeValueForKey(Key::startDate);
}

void CalendarDateRange::recalculateEndDate() {
    willChangeValueForKey(Key::endDate);
    m_interval.setEndDate(endDateFor(calendarUnit(), duration(), startDate()));
    didChangeValueForKey(Key::endDate);
}

void CalendarDateRange::recalculateBoth() {
    // The order matters: recalculateEndDate counts from startDate(), and reversed it would use the
    // previous start.
    recalculateStartDate();
    recalculateEndDate();
}

void CalendarDateRange::awakeFromInsert() {
    ManagedObject::awakeFromInsert();
    recalculateBoth();
}

void CalendarDateRange::awakeFromFetch() {
    // Read before the base class runs, so the test sees the value as it was fetched.
    const bool unitAbsent = !primitiveValueForKey(Key::calendarUnit).isValid();
    ManagedObject::awakeFromFetch();
    // The unit has to be in place before the recalculation below, which chooses its arithmetic by
    // it.
    if (unitAbsent)
        setPrimitiveValueQuietly(QVariant::fromValue(qint64(Day)), Key::calendarUnit);
    recalculateBoth();
}

bool CalendarDateRange::validateValue(const QString& key, QVariant* value, Error* error) {
    // Accepts any unit without consulting the base class and leaves value and error untouched;
    // other keys get the inherited validation.
    if (key == Key::calendarUnit)
        return true;
    return ManagedObject::validateValue(key, value, error);
}

const KeyValueTable& CalendarDateRange::staticKeyTable() {
    using R = CalendarDateRange;
    constexpr KeyNotification M = KeyNotification::Manual;
    // startDate and endDate have rows although they are calculated. Writing them by key runs
    // setStartDate or setEndDate and so changes the reference and offset, or the unit and
    // duration.
    static const KeyTable<R> table = KeyTable<R>(&ManagedObject::staticKeyTable())
                                         .property(Key::title, &R::title, &R::setTitle, M)
                                         .property(Key::domain, &R::domain, &R::setDomain, M)
                                         .property(Key::calendarUnit, &R::calendarUnit, &R::setCalendarUnit, M)
                                         .property(Key::duration, &R::duration, &R::setDuration, M)
                                         .property(Key::offset, &R::offset, &R::setOffset, M)
                                         .property(Key::referenceDate, &R::referenceDate, &R::setReferenceDate, M)
                                         .property(Key::sortedIndex, &R::sortedIndex, &R::setSortedIndex, M)
                                         .property(Key::startDate, &R::startDate, &R::setStartDate, M)
                                         .property(Key::endDate, &R::endDate, &R::setEndDate, M);
    return table;
}

const EntityConventions& CalendarDateRange::conventions() const {
    // The default unit matches the one awakeFromFetch fills in. An absent sortedIndex stays an
    // empty QVariant, so having no position remains distinct from position 0.
    static const EntityConventions c = EntityConventions()
                                           .cached({Key::calendarUnit, Key::duration, Key::offset})
                                           .nilDefault(Key::calendarUnit, Day)
                                           .nilDefault(Key::duration, 0)
                                           .nilDefault(Key::offset, 0)
                                           .nilDefault(Key::sortedIndex, QVariant());
    return c;
}

} // namespace wf
