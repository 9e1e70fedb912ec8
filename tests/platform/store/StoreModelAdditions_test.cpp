#include "platform/core/Decimal.h"
#include "platform/store/PersistentStore.h"
#include "support/Fixtures.h"
#include "support/StoreTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

QJsonArray without(const QJsonArray& list, const QStringList& names) {
    QJsonArray kept;
    for (const QJsonValue& v : list)
        if (!names.contains(v.toObject().value("name").toString()))
            kept.append(v);
    return kept;
}

// The test model as an earlier build had it: no Tag entity, and Book without title (required, with a default),
// flag and amount (optional, with defaults), favourite and tags; Leg without memo.
std::shared_ptr<const ObjectModel> olderModel() {
    QFile file(test::fixturePath(QStringLiteral("store/TestModel.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray entities = without(root.value("entities").toArray(), {"Tag"});
    for (qsizetype i = 0; i < entities.size(); ++i) {
        QJsonObject e = entities[i].toObject();
        const QString name = e.value("name").toString();
        if (name == "Book") {
            e["attributes"] = without(e.value("attributes").toArray(), {"title", "flag", "amount"});
            e["relationships"] = without(e.value("relationships").toArray(), {"favourite", "tags"});
        } else if (name == "Leg") {
            e["attributes"] = without(e.value("attributes").toArray(), {"memo"});
        }
        entities[i] = e;
    }
    root["entities"] = entities;
    Error error;
    auto model = ObjectModel::fromJson(QJsonDocument(root).toJson(), QStringLiteral("older"), &error);
    EXPECT_TRUE(model) << error.localizedDescription().toStdString();
    return model;
}

QVariant dec(const char* text) { return QVariant::fromValue(*Decimal::fromString(std::string_view(text))); }

// A book of the older model whose nils of keys with defaults (ratio, count16) must stay nil.
std::vector<ObjectRecord> olderBook(const ObjectModel& model) {
    ObjectRecord book = test::record(model, "Book", 1);
    test::setValue(book, "count32", QVariant::fromValue<qint64>(42));
    test::setToMany(book, "items", {{model.entity("Entry"), 2}, {model.entity("Note"), 5}});
    ObjectRecord entry = test::record(model, "Entry", 2);
    test::setValue(entry, "name", QStringLiteral("Rent"));
    test::setToOne(entry, "owner", {model.entity("Book"), 1});
    test::setToMany(entry, "legs", {{model.entity("Leg"), 3}, {model.entity("Leg"), 4}});
    ObjectRecord debit = test::record(model, "Leg", 3), credit = test::record(model, "Leg", 4);
    test::setValue(debit, "amount", dec("1250.00"));
    test::setValue(credit, "amount", dec("-1250.00"));
    test::setToOne(debit, "entry", {model.entity("Entry"), 2});
    test::setToOne(credit, "entry", {model.entity("Entry"), 2});
    ObjectRecord note = test::record(model, "Note", 5);
    test::setValue(note, "text", QStringLiteral("paid"));
    test::setToOne(note, "owner", {model.entity("Book"), 1});
    return {book, entry, debit, credit, note};
}

// The older records as today's model reads them: values and references by name, and for every stored key the
// older model lacked, its default.
std::vector<ObjectRecord> asToday(const std::vector<ObjectRecord>& older, const ObjectModel& today) {
    std::vector<ObjectRecord> out;
    for (const ObjectRecord& r : older) {
        const EntityDescription* e = today.entity(r.id.entity->name());
        ObjectRecord t = ObjectRecord::forEntity(e, r.id.serial);
        for (const AttributeDescription* a : e->storedAttributes()) {
            const AttributeDescription* was = r.id.entity->attribute(a->name());
            t.attributes[size_t(a->recordIndex())] = was ? r.attributes[size_t(was->recordIndex())] : a->defaultValue();
        }
        auto map = [&](const ObjectId& id) {
            return id.isNull() ? ObjectId{} : ObjectId{today.entity(id.entity->name()), id.serial};
        };
        for (const RelationshipDescription* rel : r.id.entity->toOneRelationships())
            t.toOne[size_t(e->relationship(rel->name())->recordIndex())] = map(r.toOne[size_t(rel->recordIndex())]);
        for (const RelationshipDescription* rel : r.id.entity->toManyRelationships())
            for (const ObjectId& id : r.toMany[size_t(rel->recordIndex())])
                t.toMany[size_t(e->relationship(rel->name())->recordIndex())].push_back(map(id));
        out.push_back(std::move(t));
    }
    return out;
}

ObjectRecord* find(std::vector<ObjectRecord>& records, quint64 serial) {
    for (ObjectRecord& r : records)
        if (r.id.serial == serial)
            return &r;
    return nullptr;
}

class StoreModelAdditions : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        older = olderModel();
        today = test::testModel();
        path = dir.filePath("book.store");
        Error error;
        ASSERT_TRUE(PersistentStore::create(GetParam(), older)->saveTo(path, {}, olderBook(*older), &error))
            << error.localizedDescription().toStdString();
    }

    QTemporaryDir dir;
    std::shared_ptr<const ObjectModel> older, today;
    QString path;
};

// A book saved before the model gained an entity and keys opens whole: no objects of the new entity, the new
// keys at their defaults, nils of older keys still nil.
TEST_P(StoreModelAdditions, BookOfAnEarlierModelOpensWithDefaultsForWhatItLacks) {
    Error error;
    auto loaded = PersistentStore::create(GetParam(), today)->load(path, &error);
    ASSERT_TRUE(loaded) << error.localizedDescription().toStdString();
    const std::vector<ObjectRecord> expected = asToday(olderBook(*older), *today);
    EXPECT_EQ(test::differences(expected, loaded->records).toStdString(), "");
    ObjectRecord book = *find(loaded->records, 1);
    EXPECT_EQ(test::value(book, "title").toString(), "Untitled");
    EXPECT_EQ(test::value(book, "flag"), QVariant(true));
    EXPECT_FALSE(test::value(book, "ratio").isValid());
    EXPECT_FALSE(test::value(book, "count16").isValid());
}

// The next save, in place, writes the new entity and keys; the book then reads back as saved, and a later save
// of changes alone works on it.
TEST_P(StoreModelAdditions, NextSaveAddsTheEntitiesAndKeysTheBookLacked) {
    auto store = PersistentStore::create(GetParam(), today);
    Error error;
    auto loaded = store->load(path, &error);
    ASSERT_TRUE(loaded) << error.localizedDescription().toStdString();
    std::vector<ObjectRecord> all = loaded->records;
    ObjectRecord tag = test::record(*today, "Tag", 6);
    test::setValue(tag, "label", QStringLiteral("housing"));
    test::setToMany(tag, "books", {{today->entity("Book"), 1}});
    all.push_back(tag);
    ObjectRecord* book = find(all, 1);
    test::setValue(*book, "flag", false);
    test::setToMany(*book, "tags", {{today->entity("Tag"), 6}});
    test::setToOne(*book, "favourite", {today->entity("Entry"), 2});
    ObjectRecord* leg = find(all, 3);
    test::setValue(*leg, "memo", QStringLiteral("March"));
    const std::vector<ObjectRecord> inserted{tag}, updated{*book, *leg};
    const bool changesOnly = store->savesChangesOnly(path);
    ASSERT_TRUE(store->save(path, {}, {inserted, updated, {}}, changesOnly ? std::vector<ObjectRecord>() : all, &error))
        << error.localizedDescription().toStdString();

    auto reread = PersistentStore::create(GetParam(), today)->load(path, &error);
    ASSERT_TRUE(reread) << error.localizedDescription().toStdString();
    EXPECT_EQ(test::differences(all, reread->records).toStdString(), "");
    // The defaults are now stored: the title stays when the model's default would no longer apply.
    EXPECT_EQ(test::value(*find(reread->records, 1), "title").toString(), "Untitled");

    if (GetParam() == StoreKind::SQLite) {
        ASSERT_TRUE(store->savesChangesOnly(path));
        test::setValue(*find(all, 4), "memo", QStringLiteral("April"));
        const std::vector<ObjectRecord> edited{*find(all, 4)};
        ASSERT_TRUE(store->save(path, {}, {{}, edited, {}}, {}, &error)) << error.localizedDescription().toStdString();
        reread = PersistentStore::create(GetParam(), today)->load(path, &error);
        ASSERT_TRUE(reread);
        EXPECT_EQ(test::differences(all, reread->records).toStdString(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, StoreModelAdditions, ::testing::ValuesIn(test::allKinds()),
                         [](const auto& info) { return test::kindName(info.param).toStdString(); });

// XML files of earlier releases list no keys, so an absent key cannot be told from a nil: a required key takes
// its default (its nil could never have been saved), an optional one stays nil.
TEST(StoreModelAdditionsXml, FileWithoutKeyListGivesOnlyRequiredKeysTheirDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.ledgerxml");
    const auto older = olderModel();
    ASSERT_TRUE(PersistentStore::create(StoreKind::XML, older)->saveTo(path, {}, olderBook(*older), nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const qsizetype before = text.size();
    text.replace(QRegularExpression(QStringLiteral("<objects [^>]*>")), QStringLiteral("<objects>"));
    ASSERT_LT(text.size(), before);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    Error error;
    const auto today = test::testModel();
    auto loaded = PersistentStore::create(StoreKind::XML, today)->load(path, &error);
    ASSERT_TRUE(loaded) << error.localizedDescription().toStdString();
    ASSERT_EQ(loaded->records.size(), 5u);
    const ObjectRecord book = *find(loaded->records, 1);
    EXPECT_EQ(test::value(book, "title").toString(), "Untitled");
    EXPECT_FALSE(test::value(book, "flag").isValid());
    EXPECT_FALSE(test::value(book, "amount").isValid());
    EXPECT_EQ(test::value(book, "count32").toLongLong(), 42);
}

} // namespace
