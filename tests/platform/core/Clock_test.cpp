#include "platform/core/Clock.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wf;

// Today is the clock's own: it changes the moment the clock passes midnight in the zone of its date and time,
// however recently it was asked.
TEST(Clock, TodayFollowsTheClockAcrossMidnightInItsZone) {
    const QTimeZone paris("Europe/Paris");
    ManualClock clock(QDateTime(QDate(2027, 3, 17), QTime(23, 59, 59, 500), paris));
    EXPECT_EQ(clock.todayJulianDay(), QDate(2027, 3, 17).toJulianDay());
    clock.advance(0.4);
    EXPECT_EQ(clock.todayJulianDay(), QDate(2027, 3, 17).toJulianDay());
    clock.advance(0.2);
    EXPECT_EQ(clock.todayJulianDay(), QDate(2027, 3, 18).toJulianDay());

    // Another clock keeps its own day.
    ManualClock utc(QDateTime(QDate(2027, 3, 17), QTime(23, 30), Qt::UTC));
    EXPECT_EQ(utc.todayJulianDay(), QDate(2027, 3, 17).toJulianDay());
    EXPECT_EQ(clock.todayJulianDay(), QDate(2027, 3, 18).toJulianDay());
}
