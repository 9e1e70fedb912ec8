#include "platform/store/LoadTarget.h"

#include "platform/core/ParallelParts.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/RecordDefaults.h"
#include "platform/store/RelationshipDescription.h"
#include "platform/store/SerialIndex.h"

#include <QDebug>
#include <algorithm>
#include <unordered_map>

namespace wf {

namespace {

class Linker {
public:
    using Reference = LoadTarget::Reference;
    using References = LoadTarget::References;
    static constexpr quint32 None = LoadTarget::None;

    Linker(const std::vector<const EntityDescription*>& entities, const std::vector<quint64>& serials,
           References& toOne, References& members, QString* reason)
        : m_entities(entities), m_serials(serials), m_toOne(toOne), m_members(members), m_index(serials),
          m_reason(reason) {}

    bool checkSerials() {
        if (const quint64 twice = m_index.firstRepeat())
            return fail(QStringLiteral("two objects have the serial %1").arg(twice));
        return true;
    }

    bool resolveAll(bool rebuildDerived) {
        // A to-one is given while its owner is read, so they come grouped by owner; each owner's in the order given.
        const auto byOwner = [](const Reference& a, const Reference& b) { return a.owner < b.owner; };
        if (!std::is_sorted(m_toOne.begin(), m_toOne.end(), byOwner))
            std::stable_sort(m_toOne.begin(), m_toOne.end(), byOwner);
        if (!resolveEach(m_toOne, false))
            return false;
        m_toOneStart.assign(m_serials.size() + 1, 0);
        for (const Reference& r : m_toOne)
            ++m_toOneStart[r.owner + 1];
        for (size_t i = 1; i < m_toOneStart.size(); ++i)
            m_toOneStart[i] += m_toOneStart[i - 1];
        if (rebuildDerived)
            std::erase_if(m_members, [&](const Reference& r) { return toManyOf(r)->isDerivedFromInverse(); });
        return resolveEach(m_members, true);
    }

    void rebuildDerived() {
        for (const Reference& r : m_toOne) {
            const RelationshipDescription* inverse = toOneOf(r)->inverse();
            if (inverse && inverse->isToMany()) {
                Reference member;
                member.owner = r.target;
                member.recordIndex = quint32(inverse->recordIndex());
                member.target = r.owner;
                m_members.push_back(member);
            }
        }
    }

    // Sorted by owner, relationship and serial, a repeated member shows next to itself.
    bool sortAndRefuseRepeats() {
        const auto key = [&](const Reference& r) { return std::tuple(r.owner, r.recordIndex, m_serials[r.target]); };
        const auto before = [&](const Reference& a, const Reference& b) { return key(a) < key(b); };
        if (!std::is_sorted(m_members.begin(), m_members.end(), before))
            std::sort(m_members.begin(), m_members.end(), before);
        const auto same = [&](const Reference& a, const Reference& b) { return key(a) == key(b); };
        const auto twice = std::adjacent_find(m_members.begin(), m_members.end(), same);
        if (twice != m_members.end())
            return fail(
                QStringLiteral("relationship \"%1\" of %2 lists object %3 twice")
                    .arg(toManyOf(*twice)->name(), describe(twice->owner), QString::number(m_serials[twice->target])));
        m_memberStart.assign(m_serials.size() + 1, 0);
        for (const Reference& r : m_members)
            ++m_memberStart[r.owner + 1];
        for (size_t i = 1; i < m_memberStart.size(); ++i)
            m_memberStart[i] += m_memberStart[i - 1];
        return true;
    }

    // Every reference is answered by the inverse of its relationship, checked in time linear in the references.
    // A to-many's members must each name their owner back through the to-one inverse; then, lists having no
    // repeats, every to-one is listed by its target exactly when the lists hold as many members as there are
    // to-ones set, a count per relationship. Pairs of to-ones are checked both ways; pairs of to-manys by search
    // in the sorted lists. Inverses that were rebuilt agree by construction.
    bool checkInverses(bool rebuiltDerived) {
        Counts toOnesSet, membersListed;
        // A large book's references are checked in parts on several threads; when one disagrees, the check is
        // made again in order, to name the first.
        if (!countAgreeing(m_toOne, false, rebuiltDerived, toOnesSet) ||
            !countAgreeing(m_members, true, rebuiltDerived, membersListed))
            return checkInversesInOrder(rebuiltDerived);
        return countsAgree(toOnesSet, membersListed);
    }

private:
    using Counts = std::unordered_map<const RelationshipDescription*, qint64>;

    bool skipped(const RelationshipDescription* rel, const RelationshipDescription* inverse,
                 bool rebuiltDerived) const {
        return !inverse || (rebuiltDerived && (rel->isDerivedFromInverse() || inverse->isDerivedFromInverse()));
    }

    // Whether one reference agrees with its relationship's inverse; counted (as a to-one set or a member listed)
    // when the agreement is left to the counts.
    bool agrees(const Reference& r, bool member, bool rebuiltDerived, bool* counted) const {
        *counted = false;
        const RelationshipDescription* rel = member ? toManyOf(r) : toOneOf(r);
        const RelationshipDescription* inverse = rel->inverse();
        if (skipped(rel, inverse, rebuiltDerived))
            return true;
        if (!member) {
            *counted = inverse->isToMany();
            return *counted || toOneTarget(r.target, inverse) == r.owner;
        }
        *counted = !inverse->isToMany();
        return answers(r.target, inverse, r.owner);
    }

    // The counts per relationship, in the order each is first met, as the check in order makes them; false when
    // a reference disagrees.
    bool countAgreeing(const References& list, bool members, bool rebuiltDerived, Counts& counts) const {
        using Tally = std::vector<std::pair<const RelationshipDescription*, qint64>>;
        const size_t parts = partsFor(list.size(), size_t(1) << 16);
        std::vector<Tally> tallies(parts);
        std::vector<char> agreed(parts, 1);
        inParts(list.size(), parts, [&](size_t part, size_t from, size_t to) {
            Tally& tally = tallies[part];
            size_t last = 0; // where the relationship of the reference before is tallied
            for (size_t i = from; i < to; ++i) {
                bool counted = false;
                if (!agrees(list[i], members, rebuiltDerived, &counted)) {
                    agreed[part] = 0;
                    return;
                }
                if (!counted)
                    continue;
                const RelationshipDescription* rel = members ? toManyOf(list[i]) : toOneOf(list[i]);
                if (last >= tally.size() || tally[last].first != rel) {
                    last = 0;
                    while (last < tally.size() && tally[last].first != rel)
                        ++last;
                    if (last == tally.size())
                        tally.emplace_back(rel, 0);
                }
                ++tally[last].second;
            }
        });
        if (std::find(agreed.begin(), agreed.end(), 0) != agreed.end())
            return false;
        for (const Tally& tally : tallies)
            for (const auto& [rel, count] : tally)
                counts[rel] += count;
        return true;
    }

    bool checkInversesInOrder(bool rebuiltDerived) {
        Counts toOnesSet, membersListed;
        for (const Reference& r : m_toOne) {
            bool counted = false;
            if (!agrees(r, false, rebuiltDerived, &counted))
                return disagree(r.owner, toOneOf(r), r.target);
            if (counted)
                ++toOnesSet[toOneOf(r)];
        }
        for (const Reference& r : m_members) {
            bool counted = false;
            if (!agrees(r, true, rebuiltDerived, &counted))
                return disagree(r.owner, toManyOf(r), r.target);
            if (counted)
                ++membersListed[toManyOf(r)];
        }
        return countsAgree(toOnesSet, membersListed);
    }

    bool countsAgree(Counts& toOnesSet, Counts& membersListed) {
        for (const auto& [rel, count] : toOnesSet)
            if (count != membersListed[rel->inverse()])
                return findUnlisted(rel);
        for (const auto& [rel, count] : membersListed)
            if (count != 0 && !toOnesSet.count(rel->inverse()))
                return findUnlisted(rel->inverse());
        return true;
    }

public:
    // A to-one and its to-many inverse that disagree are mended from the to-one, as a store that keeps only the
    // to-one side reads them: a member that does not name its owner back leaves the list, and an owner that its
    // target does not list joins it. Each mend is logged. Run only on books that failed the check, so a sound book
    // costs nothing more. Answers whether anything was mended; the lists are sorted again after.
    bool mendToOneInverses() {
        References added;
        for (const Reference& r : m_toOne) {
            const RelationshipDescription* inverse = toOneOf(r)->inverse();
            if (!inverse || !inverse->isToMany() || answers(r.target, inverse, r.owner))
                continue;
            Reference member;
            member.owner = r.target;
            member.recordIndex = quint32(inverse->recordIndex());
            member.target = r.owner;
            added.push_back(member);
            logMend(r.target, inverse, r.owner, true);
        }
        const size_t before = m_members.size();
        std::erase_if(m_members, [&](const Reference& r) {
            const RelationshipDescription* inverse = toManyOf(r)->inverse();
            if (!inverse || inverse->isToMany() || toOneTarget(r.target, inverse) == r.owner)
                return false;
            logMend(r.owner, toManyOf(r), r.target, false);
            return true;
        });
        const bool mended = !added.empty() || m_members.size() != before;
        m_members.insert(m_members.end(), added.begin(), added.end());
        return mended;
    }

private:
    void logMend(quint32 owner, const RelationshipDescription* rel, quint32 member, bool added) const {
        qWarning().noquote() << QStringLiteral("Mended a one-sided relationship: object %1 %2 \"%3\" of %4")
                                    .arg(QString::number(m_serials[member]),
                                         added ? QStringLiteral("added to") : QStringLiteral("taken out of"),
                                         rel->name(), describe(owner));
    }

    bool fail(const QString& why) {
        *m_reason = why;
        return false;
    }

    QString describe(quint32 at) const {
        return QStringLiteral("object %1 of \"%2\"").arg(QString::number(m_serials[at]), m_entities[at]->name());
    }

    const RelationshipDescription* toOneOf(const Reference& r) const {
        return m_entities[r.owner]->toOneRelationships()[r.recordIndex];
    }
    const RelationshipDescription* toManyOf(const Reference& r) const {
        return m_entities[r.owner]->toManyRelationships()[r.recordIndex];
    }

    // Every reference of the list resolved, a large list in parts on several threads; false (and the reason) at
    // the first that names no fitting object.
    bool resolveEach(References& list, bool members) {
        const size_t parts = partsFor(list.size(), size_t(1) << 16);
        std::vector<size_t> firstFailed(parts, list.size());
        inParts(list.size(), parts, [&](size_t part, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                if (!tryResolve(list[i], members ? toManyOf(list[i]) : toOneOf(list[i]))) {
                    firstFailed[part] = i;
                    return;
                }
        });
        const size_t first = *std::min_element(firstFailed.begin(), firstFailed.end());
        if (first == list.size())
            return true;
        Reference& r = list[first];
        return resolve(r, members ? toManyOf(r) : toOneOf(r)) != None;
    }

    // The reference made to hold the position of the object it names; false, the reference as it was, when none
    // fits.
    bool tryResolve(Reference& r, const RelationshipDescription* rel) const {
        const quint32 at = m_index.find(r.serial);
        if (at == None || !m_entities[at]->isKindOf(rel->destination()))
            return false;
        r.target = at;
        return true;
    }

    // The position of the object the reference names (kept in it), or None (and the reason) when none fits.
    quint32 resolve(Reference& r, const RelationshipDescription* rel) {
        const quint64 serial = r.serial;
        const quint32 at = m_index.find(serial);
        if (at == None || !m_entities[at]->isKindOf(rel->destination())) {
            fail(QStringLiteral("relationship \"%1\" of %2 points to %3, which is no \"%4\"")
                     .arg(rel->name(), describe(r.owner), QString::number(serial), rel->destination()->name()));
            return None;
        }
        r.target = at;
        return at;
    }

    // The position of the object that the object at owner names through the to-one rel, None for nil. When a store
    // gave the same to-one twice, the last one counts, as it does when the references are made.
    quint32 toOneTarget(quint32 owner, const RelationshipDescription* rel) const {
        const auto index = quint32(rel->recordIndex());
        for (quint32 i = m_toOneStart[owner + 1]; i > m_toOneStart[owner]; --i)
            if (m_toOne[i - 1].recordIndex == index)
                return m_toOne[i - 1].target;
        return None;
    }

    // Whether the object at target names owner through inverse.
    bool answers(quint32 target, const RelationshipDescription* inverse, quint32 owner) const {
        if (!inverse->isToMany())
            return toOneTarget(target, inverse) == owner;
        const auto first = m_members.begin() + m_memberStart[target];
        const auto last = m_members.begin() + m_memberStart[target + 1];
        const auto wanted = std::pair(quint32(inverse->recordIndex()), m_serials[owner]);
        const auto at = std::lower_bound(first, last, wanted, [&](const Reference& r, const auto& w) {
            return std::pair(r.recordIndex, m_serials[r.target]) < w;
        });
        return at != last && at->recordIndex == wanted.first && at->target == owner;
    }

    // The counts disagree: the first object whose to-one its target does not list.
    bool findUnlisted(const RelationshipDescription* toOne) {
        for (const Reference& r : m_toOne)
            if (toOneOf(r) == toOne && !answers(r.target, toOne->inverse(), r.owner))
                return disagree(r.owner, toOne, r.target);
        return fail(QStringLiteral("relationship \"%1\" disagrees with its inverse").arg(toOne->name()));
    }

    bool disagree(quint32 owner, const RelationshipDescription* rel, quint32 target) {
        return fail(QStringLiteral("relationship \"%1\" of %2 names object %3, whose \"%4\" does not name it back")
                        .arg(rel->name(), describe(owner), QString::number(m_serials[target]), rel->inverse()->name()));
    }

    const std::vector<const EntityDescription*>& m_entities;
    const std::vector<quint64>& m_serials;
    References& m_toOne;
    References& m_members;
    SerialIndex m_index;
    QString* m_reason;
    std::vector<quint32> m_toOneStart;  // per object, where its to-ones begin
    std::vector<quint32> m_memberStart; // per object, where its members begin
};

// References readied ahead of the one being written, and the least bound worth a warming.
constexpr size_t WarmAhead = 256 * 1024;
constexpr size_t WarmFrom = 64 * 1024;

} // namespace

LoadTarget::~LoadTarget() { stopWarmingReferences(); }

void LoadTarget::warmReferences() {
    m_toOneWritten.store(m_toOne.size(), std::memory_order_relaxed);
    m_membersWritten.store(m_members.size(), std::memory_order_relaxed);
    m_referenceWarming = std::make_unique<MemoryWarming>();
    // The objects' own lists, sized for the file's count, are readied whole first.
    m_referenceWarming->add(m_entities.data(), m_entities.capacity() * sizeof(m_entities.front()));
    m_referenceWarming->add(m_serials.data(), m_serials.capacity() * sizeof(m_serials.front()));
    // Read on the warming's thread: the tables' room does not move while they fill (reserved for the most).
    auto ahead = [](const References& table, size_t written, size_t& warmed) -> MemoryWarming::Range {
        const size_t until = std::min(table.capacity(), written + WarmAhead);
        if (until <= warmed)
            return {};
        const auto base = reinterpret_cast<std::uintptr_t>(table.data());
        const MemoryWarming::Range range{base + warmed * sizeof(Reference), base + until * sizeof(Reference)};
        warmed = until;
        return range;
    };
    m_referenceWarming->start([this, ahead, toOne = size_t(0), members = size_t(0)]() mutable {
        const MemoryWarming::Range next = ahead(m_toOne, m_toOneWritten.load(std::memory_order_relaxed), toOne);
        return next.first != next.second ? next
                                         : ahead(m_members, m_membersWritten.load(std::memory_order_relaxed), members);
    });
}

// A warming ends with its object, waiting for the step it is in.
void LoadTarget::stopWarmingReferences() { m_referenceWarming.reset(); }

void LoadTarget::reserve(size_t objects) {
    m_entities.reserve(objects);
    m_serials.reserve(objects);
}

void LoadTarget::reserveReferences(size_t bound) {
    stopWarmingReferences();
    try {
        m_toOne.reserve(m_toOne.size() + bound);
        m_members.reserve(m_members.size() + bound);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (bound >= WarmFrom)
        warmReferences();
}

void LoadTarget::begin(const EntityDescription* entity, quint64 serial, const RecordDefaults& defaults) {
    // Where the tables are written, told to their warming now and then.
    if (m_referenceWarming && (m_serials.size() & 1023) == 0) {
        m_toOneWritten.store(m_toOne.size(), std::memory_order_relaxed);
        m_membersWritten.store(m_members.size(), std::memory_order_relaxed);
    }
    m_entities.push_back(entity);
    m_serials.push_back(serial);
    beginObject(entity);
    if (const ObjectRecord* missing = defaults.templateFor(entity))
        for (size_t i = 0; i < missing->attributes.size(); ++i)
            if (missing->attributes[i].isValid())
                setAttribute(int(i), missing->attributes[i]);
}

bool LoadTarget::link(bool rebuildDerived, QString* reason) {
    stopWarmingReferences();
    if (m_serials.size() >= None) {
        *reason = QStringLiteral("it holds too many objects");
        return false;
    }
    if (std::find(m_serials.begin(), m_serials.end(), quint64(0)) != m_serials.end()) {
        *reason = QStringLiteral("an object has the serial 0");
        return false;
    }
    Linker linker(m_entities, m_serials, m_toOne, m_members, reason);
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
    if (!linker.mendToOneInverses() || !linker.sortAndRefuseRepeats() || !linker.checkInverses(rebuildDerived))
        return false;
    reason->clear();
    return true;
}

void LoadTarget::restart() { releaseReferences(); }

void LoadTarget::releaseReferences() {
    stopWarmingReferences();
    m_toOne = {};
    m_members = {};
    m_entities = {};
    m_serials = {};
}

void RecordsTarget::restart() {
    LoadTarget::restart();
    m_records.clear();
}

void RecordsTarget::beginObject(const EntityDescription* entity) {
    m_records.push_back(ObjectRecord::forEntity(entity, 0));
}

std::vector<ObjectRecord> RecordsTarget::takeRecords() {
    for (size_t i = 0; i < m_records.size(); ++i)
        m_records[i].id.serial = serialAt(quint32(i));
    const auto idOf = [&](quint32 at) { return m_records[at].id; };
    for (const Reference& r : toOnes())
        m_records[r.owner].toOne[r.recordIndex] = idOf(r.target);
    for (const Reference& r : members())
        m_records[r.owner].toMany[r.recordIndex].push_back(idOf(r.target));
    releaseReferences();
    return std::move(m_records);
}

} // namespace wf
