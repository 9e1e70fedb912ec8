/*
 * Checks the rules for a custom date range: which pairs of dates can be applied, how the end is
 * stretched to the last second of its local day, and what is kept in the user defaults. LocalZone
 * switches the process to another time zone for a scope, so the end of the day is tried in several
 * zones and on days when the clocks change. The last test reads back what apply stored and removes
 * both keys when it is done.
 */
#include "document/CustomDateRange.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>
#include <time.h>

using namespace wf;

namespace {
// Local time is the zone's for the scope.
class LocalZone {
public:
    explicit LocalZone(const char* zone) : m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // Changing TZ alone is not enough: tzset makes the C library read it again, so that local
        // times follow the new zone.
        tzset();
    }
    // An unset TZ reads as an empty array, so empty means the variable is removed rather than set
    // to nothing.
    ~LocalZone() {
        if (m_old.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

QDateTime local(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime); }
} // namespace

TEST(CustomDateRange, OKNeedsOneDateOrAnEndNotBeforeTheStart) {
    const QDateTime day = local(2024, 5, 10, 0, 0);
    const struct {
        const char* name;
        std::optional<QDateTime> start, end;
        bool ok;
    } cases[] = {
        {"start only", day, std::nullopt, true},
        {"end only", std::nullopt, day, true},
        {"end equal to start", day, day, true},
        {"end a day after", day, day.addDays(1), true},
        {"end a day before", day, day.addDays(-1), false},
        {"end a second before", day, day.addSecs(-1), false},
        {"neither", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomDateRange::canApply(c.start, c.end), c.ok) << c.name;
}

TEST(CustomDateRange, TheEndIsTheLastSecondOfItsLocalDay) {
    // Early in the morning east of GMT is still the day before in GMT; late in the evening west of GMT is
    // already the day after; the days of the clock changes are 23 and 25 hours long.
    const struct {
        const char* zone;
        QDateTime end;
    } cases[] = {
        {"Asia/Tokyo", local(2024, 5, 10, 0, 30)},       {"America/Los_Angeles", local(2024, 5, 10, 22, 30)},
        {"America/New_York", local(2024, 3, 10, 0, 30)}, {"America/New_York", local(2024, 11, 3, 23, 30)},
        {"Europe/Paris", local(2024, 3, 31, 12, 0)},
    };
    for (const auto& c : cases) {
        LocalZone zone(c.zone);
        // The table's values were made before the zone was switched, so the date and time are
        // taken apart and joined again as local time in this zone.
        const QDateTime end(c.end.date(), c.end.time(), Qt::LocalTime);
        const QDateTime last = CustomDateRange::endOfDay(end);
        EXPECT_EQ(last.toLocalTime().date(), end.date()) << c.zone;
        EXPECT_EQ(last.toLocalTime().time(), QTime(23, 59, 59)) << c.zone;
        // Midnight plus 86399 seconds would fail here: on New York's 23-hour 10 March it gives
        // 00:59:59 of the next day, and on the 25-hour 3 November 22:59:59 of the same day.
        EXPECT_EQ(last.secsTo(QDateTime(end.date().addDays(1), QTime(0, 0), Qt::LocalTime)), 1) << c.zone;
        // The end day's entries, dated at local noon, fall inside.
        const CalendarDateInterval range = CustomDateRange::apply(end.addDays(-3), end);
        EXPECT_TRUE(range.containsDate(QDateTime(end.date(), QTime(12, 0), Qt::LocalTime))) << c.zone;
        EXPECT_FALSE(range.containsDate(QDateTime(end.date().addDays(1), QTime(12, 0), Qt::LocalTime))) << c.zone;
    }
}

TEST(CustomDateRange, ApplyingStoresTheDatesOrRemovesThem) {
    UserDefaults& defaults = UserDefaults::standard();
    const QDateTime start = local(2024, 1, 1, 0, 0);
    const QDateTime end = local(2024, 1, 31, 9, 0);
    CustomDateRange::apply(start, end);
    EXPECT_EQ(CustomDateRange::storedStart(), start);
    // The end went in as 09:00 and comes back as 23:59:59, while the start keeps its time.
    EXPECT_EQ(CustomDateRange::storedEnd(), local(2024, 1, 31, 23, 59).addSecs(59));

    const CalendarDateInterval open = CustomDateRange::apply(start, std::nullopt);
    EXPECT_EQ(open.startDate(), start);
    EXPECT_FALSE(open.endDate().isValid());
    EXPECT_FALSE(defaults.objectForKey(CustomDateRange::EndKey).isValid());
    CustomDateRange::apply(std::nullopt, end);
    EXPECT_FALSE(defaults.objectForKey(CustomDateRange::StartKey).isValid());
    EXPECT_TRUE(CustomDateRange::storedEnd().has_value());

    // A stored value that is no date counts as none.
    defaults.setObject(QStringLiteral("yesterday"), CustomDateRange::StartKey);
    EXPECT_FALSE(CustomDateRange::storedStart().has_value());
    defaults.removeObject(CustomDateRange::StartKey);
    defaults.removeObject(CustomDateRange::EndKey);
}
