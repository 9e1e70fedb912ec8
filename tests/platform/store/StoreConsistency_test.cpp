#include "platform/store/PersistentStore.h"
#include "platform/store/StoreError.h"
#include "support/StoreTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace wf;

namespace {

ObjectRecord& bySerial(std::vector<ObjectRecord>& records, quint64 serial) {
    for (ObjectRecord& r : records)
        if (r.id.serial == serial)
            return r;
    throw std::logic_error("no such record");
}

ObjectId idOf(std::vector<ObjectRecord>& records, quint64 serial) { return bySerial(records, serial).id; }

void sql(const QString& path, const char* statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

struct Case {
    const char* name;
    // Damages the sample graph before it is written; the SQLite store keeps a to-many whose inverse is a to-one
    // only through that inverse, so damage to such a list alone cannot reach its file.
    std::function<void(std::vector<ObjectRecord>&)> damage;
    bool reachesSqlite;
    // The object the error must name first.
    quint64 atFault;
    // A to-one and its to-many inverse that disagree: the book opens, mended from the to-one.
    bool mended = false;
};

// The sample graph: book 1 owns note 3 and entry 4; entry 4 holds legs 10 and 11; books 1 and 2 carry tag 20,
// book 1 also tag 21.
std::vector<Case> cases() {
    return {
        {"leg listed twice in its entry",
         [](auto& r) {
             test::setToMany(bySerial(r, 4), "legs", {idOf(r, 10), idOf(r, 10), idOf(r, 11)});
         },
         false, 4},
        {"entry leaves out a leg that names it",
         [](auto& r) { test::setToMany(bySerial(r, 4), "legs", {idOf(r, 10)}); }, false, 11, true},
        {"leg listed in a second entry",
         [](auto& r) {
             ObjectRecord other = test::record(*r[0].id.entity->model(), "Entry", 12);
             test::setToMany(other, "legs", {idOf(r, 11)});
             r.push_back(std::move(other));
         },
         false, 12, true},
        {"owner that does not list its item", [](auto& r) { test::setToOne(bySerial(r, 3), "owner", idOf(r, 2)); },
         false, 1, true},
        {"tag repeated",
         [](auto& r) {
             test::setToMany(bySerial(r, 1), "tags", {idOf(r, 20), idOf(r, 20), idOf(r, 21)});
         },
         true, 1},
        {"many-to-many one-sided", [](auto& r) { test::setToMany(bySerial(r, 21), "books", {}); }, true, 1},
    };
}

class StoreConsistencyTest : public ::testing::TestWithParam<StoreKind> {
protected:
    std::shared_ptr<const ObjectModel> model = test::testModel();
    std::unique_ptr<PersistentStore> store = PersistentStore::create(GetParam(), model);
    QTemporaryDir dir;
    QString path = dir.filePath("book.store");

    void expectRefused(const char* what, quint64 atFault) {
        Error error;
        EXPECT_FALSE(store->load(path, &error)) << what;
        EXPECT_EQ(error.code, StoreError::FileReadCorruptFile) << what;
        EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath).toString(), path) << what;
        const QString reason = StoreError::reason(error);
        EXPECT_TRUE(reason.contains(QStringLiteral("object %1 ").arg(atFault))) << what << ": " << reason.toStdString();
    }
};

// A one-sided to-one link opens as the SQLite store reads it, which keeps such a link by its to-one alone: a book
// must not become unopenable over it. Other disagreements and repeats are refused.
TEST_P(StoreConsistencyTest, RelationshipsThatDisagreeOrRepeatAreMendedFromTheToOneOrRefused) {
    QTemporaryDir sqliteDir;
    const QString sqlitePath = sqliteDir.filePath("book.sqlite");
    const auto sqlite = PersistentStore::create(StoreKind::SQLite, model);
    for (const Case& c : cases()) {
        std::vector<ObjectRecord> records = test::sampleRecords(*model);
        c.damage(records);
        ASSERT_TRUE(store->saveTo(path, {}, records, nullptr)) << c.name;
        if (c.mended) {
            Error error;
            const std::optional<StoreContents> loaded = store->load(path, &error);
            ASSERT_TRUE(loaded) << c.name << ": " << error.localizedDescription().toStdString();
            ASSERT_TRUE(sqlite->saveTo(sqlitePath, {}, records, nullptr)) << c.name;
            const std::optional<StoreContents> byToOnes = sqlite->load(sqlitePath, &error);
            ASSERT_TRUE(byToOnes) << c.name;
            EXPECT_EQ(test::differences(byToOnes->records, loaded->records), QString()) << c.name;
        } else if (GetParam() == StoreKind::SQLite && !c.reachesSqlite)
            EXPECT_TRUE(store->load(path, nullptr)) << c.name;
        else
            expectRefused(c.name, c.atFault);
    }
}

// One member listed a great many times is refused as fast as the file reads: linking once grew with the square
// of the repeats (a test that took minutes).
TEST_P(StoreConsistencyTest, AMemberRepeatedManyTimesIsRefusedInLinearTime) {
    std::vector<ObjectRecord> records = test::sampleRecords(*model);
    const int repeats = 300000;
    if (GetParam() == StoreKind::SQLite) {
        ASSERT_TRUE(store->saveTo(path, {}, records, nullptr));
        sql(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                  "INSERT INTO \"Book.tags\" SELECT 1, 20 FROM n");
    } else {
        test::setToMany(bySerial(records, 4), "legs", std::vector<ObjectId>(size_t(repeats), idOf(records, 10)));
        ASSERT_TRUE(store->saveTo(path, {}, records, nullptr));
    }
    expectRefused("repeats", GetParam() == StoreKind::SQLite ? 1 : 4);
}

// A large book's references are resolved and checked in parts on several threads: with a fault in the first part
// and another in the last, the one read first is still the one named, and one-sided lists far apart are all mended.
TEST(LargeStoreConsistencyTest, TheFirstFaultIsNamedAndEveryOneSidedListMendedWhenCheckedInParts) {
    const std::shared_ptr<const ObjectModel> model = test::testModel();
    const std::unique_ptr<PersistentStore> store = PersistentStore::create(StoreKind::Binary, model);
    QTemporaryDir dir;
    const QString path = dir.filePath("book.store");
    // Entry n is object 2 + 3n and its legs the two after it: 150,000 to-ones and as many members, enough for
    // several parts of each list.
    const int entries = 50000;
    const auto entryOf = [](int n) { return quint64(2 + 3 * n); };
    const std::vector<ObjectRecord> sound = test::bookRecords(*model, entries);
    const int first = 10, last = entries - 10;
    {
        std::vector<ObjectRecord> records = sound;
        ObjectId missing = idOf(records, entryOf(0));
        missing.serial = 999999999;
        for (int n : {last, first})
            test::setToOne(bySerial(records, entryOf(n) + 1), "entry", missing);
        ASSERT_TRUE(store->saveTo(path, {}, records, nullptr));
        Error error;
        EXPECT_FALSE(store->load(path, &error));
        EXPECT_TRUE(StoreError::reason(error).contains(QStringLiteral("object %1 ").arg(entryOf(first) + 1)))
            << StoreError::reason(error).toStdString();
    }
    {
        std::vector<ObjectRecord> records = sound;
        for (int n : {last, first})
            test::setToMany(bySerial(records, entryOf(n)), "legs", {idOf(records, entryOf(n) + 2)});
        ASSERT_TRUE(store->saveTo(path, {}, records, nullptr));
        Error error;
        const std::optional<StoreContents> loaded = store->load(path, &error);
        ASSERT_TRUE(loaded) << error.localizedDescription().toStdString();
        EXPECT_EQ(test::differences(sound, loaded->records), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, StoreConsistencyTest, ::testing::ValuesIn(test::allKinds()),
                         [](const auto& info) { return test::kindName(info.param).toStdString(); });

class SqliteConsistencyTest : public StoreConsistencyTest {};

TEST_P(SqliteConsistencyTest, JoinRowsThatRepeatOrLoseTheirOtherSideAreRefused) {
    const struct {
        const char* name;
        const char* statement;
        quint64 atFault;
    } rows[] = {
        {"repeated row", "INSERT INTO \"Book.tags\" VALUES (2, 20)", 2},
        {"one side removed", "DELETE FROM \"Tag.books\" WHERE \"_owner\" = 20 AND \"_member\" = 2", 2},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(store->saveTo(path, {}, test::sampleRecords(*model), nullptr));
        sql(path, row.statement);
        expectRefused(row.name, row.atFault);
    }
}

INSTANTIATE_TEST_SUITE_P(SQLite, SqliteConsistencyTest, ::testing::Values(StoreKind::SQLite));

} // namespace
