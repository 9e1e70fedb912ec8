#include "support/LocalTime.h"
#include "uikit/LocalInstants.h"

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
