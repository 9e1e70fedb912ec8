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

const std::vector<StoreKind>& allKinds();
QString kindName(StoreKind kind);

} // namespace wf::test
