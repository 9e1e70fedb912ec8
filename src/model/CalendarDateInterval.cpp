/*
 * Keeps the two ends of a period along with their local day numbers, and puts the period into
 * words. Both setters refresh the day number of their end and then the first day and day count,
 * which are what containsDate compares against. The description is built separately from the full
 * dates, so times of day matter there but not for containment.
 */
#include "model/CalendarDateInterval.h"

#include "foundation/CalendarDateFormatterEngine.h"
#include "model/CalendarArithmetic.h"
#include "platform/core/DistantDates.h"
#include "platform/core/StringsTable.h"
#include "platform/core/TextFormat.h"

#include <QStringList>

namespace wf {

void CalendarDateInterval::setStartDate(const QDateTime& start) {
    m_start = start;
    // The local day is worked out when the date is set and kept, so it reflects the time zone in
    // force at that moment.
    m_startDay = start.isValid() ? CalendarArithmetic::localDayNumber(start) : NoDay;
    countDays();
}

void CalendarDateInterval::setEndDate(const QDateTime& end) {
    m_end = end;
    m_endDay = end.isValid() ? CalendarArithmetic::localDayNumber(end) : NoDay;
    countDays();
}

void CalendarDateInterval::countDays() {
    // Only days are compared: an end at 09:00 on the day of a 17:00 start still gives one day.
    // From 3 March to 5 March the count is 5 - 3 + 1 = 3. A count of 0 makes the unsigned
    // comparison in containsDate false for any date, which is how an open or reversed period
    // contains nothing.
    const bool some = m_startDay != NoDay && m_endDay != NoDay && m_endDay >= m_startDay;
    m_firstDay = some ? quint64(m_startDay) : 0;
    m_dayCount = some ? quint64(m_endDay - m_startDay) + 1 : 0;
}

QString CalendarDateInterval::formattedDate(const QDateTime& date, int dateStyle, int timeStyle) {
    QStringList parts;
    switch (dateStyle) {
    case ShortStyle:
        parts << QStringLiteral("%x");
        break;
    case MediumStyle:
        parts << QStringLiteral("%b %e, %Y");
        break;
    case LongStyle:
        parts << QStringLiteral("%B %e, %Y");
        break;
    case FullStyle:
        parts << QStringLiteral("%A, %B %e, %Y");
        break;
    default:
        break;
    }
    switch (timeStyle) {
    case ShortStyle:
        parts << QStringLiteral("%I:%M %p");
        break;
    case MediumStyle:
    case LongStyle:
    case FullStyle:
        // Medium, long and full times share this pattern; only the short style drops the seconds.
        parts << QStringLiteral("%I:%M:%S %p");
        break;
    default:
        break;
    }
    if (parts.isEmpty())
        return QString(QLatin1String(""));
    return CalendarDateFormatterEngine(parts.join(QLatin1Char(' '))).stringFromDate(CalendarArithmetic::toLocal(date));
}

QString CalendarDateInterval::localizedDescription(int dateStyle, int timeStyle) const {
    const bool hasStart = m_start.isValid() && m_start != distantPast();
    const bool hasEnd = m_end.isValid() && m_end != distantFuture();
    const QString start = hasStart ? formattedDate(m_start, dateStyle, timeStyle) : QString();
    const QString end = hasEnd ? formattedDate(m_end, dateStyle, timeStyle) : QString();
    if (hasStart && hasEnd) {
        // Compares the texts, not the moments, so a day from 00:00:00 to 23:59:59 reads "For" that
        // day when only the date is shown, but "From ... to ..." once times are included.
        if (start == end)
            return formatText(localizedString(QStringLiteral("For %@")), {start});
        return formatText(localizedString(QStringLiteral("From %@ to %@")), {start, end});
    }
    if (hasStart)
        return formatText(localizedString(QStringLiteral("From %@")), {start});
    if (hasEnd)
        return formatText(localizedString(QStringLiteral("As of %@")), {end});
    return {};
}

} // namespace wf
