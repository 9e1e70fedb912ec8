#pragma once

#include "platform/store/ObjectModel.h"
#include "platform/store/PersistentStore.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace wf::test {

// The small model of tests/fixtures/store/TestModel.json: every attribute type, an abstract parent, to-one,
// to-many kept by their inverse, a many-to-many and a reference to an abstract entity.
std::shared_ptr<const ObjectModel> testModel();

// A graph over the test model whose values probe exactness: -0.0, denormals, NaN, infinities, decimals of
// 38 digits, dates with milliseconds, empty and nil strings and data, text XML cannot carry as it is.
std::vector<ObjectRecord> sampleRecords(const ObjectModel& model);

// Value by value, doubles bit for bit, nil apart from empty; the reason of the first difference, or empty.
QString differences(const std::vector<ObjectRecord>& expected, const std::vector<ObjectRecord>& actual);

// A record of entity name with every value nil.
ObjectRecord record(const ObjectModel& model, const QString& entity, quint64 serial);
void setValue(ObjectRecord& record, const QString& key, const QVariant& value);
QVariant value(const ObjectRecord& record, const QString& key);
void setToOne(ObjectRecord& record, const QString& key, const ObjectId& target);
void setToMany(ObjectRecord& record, const QString& key, std::vector<ObjectId> targets);

// A book of the test model: book 1 owning entries (serials from 2), each with two legs (the next two serials).
std::vector<ObjectRecord> bookRecords(const ObjectModel& model, int entries);
// One save's worth of changes to such a book, the same every time: every fifth leg gets a new amount and a longer
// memo, the last tenth of the entries go with their legs, and as many new entries come in; after is the book
// once they are applied.
struct BookEdit {
    std::vector<ObjectRecord> inserted, updated;
    std::vector<ObjectId> deleted;
    std::vector<ObjectRecord> after;
};
BookEdit editBook(const ObjectModel& model, int entries);

const std::vector<StoreKind>& allKinds();
QString kindName(StoreKind kind);

} // namespace wf::test
