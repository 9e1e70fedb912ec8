#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QtGlobal>

namespace wf {

class EntityDescription;

// Identity of an object: its entity and a serial that is unique within its store across all entities and
// never reused. Every store keeps the serial, so references survive save and load. Serial 0 is "no object".
struct ObjectId {
    const EntityDescription* entity = nullptr;
    quint64 serial = 0;

    bool isNull() const { return serial == 0; }
    bool operator==(const ObjectId& o) const { return serial == o.serial && entity == o.entity; }
    bool operator!=(const ObjectId& o) const { return !(*this == o); }
    bool operator<(const ObjectId& o) const { return serial < o.serial; }
};

inline size_t qHash(const ObjectId& id, size_t seed = 0) { return ::qHash(id.serial, seed); }

} // namespace wf

Q_DECLARE_METATYPE(wf::ObjectId)
