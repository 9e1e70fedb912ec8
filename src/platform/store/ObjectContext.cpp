#include "platform/store/ObjectContext.h"

#include <QSet>

#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/HeapGrowth.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ParallelParts.h"
#include "platform/core/UndoManager.h"
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/RelationshipDescription.h"
#include "platform/store/SlotLayout.h"
#include "platform/store/SortDescriptor.h"
#include "platform/store/StoreError.h"
#include "platform/store/Validation.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace wf {

namespace {

Error noFileError() {
    return Error::withDescription(ErrorDomain::Cocoa, StoreError::FileWriteUnknown,
                                  QStringLiteral("The document has no file to save into yet."));
}

} // namespace

ObjectContext::ObjectContext(std::shared_ptr<const ObjectModel> model, const EntityClassRegistry* registry)
    : m_model(std::move(model)), m_registry(registry ? registry : &EntityClassRegistry::shared()),
      m_undoManager(std::make_unique<UndoManager>()) {
    WF_ASSERT(m_model);
    m_layouts.resize(m_model->entities().size());
    m_cells.resize(m_model->entities().size());
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(0);
    connectGuarded(
        &m_pendingTimer, &QTimer::timeout, &m_pendingTimer, [this] { processPendingChanges(); },
        "ObjectContext::processPendingChanges");
}

ObjectContext::~ObjectContext() {
    m_pendingTimer.stop();
    guarded([this] { NotificationCenter::defaultCenter().post(WillGoAwayNotification, this); },
            "ObjectContext::~ObjectContext");
    // Undo actions refer to the context; they go first.
    m_undoManager.reset();
    clearObjects();
}

void ObjectContext::clearObjects() {
    m_dirty.clear();
    m_pending.clear();
    m_sumsPending.clear();
    m_keptSums.clear();
    m_objects.clear();
    m_cells.assign(m_model->entities().size(), Cells());
    m_blocks.clear();
}

void ObjectContext::ObjectDeleter::operator()(ManagedObject* object) const {
    if (object->has(ManagedObject::InArena))
        object->~ManagedObject();
    else
        delete object;
}

bool ObjectContext::reserveCells(const EntityDescription* entity, size_t count) {
    Cells& cells = m_cells[size_t(entity->index())];
    if (cells.objectSize == 0) {
        size_t objectSize = sizeof(ManagedObject);
        if (entity->className() != EntityDescription::PlainClassName) {
            const EntityClassRegistry::Placement* placement = m_registry->placement(entity->className());
            if (!placement)
                return false;
            objectSize = placement->size;
            cells.makeInCell = placement->make;
        }
        const auto rounded = [](size_t n) {
            return (n + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
        };
        cells.objectSize = rounded(objectSize);
        cells.cellSize = cells.objectSize + rounded(layoutFor(entity)->bytes());
    }
    if (size_t(cells.end - cells.at) >= count * cells.cellSize)
        return true;
    // (A max_align_t is aligned to 16 bytes but 32 long.)
    const size_t units = (count * cells.cellSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    auto block = std::make_unique_for_overwrite<std::max_align_t[]>(units);
    cells.at = reinterpret_cast<unsigned char*>(block.get());
    cells.end = cells.at + count * cells.cellSize;
    cells.mapped = cells.at;
    m_blocks.push_back(std::move(block));
    return true;
}

unsigned char* ObjectContext::takeSlots(const SlotLayout* layout) {
    (void)layout;
    return std::exchange(m_cellSlots, nullptr);
}

void ObjectContext::setUndoManager(std::unique_ptr<UndoManager> manager) { m_undoManager = std::move(manager); }

const SlotLayout* ObjectContext::layoutFor(const EntityDescription* entity) {
    WF_ASSERT(entity && entity->model() == m_model.get());
    std::unique_ptr<SlotLayout>& layout = m_layouts[size_t(entity->index())];
    if (!layout) {
        const EntityClassRegistry::Placement* placement = entity->className() == EntityDescription::PlainClassName
                                                              ? nullptr
                                                              : m_registry->placement(entity->className());
        layout =
            std::make_unique<SlotLayout>(entity, this, &m_strings, placement ? placement->seldomKeys : QStringList());
    }
    return layout.get();
}

void ObjectContext::mapAhead(Cells& cells) {
    // A fresh page costs a fault on its first write, and faults are dear (in a virtual machine most of all):
    // the pages of the cells about to be used are mapped a stretch at a time, one call for many pages.
    constexpr size_t Stretch = 256 * 1024;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = uintptr_t(std::max(cells.mapped, cells.at)) & ~uintptr_t(page - 1);
    const uintptr_t to = std::min(uintptr_t(cells.end), from + Stretch);
#ifdef MADV_POPULATE_WRITE
    // Pages that hold any byte of the block are the block's own mapping; a kernel without the advice maps
    // them on first write as before.
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    cells.mapped = reinterpret_cast<unsigned char*>(to);
}

ObjectContext::OwnedObject ObjectContext::make(const EntityDescription* entity) {
    OwnedObject made;
    Cells& cells = m_cells[size_t(entity->index())];
    // Blocks grow with the entity: a few objects take little room, many take few blocks.
    const bool inCell = cells.at != cells.end || reserveCells(entity, std::clamp<size_t>(cells.grown / 2, 16, 4096));
    if (inCell) {
        if (cells.at + cells.cellSize > cells.mapped)
            mapAhead(cells);
        void* at = cells.at;
        m_cellSlots = cells.at + cells.objectSize;
        ManagedObject* object;
        try {
            object = cells.makeInCell ? cells.makeInCell(at, entity, this) : new (at) ManagedObject(entity, this);
        } catch (...) {
            m_cellSlots = nullptr;
            throw;
        }
        cells.at += cells.cellSize;
        ++cells.grown;
        object->setFlag(ManagedObject::InArena, true);
        made.reset(object);
    } else if (entity->className() == EntityDescription::PlainClassName) {
        made.reset(new ManagedObject(entity, this));
    } else {
        const EntityClassRegistry::Factory* factory = m_registry->factory(entity->className());
        // A plain object standing in for a missing class would make every cast to that class undefined.
        if (!factory)
            Exception::raise(ExceptionName::InternalInconsistency,
                             QStringLiteral("The class %1 of the entity %2 is not registered.")
                                 .arg(entity->className(), entity->name()));
        made.reset((*factory)(entity, this).release());
    }
    if (m_sumPlanned.empty() || !m_sumPlanned[size_t(entity->index())])
        planSums(made.get());
    return made;
}

void ObjectContext::planSums(const ManagedObject* object) {
    const size_t at = size_t(object->entity()->index());
    if (m_sumPlanned.empty()) {
        m_sumPlanned.assign(m_model->entities().size(), false);
        m_sumPlans.resize(m_model->entities().size());
    }
    m_sumPlanned[at] = true;
    const EntityConventions& conventions = object->conventions();
    if (conventions.sumGroupKey().isEmpty())
        return;
    const SlotLayout& layout = *object->m_layout;
    SumPlan plan;
    plan.groupSlot = layout.slotForKey(conventions.sumGroupKey());
    WF_ASSERT(plan.groupSlot >= 0 && layout.slot(plan.groupSlot).kind == SlotLayout::Kind::ToOne);
    plan.touches.assign(size_t(layout.count()), false);
    plan.touches[size_t(plan.groupSlot)] = true;
    for (const QString& key : conventions.summedKeys()) {
        const int slot = layout.slotForKey(key);
        WF_ASSERT(slot >= 0 && layout.isScalar(slot));
        if (!m_sumKeys.contains(key))
            m_sumKeys.append(key);
        plan.summedSlots.push_back(slot);
        plan.keyIndex.push_back(int(m_sumKeys.indexOf(key)));
        plan.touches[size_t(slot)] = true;
    }
    for (const QString& key : conventions.countedKeys()) {
        const int slot = layout.slotForKey(key);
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
                if (m_countedBy.size() < m_model->entities().size())
                    m_countedBy.resize(m_model->entities().size());
                QStringList& inverses = m_countedBy[size_t(r->destination()->index())];
                if (!inverses.contains(r->inverse()->name()))
                    inverses.append(r->inverse()->name());
            }
        }
    }
    m_sumPlans[at] = std::move(plan);
}

const ObjectContext::SumPlan* ObjectContext::sumPlan(const ManagedObject* object) const {
    if (m_sumPlans.empty())
        return nullptr;
    const std::optional<SumPlan>& plan = m_sumPlans[size_t(object->entity()->index())];
    return plan ? &*plan : nullptr;
}

namespace {

Decimal decimalIn(const SlotLayout& layout, const unsigned char* storage, int slot) {
    if (layout.isNil(storage, slot))
        return Decimal();
    if (layout.slot(slot).kind == SlotLayout::Kind::Double) {
        double d;
        std::memcpy(&d, storage + layout.slot(slot).offset, sizeof d);
        return Decimal::fromDouble(d);
    }
    const QVariant v = layout.value(storage, slot);
    return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>() : Decimal::fromDouble(v.toDouble());
}

// The decimal places a value shows in its shortest form; MorePlaces past the most that are told apart.
// The places a mantissa and exponent need once trailing zeros are dropped.
template <typename Mantissa> int placesOf(Mantissa mantissa, int exponent) {
    while (exponent < 0 && mantissa != 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    if (mantissa == 0 || exponent >= 0)
        return 0;
    return std::min(-exponent, int(ObjectContext::MorePlaces));
}

int placesOf(const Decimal& value) {
    if (value.isNaN())
        return ObjectContext::MorePlaces;
    // Most values: without a 128-bit division per digit.
    if (value.mantissa() <= std::numeric_limits<quint64>::max())
        return placesOf(quint64(value.mantissa()), value.exponent());
    return placesOf(static_cast<unsigned __int128>(value.mantissa()), value.exponent());
}

} // namespace

bool ObjectContext::KeptGroup::operator==(const KeptGroup& other) const {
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

void ObjectContext::addToGroup(KeptGroup& into, const ManagedObject* object, const SumPlan& plan, int sign) const {
    const SlotLayout& layout = *object->m_layout;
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

void ObjectContext::applySums(const ManagedObject* object, int sign) {
    const SumPlan* plan = sumPlan(object);
    if (!plan || object->isDeleted())
        return;
    addToGroup(m_keptSums[object->m_layout->toOne(object->m_storage, plan->groupSlot)], object, *plan, sign);
}

void ObjectContext::touchSums(const ManagedObject* object) {
    if (object->has(ManagedObject::SumsPending) || !sumPlan(object))
        return;
    applySums(object, -1);
    pendSums(object);
}

void ObjectContext::pendSums(const ManagedObject* object) {
    if (object->has(ManagedObject::SumsPending) || !sumPlan(object))
        return;
    auto* pending = const_cast<ManagedObject*>(object);
    pending->setFlag(ManagedObject::SumsPending, true);
    m_sumsPending.push_back(pending);
}

void ObjectContext::settleSums() const {
    // Each part is added as one, in the order the objects were first touched: the sums are exact, so they are
    // what adding every change as it came would have made.
    auto* self = const_cast<ObjectContext*>(this);
    for (ManagedObject* object : m_sumsPending) {
        object->setFlag(ManagedObject::SumsPending, false);
        self->applySums(object, 1);
    }
    m_sumsPending.clear();
}

void ObjectContext::dropPendingSums() {
    for (ManagedObject* object : m_sumsPending)
        object->setFlag(ManagedObject::SumsPending, false);
    m_sumsPending.clear();
}

ObjectContext::KeptSums ObjectContext::sumRange(size_t from, size_t to) const {
    KeptSums sums;
    for (size_t i = from; i < to; ++i) {
        const ManagedObject* o = m_objects[i].get();
        const SumPlan* plan = sumPlan(o);
        if (plan && !o->isDeleted())
            addToGroup(sums[o->m_layout->toOne(o->m_storage, plan->groupSlot)], o, *plan, 1);
    }
    return sums;
}

ObjectContext::KeptSums ObjectContext::computeSums() const {
    // A large book is summed in parts, each on a thread of its own (they only read), and the parts' figures are
    // then added together: exact sums come out the same in any order.
    const size_t count = m_objects.size();
    const size_t parts = partsFor(count, size_t(1) << 16);
    if (parts <= 1)
        return sumRange(0, count);
    std::vector<KeptSums> partial(parts);
    inParts(count, parts, [&](size_t part, size_t from, size_t to) { partial[part] = sumRange(from, to); });
    KeptSums sums = std::move(partial[0]);
    for (size_t part = 1; part < parts; ++part)
        for (const auto& [group, kept] : partial[part])
            mergeGroup(sums[group], kept);
    return sums;
}

void ObjectContext::mergeGroup(KeptGroup& into, const KeptGroup& part) {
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

Decimal ObjectContext::keptSum(const ManagedObject* group, const QString& key) const {
    settleSums();
    const qsizetype index = m_sumKeys.indexOf(key);
    const auto it = m_keptSums.find(group);
    if (index < 0 || it == m_keptSums.end() || size_t(index) >= it->second.sums.size())
        return Decimal();
    return it->second.sums[size_t(index)];
}

qint64 ObjectContext::keptCount(const ManagedObject* group) const {
    settleSums();
    const auto it = m_keptSums.find(group);
    return it == m_keptSums.end() ? 0 : it->second.count;
}

std::vector<const ManagedObject*> ObjectContext::keptGroups() const {
    settleSums();
    std::vector<const ManagedObject*> groups;
    for (const auto& [group, kept] : m_keptSums)
        if (kept.count != 0)
            groups.push_back(group);
    std::sort(groups.begin(), groups.end(), [](const ManagedObject* a, const ManagedObject* b) {
        return (a ? a->serial() : 0) < (b ? b->serial() : 0);
    });
    return groups;
}

qint64 ObjectContext::keptCountHolding(const ManagedObject* group, const QString& countedKey) const {
    settleSums();
    const qsizetype index = m_countKeys.indexOf(countedKey);
    const auto it = m_keptSums.find(group);
    if (index < 0 || it == m_keptSums.end() || size_t(index) >= it->second.holding.size())
        return 0;
    return it->second.holding[size_t(index)];
}

int ObjectContext::keptPlaces(const ManagedObject* group, const QString& key) const {
    settleSums();
    const qsizetype index = m_sumKeys.indexOf(key);
    const auto it = m_keptSums.find(group);
    if (index < 0 || it == m_keptSums.end() || size_t(index) >= it->second.places.size())
        return 0;
    const auto& counts = it->second.places[size_t(index)];
    for (int places = MorePlaces; places > 0; --places)
        if (counts[size_t(places)] != 0)
            return places;
    return 0;
}

QString ObjectContext::checkKeptSums() const {
    settleSums();
    const KeptSums fresh = computeSums();
    const auto describe = [&](const ManagedObject* group) {
        const auto kept = m_keptSums.find(group);
        const auto summed = fresh.find(group);
        const auto text = [&](const auto& it, const KeptSums& all) {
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
                 text(kept, m_keptSums), text(summed, fresh));
    };
    static const KeptGroup none;
    for (const auto& [group, kept] : m_keptSums) {
        const auto it = fresh.find(group);
        if (!(kept == (it == fresh.end() ? none : it->second)))
            return describe(group);
    }
    for (const auto& [group, summed] : fresh)
        if (!m_keptSums.contains(group) && !(summed == none))
            return describe(group);
    return {};
}

void ObjectContext::checkAcceptsChanges() const {
    if (!m_refusal.isEmpty() && !m_loading)
        Exception::raise(ExceptionName::Generic, m_refusal);
}

ManagedObject* ObjectContext::insert(const QString& entityName) { return insert(entityName, nullptr); }

ManagedObject* ObjectContext::insert(const QString& entityName, const std::function<void(ManagedObject*)>& initialise) {
    checkAcceptsChanges();
    const EntityDescription* entity = nullptr;
    for (const InsertedEntity& known : m_insertedEntities)
        if (known.entity && known.name == entityName) {
            entity = known.entity;
            break;
        }
    if (!entity) {
        entity = m_model->entity(entityName);
        if (entity) {
            m_insertedEntities[m_nextInsertedEntity] = {entityName, entity};
            m_nextInsertedEntity = (m_nextInsertedEntity + 1) % m_insertedEntities.size();
        }
    }
    if (!entity || entity->isAbstract())
        Exception::raise(
            ExceptionName::InvalidArgument,
            QStringLiteral("No concrete entity named \"%1\" in the model %2.").arg(entityName, m_model->name()));
    OwnedObject made = make(entity);
    ManagedObject* object = made.get();
    object->m_serial = m_nextSerial++;
    noteValueWritten();
    object->setAttributesToDefaults();
    m_objects.push_back(std::move(made));
    // Counted as it stands when the sums are next read.
    pendSums(object);
    markDirty(object);
    notePending(object, 0);
    const quint64 serial = object->m_serial;
    // Undoing an insertion is a deletion: its hook runs and what cascades from it is deleted (derived objects made
    // without undo for good); the undo actions of that become the redo that brings it back whole.
    registerUndo(object, [this, serial] {
        if (ManagedObject* o = objectWithSerial(serial))
            deleteInserted(o);
    });
    object->setFlag(ManagedObject::UndoableInsertion, m_undoManager && m_undoManager->isUndoRegistrationEnabled());
    noteInsertedInOpenGroup(object);
    if (initialise)
        initialise(object);
    object->awakeFromInsert();
    return object;
}

void ObjectContext::deleteObject(ManagedObject* object) {
    if (!object)
        return;
    WF_ASSERT(object->managedObjectContext() == this);
    if (object->has(ManagedObject::Deleted) || object->has(ManagedObject::Deleting))
        return;
    checkAcceptsChanges();
    object->setFlag(ManagedObject::Deleting, true);
    try {
        object->prepareForDeletion();
        applyDeleteRules(object);
    } catch (...) {
        object->setFlag(ManagedObject::Deleting, false);
        throw;
    }
    object->setFlag(ManagedObject::Deleting, false);
    setDeleted(object, true);
}

void ObjectContext::deleteInserted(ManagedObject* object) {
    if (object->has(ManagedObject::Deleted) || object->has(ManagedObject::Deleting))
        return;
    checkAcceptsChanges();
    object->setFlag(ManagedObject::Deleting, true);
    try {
        object->prepareForDeletion();
        applyDeleteRules(object, false);
    } catch (...) {
        object->setFlag(ManagedObject::Deleting, false);
        throw;
    }
    object->setFlag(ManagedObject::Deleting, false);
    setDeleted(object, true);
}

void ObjectContext::applyDeleteRules(ManagedObject* object, bool clearOwn) {
    for (const RelationshipDescription* r : object->entity()->relationships()) {
        const int slot = r->slot();
        switch (r->deleteRule()) {
        case DeleteRule::Cascade: {
            std::vector<ManagedObject*> targets;
            if (r->isToMany())
                targets.assign(object->set(slot).begin(), object->set(slot).end());
            else if (ManagedObject* t = object->m_layout->toOne(object->m_storage, slot))
                targets.push_back(t);
            // Objects whose own insertion is undone with it keep their relationships for the redo; the others
            // (made by derived work without undo) go in every respect, their inverses cleared.
            for (ManagedObject* t : targets)
                if (!clearOwn && t->has(ManagedObject::UndoableInsertion))
                    deleteInserted(t);
                else
                    deleteObject(t);
            if (clearOwn)
                object->clearRelationship(slot);
            break;
        }
        case DeleteRule::Nullify:
            if (clearOwn)
                object->clearRelationship(slot);
            break;
        case DeleteRule::Deny:
        case DeleteRule::NoAction:
            break;
        }
    }
}

void ObjectContext::setDeleted(ManagedObject* object, bool deleted) {
    if (object->isDeleted() == deleted)
        return;
    QList<ManagedObject*> naming;
    if (!m_loading) {
        touchSums(object);
        for (const EntityDescription* e = object->entity(); e && !m_countedBy.empty(); e = e->parent())
            for (const QString& inverse : m_countedBy[size_t(e->index())]) {
                const RelationshipDescription* r = e->relationship(inverse);
                if (r && r->isToMany())
                    naming += object->objectsForKey(inverse);
                else if (ManagedObject* one = object->primitive<ManagedObject*>(inverse))
                    naming.append(one);
            }
        for (const ManagedObject* o : naming)
            touchSums(o);
    }
    object->setFlag(ManagedObject::Deleted, deleted);
    noteValueWritten();
    object->setFlag(ManagedObject::DeletedForGood,
                    deleted && !(m_undoManager && m_undoManager->isUndoRegistrationEnabled()));
    markDirty(object);
    notePending(object, 0);
    const quint64 serial = object->m_serial;
    registerUndo(object, [this, serial, deleted] {
        if (ManagedObject* o = objectWithSerial(serial))
            setDeleted(o, !deleted);
    });
}

bool ObjectContext::noteChangeWantsUndo(ManagedObject* object) {
    if (m_loading)
        return false;
    object->setFlag(ManagedObject::Changed, true);
    markDirty(object);
    // Values written back by willSave are part of the save, not edits: no undo, no notification.
    if (m_saving == Saving::WillSave)
        return false;
    notePending(object, ManagedObject::PendingUpdated);
    return !insertedInOpenGroup(object) && m_undoManager && m_undoManager->isUndoRegistrationEnabled();
}

void ObjectContext::noteInsertedInOpenGroup(const ManagedObject* object) {
    const UndoManager* undo = m_undoManager.get();
    const quint64 group = undo ? undo->openGroupSerial() : 0;
    if (group == 0 || undo->isUndoing() || undo->isRedoing() || !undo->isUndoRegistrationEnabled()) {
        // An insertion that undo does not know of: its changes must be recorded after all.
        if (undo && group == m_trackedGroup && undo == m_trackedUndo)
            m_trackedGroup = 0;
        return;
    }
    if (group != m_trackedGroup || undo != m_trackedUndo) {
        m_trackedUndo = undo;
        m_trackedGroup = group;
        m_firstSerialInGroup = object->m_serial;
    }
}

bool ObjectContext::insertedInOpenGroup(const ManagedObject* object) const {
    const UndoManager* undo = m_undoManager.get();
    return undo && m_trackedGroup != 0 && undo == m_trackedUndo && object->m_serial >= m_firstSerialInGroup &&
           undo->openGroupSerial() == m_trackedGroup && !undo->isUndoing() && !undo->isRedoing();
}

void ObjectContext::notePending(ManagedObject* object, quint32 flag) {
    if (flag)
        object->m_flags |= flag;
    // An object already listed was listed with the timer started, and the timer stops only with the list taken.
    if (!object->has(ManagedObject::InPendingList)) {
        object->setFlag(ManagedObject::InPendingList, true);
        m_pending.push_back(object);
        if (!m_pendingTimer.isActive())
            m_pendingTimer.start();
    }
}

void ObjectContext::markDirty(ManagedObject* object) {
    if (object->has(ManagedObject::InDirtyList))
        return;
    object->setFlag(ManagedObject::InDirtyList, true);
    m_dirty.push_back(object);
}

void ObjectContext::registerUndo(ManagedObject* object, std::function<void()> action) {
    if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
        m_undoManager->registerUndo(object, std::move(action));
}

void ObjectContext::processPendingChanges() {
    m_pendingTimer.stop();
    if (m_pending.empty())
        return;
    const std::vector<ManagedObject*> pending = std::move(m_pending);
    m_pending.clear();
    QVariantList inserted, updated, deleted;
    for (ManagedObject* o : pending) {
        const bool wasLive = o->has(ManagedObject::KnownLive);
        const bool isLive = !o->isDeleted();
        if (!wasLive && isLive)
            inserted.append(objectValue(o));
        else if (wasLive && !isLive)
            deleted.append(objectValue(o));
        else if (wasLive && isLive && o->has(ManagedObject::PendingUpdated))
            updated.append(objectValue(o));
        o->setFlag(ManagedObject::KnownLive, isLive);
        o->setFlag(ManagedObject::PendingUpdated, false);
        o->setFlag(ManagedObject::InPendingList, false);
    }
    if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty())
        return;
    NotificationCenter::defaultCenter().post(
        ObjectsDidChangeNotification, this,
        {{InsertedObjectsKey, inserted}, {UpdatedObjectsKey, updated}, {DeletedObjectsKey, deleted}});
}

QList<ManagedObject*> ObjectContext::executeFetch(const FetchRequest& request) const {
    const EntityDescription* entity = m_model->entity(request.entityName());
    if (!entity)
        Exception::raise(ExceptionName::InvalidArgument,
                         QStringLiteral("A fetch request names the entity \"%1\", which the model %2 does not have.")
                             .arg(request.entityName(), m_model->name()));
    std::vector<bool> wanted(m_model->entities().size(), false);
    if (request.includesSubentities())
        for (const EntityDescription* e : entity->selfAndDescendants())
            wanted[size_t(e->index())] = true;
    else
        wanted[size_t(entity->index())] = true;

    std::vector<Object*> found;
    for (const auto& o : m_objects) {
        if (o->isDeleted() || !wanted[size_t(o->entity()->index())])
            continue;
        if (request.predicate() && !request.predicate()->evaluate(o.get()))
            continue;
        found.push_back(o.get());
    }
    if (!request.sortDescriptors().isEmpty())
        SortDescriptor::sortObjects(found, request.sortDescriptors());
    if (request.fetchLimit() > 0 && qsizetype(found.size()) > request.fetchLimit())
        found.resize(size_t(request.fetchLimit()));
    QList<ManagedObject*> result;
    result.reserve(qsizetype(found.size()));
    for (Object* o : found)
        result.append(static_cast<ManagedObject*>(o));
    return result;
}

ManagedObject* ObjectContext::objectWithSerial(quint64 serial) const {
    auto it = std::lower_bound(m_objects.begin(), m_objects.end(), serial,
                               [](const OwnedObject& o, quint64 s) { return o->serial() < s; });
    return it != m_objects.end() && (*it)->serial() == serial ? it->get() : nullptr;
}

ManagedObject* ObjectContext::objectWithId(const ObjectId& id) const {
    ManagedObject* object = objectWithSerial(id.serial);
    return object && (!id.entity || object->entity() == id.entity) ? object : nullptr;
}

QList<ManagedObject*> ObjectContext::dirtyWhere(const std::function<bool(const ManagedObject*)>& keep) const {
    QList<ManagedObject*> result;
    for (ManagedObject* o : m_dirty)
        if (keep(o))
            result.append(o);
    return result;
}

QList<ManagedObject*> ObjectContext::insertedObjects() const {
    return dirtyWhere([](const ManagedObject* o) { return o->isInserted(); });
}

QList<ManagedObject*> ObjectContext::updatedObjects() const {
    return dirtyWhere([](const ManagedObject* o) { return o->isUpdated(); });
}

QList<ManagedObject*> ObjectContext::deletedObjects() const {
    return dirtyWhere([](const ManagedObject* o) { return o->isDeleted() && o->has(ManagedObject::InStore); });
}

bool ObjectContext::hasChanges() const {
    return std::any_of(m_dirty.begin(), m_dirty.end(), [](const ManagedObject* o) {
        return o->isInserted() || o->isUpdated() || (o->isDeleted() && o->has(ManagedObject::InStore));
    });
}

bool ObjectContext::validatePendingChanges(Error* error) {
    QList<Error> errors;
    Error e;
    QSet<quint64> validated;
    for (ManagedObject* o : insertedObjects()) {
        validated.insert(o->serial());
        if (!o->validateForInsert(&e))
            errors.append(e);
    }
    for (ManagedObject* o : updatedObjects()) {
        validated.insert(o->serial());
        if (!o->validateForUpdate(&e))
            errors.append(e);
    }
    // A refused number changed nothing, so its object may count as unchanged; it must not save all the same.
    for (auto it = m_refusedValues.cbegin(); it != m_refusedValues.cend(); ++it) {
        ManagedObject* o = objectWithSerial(it.key());
        if (o && !o->isDeleted() && !validated.contains(it.key()) && !o->validateForUpdate(&e))
            errors.append(e);
    }
    for (ManagedObject* o : dirtyWhere([](const ManagedObject* o) { return o->isDeleted(); }))
        if (!o->validateForDelete(&e))
            errors.append(e);
    const Error combined = Validation::combine(errors);
    setError(error, combined);
    return combined.isNull();
}

bool ObjectContext::prepareSave(Error* error) {
    processPendingChanges();
    m_saving = Saving::WillSave;
    try {
        for (ManagedObject* o : dirtyWhere([](const ManagedObject* o) { return o->isInserted() || o->isUpdated(); }))
            o->willSave();
    } catch (...) {
        m_saving = Saving::None;
        throw;
    }
    m_saving = Saving::None;
#ifndef NDEBUG
    // Debug builds check the kept sums against the objects at every save.
    if (const QString wrong = checkKeptSums(); !wrong.isEmpty())
        Exception::raise(ExceptionName::InternalInconsistency, wrong);
#endif
    return validatePendingChanges(error);
}

ObjectRecord ObjectContext::recordOf(const ManagedObject& object) {
    ObjectRecord record;
    fillRecord(object, record);
    return record;
}

void ObjectContext::fillRecord(const ManagedObject& object, ObjectRecord& record) {
    const EntityDescription* entity = object.entity();
    const SlotLayout& layout = *object.m_layout;
    record.id = {entity, object.m_serial};
    record.attributes.resize(entity->storedAttributes().size());
    record.toOne.resize(entity->toOneRelationships().size());
    record.toMany.resize(entity->toManyRelationships().size());
    for (const AttributeDescription* a : entity->storedAttributes())
        record.attributes[size_t(a->recordIndex())] = layout.value(object.m_storage, a->slot());
    // References to deleted objects (left by the deny and no-action rules) are not written: the file would
    // point at objects it does not hold.
    for (const RelationshipDescription* r : entity->toOneRelationships()) {
        ManagedObject* target = layout.toOne(object.m_storage, r->slot());
        record.toOne[size_t(r->recordIndex())] = target && !target->isDeleted() ? target->objectId() : ObjectId();
    }
    for (const RelationshipDescription* r : entity->toManyRelationships()) {
        std::vector<ObjectId>& ids = record.toMany[size_t(r->recordIndex())];
        const ObjectSet& members = layout.toMany(object.m_storage, r->slot());
        ids.clear();
        ids.reserve(size_t(members.size()));
        for (ManagedObject* m : members)
            if (!m->isDeleted())
                ids.push_back(m->objectId());
        std::sort(ids.begin(), ids.end());
    }
}

// The book's live objects as records, each made as the store writes it into one record reused throughout: a save
// of a large book holds no copy of it.
class ObjectContext::Records : public RecordSource::Producer {
public:
    explicit Records(const ObjectContext& context) : m_context(context) {
        m_byEntity.resize(context.m_model->entities().size());
        for (const auto& o : context.m_objects)
            if (!o->isDeleted()) {
                m_byEntity[size_t(o->entity()->index())].push_back(o.get());
                ++m_size;
            }
    }
    size_t size() const override { return m_size; }
    size_t countOf(const EntityDescription* entity) const override {
        return m_byEntity[size_t(entity->index())].size();
    }
    bool forEach(const RecordSource::Visit& visit) const override {
        for (const auto& o : m_context.m_objects)
            if (!o->isDeleted() && !visitObject(*o, visit))
                return false;
        return true;
    }
    bool forEachOf(const EntityDescription* entity, const RecordSource::Visit& visit) const override {
        for (const ManagedObject* o : m_byEntity[size_t(entity->index())])
            if (!visitObject(*o, visit))
                return false;
        return true;
    }

private:
    bool visitObject(const ManagedObject& object, const RecordSource::Visit& visit) const {
        fillRecord(object, m_record);
        return visit(m_record);
    }

    const ObjectContext& m_context;
    std::vector<std::vector<const ManagedObject*>> m_byEntity; // by entity index, in serial order
    size_t m_size = 0;
    mutable ObjectRecord m_record;
};

bool ObjectContext::writeStore(PersistentStore& store, const QString& path, bool inPlace, Error* error) {
    if (!inPlace)
        return store.saveTo(path, m_metadata, Records(*this), error);
    // A SQLite store in place writes only the changed rows; every other save needs the whole graph.
    if (!store.savesChangesOnly(path))
        return store.save(path, m_metadata, {}, Records(*this), error);
    std::vector<ObjectRecord> inserted, updated;
    std::vector<ObjectId> deleted;
    for (ManagedObject* o : m_dirty) {
        if (o->isInserted())
            inserted.push_back(recordOf(*o));
        else if (o->isUpdated())
            updated.push_back(recordOf(*o));
        else if (o->isDeleted() && o->has(ManagedObject::InStore))
            deleted.push_back(o->objectId());
    }
    return store.save(path, m_metadata, StoreChanges{inserted, updated, deleted}, RecordSource(), error);
}

void ObjectContext::markSaved() {
    for (ManagedObject* o : m_dirty) {
        o->setFlag(ManagedObject::InStore, !o->isDeleted());
        o->setFlag(ManagedObject::Changed, false);
        o->setFlag(ManagedObject::InDirtyList, false);
    }
    m_dirty.clear();
}

bool ObjectContext::save(Error* error) { return saveToOwnFile(true, error); }

bool ObjectContext::saveReplacing(Error* error) { return saveToOwnFile(false, error); }

bool ObjectContext::saveToOwnFile(bool inPlace, Error* error) {
    if (m_path.isEmpty() || m_kind == StoreKind::Unknown) {
        setError(error, noFileError());
        return false;
    }
    if (!prepareSave(error))
        return false;
    if (!m_store || m_store->kind() != m_kind)
        m_store = PersistentStore::create(m_kind, m_model);
    if (!writeStore(*m_store, m_path, inPlace, error))
        return false;
    markSaved();
    return true;
}

bool ObjectContext::saveAs(const QString& path, StoreKind kind, Error* error) {
    if (!prepareSave(error))
        return false;
    std::unique_ptr<PersistentStore> store = PersistentStore::create(kind, m_model);
    if (!store || !writeStore(*store, path, false, error)) {
        if (!store)
            setError(error, noFileError());
        return false;
    }
    markSaved();
    m_path = path;
    m_kind = kind;
    m_store = std::move(store);
    return true;
}

bool ObjectContext::saveTo(const QString& path, StoreKind kind, Error* error) {
    if (!prepareSave(error))
        return false;
    std::unique_ptr<PersistentStore> store = PersistentStore::create(kind, m_model);
    if (!store) {
        setError(error, noFileError());
        return false;
    }
    return writeStore(*store, path, false, error);
}

// Makes each object as the store reads it, its values straight into its slots, and links them once the store has
// checked the references.
class ObjectContext::Loader : public LoadTarget {
public:
    explicit Loader(ObjectContext& context) : m_context(context) {}

    void expect(const EntityDescription* entity, size_t count) override {
        if (count > 0)
            m_context.reserveCells(entity, count);
        // Grown in steps, not to each entity's exact count, which would move the whole list once per entity.
        std::vector<OwnedObject>& objects = m_context.m_objects;
        if (objects.capacity() < objects.size() + count)
            objects.reserve(std::max(objects.size() + count, objects.capacity() * 2));
    }
    void restart() override {
        LoadTarget::restart();
        m_current = nullptr;
        m_context.clearObjects();
    }
    void setAttribute(int recordIndex, const QVariant& value) override {
        m_layout->setValue(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setNil(int recordIndex) override {
        // A fresh object's values are nil already: most of the nils a file holds need nothing done.
        const int slot = m_attributeSlots[size_t(recordIndex)];
        if (!m_layout->isNil(m_current->m_storage, slot))
            m_layout->setValue(m_current->m_storage, slot, QVariant());
    }
    void setString(int recordIndex, QStringView text) override {
        m_layout->setString(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], text);
    }
    void setInteger(int recordIndex, qint64 value) override {
        m_layout->setInteger(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setBool(int recordIndex, bool value) override {
        m_layout->setBool(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setDouble(int recordIndex, double value) override {
        m_layout->setDouble(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setDecimal(int recordIndex, const Decimal& value) override {
        m_layout->setDecimal(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setDate(int recordIndex, const QDateTime& value) override {
        m_layout->setDate(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }

private:
    // The slots of an entity's to-one or to-many relationships by record index, for the entity last asked about.
    class RelationshipSlots {
    public:
        explicit RelationshipSlots(bool toMany) : m_toMany(toMany) {}
        int of(const ManagedObject* owner, quint32 recordIndex) {
            if (owner->m_layout != m_layout) {
                m_layout = owner->m_layout;
                const EntityDescription* entity = m_layout->entity();
                m_slots.clear();
                for (const RelationshipDescription* r :
                     m_toMany ? entity->toManyRelationships() : entity->toOneRelationships())
                    m_slots.push_back(r->slot());
            }
            return m_slots[recordIndex];
        }

    private:
        bool m_toMany;
        const SlotLayout* m_layout = nullptr;
        std::vector<int> m_slots;
    };

    // Moves a boundary of parts of a list grouped by owner to where an owner's references begin.
    static auto ownersWhole(const References& list) {
        return [&list](size_t at) {
            while (at > 0 && at < list.size() && list[at].owner == list[at - 1].owner)
                ++at;
            return at;
        };
    }

public:
    // Once linked: references become pointers, members in serial order. A large book's objects are worked in
    // parts on several threads, each owner's references all in one part.
    void adopt() {
        constexpr size_t PartSize = size_t(1) << 15;
        std::vector<OwnedObject>& objects = m_context.m_objects;
        inParts(objects.size(), partsFor(objects.size(), PartSize), [&](size_t, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                objects[i]->m_serial = serialAt(quint32(i));
                objects[i]->m_flags |= ManagedObject::InStore | ManagedObject::KnownLive;
            }
        });
        const References& toOnes = this->toOnes();
        inParts(
            toOnes.size(), partsFor(toOnes.size(), PartSize),
            [&](size_t, size_t from, size_t to) {
                RelationshipSlots slotsOf(false);
                for (size_t i = from; i < to; ++i) {
                    const Reference& r = toOnes[i];
                    ManagedObject* owner = objects[r.owner].get();
                    owner->m_layout->setToOne(owner->m_storage, slotsOf.of(owner, r.recordIndex),
                                              objects[r.target].get());
                }
            },
            ownersWhole(toOnes));
        const References& members = this->members();
        inParts(
            members.size(), partsFor(members.size(), PartSize),
            [&](size_t, size_t from, size_t to) {
                RelationshipSlots slotsOf(true);
                for (size_t i = from; i < to;) {
                    size_t end = i + 1;
                    while (end < to && members[end].owner == members[i].owner &&
                           members[end].recordIndex == members[i].recordIndex)
                        ++end;
                    ManagedObject* owner = objects[members[i].owner].get();
                    ObjectSet& set =
                        owner->m_layout->toMany(owner->m_storage, slotsOf.of(owner, members[i].recordIndex));
                    set.reserve(qsizetype(end - i));
                    for (; i < end; ++i)
                        set.append(objects[members[i].target].get());
                }
            },
            ownersWhole(members));
        releaseReferences();
    }

protected:
    void beginObject(const EntityDescription* entity) override {
        OwnedObject made = m_context.make(entity);
        m_current = made.get();
        if (m_layout != m_current->m_layout) {
            m_layout = m_current->m_layout;
            m_attributeSlots.clear();
            for (const AttributeDescription* a : entity->storedAttributes())
                m_attributeSlots.push_back(a->slot());
        }
        m_context.m_objects.push_back(std::move(made));
    }

private:
    ObjectContext& m_context;
    ManagedObject* m_current = nullptr;
    const SlotLayout* m_layout = nullptr;
    std::vector<int> m_attributeSlots; // of the current entity, by record index
};

bool ObjectContext::open(const QString& path, Error* error) {
    WF_ASSERT(m_objects.empty());
    const StoreKind kind = PersistentStore::detect(path, error);
    if (kind == StoreKind::Unknown)
        return false;
    std::unique_ptr<PersistentStore> store = PersistentStore::create(kind, m_model);
    StoreMetadata metadata;
    m_loading = true;
    HeapGrowth heap;
    try {
        Loader loader(*this);
        if (!store->loadInto(path, loader, &metadata, error)) {
            m_loading = false;
            clearObjects();
            return false;
        }
        loader.adopt();
        sortObjects();
        for (const auto& o : m_objects)
            o->awakeFromFetch();
    } catch (const std::exception& e) {
        m_loading = false;
        clearObjects();
        const Exception* raised = dynamic_cast<const Exception*>(&e);
        setError(error, StoreError::readError(path, StoreError::FileReadCorruptFile,
                                              raised ? raised->reason() : QString::fromUtf8(e.what())));
        return false;
    }
    m_loading = false;
    dropPendingSums();
    m_keptSums = computeSums();
    m_path = path;
    m_kind = kind;
    m_metadata = std::move(metadata);
    m_store = std::move(store);
    return true;
}

void ObjectContext::sortObjects() {
    const bool ascending = std::is_sorted(m_objects.begin(), m_objects.end(),
                                          [](const auto& a, const auto& b) { return a->serial() < b->serial(); });
    quint64 highest = 0;
    for (size_t i = 0; !ascending && i < m_objects.size(); ++i)
        highest = std::max(highest, m_objects[i]->serial());
    if (!ascending && highest < 4 * quint64(m_objects.size()) + 4096) {
        // Serials handed out one by one are dense: each object goes straight to its place (they are unique).
        std::vector<ManagedObject*> bySerial(size_t(highest) + 1, nullptr);
        for (auto& o : m_objects) {
            const quint64 serial = o->serial();
            bySerial[size_t(serial)] = o.release();
        }
        size_t at = 0;
        for (ManagedObject* o : bySerial)
            if (o)
                m_objects[at++].reset(o);
    } else if (!ascending) {
        // Sorted by key first and moved once: comparing through the pointers would touch every object
        // log n times.
        std::vector<std::pair<quint64, size_t>> order(m_objects.size());
        for (size_t i = 0; i < m_objects.size(); ++i)
            order[i] = {m_objects[i]->serial(), i};
        std::sort(order.begin(), order.end());
        std::vector<OwnedObject> sorted;
        sorted.reserve(m_objects.capacity());
        for (const auto& [serial, i] : order)
            sorted.push_back(std::move(m_objects[i]));
        m_objects = std::move(sorted);
    }
    m_nextSerial = m_objects.empty() ? 1 : m_objects.back()->serial() + 1;
}

} // namespace wf
