#include "platform/core/Clock.h"
#include "platform/core/LocalInstants.h"
#include "support/LocalTime.h"

#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace wf;

// Every local time, near a change of daylight saving or not, made from its fields or from an instant, has the
// instant a conversion of its own gives.
TEST(LocalInstants, AgreeWithAConversionOfEachTimeAcrossDaylightSavingChanges) {
    for (const char* zone : {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata", "UTC"}) {
        wf::test::ScopedTimeZone scoped(zone);
        // Every quarter hour or so over two years, the changes' nights included, in no order (spans are made
        // by whichever time comes first).
        std::vector<QDateTime> times;
        const QDateTime first(QDate(2023, 1, 1), QTime(0, 0), Qt::LocalTime);
        for (qint64 step = 0; step < 2 * 365 * 24 * 4; step += 1 + step % 7) {
            const QDateTime fields(first.date().addDays(step / 96), QTime(int(step % 96) / 4, int(step % 4) * 15, 7),
                                   Qt::LocalTime);
            times.push_back(fields);
            times.push_back(QDateTime::fromMSecsSinceEpoch(fields.toMSecsSinceEpoch() + 1800000));
        }
        std::shuffle(times.begin(), times.end(), std::mt19937(7));
        LocalInstants instants;
        int checked = 0;
        for (const QDateTime& t : times) {
            if (!t.isValid())
                continue;
            ASSERT_EQ(instants.instantOf(t), t.toMSecsSinceEpoch()) << zone << " " << t.toString().toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 20000) << zone;
        // Times given in other ways than local time are their own instants.
        const QDateTime utc(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC);
        EXPECT_EQ(instants.instantOf(utc), utc.toMSecsSinceEpoch());
        const QDateTime offset(QDate(2024, 3, 31), QTime(1, 30), Qt::OffsetFromUTC, 3600);
        EXPECT_EQ(instants.instantOf(offset), offset.toMSecsSinceEpoch());
    }
}

// A cache cleared between two zones converts in the second zone.
TEST(LocalInstants, ClearingSeesAChangeOfZone) {
    LocalInstants instants;
    const QDateTime noon(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime);
    qint64 paris = 0;
    {
        wf::test::ScopedTimeZone scoped("Europe/Paris");
        paris = instants.instantOf(noon);
        EXPECT_EQ(paris, noon.toMSecsSinceEpoch());
    }
    instants.clear();
    wf::test::ScopedTimeZone scoped("America/New_York");
    EXPECT_EQ(instants.instantOf(noon), noon.toMSecsSinceEpoch());
    EXPECT_EQ(instants.instantOf(noon) - paris, qint64(6) * 3600 * 1000);
}

namespace {

// Sets the process's zone without telling the program's cache, as when the user moves the system's zone.
void setZoneSilently(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

// Times spread over two years, a few near each change of daylight saving, from a fixed seed.
std::vector<QDateTime> spreadLocalTimes() {
    std::vector<QDateTime> times;
    std::mt19937 random(30);
    for (int i = 0; i < 3000; ++i)
        times.emplace_back(QDate(2023, 1, 1).addDays(random() % 730),
                           QTime(int(random() % 24), int(random() % 60), int(random() % 60)), Qt::LocalTime);
    for (const QDate day : {QDate(2023, 3, 26), QDate(2023, 10, 29), QDate(2024, 3, 10), QDate(2024, 11, 3)})
        for (int quarter = 0; quarter < 96; ++quarter)
            times.emplace_back(day, QTime(quarter / 4, quarter % 4 * 15), Qt::LocalTime);
    return times;
}

} // namespace

// The program's cache answers what a conversion from scratch answers, before a change of zone, after the next
// local midnight passes on the clock, and at once when told of the change; today's date moves with it.
TEST(LocalInstantsShared, AgreesWithAConversionFromScratchAcrossAChangeOfZone) {
    wf::test::ScopedTimeZone restore("Europe/Paris");
    ManualClock clock(QDateTime(QDate(2024, 7, 1), QTime(21, 58), Qt::UTC)); // 23:58 in Paris
    ScopedClock current(clock);
    LocalInstants& shared = LocalInstants::shared();
    const std::vector<QDateTime> times = spreadLocalTimes();
    auto expectAllAgree = [&](const char* when) {
        int checked = 0;
        for (const QDateTime& t : times) {
            if (!t.isValid())
                continue;
            ASSERT_EQ(shared.instantOf(t), t.toMSecsSinceEpoch()) << when << " " << t.toString().toStdString();
            const QDateTime back = QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch(), Qt::LocalTime);
            ASSERT_EQ(shared.localMSecsOf(t.toMSecsSinceEpoch()),
                      (back.date().toJulianDay() - 2440588) * 86400000 + back.time().msecsSinceStartOfDay())
                << when << " " << t.toString().toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 3000) << when;
    };
    expectAllAgree("Paris");
    EXPECT_EQ(LocalInstants::today(), QDate(2024, 7, 1));

    // The zone moves under the program: within the day the cache may keep Paris's offsets; past midnight on
    // the clock it reads New York's.
    setZoneSilently("America/New_York");
    clock.advance(6 * 3600);
    EXPECT_EQ(LocalInstants::today(), clock.currentDateTime().toLocalTime().date());
    expectAllAgree("New York after the day changed");

    // Told of a change, it reads the new zone at once, today included.
    clock.advance(3 * 3600);
    setZoneSilently("Asia/Kolkata");
    LocalInstants::zoneDidChange();
    EXPECT_EQ(LocalInstants::today(), clock.currentDateTime().toLocalTime().date());
    expectAllAgree("Kolkata when told");
}

// One step's "now" stands still while the slices' monotonic time moves on; the clock before it comes back.
TEST(LocalInstantsShared, HeldNowReadsTheDateOnce) {
    ManualClock clock(QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC));
    ScopedClock current(clock);
    {
        const HeldNow held;
        const QDateTime first = Clock::current().currentDateTime();
        clock.advance(5);
        EXPECT_EQ(Clock::current().currentDateTime(), first);
        EXPECT_EQ(Clock::current().currentMSecsSinceEpoch(), first.toMSecsSinceEpoch());
        EXPECT_DOUBLE_EQ(Clock::current().now(), 5.0);
    }
    EXPECT_EQ(&Clock::current(), &clock);
    EXPECT_EQ(Clock::current().currentDateTime(), QDateTime(QDate(2024, 7, 1), QTime(12, 0, 5), Qt::UTC));
}

// A day's time that the zone skips moves on past the gap, so every real calendar day stays itself in every zone;
// only a day the zone leaves out whole has no date-time.
TEST(LocalInstants, ATimeOfDayOnAnyRealDayIsThatDay) {
    struct Case {
        const char* zone;
        QDate day;
        QTime time;
        QTime expected; // invalid: the day has no such time
    };
    const Case cases[] = {
        {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(0, 0), QTime(1, 0)},
        {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(0, 30), QTime(1, 30)},
        {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(12, 0), QTime(12, 0)},
        {"America/Havana", QDate(2019, 3, 10), QTime(0, 0), QTime(1, 0)},
        {"Asia/Beirut", QDate(2019, 3, 31), QTime(0, 0), QTime(1, 0)},
        {"Asia/Tehran", QDate(2018, 3, 22), QTime(0, 0), QTime(1, 0)},
        {"America/Santiago", QDate(2018, 8, 12), QTime(0, 0), QTime(1, 0)},
        {"America/Asuncion", QDate(2018, 10, 7), QTime(0, 0), QTime(1, 0)},
        {"Europe/Paris", QDate(2018, 3, 25), QTime(2, 30), QTime(3, 30)},
        {"Europe/Paris", QDate(2018, 3, 25), QTime(0, 0), QTime(0, 0)},
        {"Pacific/Apia", QDate(2011, 12, 30), QTime(0, 0), QTime()},
    };
    for (const Case& c : cases) {
        wf::test::ScopedTimeZone scoped(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString() + " " +
                     c.time.toString().toStdString());
        const QDateTime made = LocalInstants::dateTimeOf(c.day, c.time);
        if (!c.expected.isValid()) {
            EXPECT_FALSE(made.isValid());
            continue;
        }
        ASSERT_TRUE(made.isValid());
        EXPECT_EQ(made.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(made.date(), c.day);
        EXPECT_EQ(made.time(), c.expected);
        if (c.time == QTime(0, 0))
            EXPECT_EQ(made, c.day.startOfDay(Qt::LocalTime));
    }
}

// Naming the system's zone file reads the same zone as leaving TZ unset; a zone the user set is kept.
TEST(LocalInstants, ReadingTheSystemZoneOnceKeepsItsOffsetsAndAZoneTheUserSet) {
    // Whatever the test does to TZ, the process's zone comes back as it was.
    wf::test::ScopedTimeZone restored("America/New_York");
    const auto offsets = [] {
        std::vector<int> seen;
        for (int month = 1; month <= 12; ++month)
            seen.push_back(QDateTime(QDate(2024, month, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc());
        return seen;
    };
    qunsetenv("TZ");
    tzset();
    const std::vector<int> unset = offsets();
    LocalInstants::readSystemZoneOnce();
    if (QFileInfo::exists(QStringLiteral("/etc/localtime")))
        EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    tzset();
    EXPECT_EQ(offsets(), unset);

    qputenv("TZ", "America/New_York");
    LocalInstants::readSystemZoneOnce();
    EXPECT_EQ(qgetenv("TZ"), QByteArray("America/New_York"));
}
