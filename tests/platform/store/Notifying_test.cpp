#include "platform/core/Object.h"
#include "platform/store/Notifying.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace wf;

// A cleared value of any kind leaves its key out of a change notification.
TEST(Notifying, ClearedValuesAreAbsent) {
    EXPECT_FALSE(Notifying::isPresent(QVariant()));
    EXPECT_FALSE(Notifying::isPresent(QString()));
    EXPECT_FALSE(Notifying::isPresent(QString("")));
    EXPECT_FALSE(Notifying::isPresent(QDateTime()));
    EXPECT_FALSE(Notifying::isPresent(QByteArray()));
    EXPECT_FALSE(Notifying::isPresent(QVariant::fromValue<Object*>(nullptr)));

    EXPECT_TRUE(Notifying::isPresent(QString("x")));
    EXPECT_TRUE(Notifying::isPresent(QDateTime::fromMSecsSinceEpoch(0)));
    EXPECT_TRUE(Notifying::isPresent(QByteArray("", 0)));
    EXPECT_TRUE(Notifying::isPresent(0));
    EXPECT_TRUE(Notifying::isPresent(false));
}
