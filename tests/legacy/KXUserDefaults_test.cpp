/*
 * Checks a named group of settings that is kept as one dictionary under a single identifier. By
 * default the group reads and writes the process-wide UserDefaults, so two objects with the same
 * identifier see each other's changes. Once switched to local use, it works on a dictionary the
 * caller supplies, and the shared store stays untouched.
 */
#include "legacy/KXUserDefaults.h"

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {
const QString Id = QStringLiteral("ImportWindowController UserDefinedColumnSets");
}

TEST(KXUserDefaultsGlobal, WritesReplaceOneStoredGroupSeenByEveryObject) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.removeObject(Id);
    KXUserDefaults first(Id);
    KXUserDefaults second(Id);
    first.setObject(QStringLiteral("a"), QStringLiteral("A"));
    second.setObject(QStringLiteral("b"), QStringLiteral("B"));
    // The value comes first and the key second in setObject, so "a" is stored under "A". The
    // second object's write has to merge into the group, or "A" would be lost here.
    EXPECT_EQ(defaults.dictionaryForKey(Id),
              (QVariantMap{{QStringLiteral("A"), QStringLiteral("a")}, {QStringLiteral("B"), QStringLiteral("b")}}));
    EXPECT_EQ(second.objectForKey(QStringLiteral("A")).toString(), QStringLiteral("a"));
    first.removeObjectForKey(QStringLiteral("A"));
    EXPECT_EQ(second.dictionaryRepresentation(), (QVariantMap{{QStringLiteral("B"), QStringLiteral("b")}}));
    defaults.removeObject(Id);
}

TEST(KXUserDefaultsGlobal, RemovingFromAnEmptyIdentifierStoresNothing) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.removeObject(Id);
    KXUserDefaults group(Id);
    group.removeObjectForKey(QStringLiteral("A"));
    EXPECT_FALSE(defaults.hasStoredValue(Id));
}

TEST(KXUserDefaultsLocal, WritesStayInTheSharedDictionary) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.removeObject(Id);
    KXUserDefaults group(Id);
    group.setUsesLocalDefaults(true);
    group.setObject(1, QStringLiteral("dropped")); // no local dictionary yet
    EXPECT_FALSE(group.objectForKey(QStringLiteral("dropped")).isValid());

    auto local = std::make_shared<QVariantMap>();
    group.setLocalDefaults(local);
    group.setObject(2, QStringLiteral("kept"));
    // The supplied dictionary has the same nesting as the shared store: identifier first, then
    // key.
    EXPECT_EQ(local->value(Id).toMap().value(QStringLiteral("kept")).toInt(), 2);
    // This covers the earlier "dropped" write too, as nothing has cleared the identifier since.
    EXPECT_FALSE(defaults.hasStoredValue(Id));
    group.removeObjectForKey(QStringLiteral("kept"));
    EXPECT_TRUE(group.dictionaryRepresentation().isEmpty());
}

TEST(KXUserDefaultsLocal, ImportCopiesOnlyKeysTheStoredGroupHas) {
    QTemporaryDir dir;
    UserDefaults other(dir.filePath(QStringLiteral("other.conf")));
    other.setObject(QVariantMap{{QStringLiteral("A"), 5}}, Id);
    KXUserDefaults group(Id);
    group.setUsesLocalDefaults(true);
    group.setLocalDefaults(std::make_shared<QVariantMap>());
    // The stored group holds only "A", so asking for "B" must not create an entry with an invalid
    // value.
    group.importKey(QStringLiteral("B"), &other);
    EXPECT_TRUE(group.dictionaryRepresentation().isEmpty());
    group.importKey(QStringLiteral("A"), &other);
    EXPECT_EQ(group.objectForKey(QStringLiteral("A")).toInt(), 5);

    log::Capture capture;
    group.exportKey(QStringLiteral("A"), &other);
    EXPECT_TRUE(capture.contains(QStringLiteral("exportToUserDefaults: not implemented.")));
}
