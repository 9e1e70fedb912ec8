#pragma once

#include "platform/store/ObjectId.h"

#include <QList>
#include <QVariant>
#include <vector>

namespace wf {

// One object as a store reads and writes it, independent of managed objects. The vectors follow the entity's
// storedAttributes(), toOneRelationships() and toManyRelationships() (a property's recordIndex()).
// To-many relationships are unordered; stores give them back sorted by serial.
struct ObjectRecord {
    ObjectId id;
    std::vector<QVariant> attributes; // invalid QVariant: nil
    std::vector<ObjectId> toOne;      // null id: nil
    std::vector<std::vector<ObjectId>> toMany;

    // A record of the entity with every value nil.
    static ObjectRecord forEntity(const EntityDescription* entity, quint64 serial);
    // Bytes held by this record in memory, its own vectors and value payloads included (an estimate for QString
    // and QByteArray, which may share).
    size_t memoryFootprint() const;
};

} // namespace wf
