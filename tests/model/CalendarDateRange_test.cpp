/*
 * Checks how a calendar range turns a reference moment, a unit, an offset and a duration into a
 * start and an inclusive last second, and how it decides that a date lies inside. The fixture's
 * helper builds ranges in a store context under a fixed time zone, and most tests compare computed
 * ends with hand-worked local times. The remaining tests set the ends directly, clear attributes,
 * replace the clock, describe intervals as text, and save and reopen a document. Computed dates
 * are held until something changes or recalculates them, so the order of setting and reading
 * matters in the clock test.
 */
#include "foundation/FourCharCodeFormatting.h"
#include "model/CalendarDateRange.h"
#include "model/DocumentModel.h"
#include "platform/core/Clock.h"
#include "platform/core/DistantDates.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/LocalTime.h"
#include "support/TemporaryDocument.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>
#include <limits>

using namespace wf;
using namespace wf::test;

namespace {

// Local time is New York's, whose year has daylight-saving changes (9 March and 2 November 2008).
class DateRangeTest : public ::testing::Test {
protected:
    // Sets all four inputs, so a range from here does not depend on the clock. Tests that need the
    // current time as reference insert their range directly instead. The context holds the
    // returned object and the tests never delete it.
    CalendarDateRange* range(FourCharCode unit, int duration, int offset, const QDateTime& reference) {
        auto* r = context.insert<CalendarDateRange>(CalendarDateRange::EntityName);
        r->setReferenceDate(reference);
        r->setCalendarUnit(unit);
        r->setDuration(duration);
        r->setOffset(offset);
        return r;
    }

    // Declared before the context, so the zone is set before any object exists and is released
    // after the context has gone. Expected values built with local() need the same zone as the
    // computed ones.
    ScopedTimeZone zone{"America/New_York"};
    ObjectContext context{documentModel()};
};

// The offset moves the start by whole units and the duration counts units from there, with the end
// one second before the next unit would begin. Two weeks at offset -1 from 15 May start on 8 May
// (15 - 7) and end on 21 May at 23:59:59, a second before 8 + 14 = 22 May.
TEST_F(DateRangeTest, UnitsGiveTheirStartAndLastSecond) {
    using R = CalendarDateRange;
    const QDateTime may15 = local(2008, 5, 15, 14, 30, 20);
    struct Case {
        FourCharCode unit;
        int duration;
        int offset;
        QDateTime reference;
        QDateTime start;
        QDateTime end;
    };
    // Day, month, year, hour and minute cut the reference down to the start of the unit. A week
    // starts on the reference's own day, here Thursday 15 May, and not on a fixed weekday. An
    // unknown unit keeps the reference to the second and ignores offset and duration, so its end
    // falls one second before its start.
    const QList<Case> cases = {
        {R::Day, 1, 0, may15, local(2008, 5, 15), local(2008, 5, 15, 23, 59, 59)},
        {R::Day, 1, -1, may15, local(2008, 5, 14), local(2008, 5, 14, 23, 59, 59)},
        {R::Day, 30, -29, may15, local(2008, 4, 16), local(2008, 5, 15, 23, 59, 59)},
        {R::Week, 1, 0, may15, local(2008, 5, 15), local(2008, 5, 21, 23, 59, 59)},
        {R::Week, 2, -1, may15, local(2008, 5, 8), local(2008, 5, 21, 23, 59, 59)},
        {R::Month, 1, 0, may15, local(2008, 5, 1), local(2008, 5, 31, 23, 59, 59)},
        {R::Month, 2, -1, may15, local(2008, 4, 1), local(2008, 5, 31, 23, 59, 59)},
        {R::Year, 1, -1, may15, local(2007, 1, 1), local(2007, 12, 31, 23, 59, 59)},
        {R::Hour, 2, 0, may15, local(2008, 5, 15, 14), local(2008, 5, 15, 15, 59, 59)},
        {R::Minute, 1, -1, may15, local(2008, 5, 15, 14, 29), local(2008, 5, 15, 14, 29, 59)},
        {R::Second, 60, 0, may15, may15, local(2008, 5, 15, 14, 31, 19)},
        {fourCC("Junk"), 5, 3, may15, may15, local(2008, 5, 15, 14, 30, 19)},
        // From the 31st, a month away is still the first of that month.
        {R::Month, 1, 1, local(2008, 5, 31, 9), local(2008, 6, 1), local(2008, 6, 30, 23, 59, 59)},
        {R::Month, 1, -1, local(2008, 5, 31, 9), local(2008, 4, 1), local(2008, 4, 30, 23, 59, 59)},
        // Days and weeks across the spring change keep midnight; the short day still ends at 23:59:59.
        {R::Day, 1, 0, local(2008, 3, 9, 12), local(2008, 3, 9), local(2008, 3, 9, 23, 59, 59)},
        {R::Week, 1, -1, local(2008, 3, 12, 8), local(2008, 3, 5), local(2008, 3, 11, 23, 59, 59)},
        {R::Day, 1, 1, local(2008, 11, 1, 22), local(2008, 11, 2), local(2008, 11, 2, 23, 59, 59)},
        // An hour range over the skipped hour is elapsed time: 01:00 plus two hours is 04:00 local.
        {R::Hour, 2, 0, local(2008, 3, 9, 1, 30), local(2008, 3, 9, 1), local(2008, 3, 9, 3, 59, 59)},
    };
    for (const Case& c : cases) {
        CalendarDateRange* r = range(c.unit, c.duration, c.offset, c.reference);
        EXPECT_EQ(r->startDate(), c.start)
            << dateText(c.reference) << " offset " << c.offset << ": " << dateText(r->startDate());
        EXPECT_EQ(r->endDate(), c.end) << dateText(c.reference) << " duration " << c.duration << ": "
                                       << dateText(r->endDate());
    }
}

// Where a zone skips midnight, that day starts at 01:00 yet ranges of days still end on their own last day.
TEST_F(DateRangeTest, DaysWhoseMidnightIsSkippedEndOnTheirOwnLastSecond) {
    using R = CalendarDateRange;
    // Pairs a zone with a date on which its clocks jump from midnight to 01:00. The cases count
    // days from that date, so one table serves all three zones.
    struct Zone {
        const char* name;
        QDate skipped;
    };
    const QList<Zone> zones = {
        {"America/Sao_Paulo", QDate(2018, 11, 4)},
        {"America/Havana", QDate(2018, 3, 11)},
        {"Asia/Beirut", QDate(2018, 3, 25)},
    };
    struct Case {
        const char* name;
        FourCharCode unit;
        int duration;
        int offset;
        int referenceDay; // from the skipped day
        int firstDay;
        int lastDay;
    };
    // The reference days are picked so that the skipped day becomes an end of the range or its
    // neighbour. For the past 30 days, reference day 29 with offset -29 starts on day 0, and 30
    // days then run to day 29. The last row puts the skipped midnight just after the range, where
    // the end is worked out.
    const QList<Case> cases = {
        {"today", R::Day, 1, 0, 0, 0, 0},
        {"yesterday", R::Day, 1, -1, 1, 0, 0},
        {"past 30 days", R::Day, 30, -29, 29, 0, 29},
        {"this week", R::Week, 1, 0, 0, 0, 6},
        {"last week", R::Week, 1, -1, 7, 0, 6},
        {"the day before", R::Day, 1, -1, 0, -1, -1},
    };
    for (const Zone& z : zones) {
        // Hides the fixture's zone of the same name for one pass of the loop. It must exist before
        // any local time below is built, since those are read in the zone then in force.
        ScopedTimeZone zone{z.name};
        for (const Case& c : cases) {
            const QDate first = z.skipped.addDays(c.firstDay);
            const QDate last = z.skipped.addDays(c.lastDay);
            // Noon exists on all these days, whereas midnight of the skipped day is not a valid
            // local time to start from.
            CalendarDateRange* r = range(c.unit, c.duration, c.offset,
                                         QDateTime(z.skipped.addDays(c.referenceDay), QTime(12, 0), Qt::LocalTime));
            const std::string where = std::string(z.name) + " " + c.name;
            // startOfDay gives the first moment that exists, 01:00 on the skipped day, where a
            // QTime of 00:00 would name a missing time.
            EXPECT_EQ(r->startDate(), first.startOfDay(Qt::LocalTime)) << where << ": " << dateText(r->startDate());
            EXPECT_EQ(r->endDate(), QDateTime(last, QTime(23, 59, 59), Qt::LocalTime))
                << where << ": " << dateText(r->endDate());
            // These three checks pin both edges: the last second is inside, while the first moment
            // of the next day and the last moment of the day before are outside.
            EXPECT_TRUE(r->containsDate(QDateTime(last, QTime(23, 59, 59), Qt::LocalTime))) << where;
            EXPECT_FALSE(r->containsDate(last.addDays(1).startOfDay(Qt::LocalTime))) << where;
            EXPECT_FALSE(r->containsDate(first.addDays(-1).endOfDay(Qt::LocalTime))) << where;
        }
    }
}

TEST_F(DateRangeTest, ContainmentComparesLocalDaysWithBothEndsIncluded) {
    CalendarDateRange* unknown = range(fourCC("Junk"), 1, 0, local(2008, 5, 15, 14, 30, 20));
    // The end is a second before the start, yet the day is the same day.
    EXPECT_TRUE(unknown->containsDate(local(2008, 5, 15, 0, 0, 0)));
    EXPECT_TRUE(unknown->containsDate(local(2008, 5, 15, 23, 59, 59)));
    EXPECT_FALSE(unknown->containsDate(local(2008, 5, 16)));

    // The month runs from 1 to 31 May, so the cases step one second or one day over each edge. An
    // invalid date is inside no range.
    CalendarDateRange* month = range(CalendarDateRange::Month, 1, 0, local(2008, 5, 15));
    struct Case {
        QDateTime date;
        bool contained;
    };
    const QList<Case> cases = {
        {local(2008, 4, 30, 23, 59, 59), false},
        {local(2008, 5, 1), true},
        {local(2008, 5, 31, 23, 59, 59), true},
        {local(2008, 6, 1), false},
        // A moment given in UTC counts by its local day: 1 June 02:00 UTC is still 31 May in New York.
        {QDateTime(QDate(2008, 6, 1), QTime(2, 0), Qt::UTC), true},
        {QDateTime(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(month->containsDate(c.date), c.contained) << dateText(c.date);

    // An end days before the start contains nothing, not even the start's day.
    CalendarDateRange* backwards = range(CalendarDateRange::Day, -3, 0, local(2008, 5, 15, 12));
    // Three days back from 15 May is 12 May at midnight, and one second less gives 11 May at
    // 23:59:59.
    EXPECT_EQ(backwards->endDate(), local(2008, 5, 11, 23, 59, 59));
    // Days 10 to 17 reach past both ends, so a check that swapped the ends and accepted the days
    // between them would fail here.
    for (int day = 10; day <= 17; ++day)
        EXPECT_FALSE(backwards->containsDate(local(2008, 5, day, 12))) << day;
}

// A date outside the calendar must come out as an invalid QDateTime, not as a wrapped or clamped
// one, and a range lacking either end contains nothing.
TEST_F(DateRangeTest, DatesTheCalendarCannotGiveAreAbsentAndContainNothing) {
    const QDateTime reference = local(2008, 5, 15, 14, 30, 20);
    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    for (FourCharCode unit :
         {CalendarDateRange::Year, CalendarDateRange::Month, CalendarDateRange::Week, CalendarDateRange::Day,
          CalendarDateRange::Hour, CalendarDateRange::Minute, CalendarDateRange::Second}) {
        for (int offset : {max, min}) {
            CalendarDateRange* r = range(unit, 1, offset, reference);
            // 2^31 seconds is 68 years either way; 2^31 minutes, 4,083 years, stays within years 1 to 9999
            // only forward.
            const bool fits = unit == CalendarDateRange::Second || (unit == CalendarDateRange::Minute && offset > 0);
            EXPECT_EQ(r->startDate().isValid(), fits) << stringWithFourCharCode(unit).toStdString() << " " << offset;
            // False for the valid starts too: 2^31 seconds from May 2008 lands in 1940 or 2076,
            // far from the reference.
            EXPECT_EQ(r->containsDate(reference), false);
        }
        // With offset 0 the start is near the reference and valid, so only the end can leave the
        // calendar. 2^31 hours are about 245,000 years, while the same number of minutes still
        // ends in the seventh millennium.
        CalendarDateRange* longRange = range(unit, max, 0, reference);
        EXPECT_TRUE(longRange->startDate().isValid());
        const bool fits = unit == CalendarDateRange::Second || unit == CalendarDateRange::Minute;
        EXPECT_EQ(longRange->endDate().isValid(), fits) << stringWithFourCharCode(unit).toStdString();
        EXPECT_EQ(longRange->containsDate(reference), fits);
    }
}

// Setting a start makes it the new reference with offset 0 but keeps the unit. Setting an end
// switches the unit to seconds and stores the distance from the start as the duration.
TEST_F(DateRangeTest, ExplicitStartAndEndMakeASecondsRange) {
    CalendarDateRange* r = range(CalendarDateRange::Month, 1, -2, local(2008, 5, 15));
    r->setStartDate(local(2008, 3, 1, 9));
    EXPECT_EQ(r->offset(), 0);
    EXPECT_EQ(r->startDate(), local(2008, 3, 1)); // truncated to the month unit
    // The given end is exclusive: 09:00 to 17:00 is 28,800 seconds, so endDate() reads 16:59:59.
    // The start returns to 09:00 because the full moment was kept and seconds no longer cut it to
    // the month.
    r->setEndDate(local(2008, 3, 1, 17));
    EXPECT_EQ(r->calendarUnit(), CalendarDateRange::Second);
    EXPECT_EQ(r->startDate(), local(2008, 3, 1, 9));
    EXPECT_EQ(r->duration(), 8 * 3600);
    EXPECT_EQ(r->endDate(), local(2008, 3, 1, 16, 59, 59));

    // Fractions of a second are dropped toward zero, an end before the start gives a negative duration, and
    // the duration holds at the 32-bit limits.
    r->setEndDate(local(2008, 3, 1, 9).addMSecs(1999));
    EXPECT_EQ(r->duration(), 1);
    r->setEndDate(local(2008, 3, 1, 8, 59, 58));
    EXPECT_EQ(r->duration(), -2);
    EXPECT_FALSE(r->containsDate(local(2008, 3, 2)));
    // The distance to these far dates does not fit in an int, so it must stop at the limit instead
    // of wrapping to the other sign.
    r->setEndDate(distantFuture());
    EXPECT_EQ(r->duration(), std::numeric_limits<int>::max());
    r->setEndDate(distantPast());
    EXPECT_EQ(r->duration(), std::numeric_limits<int>::min());
}

TEST_F(DateRangeTest, WithoutReferenceTheClockGivesNowAtTheLastComputation) {
    // In place before the range is created, so the first computation already reads 23:00 on 15
    // May.
    TestClock clock(local(2008, 5, 15, 23, 0));
    auto* today = context.insert<CalendarDateRange>(CalendarDateRange::EntityName);
    today->setCalendarUnit(CalendarDateRange::Day);
    today->setDuration(1);
    EXPECT_EQ(today->startDate(), local(2008, 5, 15));
    // Two hours from 23:00 pass midnight, so a start worked out afresh on each read would show 16
    // May here.
    clock.advance(2 * 3600);
    EXPECT_EQ(today->startDate(), local(2008, 5, 15)); // still the day it was computed on
    today->recalculateStartDate();
    today->recalculateEndDate();
    EXPECT_EQ(today->startDate(), local(2008, 5, 16));
    EXPECT_EQ(today->endDate(), local(2008, 5, 16, 23, 59, 59));
}

TEST_F(DateRangeTest, ClearedValuesTakeTheirDefaults) {
    CalendarDateRange* r = range(CalendarDateRange::Month, 3, -1, local(2008, 5, 15));
    r->setSortedIndex(4);
    // Clears through the keys, because an invalid QVariant can say "no value" where the typed
    // setters take a number. The sorted index has no default and stays absent.
    for (const QString& key : {CalendarDateRange::Key::calendarUnit, CalendarDateRange::Key::duration,
                               CalendarDateRange::Key::offset, CalendarDateRange::Key::sortedIndex})
        r->setValueForKey(QVariant(), key);
    EXPECT_EQ(r->calendarUnit(), CalendarDateRange::Day);
    EXPECT_EQ(r->duration(), 0);
    EXPECT_EQ(r->offset(), 0);
    EXPECT_FALSE(r->sortedIndex().isValid());
    EXPECT_EQ(r->startDate(), local(2008, 5, 15));
    // A duration of 0 puts the end one second before the start, on the previous day.
    EXPECT_EQ(r->endDate(), local(2008, 5, 14, 23, 59, 59));
}

TEST_F(DateRangeTest, DescriptionsNameTheEndsThatArePresent) {
    const QString may15 = CalendarDateInterval::formattedDate(local(2008, 5, 15), CalendarDateInterval::MediumStyle,
                                                              CalendarDateInterval::NoStyle);
    const QString may21 = CalendarDateInterval::formattedDate(local(2008, 5, 21), CalendarDateInterval::MediumStyle,
                                                              CalendarDateInterval::NoStyle);
    // The expected texts below are built from may15, so its format is pinned to a literal first.
    EXPECT_EQ(may15, QStringLiteral("May 15, 2008"));
    struct Case {
        QDateTime start;
        QDateTime end;
        QString expected;
    };
    // Two ends on one day give the "For" form. The distant dates stand for an open end just as an
    // invalid date does, and with both ends open the text is empty.
    const QList<Case> cases = {
        {local(2008, 5, 15), local(2008, 5, 15, 23, 59, 59), QStringLiteral("For ") + may15},
        {local(2008, 5, 15), local(2008, 5, 21, 23, 59, 59), QStringLiteral("From %1 to %2").arg(may15, may21)},
        {local(2008, 5, 15), QDateTime(), QStringLiteral("From ") + may15},
        {local(2008, 5, 15), distantFuture(), QStringLiteral("From ") + may15},
        {distantPast(), local(2008, 5, 21), QStringLiteral("As of ") + may21},
        {QDateTime(), distantFuture(), QString()},
    };
    for (const Case& c : cases) {
        const CalendarDateInterval interval(c.start, c.end);
        EXPECT_EQ(interval.localizedDescription(CalendarDateInterval::MediumStyle, CalendarDateInterval::NoStyle),
                  c.expected);
    }
    // A range in a context describes its computed dates.
    EXPECT_EQ(range(CalendarDateRange::Day, 1, 0, local(2008, 5, 15, 10))
                  ->localizedDescriptionWithDateStyle(CalendarDateInterval::MediumStyle, CalendarDateInterval::NoStyle),
              QStringLiteral("For ") + may15);
}

// The reopened object was never given its values through setters, so its dates must follow from
// the stored attributes: 15 May less a week is 8 May, and two weeks from there end on 21 May.
TEST_F(DateRangeTest, FetchedRangesRecomputeTheirDates) {
    TemporaryDocument file;
    CalendarDateRange* saved = range(CalendarDateRange::Week, 2, -1, local(2008, 5, 15, 14, 30));
    saved->setTitle(QStringLiteral("Last two weeks"));
    ASSERT_TRUE(file.save(context));
    const auto reopened = file.reopen(documentModel());
    ASSERT_TRUE(reopened);
    // The object belongs to the reopened context, which therefore has to stay alive until the last
    // check.
    auto* r = onlyObject<CalendarDateRange>(*reopened, CalendarDateRange::EntityName);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title(), QStringLiteral("Last two weeks"));
    EXPECT_EQ(r->calendarUnit(), CalendarDateRange::Week);
    EXPECT_EQ(r->startDate(), local(2008, 5, 8));
    EXPECT_EQ(r->endDate(), local(2008, 5, 21, 23, 59, 59));
}

} // namespace
