/*
 * Exercises the delivery rules of a notification center: which observers a post reaches by name
 * and sender, in what order, and what removal does, even in the middle of a post. Callbacks have
 * run by the time post returns, so the counters are read straight after it. The last test works on
 * the shared default center, so it uses names of its own and removes the observers it adds.
 */
#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace wf;

TEST(NotificationCenter, MatchesByNameAndSender) {
    NotificationCenter center;
    int a = 0, b = 0, any = 0;
    // Only the addresses of these ints matter: both hold 0, yet the center must tell them apart as
    // senders.
    int senderA = 0, senderB = 0;
    center.addObserver(QStringLiteral("N"), &senderA, [&](const Notification&) { ++a; });
    center.addObserver(QStringLiteral("N"), &senderB, [&](const Notification&) { ++b; });
    // A null sender accepts the name from any sender, so the post by senderA reaches this observer
    // as well as the first one.
    center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification& n) {
        ++any;
        EXPECT_EQ(n.userInfo.value(QStringLiteral("k")).toInt(), 7);
    });
    center.post(QStringLiteral("N"), &senderA, {{QStringLiteral("k"), 7}});
    // The right sender under another name reaches nobody here, so a and any stay at 1.
    center.post(QStringLiteral("Other"), &senderA);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(any, 1);
}

TEST(NotificationCenter, ObserverRemovingOthersDuringDeliveryIsSafe) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Token second = 0;
    // The token is captured by reference because it has no value until addObserver returns; the
    // callback reads it later, during the post.
    NotificationCenter::Token first = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(first);
        // The second observer is already registered but has not had its turn. Its removal must
        // count within the running delivery, or the first post alone would bring calls to 2.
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
        // The observation registers with the center passed last and withdraws when the block
        // closes, so only the post inside the block is counted.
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
    // The returned callback copies who, since record's parameter is gone by the time of a post,
    // but refers to the one shared list, so that the order across observers shows.
    auto record = [&](const char* who) { return [&calls, who](const Notification&) { calls << QLatin1String(who); }; };
    center.addObserver(QStringLiteral("N"), nullptr, record("named1"));
    center.addObserver(QString(), nullptr, record("every1"));
    center.addObserver(QStringLiteral("N"), nullptr, record("named2"));
    // An empty name means every name, just as the null QString above does.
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
    // The question takes no sender, so an observer bound to one sender is enough for a yes.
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

// The default center remembers its last answer: asked again and again about one name while observers come and
// go, of that name, of another and of every name, it must answer as a fresh look would.
TEST(NotificationCenter, TheDefaultCenterAnswersAfreshWhenItsObserversChange) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const QString name = QStringLiteral("HasObserversRemembered");
    const QString other = QStringLiteral("HasObserversRememberedOther");
    // Asks twice in a row, so that an answer kept from the first call is compared with the answer
    // that made it.
    const auto asked = [&] { return std::pair(center.hasObservers(name), center.hasObservers(name)); };
    EXPECT_EQ(asked(), std::pair(false, false));
    const auto named = center.addObserver(name, nullptr, [](const Notification&) {});
    EXPECT_EQ(asked(), std::pair(true, true));
    const auto unrelated = center.addObserver(other, nullptr, [](const Notification&) {});
    EXPECT_EQ(asked(), std::pair(true, true));
    center.removeObserver(named);
    EXPECT_EQ(asked(), std::pair(false, false));
    // The token is already spent; removing it again must not change the answer or disturb the
    // observer of the other name.
    center.removeObserver(named);
    EXPECT_EQ(asked(), std::pair(false, false));
    EXPECT_TRUE(center.hasObservers(other));
    center.removeObserver(unrelated);
    EXPECT_FALSE(center.hasObservers(other));
    const auto every = center.addObserver(QString(), nullptr, [](const Notification&) {});
    EXPECT_EQ(asked(), std::pair(true, true));
    center.removeObserver(every);
    EXPECT_EQ(asked(), std::pair(false, false));
    // The same text in another string is the same name.
    const auto again = center.addObserver(name, nullptr, [](const Notification&) {});
    // This constructor copies the characters into a new buffer, so recognising a remembered name
    // by its data pointer alone would not be enough.
    EXPECT_TRUE(center.hasObservers(QString(name.constData(), name.size())));
    center.removeObserver(again);
    EXPECT_FALSE(center.hasObservers(QString(name.constData(), name.size())));
}
