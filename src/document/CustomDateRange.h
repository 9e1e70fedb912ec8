#pragma once

#include "model/CalendarDateInterval.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace wf {

// The date range the user types in the custom date-range sheet: when it may be applied, what it becomes and
// how it is remembered. Days count in local time, so the end day's entries (dated at local noon) fall inside.
class CustomDateRange {
public:
    static inline const QString StartKey = QStringLiteral("CustomDateRangeStart");
    static inline const QString EndKey = QStringLiteral("CustomDateRangeEnd");

    // OK is enabled with one date given, or both with the end not before the start.
    static bool canApply(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);
    // 23:59:59 of the date's local day.
    static QDateTime endOfDay(const QDateTime& date);

    // The dates last applied; none when absent or not a date.
    static std::optional<QDateTime> storedStart();
    static std::optional<QDateTime> storedEnd();
    // The range to focus on (the end moved to the end of its day); both dates are stored, or removed when not
    // given.
    static CalendarDateInterval apply(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);
};

} // namespace wf
