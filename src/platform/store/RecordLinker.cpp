#include "platform/store/RecordLinker.h"

#include "platform/store/EntityDescription.h"
#include "platform/store/SerialIndex.h"

#include <algorithm>

namespace wf {

namespace {

QString describe(const ObjectRecord& r) {
    return QStringLiteral("object %1 of \"%2\"").arg(r.id.serial).arg(r.id.entity->name());
}

class Linker {
public:
    Linker(std::vector<ObjectRecord>& records, QString* reason)
        : m_records(records), m_index(records), m_reason(reason) {}

    bool checkSerials() {
        if (const quint64 twice = m_index.firstRepeat())
            return fail(QStringLiteral("two objects have the serial %1").arg(twice));
        return true;
    }

    bool resolveAll(bool rebuildDerived) {
        for (ObjectRecord& r : m_records) {
            for (const RelationshipDescription* rel : r.id.entity->toOneRelationships()) {
                ObjectId& id = r.toOne[size_t(rel->recordIndex())];
                if (!id.isNull() && !resolve(id, rel, r))
                    return false;
            }
            for (const RelationshipDescription* rel : r.id.entity->toManyRelationships()) {
                if (rebuildDerived && rel->isDerivedFromInverse())
                    continue;
                for (ObjectId& id : r.toMany[size_t(rel->recordIndex())])
                    if (!resolve(id, rel, r))
                        return false;
            }
        }
        return true;
    }

    void rebuildDerived() {
        for (const ObjectRecord& r : m_records)
            for (const RelationshipDescription* rel : r.id.entity->toOneRelationships()) {
                const RelationshipDescription* inverse = rel->inverse();
                const ObjectId& target = r.toOne[size_t(rel->recordIndex())];
                if (inverse && inverse->isToMany() && !target.isNull())
                    m_records[m_index.find(target.serial)].toMany[size_t(inverse->recordIndex())].push_back(r.id);
            }
    }

    // Sorted, each list shows a repeated member next to itself.
    bool sortAndRefuseRepeats() {
        for (ObjectRecord& r : m_records)
            for (const RelationshipDescription* rel : r.id.entity->toManyRelationships()) {
                auto& list = r.toMany[size_t(rel->recordIndex())];
                if (!std::is_sorted(list.begin(), list.end()))
                    std::sort(list.begin(), list.end());
                const auto twice = std::adjacent_find(list.begin(), list.end());
                if (twice != list.end())
                    return fail(QStringLiteral("relationship \"%1\" of %2 lists object %3 twice")
                                    .arg(rel->name(), describe(r))
                                    .arg(twice->serial));
            }
        return true;
    }

    // Every reference is answered by the inverse of its relationship. Checked from both sides, so that a member
    // that one side lists and the other leaves out is caught whichever side the file got wrong. Inverses that
    // were rebuilt agree by construction.
    bool checkInverses(bool rebuiltDerived) {
        for (const ObjectRecord& r : m_records) {
            for (const RelationshipDescription* rel : r.id.entity->relationships()) {
                const RelationshipDescription* inverse = rel->inverse();
                if (!inverse || rel->recordIndex() < 0 ||
                    (rebuiltDerived && (rel->isDerivedFromInverse() || inverse->isDerivedFromInverse())))
                    continue;
                if (rel->isToMany()) {
                    for (const ObjectId& member : r.toMany[size_t(rel->recordIndex())])
                        if (!answers(member, inverse, r))
                            return disagree(r, rel, member);
                } else if (const ObjectId& target = r.toOne[size_t(rel->recordIndex())]; !target.isNull()) {
                    if (!answers(target, inverse, r))
                        return disagree(r, rel, target);
                }
            }
        }
        return true;
    }

private:
    bool fail(const QString& why) {
        *m_reason = why;
        return false;
    }

    bool resolve(ObjectId& id, const RelationshipDescription* rel, const ObjectRecord& owner) {
        const quint32 at = m_index.find(id.serial);
        if (at == SerialIndex::None || !m_records[at].id.entity->isKindOf(rel->destination()))
            return fail(QStringLiteral("relationship \"%1\" of %2 points to %3, which is no \"%4\"")
                            .arg(rel->name(), describe(owner))
                            .arg(id.serial)
                            .arg(rel->destination()->name()));
        id.entity = m_records[at].id.entity;
        return true;
    }

    // Whether the object target names owner through inverse.
    bool answers(const ObjectId& target, const RelationshipDescription* inverse, const ObjectRecord& owner) const {
        const ObjectRecord& other = m_records[m_index.find(target.serial)];
        if (!inverse->isToMany())
            return other.toOne[size_t(inverse->recordIndex())] == owner.id;
        const auto& list = other.toMany[size_t(inverse->recordIndex())];
        return std::binary_search(list.begin(), list.end(), owner.id);
    }

    bool disagree(const ObjectRecord& r, const RelationshipDescription* rel, const ObjectId& target) {
        return fail(QStringLiteral("relationship \"%1\" of %2 names object %3, whose \"%4\" does not name it back")
                        .arg(rel->name(), describe(r))
                        .arg(target.serial)
                        .arg(rel->inverse()->name()));
    }

    std::vector<ObjectRecord>& m_records;
    SerialIndex m_index;
    QString* m_reason;
};

} // namespace

bool RecordLinker::link(std::vector<ObjectRecord>& records, bool rebuildDerived, QString* reason) {
    if (records.size() >= SerialIndex::None) {
        *reason = QStringLiteral("it holds too many objects");
        return false;
    }
    for (const ObjectRecord& r : records)
        if (r.id.serial == 0) {
            *reason = QStringLiteral("an object has the serial 0");
            return false;
        }
    Linker linker(records, reason);
    if (!linker.checkSerials() || !linker.resolveAll(rebuildDerived))
        return false;
    if (rebuildDerived)
        linker.rebuildDerived();
    return linker.sortAndRefuseRepeats() && linker.checkInverses(rebuildDerived);
}

} // namespace wf
