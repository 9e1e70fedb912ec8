#include "platform/core/Object.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "support/ContextTestSupport.h"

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

// Values given to a context's new objects in a quiet scope post no update: observers hear of each object, its
// values in, from the context's insertion notice. Once that notice has gone out their updates post again, and an
// object already announced, or of another context, never goes quiet.
TEST(Notifying, ANewObjectFilledQuietlyPostsNoUpdateUntilItsInsertionIsAnnounced) {
    ObjectContext context{test::contextModel(), test::testRegistry()};
    auto* known = context.insert<test::TestAccount>(QStringLiteral("Account"));
    context.processPendingChanges();
    test::NotificationLog updates(Notifying::DidUpdateNotification, &context);
    test::NotificationLog changes(ObjectContext::ObjectsDidChangeNotification, &context);
    auto* fresh = context.insert<test::TestAccount>(QStringLiteral("Account"));
    auto* alongside = context.insert<test::TestAccount>(QStringLiteral("Account"));
    ObjectContext other{test::contextModel(), test::testRegistry()};
    auto* elsewhere = other.insert<test::TestAccount>(QStringLiteral("Account"));
    test::NotificationLog otherUpdates(Notifying::DidUpdateNotification, &other);
    auto updated = [&](qsizetype i) { return objectAs<ManagedObject>(updates.seen[i].userInfo[Notifying::ObjectKey]); };
    {
        const Notifying::QuietWhileNew quiet(&context);
        EXPECT_FALSE(Notifying::updatesObserved(fresh));
        fresh->setName(QStringLiteral("Cash"));
        alongside->setName(QStringLiteral("Petty"));
        known->setName(QStringLiteral("Bank"));
        elsewhere->setName(QStringLiteral("Other"));
    }
    ASSERT_EQ(updates.seen.size(), 1);
    EXPECT_EQ(updated(0), known);
    EXPECT_EQ(otherUpdates.seen.size(), 1);

    context.processPendingChanges();
    ASSERT_EQ(changes.seen.size(), 1);
    EXPECT_TRUE(test::objects(changes.seen[0].userInfo[ObjectContext::InsertedObjectsKey]).contains(fresh));
    EXPECT_TRUE(test::objects(changes.seen[0].userInfo[ObjectContext::InsertedObjectsKey]).contains(alongside));
    {
        const Notifying::QuietWhileNew quiet(&context);
        fresh->setName(QStringLiteral("Savings"));
        alongside->setName(QStringLiteral("Till"));
    }
    ASSERT_EQ(updates.seen.size(), 3);
    EXPECT_EQ(updated(1), fresh);
    EXPECT_EQ(updated(2), alongside);
}

// Whether an update is observed is asked per context: a document that only it reads, as a file being imported,
// makes no notification while the books' windows observe theirs.
TEST(Notifying, AnUpdateIsObservedOnlyWhereItsContextIsObserved) {
    ObjectContext books{test::contextModel(), test::testRegistry()};
    ObjectContext read{test::contextModel(), test::testRegistry()};
    auto* shown = books.insert<test::TestAccount>(QStringLiteral("Account"));
    auto* imported = read.insert<test::TestAccount>(QStringLiteral("Account"));
    {
        test::NotificationLog windows(Notifying::DidUpdateNotification, &books);
        EXPECT_TRUE(Notifying::updatesObserved(shown));
        EXPECT_FALSE(Notifying::updatesObserved(imported));
        EXPECT_TRUE(Notifying::updatesObserved(shown)) << "asked again after the other context";
    }
    EXPECT_FALSE(Notifying::updatesObserved(shown));
    test::NotificationLog everyone(Notifying::DidUpdateNotification);
    EXPECT_TRUE(Notifying::updatesObserved(imported));
}
