/*
 * Saves object records and metadata to store files, loads them back and compares, and checks that
 * a refused or failed save leaves the old file as it was. The parameterized tests run once for
 * each store kind on a fixture that supplies a model, a store of that kind, sample records and a
 * path in a temporary folder. Two more tests use SQLite alone and look at single rows and at
 * rollback. Records point to entities of the model, so the store and the records given to it must
 * come from the same model instance.
 */
#include "platform/core/Decimal.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/StoreError.h"
#include "support/StoreTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace wf;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers take their
// first copy only after an asserted save.
QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Mixes the value types metadata must carry, nested ones and an invalid variant included. The byte
// array needs its explicit length 2, since it starts with a zero byte and would otherwise end
// there. U+0002 is not allowed in XML 1.0 and a bare carriage return is normalized by XML parsers,
// so the odd text survives only if a store escapes it.
StoreMetadata documentMetadata() {
    return {{MetadataKey::DocumentVersion, QVariant::fromValue<quint32>(3)},
            {MetadataKey::ApplicationVersion, QVariant::fromValue<quint32>(40)},
            {"Nested", QVariantMap{{"list", QVariantList{1, "two", 3.5, QByteArray("\x00\x01", 2), QVariant()}},
                                   {"when", QDateTime::fromMSecsSinceEpoch(1234567, Qt::UTC)},
                                   {"flag", true}}},
            {"Negative", -5},
            {"Odd text", QStringLiteral("a\x02\rb")}};
}

class StoreKindTest : public ::testing::TestWithParam<StoreKind> {
protected:
    // The model comes first because both the store and the records are built on it.
    void SetUp() override {
        model = test::testModel();
        store = PersistentStore::create(GetParam(), model);
        records = test::sampleRecords(*model);
        path = dir.filePath("document.store");
    }
    // The injector is static and outlives a test. Clearing it here also covers a test that an
    // ASSERT ends early, whose injector would otherwise keep references to locals that are gone.
    void TearDown() override { PersistentStore::setFaultInjector({}); }

    // Reports a failed load with EXPECT, because ASSERT works only in functions returning void.
    // The caller then goes on with empty contents, and its own comparison fails too.
    StoreContents mustLoad(PersistentStore& s, const QString& p) {
        Error error;
        auto contents = s.load(p, &error);
        EXPECT_TRUE(contents) << error.localizedDescription().toStdString();
        return contents ? std::move(*contents) : StoreContents{};
    }

    // Declared first and so destroyed last: the store is gone before the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<const ObjectModel> model;
    std::unique_ptr<PersistentStore> store;
    // Tests pick samples by position: 0 is a book, 3 an entry, 4 and 5 its legs, 6 and 7 tags. A
    // change in the order of the samples breaks them.
    std::vector<ObjectRecord> records;
    QString path;
};

TEST_P(StoreKindTest, RoundTripKeepsEveryValueExactly) {
    Error error;
    ASSERT_TRUE(store->saveTo(path, documentMetadata(), records, &error)) << error.localizedDescription().toStdString();
    // The path ends in ".store" for each kind, so the kind has to be found from the file's
    // contents.
    EXPECT_EQ(PersistentStore::detect(path), GetParam());

    const StoreContents loaded = mustLoad(*store, path);
    EXPECT_EQ(test::differences(records, loaded.records).toStdString(), "");
    // Ids come back with their entities, the concrete ones behind an abstract destination included.
    for (const ObjectRecord& r : loaded.records)
        if (r.id.serial == 1)
            EXPECT_EQ(r.toOne[size_t(r.id.entity->relationship("favourite")->recordIndex())].entity,
                      model->entity("Entry"));

    // Numbers are compared after conversion, so a kind may return another integer type as long as
    // the value is the same.
    const StoreMetadata& m = loaded.metadata;
    EXPECT_EQ(m.value(MetadataKey::DocumentVersion).toUInt(), 3u);
    EXPECT_EQ(m.value(MetadataKey::ApplicationVersion).toUInt(), 40u);
    EXPECT_EQ(m.value("Negative").toLongLong(), -5);
    EXPECT_EQ(m.value("Odd text").toString(), QStringLiteral("a\x02\rb"));
    const QVariantMap nested = m.value("Nested").toMap();
    EXPECT_EQ(nested.value("when").toDateTime().toMSecsSinceEpoch(), 1234567);
    EXPECT_EQ(nested.value("flag"), true);
    const QVariantList list = nested.value("list").toList();
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[1].toString(), "two");
    EXPECT_EQ(list[2].toDouble(), 3.5);
    EXPECT_EQ(list[3].toByteArray(), QByteArray("\x00\x01", 2));
    // The invalid variant must keep its place in the list, not be dropped.
    EXPECT_FALSE(list[4].isValid());
    // These three keys were not in the metadata passed in; the save adds them itself.
    EXPECT_EQ(m.value(MetadataKey::StoreType).toString(), PersistentStore::kindName(GetParam()));
    EXPECT_EQ(m.value(MetadataKey::ModelName).toString(), "StoreTest");
    EXPECT_EQ(m.value(MetadataKey::ModelVersion).toString(), "7");
}

TEST_P(StoreKindTest, EmptyStoreRoundTrips) {
    Error error;
    // Even with no metadata and no records given, the file must name its kind.
    ASSERT_TRUE(store->saveTo(path, {}, {}, &error)) << error.localizedDescription().toStdString();
    const StoreContents loaded = mustLoad(*store, path);
    EXPECT_TRUE(loaded.records.empty());
    EXPECT_EQ(loaded.metadata.value(MetadataKey::StoreType).toString(), PersistentStore::kindName(GetParam()));
}

TEST_P(StoreKindTest, MetadataIsReadWithoutTheObjectsAndWrittenWhenNothingChanged) {
    ASSERT_TRUE(store->saveTo(path, documentMetadata(), records, nullptr));
    Error error;
    auto metadata = store->readMetadata(path, &error);
    ASSERT_TRUE(metadata) << error.localizedDescription().toStdString();
    EXPECT_EQ(metadata->value(MetadataKey::DocumentVersion).toUInt(), 3u);

    // A save with no changed object still writes new metadata.
    StoreMetadata changed = documentMetadata();
    changed[MetadataKey::ApplicationVersion] = QVariant::fromValue<quint32>(41);
    // The change set is empty, yet the full records go along for a kind that rewrites the whole
    // file; the last check shows that the objects survive either way.
    ASSERT_TRUE(store->save(path, changed, {}, records, &error)) << error.localizedDescription().toStdString();
    metadata = store->readMetadata(path, &error);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->value(MetadataKey::ApplicationVersion).toUInt(), 41u);
    EXPECT_EQ(test::differences(records, mustLoad(*store, path).records).toStdString(), "");
}

// Relationships are edited by hand on both sides, and each existing object touched is listed as
// updated: taking a tag from the book also empties that tag's books, and the new leg appears in
// its entry's legs.
TEST_P(StoreKindTest, SaveWritesChangedDeletedAndInsertedObjects) {
    ASSERT_TRUE(store->saveTo(path, documentMetadata(), records, nullptr));
    // Change the first book, delete the second leg, add a leg.
    std::vector<ObjectRecord> all = records;
    // This pointer and the two like it are good only until the vector is changed below; after the
    // erase at 5, the one to element 7 would point at another record.
    ObjectRecord* book = &all[0];
    ObjectRecord* entry = &all[3];
    test::setValue(*book, "title", QStringLiteral("renamed"));
    // An invalid variant stands for nil, so this clears a value that may have been stored before.
    test::setValue(*book, "amount", QVariant());
    test::setToMany(*book, "tags", {records[6].id});
    ObjectRecord* tagB = &all[7];
    test::setToMany(*tagB, "books", {});
    const ObjectId deleted = records[5].id;
    ObjectRecord added = test::record(*model, "Leg", 30);
    test::setValue(added, "amount", QVariant::fromValue(Decimal(-3)));
    test::setToOne(added, "entry", entry->id);
    test::setToMany(*entry, "legs", {records[4].id, added.id});
    // Copies are taken after all edits and before the vector shifts.
    const std::vector<ObjectRecord> updated{*book, *entry, *tagB};
    const std::vector<ObjectRecord> inserted{added};
    const std::vector<ObjectId> deletedIds{deleted};
    // From here the vector is the full state after the save, serving both as the argument for
    // rewriting kinds and as the expected result.
    all.erase(all.begin() + 5);
    all.push_back(added);

    Error error;
    ASSERT_TRUE(store->save(path, documentMetadata(), {inserted, updated, deletedIds}, all, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(test::differences(all, mustLoad(*store, path).records).toStdString(), "");
}

TEST_P(StoreKindTest, SaveAsToEveryOtherKindKeepsEverything) {
    ASSERT_TRUE(store->saveTo(path, documentMetadata(), records, nullptr));
    const StoreContents loaded = mustLoad(*store, path);
    // The store's own kind is among these, so a copy to the same kind is tested as well.
    for (StoreKind other : test::allKinds()) {
        auto target = PersistentStore::create(other, model);
        const QString otherPath = dir.filePath("copy-" + test::kindName(other) + ".ledger");
        Error error;
        // The loaded metadata still names the source kind; the save must replace that with the
        // target's, as checked below.
        ASSERT_TRUE(target->saveTo(otherPath, loaded.metadata, loaded.records, &error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(PersistentStore::detect(otherPath), other);
        const StoreContents copy = mustLoad(*target, otherPath);
        EXPECT_EQ(test::differences(records, copy.records).toStdString(), "") << test::kindName(other).toStdString();
        EXPECT_EQ(copy.metadata.value(MetadataKey::DocumentVersion).toUInt(), 3u);
        EXPECT_EQ(copy.metadata.value(MetadataKey::StoreType).toString(), test::kindName(other));
    }
    // Save-as over an existing file of another kind replaces it.
    auto sqlite = PersistentStore::create(StoreKind::SQLite, model);
    // In the SQLite run the file is of this kind already, so the change of kind is seen in the
    // other runs.
    ASSERT_TRUE(sqlite->saveTo(path, documentMetadata(), records, nullptr));
    EXPECT_EQ(PersistentStore::detect(path), StoreKind::SQLite);
}

TEST_P(StoreKindTest, FailedSaveKeepsThePreviousFile) {
    ASSERT_TRUE(store->saveTo(path, documentMetadata(), records, nullptr));
    const QByteArray before = contentsOf(path);
    std::vector<ObjectRecord> changed = records;
    test::setValue(changed[0], "title", QStringLiteral("never written"));
    const std::vector<ObjectRecord> updated{changed[0]};

    QString faultPath;
    // Returning true makes the save fail. The injector is handed the path of the document itself,
    // which is recorded to be compared below.
    PersistentStore::setFaultInjector([&](const QString& p) {
        faultPath = p;
        return true;
    });
    // Both ways of writing are tried, the save in place and the full write, and neither may alter
    // a byte of the file.
    for (bool inPlace : {true, false}) {
        Error error;
        const bool saved = inPlace ? store->save(path, documentMetadata(), {{}, updated, {}}, changed, &error)
                                   : store->saveTo(path, documentMetadata(), changed, &error);
        EXPECT_FALSE(saved);
        EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath).toString(), path);
        EXPECT_TRUE(error.localizedDescription().contains(path));
        EXPECT_EQ(faultPath, path);
        EXPECT_EQ(contentsOf(path), before);
    }
    // Cleared before the next steps, so that the missing folder below fails for its own reason.
    PersistentStore::setFaultInjector({});
    EXPECT_EQ(test::differences(records, mustLoad(*store, path).records).toStdString(), "");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A folder that cannot be written (here: one that does not exist, which stops root too).
    const QString unreachable = dir.filePath("missing-folder/document.store");
    Error error;
    EXPECT_FALSE(store->saveTo(unreachable, documentMetadata(), records, &error));
    EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath).toString(), unreachable);
}

// Each case becomes one book with its own serial, and all are saved in a single file, so one round
// trip tests them together.
TEST_P(StoreKindTest, ExtremeValuesComeBackExactly) {
    auto decimal = [](const char* text) { return QVariant::fromValue(*Decimal::fromString(std::string_view(text))); };
    auto date = [](qint64 ms) { return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)); };
    const qint64 int64Max = std::numeric_limits<qint64>::max(), int64Min = std::numeric_limits<qint64>::min();
    struct Case {
        const char* key;
        QVariant value;
    };
    // 1E+127 written out is a 1 with 127 zeros. At 8999999999999999 ms, or about 9E+12 s,
    // neighbouring doubles lie some 0.002 s apart, so seconds in a double cannot tell each
    // millisecond. Plain == could not check NaN, which never equals itself, or -0.0, which equals
    // 0.0. The title has a lone surrogate, which has no valid UTF-8 form, and U+FFFF, which XML
    // 1.0 forbids.
    const Case cases[] = {
        // Decimals whose text is long: every exponent written out in full.
        {"amount", decimal("1E+95")},
        {"amount", decimal("1E+127")},
        {"amount", decimal("-99999999999999999999999999999999999999E+127")},
        {"amount", decimal("1E-128")},
        {"amount", decimal("-12345678901234567890123456789012345678E-128")},
        {"amount", decimal("0")},
        {"amount", QVariant::fromValue(Decimal::notANumber())},
        // Dates at the ends of what a date holds, and where seconds in a double lose the millisecond.
        {"opened", date(8999999999999999)},
        {"opened", date(-8999999999999999)},
        {"opened", date(9000000000000001)},
        {"opened", date(int64Max)},
        {"opened", date(int64Min)},
        {"opened", date(int64Min + 1)},
        {"ratio", std::numeric_limits<double>::quiet_NaN()},
        {"ratio", -0.0},
        {"ratio", std::numeric_limits<double>::max()},
        {"ratio", -std::numeric_limits<double>::denorm_min()},
        {"ratio", std::numeric_limits<double>::infinity()},
        {"count64", QVariant::fromValue(int64Max)},
        {"count64", QVariant::fromValue(int64Min)},
        {"title", QString(QChar(0xDFFF)) + QStringLiteral("\x7f\x1b") + QString(QChar(0xFFFF))},
    };
    std::vector<ObjectRecord> extremes;
    quint64 serial = 1;
    for (const Case& c : cases) {
        ObjectRecord r = test::record(*model, "Book", serial++);
        // The title is required, so each book gets one; it is set before the case's value so that
        // the title case can overwrite it.
        test::setValue(r, "title", QStringLiteral("t"));
        test::setValue(r, c.key, c.value);
        extremes.push_back(std::move(r));
    }
    Error error;
    ASSERT_TRUE(store->saveTo(path, {}, extremes, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(test::differences(extremes, mustLoad(*store, path).records).toStdString(), "");
}

TEST_P(StoreKindTest, RecordsThatDoNotFitTheModelAreRefusedAndTheFileKept) {
    ASSERT_TRUE(store->saveTo(path, {}, records, nullptr));
    const QByteArray before = contentsOf(path);
    // Has entities of the same names but other description objects; a record pointing to one of
    // them must be refused, so a matching name is not enough.
    auto otherModel = test::testModel();
    struct Case {
        const char* what;
        std::function<void(ObjectRecord&)> damage;
    };
    const Case cases[] = {
        {"wrong value type", [](ObjectRecord& r) { test::setValue(r, "count32", QStringLiteral("7")); }},
        {"decimal as double", [](ObjectRecord& r) { test::setValue(r, "amount", 1.5); }},
        {"reference to a wrong entity",
         [&](ObjectRecord& r) {
             // The entity exists in this model, but it is not one that this relationship accepts.
             test::setToOne(r, "favourite", ObjectId{model->entity("Tag"), 20});
         }},
        {"entity of another model", [&](ObjectRecord& r) { r.id.entity = otherModel->entity("Book"); }},
        {"short attribute vector", [](ObjectRecord& r) { r.attributes.pop_back(); }},
        {"serial 0", [](ObjectRecord& r) { r.id.serial = 0; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage apart: only the first record is bad, and one
        // bad record must stop the whole save.
        std::vector<ObjectRecord> bad = records;
        c.damage(bad[0]);
        Error error;
        EXPECT_FALSE(store->saveTo(path, {}, bad, &error)) << c.what;
        EXPECT_EQ(error.code, StoreError::InvalidRecord) << c.what;
        EXPECT_EQ(contentsOf(path), before) << c.what;
    }
}

// A book several times the writers' buffers streams out whole: every object back, and the binary checksums,
// taken piece by piece on the way, still vouch for the file.
TEST_P(StoreKindTest, BookLargerThanTheWriteBuffersRoundTrips) {
    const std::vector<ObjectRecord> book = test::bookRecords(*model, 20000);
    Error error;
    ASSERT_TRUE(store->saveTo(path, documentMetadata(), book, &error)) << error.localizedDescription().toStdString();
    // 2 << 20 is 2097152 bytes. The check keeps the test meaningful: with a smaller file the
    // buffers might never be flushed midway.
    EXPECT_GT(QFile(path).size(), 2 << 20);
    EXPECT_EQ(test::differences(book, mustLoad(*store, path).records).toStdString(), "");
}

// The kind's name becomes the end of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllKinds, StoreKindTest, ::testing::ValuesIn(test::allKinds()),
                         [](const auto& info) { return test::kindName(info.param).toStdString(); });

TEST(SqliteStore, WritesOnlyTheChangedRowsAndReadableTables) {
    auto model = test::testModel();
    auto store = PersistentStore::create(StoreKind::SQLite, model);
    QTemporaryDir dir;
    const QString path = dir.filePath("book.ledgersql");
    std::vector<ObjectRecord> records = test::sampleRecords(*model);
    ASSERT_TRUE(store->saveTo(path, {}, records, nullptr));

    // Mark a row behind the store's back: a save that does not name it must leave it alone.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE \"Tag\" SET \"label\" = 'untouched' WHERE \"_serial\" = 21", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // Closed before the save, so that this connection holds no lock on the file.
    sqlite3_close(db);

    test::setValue(records[0], "title", QStringLiteral("only this"));
    const std::vector<ObjectRecord> updated{records[0]};
    Error error;
    // The full records passed here still carry the old label of tag 21, so a save that wrote them
    // all would undo the mark.
    ASSERT_TRUE(store->save(path, {}, {{}, updated, {}}, records, &error))
        << error.localizedDescription().toStdString();

    // Opened read-only, so that looking at the file cannot change it.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Fetches four separate lookups as one row; a lookup that finds nothing gives NULL, which
    // fails its comparison below.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT (SELECT \"label\" FROM \"Tag\" WHERE \"_serial\" = 21), "
                                 "(SELECT \"title\" FROM \"Book\" WHERE \"_serial\" = 1), "
                                 "(SELECT \"amount\" FROM \"Leg\" WHERE \"_serial\" = 10), "
                                 "(SELECT count(*) FROM \"Book.tags\")",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "untouched");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "only this");
    // Decimals are exact text.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)), "99999999999999999999999999999999999999");
    // Links from books to tags are rows of a table of their own, and updating one book must leave
    // three in total.
    EXPECT_EQ(sqlite3_column_int(stmt, 3), 3);
    // The texts read above belong to the statement, so it goes only after the checks, and before
    // the close, which SQLite refuses while a statement is open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST(SqliteStore, UpdatingAnObjectThatIsNotInTheFileFailsAndRollsBack) {
    auto model = test::testModel();
    auto store = PersistentStore::create(StoreKind::SQLite, model);
    QTemporaryDir dir;
    const QString path = dir.filePath("book.ledgersql");
    std::vector<ObjectRecord> records = test::sampleRecords(*model);
    ASSERT_TRUE(store->saveTo(path, {{"DocumentVersion", 3}}, records, nullptr));
    // No row has this serial, so the update finds nothing to change, which must count as an error
    // and not as a silent success.
    ObjectRecord ghost = test::record(*model, "Tag", 999);
    const std::vector<ObjectRecord> updated{ghost};
    Error error;
    EXPECT_FALSE(store->save(path, {{"DocumentVersion", 4}}, {{}, updated, {}}, records, &error));
    EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath).toString(), path);
    // The failed save also carried version 4; still reading 3 shows that metadata and objects are
    // written in one transaction.
    EXPECT_EQ(store->readMetadata(path, nullptr)->value("DocumentVersion").toInt(), 3);
}

} // namespace
