#include "platform/store/RecordLinker.h"

#include "platform/store/EntityDescription.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace wf {

namespace {

// Serials are mostly dense, so a plain vector is the fast case; sparse ones fall back to a hash.
class SerialIndex {
public:
    static constexpr quint32 None = std::numeric_limits<quint32>::max();

    explicit SerialIndex(const std::vector<ObjectRecord>& records) {
        quint64 maxSerial = 0;
        for (const ObjectRecord& r : records)
            maxSerial = std::max(maxSerial, r.id.serial);
        m_dense = maxSerial <= 4 * quint64(records.size()) + 4096;
        if (m_dense)
            m_vector.assign(size_t(maxSerial) + 1, None);
        else
            m_hash.reserve(records.size());
    }
    // False when the serial is taken already.
    bool insert(quint64 serial, quint32 index) {
        if (m_dense) {
            if (m_vector[serial] != None)
                return false;
            m_vector[serial] = index;
            return true;
        }
        return m_hash.emplace(serial, index).second;
    }
    quint32 find(quint64 serial) const {
        if (m_dense)
            return serial < m_vector.size() ? m_vector[serial] : None;
        const auto it = m_hash.find(serial);
        return it == m_hash.end() ? None : it->second;
    }

private:
    bool m_dense = true;
    std::vector<quint32> m_vector;
    std::unordered_map<quint64, quint32> m_hash;
};

} // namespace

bool RecordLinker::link(std::vector<ObjectRecord>& records, bool rebuildDerived, QString* reason) {
    if (records.size() >= SerialIndex::None) {
        *reason = QStringLiteral("it holds too many objects");
        return false;
    }
    SerialIndex index(records);
    for (size_t i = 0; i < records.size(); ++i) {
        const quint64 serial = records[i].id.serial;
        if (serial == 0 || !index.insert(serial, quint32(i))) {
            *reason = serial == 0 ? QStringLiteral("an object has the serial 0")
                                  : QStringLiteral("two objects have the serial %1").arg(serial);
            return false;
        }
    }
    auto resolve = [&](ObjectId& id, const RelationshipDescription* rel, const ObjectRecord& owner) {
        const quint32 at = index.find(id.serial);
        if (at == SerialIndex::None || !records[at].id.entity->isKindOf(rel->destination())) {
            *reason = QStringLiteral("relationship \"%1\" of object %2 of \"%3\" points to %4, which is no \"%5\"")
                          .arg(rel->name())
                          .arg(owner.id.serial)
                          .arg(owner.id.entity->name())
                          .arg(id.serial)
                          .arg(rel->destination()->name());
            return false;
        }
        id.entity = records[at].id.entity;
        return true;
    };

    for (ObjectRecord& r : records) {
        const EntityDescription* e = r.id.entity;
        for (const RelationshipDescription* rel : e->toOneRelationships()) {
            ObjectId& id = r.toOne[rel->recordIndex()];
            if (!id.isNull() && !resolve(id, rel, r))
                return false;
        }
        for (const RelationshipDescription* rel : e->toManyRelationships()) {
            if (rebuildDerived && rel->isDerivedFromInverse())
                continue;
            for (ObjectId& id : r.toMany[rel->recordIndex()])
                if (!resolve(id, rel, r))
                    return false;
        }
    }
    if (rebuildDerived) {
        for (const ObjectRecord& r : records) {
            for (const RelationshipDescription* rel : r.id.entity->toOneRelationships()) {
                const RelationshipDescription* inverse = rel->inverse();
                const ObjectId& target = r.toOne[rel->recordIndex()];
                if (inverse && inverse->isToMany() && !target.isNull())
                    records[index.find(target.serial)].toMany[inverse->recordIndex()].push_back(r.id);
            }
        }
    }
    for (ObjectRecord& r : records)
        for (auto& list : r.toMany)
            if (!std::is_sorted(list.begin(), list.end()))
                std::sort(list.begin(), list.end());
    return true;
}

} // namespace wf
