#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace wf;

TEST(NotificationCenter, MatchesByNameAndSender) {
    NotificationCenter center;
    int a = 0, b = 0, any = 0;
    int senderA = 0, senderB = 0;
    center.addObserver(QStringLiteral("N"), &senderA, [&](const Notification&) { ++a; });
    center.addObserver(QStringLiteral("N"), &senderB, [&](const Notification&) { ++b; });
    center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification& n) {
        ++any;
        EXPECT_EQ(n.userInfo.value(QStringLiteral("k")).toInt(), 7);
    });
    center.post(QStringLiteral("N"), &senderA, {{QStringLiteral("k"), 7}});
    center.post(QStringLiteral("Other"), &senderA);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(any, 1);
}

TEST(NotificationCenter, ObserverRemovingOthersDuringDeliveryIsSafe) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Token second = 0;
    NotificationCenter::Token first = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(first);
        center.removeObserver(second);
    });
    second = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) { ++calls; });
    center.post(QStringLiteral("N"), nullptr);
    center.post(QStringLiteral("N"), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObservationEndsWithItsScope) {
    NotificationCenter center;
    int calls = 0;
    {
        NotificationObservation o(QStringLiteral("N"), nullptr, [&](const Notification&) { ++calls; }, center);
        center.post(QStringLiteral("N"), nullptr);
    }
    center.post(QStringLiteral("N"), nullptr);
    EXPECT_EQ(calls, 1);
}
