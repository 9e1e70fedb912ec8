/*
 * Keeps running totals per group object, so that a read need not walk the members again. The plan
 * of an entity turns its convention keys into slots, and those slots steer both the running
 * changes and a fresh computation. A change must be announced through touch while the old values
 * still stand: the old part is subtracted there, and the object waits in m_pending. The reading
 * methods call settle first, which adds the waiting objects at their present values. compute
 * builds the same figures from nothing, for recompute, for check and for a long pending list.
 */
#include "platform/store/KeptSums.h"

#include "platform/core/Exception.h"
#include "platform/core/ParallelParts.h"
#include "platform/store/EntityConventions.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/RelationshipDescription.h"
#include "platform/store/SlotLayout.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace wf {

// True also for an entity that was looked at and has no sums, for which planOf gives null;
// m_planned records the looking, m_plans the outcome.
bool KeptSums::isPlanned(const ManagedObject* object) const {
    return !m_planned.empty() && m_planned[size_t(object->entity()->index())];
}

void KeptSums::plan(const ManagedObject* object) {
    const size_t at = size_t(object->entity()->index());
    if (m_planned.empty()) {
        m_planned.assign(m_model.entities().size(), false);
        m_plans.resize(m_model.entities().size());
    }
    // Set before the early return below, so that an entity without a group key is not examined
    // again for its next object.
    m_planned[at] = true;
    const EntityConventions& conventions = object->conventions();
    if (conventions.sumGroupKey().isEmpty())
        return;
    const SlotLayout& layout = *object->m_layout;
    Plan plan;
    plan.groupSlot = layout.slotForKey(conventions.sumGroupKey());
    WF_ASSERT(plan.groupSlot >= 0 && layout.slot(plan.groupSlot).kind == SlotLayout::Kind::ToOne);
    // One flag per slot of the layout. The group slot is marked as well as the summed and counted
    // ones, since a new group object moves the whole part from one group to another.
    plan.touches.assign(size_t(layout.count()), false);
    plan.touches[size_t(plan.groupSlot)] = true;
    for (const QString& key : conventions.summedKeys()) {
        const int slot = layout.slotForKey(key);
        WF_ASSERT(slot >= 0 && layout.isScalar(slot));
        // The key lists are shared by all entities and only grow, so an index once handed to a
        // plan stays valid. Two entities summing the same key into one group add to the same
        // total.
        if (!m_sumKeys.contains(key))
            m_sumKeys.append(key);
        plan.summedSlots.push_back(slot);
        plan.keyIndex.push_back(int(m_sumKeys.indexOf(key)));
        plan.touches[size_t(slot)] = true;
    }
    for (const QString& key : conventions.countedKeys()) {
        const int slot = layout.slotForKey(key);
        // A counted key may be an attribute or a to-one; addToGroup has no test for whether a
        // to-many holds something.
        WF_ASSERT(slot >= 0 && layout.slot(slot).kind != SlotLayout::Kind::ToMany);
        if (!m_countKeys.contains(key))
            m_countKeys.append(key);
        plan.countedSlots.push_back(slot);
        plan.countIndex.push_back(int(m_countKeys.indexOf(key)));
        plan.touches[size_t(slot)] = true;
        // An object named through a counted to-one counts only while it is live: its deletion, and the undo of
        // that, count again the objects that name it.
        if (layout.slot(slot).kind == SlotLayout::Kind::ToOne) {
            const auto* r = static_cast<const RelationshipDescription*>(layout.slot(slot).property);
            if (r->destination() && r->inverse()) {
                if (m_countedBy.size() < m_model.entities().size())
                    m_countedBy.resize(m_model.entities().size());
                QStringList& inverses = m_countedBy[size_t(r->destination()->index())];
                if (!inverses.contains(r->inverse()->name()))
                    inverses.append(r->inverse()->name());
            }
        }
    }
    m_plans[at] = std::move(plan);
}

const KeptSums::Plan* KeptSums::planOf(const ManagedObject* object) const {
    // m_plans stays empty until the first call of plan, which sizes it for the whole model; after
    // that an entity without sums has an empty optional here.
    if (m_plans.empty())
        return nullptr;
    const std::optional<Plan>& plan = m_plans[size_t(object->entity()->index())];
    return plan ? &*plan : nullptr;
}

namespace {

// The fewest objects a part summed on a thread of its own holds.
constexpr size_t PartSize = size_t(1) << 16;

// A nil value reads as zero, so it leaves the sum alone and lands among the values with no decimal
// places.
Decimal decimalIn(const SlotLayout& layout, const unsigned char* storage, int slot) {
    if (layout.isNil(storage, slot))
        return Decimal();
    if (layout.slot(slot).kind == SlotLayout::Kind::Double) {
        double d;
        // Doubles are copied straight from the raw storage, which spares a QVariant per value;
        // memcpy makes the read valid whatever the alignment of the bytes.
        std::memcpy(&d, storage + layout.slot(slot).offset, sizeof d);
        return Decimal::fromDouble(d);
    }
    const QVariant v = layout.value(storage, slot);
    return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>() : Decimal::fromDouble(v.toDouble());
}

// The decimal places a value shows in its shortest form; MorePlaces past the most that are told apart.
// The places a mantissa and exponent need once trailing zeros are dropped.
template <typename Mantissa> int placesOf(Mantissa mantissa, int exponent) {
    // 1.500 held as mantissa 1500 and exponent -3 becomes 150 and -2, then 15 and -1, and so shows
    // one place. The test for zero ends the loop at once for 0.000, whose mantissa would otherwise
    // divide by ten until the exponent ran out.
    while (exponent < 0 && mantissa != 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    if (mantissa == 0 || exponent >= 0)
        return 0;
    // Ten places give 10, while eleven and twelve both give 11, the last index of the places
    // array.
    return std::min(-exponent, int(KeptSums::MorePlaces));
}

int placesOf(const Decimal& value) {
    if (value.isNaN())
        return KeptSums::MorePlaces;
    // Most values: without a 128-bit division per digit.
    if (value.mantissa() <= std::numeric_limits<quint64>::max())
        return placesOf(quint64(value.mantissa()), value.exponent());
    return placesOf(static_cast<unsigned __int128>(value.mantissa()), value.exponent());
}

} // namespace

// The vectors of two equal groups can differ in length, because a group grows only when something
// is added to it after a new key was planned. A missing entry therefore counts as zero.
bool KeptSums::Group::operator==(const Group& other) const {
    // Sums compare as numbers: 1.50 and 1.5 are one total.
    const auto sameSums = [](const std::vector<Decimal>& a, const std::vector<Decimal>& b) {
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
            if ((i < a.size() ? a[i] : Decimal()).compare(i < b.size() ? b[i] : Decimal()) != 0)
                return false;
        return true;
    };
    const auto sameCounts = [](const auto& a, const auto& b, const auto& zero) {
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
            if ((i < a.size() ? a[i] : zero) != (i < b.size() ? b[i] : zero))
                return false;
        return true;
    };
    return count == other.count && sameSums(sums, other.sums) &&
           sameCounts(places, other.places, std::array<qint64, MorePlaces + 1>{}) &&
           sameCounts(holding, other.holding, qint64(0));
}

void KeptSums::addToGroup(Group& into, const ManagedObject* object, const Plan& plan, int sign) const {
    const SlotLayout& layout = *object->m_layout;
    // Another entity's plan may have added keys since this group was last written, so the vectors
    // are brought to the present number of keys before they are indexed.
    if (into.sums.size() < size_t(m_sumKeys.size())) {
        into.sums.resize(size_t(m_sumKeys.size()));
        into.places.resize(size_t(m_sumKeys.size()));
    }
    if (into.holding.size() < size_t(m_countKeys.size()))
        into.holding.resize(size_t(m_countKeys.size()));
    into.count += sign;
    for (size_t i = 0; i < plan.summedSlots.size(); ++i) {
        const Decimal value = decimalIn(layout, object->m_storage, plan.summedSlots[i]);
        const size_t key = size_t(plan.keyIndex[i]);
        into.sums[key] = sign > 0 ? into.sums[key].adding(value) : into.sums[key].subtracting(value);
        // The values are counted by their number of places because a mere maximum could not be
        // taken back when the value that set it leaves.
        into.places[key][size_t(placesOf(value))] += sign;
    }
    for (size_t i = 0; i < plan.countedSlots.size(); ++i) {
        const int slot = plan.countedSlots[i];
        const bool holds =
            layout.slot(slot).kind == SlotLayout::Kind::ToOne
                ? layout.toOne(object->m_storage, slot) && !layout.toOne(object->m_storage, slot)->isDeleted()
                : !layout.isNil(object->m_storage, slot);
        if (holds)
            into.holding[size_t(plan.countIndex[i])] += sign;
    }
}

// A deleted object has no part in either direction. A deletion must thus be announced before the
// object is marked deleted, or its part would stay in the sums; for an undo, announcing it while
// still marked subtracts nothing and settle adds it back.
void KeptSums::apply(const ManagedObject* object, int sign) {
    const Plan* plan = planOf(object);
    if (!plan || object->isDeleted())
        return;
    // Objects whose to-one is empty gather under the null key, a group like the others.
    addToGroup(m_kept[object->m_layout->toOne(object->m_storage, plan->groupSlot)], object, *plan, sign);
}

void KeptSums::touch(const ManagedObject* object) {
    // The flag guards against a second subtraction. With 5 in the sums and changes to 7 and then
    // 9, the first touch takes away 5, the second does nothing, and settle adds 9; subtracting 7
    // as well would remove a value that was never added.
    if (object->has(ManagedObject::SumsPending) || !planOf(object))
        return;
    apply(object, -1);
    pend(object);
}

void KeptSums::pend(const ManagedObject* object) {
    if (object->has(ManagedObject::SumsPending) || !planOf(object))
        return;
    auto* pending = const_cast<ManagedObject*>(object);
    pending->setFlag(ManagedObject::SumsPending, true);
    m_pending.push_back(pending);
}

// Although const, this writes m_kept, m_pending and the objects' flags, so the reads that begin
// with it must not run on several threads at once.
void KeptSums::settle() const {
    // Each part is added as one, in the order the objects were first touched: the sums are exact, so they are
    // what adding every change as it came would have made.
    auto* self = const_cast<KeptSums*>(this);
    // What a long import leaves is summed in parts, as a book's open sums are.
    if (partsFor(m_pending.size(), PartSize) > 1) {
        const Groups sums =
            compute(m_pending.size(), [this](size_t i) -> const ManagedObject* { return m_pending[i]; });
        // The flags are cleared after compute has returned, so no object is written while the
        // parts are being read.
        for (ManagedObject* object : m_pending)
            object->setFlag(ManagedObject::SumsPending, false);
        for (const auto& [group, kept] : sums)
            mergeGroup(m_kept[group], kept);
        m_pending.clear();
        return;
    }
    for (ManagedObject* object : m_pending) {
        object->setFlag(ManagedObject::SumsPending, false);
        self->apply(object, 1);
    }
    m_pending.clear();
}

void KeptSums::dropPending() {
    // Without clearing the flag, later calls of touch and pend would return early for these
    // objects and their changes would be missed. Their old parts are already out of the sums.
    for (ManagedObject* object : m_pending)
        object->setFlag(ManagedObject::SumsPending, false);
    m_pending.clear();
}

// Takes the objects as they stand, whether pending or not, and skips those whose entity has no
// plan; at must give a non-null object for each position.
KeptSums::Groups KeptSums::sumRange(size_t from, size_t to, const ObjectAt& at) const {
    Groups sums;
    for (size_t i = from; i < to; ++i) {
        const ManagedObject* o = at(i);
        const Plan* plan = planOf(o);
        if (plan && !o->isDeleted())
            addToGroup(sums[o->m_layout->toOne(o->m_storage, plan->groupSlot)], o, *plan, 1);
    }
    return sums;
}

KeptSums::Groups KeptSums::compute(size_t count, const ObjectAt& at) const {
    // A large book is summed in parts, each on a thread of its own (they only read), and the parts' figures are
    // then added together: exact sums come out the same in any order.
    const size_t parts = partsFor(count, PartSize);
    if (parts <= 1)
        return sumRange(0, count, at);
    std::vector<Groups> partial(parts);
    // Each part writes its own element of partial, so no lock is needed, but at is called from
    // several threads together and must bear that.
    inParts(count, parts, [&](size_t part, size_t from, size_t to) { partial[part] = sumRange(from, to, at); });
    Groups sums = std::move(partial[0]);
    for (size_t part = 1; part < parts; ++part)
        for (const auto& [group, kept] : partial[part])
            mergeGroup(sums[group], kept);
    return sums;
}

// The receiving group may be shorter, having been filled before a later key was planned, or new
// and empty; it is lengthened but never shortened.
void KeptSums::mergeGroup(Group& into, const Group& part) {
    into.count += part.count;
    if (into.sums.size() < part.sums.size()) {
        into.sums.resize(part.sums.size());
        into.places.resize(part.places.size());
    }
    for (size_t k = 0; k < part.sums.size(); ++k) {
        into.sums[k] = into.sums[k].adding(part.sums[k]);
        for (size_t p = 0; p < part.places[k].size(); ++p)
            into.places[k][p] += part.places[k][p];
    }
    if (into.holding.size() < part.holding.size())
        into.holding.resize(part.holding.size());
    for (size_t k = 0; k < part.holding.size(); ++k)
        into.holding[k] += part.holding[k];
}

Decimal KeptSums::sum(const ManagedObject* group, const QString& key) const {
    // Settling comes before the lookup because it can insert groups, and a rehash would invalidate
    // an iterator found earlier.
    settle();
    const qsizetype index = m_sumKeys.indexOf(key);
    const auto it = m_kept.find(group);
    // An unknown key, an unknown group and a group last written before the key was planned all
    // give zero; find is used so that asking creates no group.
    if (index < 0 || it == m_kept.end() || size_t(index) >= it->second.sums.size())
        return Decimal();
    return it->second.sums[size_t(index)];
}

qint64 KeptSums::count(const ManagedObject* group) const {
    settle();
    const auto it = m_kept.find(group);
    return it == m_kept.end() ? 0 : it->second.count;
}

std::vector<const ManagedObject*> KeptSums::groups() const {
    settle();
    std::vector<const ManagedObject*> groups;
    // A group whose members have all left stays in m_kept with a count of zero and is passed over
    // here.
    for (const auto& [group, kept] : m_kept)
        if (kept.count != 0)
            groups.push_back(group);
    // The map's order is unspecified, so sorting by serial makes the result repeatable; the null
    // group sorts as serial 0.
    std::sort(groups.begin(), groups.end(), [](const ManagedObject* a, const ManagedObject* b) {
        return (a ? a->serial() : 0) < (b ? b->serial() : 0);
    });
    return groups;
}

qint64 KeptSums::countHolding(const ManagedObject* group, const QString& countedKey) const {
    settle();
    const qsizetype index = m_countKeys.indexOf(countedKey);
    const auto it = m_kept.find(group);
    if (index < 0 || it == m_kept.end() || size_t(index) >= it->second.holding.size())
        return 0;
    return it->second.holding[size_t(index)];
}

int KeptSums::places(const ManagedObject* group, const QString& key) const {
    settle();
    const qsizetype index = m_sumKeys.indexOf(key);
    const auto it = m_kept.find(group);
    if (index < 0 || it == m_kept.end() || size_t(index) >= it->second.places.size())
        return 0;
    const auto& counts = it->second.places[size_t(index)];
    // The highest bucket in use decides. Values 1.5, 2.25 and 3 fill buckets 1, 2 and 0 and give
    // 2; once 2.25 leaves, the answer is 1. A result of MorePlaces means more than MaxPlaces, or a
    // NaN among the values.
    for (int places = MorePlaces; places > 0; --places)
        if (counts[size_t(places)] != 0)
            return places;
    return 0;
}

// Pending objects must be dropped first: compute already includes them, and the next settle would
// add them a second time.
void KeptSums::recompute(size_t count, const ObjectAt& at) { m_kept = compute(count, at); }

QString KeptSums::check(size_t count, const ObjectAt& at) const {
    settle();
    const Groups fresh = compute(count, at);
    const auto describe = [&](const ManagedObject* group) {
        const auto kept = m_kept.find(group);
        const auto summed = fresh.find(group);
        const auto text = [&](const auto& it, const Groups& all) {
            if (it == all.end())
                return QStringLiteral("nothing");
            QStringList parts{QStringLiteral("%1 objects").arg(it->second.count)};
            for (qsizetype k = 0; k < m_sumKeys.size() && size_t(k) < it->second.sums.size(); ++k)
                parts.append(QStringLiteral("%1 %2").arg(m_sumKeys[k], it->second.sums[size_t(k)].toString()));
            for (qsizetype k = 0; k < m_countKeys.size() && size_t(k) < it->second.holding.size(); ++k)
                parts.append(QStringLiteral("%1 held by %2").arg(m_countKeys[k]).arg(it->second.holding[size_t(k)]));
            return parts.join(QStringLiteral(", "));
        };
        return QStringLiteral("the kept figures of %1 are %2 but its objects give %3")
            .arg(group ? QStringLiteral("object %1").arg(group->serial()) : QStringLiteral("no object"),
                 text(kept, m_kept), text(summed, fresh));
    };
    // Stands in for a group found on one side alone, so a kept group that has emptied to zeros
    // agrees with a fresh result that lacks it.
    static const Group none;
    for (const auto& [group, kept] : m_kept) {
        const auto it = fresh.find(group);
        if (!(kept == (it == fresh.end() ? none : it->second)))
            return describe(group);
    }
    // The first loop covered the groups that are kept; this one finds those that the objects give
    // but m_kept has no entry for.
    for (const auto& [group, summed] : fresh)
        if (!m_kept.contains(group) && !(summed == none))
            return describe(group);
    return {};
}

const QStringList* KeptSums::countedBy(int entityIndex) const {
    // Null until some plan has recorded a counted to-one with an inverse; from then on an entity
    // that none of them names gets an empty list.
    return size_t(entityIndex) < m_countedBy.size() ? &m_countedBy[size_t(entityIndex)] : nullptr;
}

void KeptSums::clear() {
    // Plans and key lists stay, as they come from the model and not from the objects. The pending
    // pointers are not followed, so unlike dropPending this leaves the objects' flags as they are.
    m_pending.clear();
    m_kept.clear();
}

} // namespace wf
