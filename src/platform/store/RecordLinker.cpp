#include "platform/store/RecordLinker.h"

#include "platform/store/EntityDescription.h"
#include "platform/store/SerialIndex.h"

#include <QDebug>
#include <algorithm>
#include <unordered_map>

namespace wf {

namespace {

QString describe(const ObjectRecord& r) {
    return QStringLiteral("object %1 of \"%2\"").arg(QString::number(r.id.serial), r.id.entity->name());
}

class Linker {
public:
    Linker(std::vector<ObjectRecord>& records, QString* reason)
        : m_records(records), m_index(records), m_reason(reason) {
        for (const ObjectRecord& r : records)
            m_toOneWidth = std::max(m_toOneWidth, r.toOne.size());
        m_toOneTargets.assign(records.size() * m_toOneWidth, SerialIndex::None);
    }

    bool checkSerials() {
        if (const quint64 twice = m_index.firstRepeat())
            return fail(QStringLiteral("two objects have the serial %1").arg(twice));
        return true;
    }

    bool resolveAll(bool rebuildDerived) {
        for (size_t i = 0; i < m_records.size(); ++i) {
            ObjectRecord& r = m_records[i];
            for (const RelationshipDescription* rel : r.id.entity->toOneRelationships()) {
                ObjectId& id = r.toOne[size_t(rel->recordIndex())];
                if (id.isNull())
                    continue;
                const quint32 at = resolve(id, rel, r);
                if (at == SerialIndex::None)
                    return false;
                toOneTarget(i, rel) = at;
            }
            for (const RelationshipDescription* rel : r.id.entity->toManyRelationships()) {
                if (rebuildDerived && rel->isDerivedFromInverse())
                    continue;
                for (ObjectId& id : r.toMany[size_t(rel->recordIndex())])
                    if (resolve(id, rel, r) == SerialIndex::None)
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
                // One pass in the usual case: members strictly ascending are sorted and distinct.
                auto twice = std::adjacent_find(list.begin(), list.end(),
                                                [](const ObjectId& a, const ObjectId& b) { return !(a < b); });
                if (twice != list.end()) {
                    std::sort(list.begin(), list.end());
                    twice = std::adjacent_find(list.begin(), list.end());
                }
                if (twice != list.end())
                    return fail(QStringLiteral("relationship \"%1\" of %2 lists object %3 twice")
                                    .arg(rel->name(), describe(r), QString::number(twice->serial)));
            }
        return true;
    }

    // Every reference is answered by the inverse of its relationship, checked in time linear in the references.
    // A to-many's members must each name their owner back through the to-one inverse; then, lists having no
    // repeats, every to-one is listed by its target exactly when the lists hold as many members as there are
    // to-ones set, a count per relationship. Pairs of to-ones are checked both ways; pairs of to-manys by search
    // in the sorted lists. Inverses that were rebuilt agree by construction.
    bool checkInverses(bool rebuiltDerived) {
        std::unordered_map<const RelationshipDescription*, qint64> toOnesSet, membersListed;
        for (size_t i = 0; i < m_records.size(); ++i) {
            const ObjectRecord& r = m_records[i];
            for (const RelationshipDescription* rel : r.id.entity->relationships()) {
                const RelationshipDescription* inverse = rel->inverse();
                if (!inverse || (rebuiltDerived && (rel->isDerivedFromInverse() || inverse->isDerivedFromInverse())))
                    continue;
                if (rel->isToMany()) {
                    const auto& list = r.toMany[size_t(rel->recordIndex())];
                    // The table of resolved to-ones answers without touching each member's record.
                    for (const ObjectId& member : list)
                        if (inverse->isToMany() ? !answers(member, inverse, r)
                                                : toOneTarget(m_index.find(member.serial), inverse) != i)
                            return disagree(r, rel, member);
                    if (!inverse->isToMany())
                        membersListed[rel] += qint64(list.size());
                } else if (const ObjectId& target = r.toOne[size_t(rel->recordIndex())]; !target.isNull()) {
                    if (inverse->isToMany())
                        ++toOnesSet[rel];
                    else if (toOneTarget(m_index.find(target.serial), inverse) != i)
                        return disagree(r, rel, target);
                }
            }
        }
        for (const auto& [rel, count] : toOnesSet)
            if (count != membersListed[rel->inverse()])
                return findUnlisted(rel);
        for (const auto& [rel, count] : membersListed)
            if (count != 0 && !toOnesSet.count(rel->inverse()))
                return findUnlisted(rel->inverse());
        return true;
    }

    // A to-one and its to-many inverse that disagree are mended from the to-one, as a store that keeps only the
    // to-one side reads them: a member that does not name the owner back leaves the list, and an owner that its
    // target does not list joins it. Each mend is logged. Only run on books that failed the check, so a sound book
    // costs nothing more. Answers whether anything was mended.
    bool mendToOneInverses() {
        bool mended = false;
        for (size_t i = 0; i < m_records.size(); ++i) {
            ObjectRecord& r = m_records[i];
            for (const RelationshipDescription* rel : r.id.entity->toManyRelationships()) {
                const RelationshipDescription* inverse = rel->inverse();
                if (!inverse || inverse->isToMany())
                    continue;
                auto& list = r.toMany[size_t(rel->recordIndex())];
                const auto kept = std::remove_if(list.begin(), list.end(), [&](const ObjectId& member) {
                    if (toOneTarget(m_index.find(member.serial), inverse) == i)
                        return false;
                    logMend(r, rel, member, false);
                    return true;
                });
                mended = mended || kept != list.end();
                list.erase(kept, list.end());
            }
        }
        for (size_t i = 0; i < m_records.size(); ++i) {
            const ObjectRecord& r = m_records[i];
            for (const RelationshipDescription* rel : r.id.entity->toOneRelationships()) {
                const RelationshipDescription* inverse = rel->inverse();
                const ObjectId& target = r.toOne[size_t(rel->recordIndex())];
                if (!inverse || !inverse->isToMany() || target.isNull() || answers(target, inverse, r))
                    continue;
                ObjectRecord& owner = m_records[m_index.find(target.serial)];
                auto& list = owner.toMany[size_t(inverse->recordIndex())];
                list.insert(std::lower_bound(list.begin(), list.end(), r.id), r.id);
                logMend(owner, inverse, r.id, true);
                mended = true;
            }
        }
        return mended;
    }

private:
    static void logMend(const ObjectRecord& owner, const RelationshipDescription* rel, const ObjectId& member,
                        bool added) {
        qWarning().noquote() << QStringLiteral("Mended a one-sided relationship: object %1 %2 \"%3\" of %4")
                                    .arg(QString::number(member.serial),
                                         added ? QStringLiteral("added to") : QStringLiteral("taken out of"),
                                         rel->name(), describe(owner));
    }

    bool fail(const QString& why) {
        *m_reason = why;
        return false;
    }

    // The position of the record that id names, or None (and the reason) when there is none that fits.
    quint32 resolve(ObjectId& id, const RelationshipDescription* rel, const ObjectRecord& owner) {
        const quint32 at = m_index.find(id.serial);
        if (at == SerialIndex::None || !m_records[at].id.entity->isKindOf(rel->destination())) {
            fail(QStringLiteral("relationship \"%1\" of %2 points to %3, which is no \"%4\"")
                     .arg(rel->name(), describe(owner), QString::number(id.serial), rel->destination()->name()));
            return SerialIndex::None;
        }
        id.entity = m_records[at].id.entity;
        return at;
    }

    // The position of the target of a to-one of the record at position i, resolved; None when nil.
    quint32& toOneTarget(size_t i, const RelationshipDescription* toOne) {
        return m_toOneTargets[i * m_toOneWidth + size_t(toOne->recordIndex())];
    }

    // Whether the object target names owner through inverse.
    bool answers(const ObjectId& target, const RelationshipDescription* inverse, const ObjectRecord& owner) const {
        const ObjectRecord& other = m_records[m_index.find(target.serial)];
        if (!inverse->isToMany())
            return other.toOne[size_t(inverse->recordIndex())] == owner.id;
        const auto& list = other.toMany[size_t(inverse->recordIndex())];
        return std::binary_search(list.begin(), list.end(), owner.id);
    }

    // The counts disagree: the first object whose to-one its target does not list.
    bool findUnlisted(const RelationshipDescription* toOne) {
        for (const ObjectRecord& r : m_records) {
            if (!r.id.entity->isKindOf(toOne->entity()))
                continue;
            const ObjectId& target = r.toOne[size_t(toOne->recordIndex())];
            if (!target.isNull() && !answers(target, toOne->inverse(), r))
                return disagree(r, toOne, target);
        }
        return fail(QStringLiteral("relationship \"%1\" disagrees with its inverse").arg(toOne->name()));
    }

    bool disagree(const ObjectRecord& r, const RelationshipDescription* rel, const ObjectId& target) {
        return fail(QStringLiteral("relationship \"%1\" of %2 names object %3, whose \"%4\" does not name it back")
                        .arg(rel->name(), describe(r), QString::number(target.serial), rel->inverse()->name()));
    }

    std::vector<ObjectRecord>& m_records;
    SerialIndex m_index;
    QString* m_reason;
    size_t m_toOneWidth = 0;
    std::vector<quint32> m_toOneTargets; // per record, the positions its to-ones name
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
    if (!linker.sortAndRefuseRepeats())
        return false;
    if (linker.checkInverses(rebuildDerived))
        return true;
    // A book must not become unopenable over a link kept on one side only: what can be told from the to-one is
    // mended, anything else is still refused.
    return linker.mendToOneInverses() && linker.checkInverses(rebuildDerived);
}

} // namespace wf
