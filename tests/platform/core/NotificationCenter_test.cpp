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
        NotificationObservation o(
            QStringLiteral("N"), nullptr, [&](const Notification&) { ++calls; }, center);
        center.post(QStringLiteral("N"), nullptr);
    }
    center.post(QStringLiteral("N"), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, DeliversInRegistrationOrderAcrossNamedAndEveryNameObservers) {
    NotificationCenter center;
    QStringList calls;
    auto record = [&](const char* who) { return [&calls, who](const Notification&) { calls << QLatin1String(who); }; };
    center.addObserver(QStringLiteral("N"), nullptr, record("named1"));
    center.addObserver(QString(), nullptr, record("every1"));
    center.addObserver(QStringLiteral("N"), nullptr, record("named2"));
    center.addObserver(QStringLiteral(""), nullptr, record("every2"));
    center.addObserver(QStringLiteral("Other"), nullptr, record("other"));
    center.post(QStringLiteral("N"), nullptr);
    EXPECT_EQ(calls, (QStringList{"named1", "every1", "named2", "every2"}));
    calls.clear();
    // A nameless notification reaches only the observers of every name, each once.
    center.post(QString(), nullptr);
    EXPECT_EQ(calls, (QStringList{"every1", "every2"}));
}

TEST(NotificationCenter, HasObserversFollowsAddAndRemove) {
    NotificationCenter center;
    EXPECT_FALSE(center.hasObservers(QStringLiteral("N")));
    int sender = 0;
    const auto named = center.addObserver(QStringLiteral("N"), &sender, [](const Notification&) {});
    EXPECT_TRUE(center.hasObservers(QStringLiteral("N")));
    EXPECT_FALSE(center.hasObservers(QStringLiteral("Other")));
    const auto every = center.addObserver(QString(), nullptr, [](const Notification&) {});
    EXPECT_TRUE(center.hasObservers(QStringLiteral("Other")));
    center.removeObserver(every);
    center.removeObserver(every); // a second removal is harmless
    EXPECT_FALSE(center.hasObservers(QStringLiteral("Other")));
    center.removeObserver(named);
    EXPECT_FALSE(center.hasObservers(QStringLiteral("N")));
}
