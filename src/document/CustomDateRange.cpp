/*
 * Checks a pair of optional dates, moves the end to the last second of its local day, and keeps
 * both in the user defaults for the stored accessors to read back.
 */
#include "document/CustomDateRange.h"

#include "platform/core/UserDefaults.h"

namespace wf {

namespace {
std::optional<QDateTime> storedDate(const QString& key) {
    const QVariant value = UserDefaults::standard().objectForKey(key);
    // The type is tested first because toDateTime() would also parse a stored string.
    if (value.metaType().id() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

void storeDate(const std::optional<QDateTime>& date, const QString& key) {
    if (date)
        UserDefaults::standard().setObject(*date, key);
    else
        UserDefaults::standard().removeObject(key);
}
} // namespace

bool CustomDateRange::canApply(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end) {
    if (start && end)
        return start->secsTo(*end) >= 0;
    return start || end;
}

QDateTime CustomDateRange::endOfDay(const QDateTime& date) {
    // A date in another zone is turned into local time first, which can change its day; 14:30
    // local becomes 23:59:59 of that day.
    return QDateTime(date.toLocalTime().date(), QTime(23, 59, 59), Qt::LocalTime);
}

std::optional<QDateTime> CustomDateRange::storedStart() { return storedDate(StartKey); }

std::optional<QDateTime> CustomDateRange::storedEnd() { return storedDate(EndKey); }

CalendarDateInterval CustomDateRange::apply(const std::optional<QDateTime>& start,
                                            const std::optional<QDateTime>& end) {
    // The moved end is what gets stored, so applying storedEnd() again leaves it unchanged.
    const std::optional<QDateTime> last = end ? std::optional<QDateTime>(endOfDay(*end)) : std::nullopt;
    storeDate(start, StartKey);
    storeDate(last, EndKey);
    return CalendarDateInterval(start.value_or(QDateTime()), last.value_or(QDateTime()));
}

} // namespace wf
