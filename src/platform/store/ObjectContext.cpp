/*
 * Owns the objects of one document and carries them through insertion, change, deletion, undo,
 * fetching, validation and saving. Objects are mostly built in cells of larger blocks and kept in
 * order of their serials, by which undo actions find them again. A change puts its object on a
 * dirty list, which feeds the next save, and on a pending list, which a zero-length timer turns
 * into one notification. Deleting marks an object and leaves it in memory, so that undo can revive
 * it. While a file is loaded, undo and change tracking are off, and the kept sums are computed
 * afresh at the end.
 */
#include "platform/store/ObjectContext.h"

#include <QSet>

#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/HeapGrowth.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContextLoader.h"
#include "platform/store/ObjectContextRecords.h"
#include "platform/store/RelationshipDescription.h"
#include "platform/store/SlotLayout.h"
#include "platform/store/SortDescriptor.h"
#include "platform/store/StoreError.h"
#include "platform/store/Validation.h"

#include <algorithm>
#include <exception>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace wf {

namespace {

Error noFileError() {
    return Error::withDescription(ErrorDomain::Cocoa, StoreError::FileWriteUnknown,
                                  QStringLiteral("The document has no file to save into yet."));
}

} // namespace

ObjectContext::ObjectContext(std::shared_ptr<const ObjectModel> model, const EntityClassRegistry* registry)
    : m_model(std::move(model)), m_registry(registry ? registry : &EntityClassRegistry::shared()), m_sums(*m_model),
      m_undoManager(std::make_unique<UndoManager>()) {
    WF_ASSERT(m_model);
    m_layouts.resize(m_model->entities().size());
    m_cells.resize(m_model->entities().size());
    // Single shot with no delay: the timer fires when control returns to the event loop, so all
    // the changes made in one go are gathered into one notification.
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(0);
    connectGuarded(
        &m_pendingTimer, &QTimer::timeout, &m_pendingTimer, [this] { processPendingChanges(); },
        "ObjectContext::processPendingChanges");
}

ObjectContext::~ObjectContext() {
    m_pendingTimer.stop();
    // Posted while the objects still exist, so observers can let go of them. The guard keeps an
    // exception thrown by an observer from leaving the destructor.
    guarded([this] { NotificationCenter::defaultCenter().post(WillGoAwayNotification, this); },
            "ObjectContext::~ObjectContext");
    // Undo actions refer to the context; they go first.
    m_undoManager.reset();
    clearObjects();
}

// The order matters: the lists of plain pointers go first, then the objects, and the blocks last,
// because the destructors of objects in cells run on memory that the blocks own. The cells are
// reset as well, since their pointers lead into those blocks.
void ObjectContext::clearObjects() {
    // No readying may touch a block that goes.
    m_cellWarmings.clear();
    m_dirty.clear();
    m_pending.clear();
    m_sums.clear();
    m_objects.clear();
    m_cells.assign(m_model->entities().size(), Cells());
    m_blocks.clear();
}

// An object in a cell gets only its destructor call, because its memory is part of a block and is
// freed with it. Deleting it would hand the heap an address it never gave out.
void ObjectContext::ObjectDeleter::operator()(ManagedObject* object) const {
    if (object->has(ManagedObject::InArena))
        object->~ManagedObject();
    else
        delete object;
}

// Makes sure the entity has room for the given number of cells in a row. A cell is the object
// followed by its slots. The sizes are worked out once per entity, and a size of zero means not
// yet. False means the registry has no placement for the class, and make then falls back to the
// class's factory.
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
        // Rounds up to the strictest alignment, so that the slots and the next cell both start
        // aligned: with an alignment of 16, 40 bytes become 48 and 48 stay 48.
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
    // The memory is left unwritten, so its pages are not touched here. Replacing the current block
    // leaves its unused tail idle, but the block itself stays in m_blocks because objects live in
    // it.
    auto block = std::make_unique_for_overwrite<std::max_align_t[]>(units);
    cells.at = reinterpret_cast<unsigned char*>(block.get());
    cells.end = cells.at + count * cells.cellSize;
    // A block made while the heap is warmed needs no mapping of its own.
    cells.mapped = HeapGrowth::warms() ? cells.end : cells.at;
    m_blocks.push_back(std::move(block));
    return true;
}

// Gives out the slot space of the cell being filled, once: the pointer is cleared as it is taken,
// so a second call gets null and cannot share the same slots.
unsigned char* ObjectContext::takeSlots(const SlotLayout* layout) {
    (void)layout;
    return std::exchange(m_cellSlots, nullptr);
}

void ObjectContext::setUndoManager(std::unique_ptr<UndoManager> manager) { m_undoManager = std::move(manager); }

// Layouts are made on first use and kept by entity index. The entity must come from this context's
// model, because an index of another model would pick the wrong layout.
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
    // Rounded down to the start of a page, as madvise demands: with pages of 4096 bytes, address
    // 10000 becomes 8192, and a full stretch then ends at 270336. The end is cut to the block's
    // end.
    const uintptr_t from = uintptr_t(std::max(cells.mapped, cells.at)) & ~uintptr_t(page - 1);
    const uintptr_t to = std::min(uintptr_t(cells.end), from + Stretch);
#ifdef MADV_POPULATE_WRITE
    // Pages that hold any byte of the block are the block's own mapping; a kernel without the advice maps
    // them on first write as before.
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    cells.mapped = reinterpret_cast<unsigned char*>(to);
}

void ObjectContext::warmCells(const EntityDescription* entity) {
    // Below this the block's own stretches cost little.
    constexpr size_t WarmFrom = 1024 * 1024;
    Cells& cells = m_cells[size_t(entity->index())];
    unsigned char* const from = std::max(cells.mapped, cells.at);
    if (cells.end <= from || size_t(cells.end - from) < WarmFrom)
        return;
    auto warming = std::make_unique<MemoryWarming>();
    warming->add(from, size_t(cells.end - from));
    warming->start();
    if (!warming->started())
        return;
    // Marks the whole rest of the block as mapped, so that make no longer calls mapAhead for it.
    // This happens only once the warming has started; otherwise the block goes on being mapped by
    // stretches. The warming is kept so that clearObjects can end it before the block goes.
    cells.mapped = cells.end;
    m_cellWarmings.push_back(std::move(warming));
}

// Builds an object without listing it in the context. A cell is preferred; without a placement the
// object comes from plain new or from the class's factory, and the InArena flag tells the deleter
// which way it was made.
ObjectContext::OwnedObject ObjectContext::make(const EntityDescription* entity) {
    OwnedObject made;
    Cells& cells = m_cells[size_t(entity->index())];
    // Blocks grow with the entity: a few objects take little room, many take few blocks.
    const bool inCell = cells.at != cells.end || reserveCells(entity, std::clamp<size_t>(cells.grown / 2, 16, 4096));
    if (inCell) {
        if (cells.at + cells.cellSize > cells.mapped)
            mapAhead(cells);
        void* at = cells.at;
        // Set before the constructor runs, for takeSlots to hand out. If construction throws, it
        // is cleared so that a later object cannot take slots that are not its own, and the cell
        // itself is used again because cells.at has not moved yet.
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
    if (!m_sums.isPlanned(made.get()))
        m_sums.plan(made.get());
    return made;
}

Decimal ObjectContext::keptSum(const ManagedObject* group, const QString& key) const { return m_sums.sum(group, key); }

qint64 ObjectContext::keptCount(const ManagedObject* group) const { return m_sums.count(group); }

qint64 ObjectContext::keptCountHolding(const ManagedObject* group, const QString& countedKey) const {
    return m_sums.countHolding(group, countedKey);
}

std::vector<const ManagedObject*> ObjectContext::keptGroups() const { return m_sums.groups(); }

int ObjectContext::keptPlaces(const ManagedObject* group, const QString& key) const {
    return m_sums.places(group, key);
}

// An empty text means that the sums agree with the objects. Debug builds raise anything else as an
// inconsistency in prepareSave.
QString ObjectContext::checkKeptSums() const {
    return m_sums.check(m_objects.size(), [this](size_t i) -> const ManagedObject* { return m_objects[i].get(); });
}

void ObjectContext::settleSums() const { m_sums.settle(); }

// A context with a refusal text raises it on insertions and deletions. Loading is exempt, so that
// a file can still fill the context.
void ObjectContext::checkAcceptsChanges() const {
    if (!m_refusal.isEmpty() && !m_loading)
        Exception::raise(ExceptionName::Generic, m_refusal);
}

ManagedObject* ObjectContext::insert(const QString& entityName) { return insert(entityName, nullptr); }

// Lists a new object as dirty and pending, records the undo of its making, and only then lets the
// caller and the object's own hook set values. The initialiser runs before awakeFromInsert, so
// that the hook finds the caller's values in place.
ManagedObject* ObjectContext::insert(const QString& entityName, const std::function<void(ManagedObject*)>& initialise) {
    checkAcceptsChanges();
    const EntityDescription* entity = nullptr;
    // A small ring of recently used names spares the model lookup. A new name overwrites the
    // oldest place, and names that the model does not know are not remembered.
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
    // Serials only rise here, so appending keeps m_objects sorted by serial, which the binary
    // search in objectWithSerial relies on.
    object->m_serial = m_nextSerial++;
    noteValueWritten();
    object->setAttributesToDefaults();
    m_objects.push_back(std::move(made));
    // Counted as it stands when the sums are next read.
    m_sums.pend(object);
    markDirty(object);
    notePending(object, 0);
    // The undo action keeps the serial and not the pointer, and looks the object up when it runs;
    // if the lookup finds nothing, the action does nothing.
    const quint64 serial = object->m_serial;
    // Undoing an insertion is a deletion: its hook runs and what cascades from it is deleted (derived objects made
    // without undo for good); the undo actions of that become the redo that brings it back whole.
    registerUndo(object, [this, serial] {
        if (ManagedObject* o = objectWithSerial(serial))
            deleteInserted(o);
    });
    // Remembers whether undo knows of this insertion. applyDeleteRules reads it to choose between
    // deleteInserted, which keeps relationships for the redo, and deleteObject, which clears them.
    object->setFlag(ManagedObject::UndoableInsertion, m_undoManager && m_undoManager->isUndoRegistrationEnabled());
    noteInsertedInOpenGroup(object);
    if (initialise)
        initialise(object);
    object->awakeFromInsert();
    return object;
}

// Makes room in each list that insert appends to, so that a large import does not move them again
// and again. It creates no objects.
void ObjectContext::reserveInsertions(size_t count) {
    m_objects.reserve(m_objects.size() + count);
    m_dirty.reserve(m_dirty.size() + count);
    m_pending.reserve(m_pending.size() + count);
    m_sums.reservePending(count);
}

// Runs the object's hook and its delete rules, then marks it deleted; the object stays in
// m_objects. Null and already deleted objects are passed over.
void ObjectContext::deleteObject(ManagedObject* object) {
    if (!object)
        return;
    WF_ASSERT(object->managedObjectContext() == this);
    if (object->has(ManagedObject::Deleted) || object->has(ManagedObject::Deleting))
        return;
    checkAcceptsChanges();
    // Stops cascades that run in a circle: if A cascades to B and B back to A, the second call for
    // A returns at once. The flag is taken off again when a hook throws, or the object could not
    // be deleted later.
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

// The undo of an insertion. It differs from deleteObject in leaving the object's own relationships
// as they are, so that the redo finds them again.
void ObjectContext::deleteInserted(ManagedObject* object) {
    if (object->has(ManagedObject::Deleting))
        return;
    if (object->has(ManagedObject::Deleted)) {
        // A later step deleted it while the step that made it was set aside (a long import): its making is taken
        // back now, so the undo of that deletion must not bring it back. The redo of the making lifts the mark.
        if (!object->has(ManagedObject::DeletedForGood)) {
            object->setFlag(ManagedObject::DeletedForGood, true);
            const quint64 serial = object->m_serial;
            registerUndo(object, [this, serial] {
                if (ManagedObject* o = objectWithSerial(serial))
                    o->setFlag(ManagedObject::DeletedForGood, false);
            });
        }
        return;
    }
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

// Carries out the rules of each relationship. With clearOwn the object also lets go of its
// targets; without it, as when an insertion is undone, the links stay for the redo.
void ObjectContext::applyDeleteRules(ManagedObject* object, bool clearOwn) {
    // An undo restores each side of a link on its own: an object whose insertion is being undone may still list
    // one that went back to where it was before the step.
    auto namesObject = [object](const ManagedObject* target, const RelationshipDescription* r) {
        const RelationshipDescription* inverse = r->inverse();
        if (!inverse)
            return true;
        if (inverse->isToMany())
            return target->set(inverse->slot()).contains(object);
        return target->m_layout->toOne(target->m_storage, inverse->slot()) == object;
    };
    for (const RelationshipDescription* r : object->entity()->relationships()) {
        const int slot = r->slot();
        switch (r->deleteRule()) {
        case DeleteRule::Cascade: {
            // Copied first, because deleting a target can change the very set being walked.
            std::vector<ManagedObject*> targets;
            if (r->isToMany())
                targets.assign(object->set(slot).begin(), object->set(slot).end());
            else if (ManagedObject* t = object->m_layout->toOne(object->m_storage, slot))
                targets.push_back(t);
            // Objects whose own insertion is undone with it keep their relationships for the redo; the others
            // (made by derived work without undo) go in every respect, their inverses cleared. A target that no
            // longer names the object is passed over: an undo gave it back to where it was before the step.
            for (ManagedObject* t : targets)
                if (!namesObject(t, r))
                    continue;
                else if (!clearOwn && t->has(ManagedObject::UndoableInsertion))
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
    // What was deleted for good stays so, whatever older step's undo would bring it back.
    if (object->isDeleted() == deleted || (!deleted && object->has(ManagedObject::DeletedForGood)))
        return;
    // Collects the objects whose sums count this one, through the inverse relationships that the
    // sums list. The parent entities are walked too, as a counted relationship may be listed for
    // any of them. All of this happens before the flag changes, and loading skips it because open
    // recomputes every sum.
    QList<ManagedObject*> naming;
    if (!m_loading) {
        touchSums(object);
        for (const EntityDescription* e = object->entity(); e; e = e->parent())
            if (const QStringList* inverses = m_sums.countedBy(e->index()))
                for (const QString& inverse : *inverses) {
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
    // A deletion made without undo registration has no action to bring it back, so it is marked as
    // final. Reviving an object clears the mark.
    object->setFlag(ManagedObject::DeletedForGood,
                    deleted && !(m_undoManager && m_undoManager->isUndoRegistrationEnabled()));
    markDirty(object);
    notePending(object, 0);
    const quint64 serial = object->m_serial;
    // The action calls setDeleted with the opposite state, which registers its own opposite in
    // turn. That is how an undone deletion gets its redo.
    registerUndo(object, [this, serial, deleted] {
        if (ManagedObject* o = objectWithSerial(serial))
            setDeleted(o, !deleted);
    });
}

// Records that a value of the object changed and tells the caller whether to register an undo
// action for it. The answer is no while loading, while willSave writes values back, without undo
// registration, and for an object inserted in the open undo group, since undoing the insertion
// takes its values along.
bool ObjectContext::noteChangeWantsUndo(ManagedObject* object) {
    if (m_loading)
        return false;
    // The flags are read once and written once: a write of one of their bytes followed by a read of all four
    // stalls the processor, on every change of every object.
    const quint32 flags = object->m_flags;
    const bool willSave = m_saving == Saving::WillSave;
    // Values written back by willSave are part of the save, not edits: no undo, no notification.
    object->m_flags = flags | ManagedObject::Changed | ManagedObject::InDirtyList |
                      (willSave ? 0u : ManagedObject::PendingUpdated | ManagedObject::InPendingList);
    if (!(flags & ManagedObject::InDirtyList))
        m_dirty.push_back(object);
    if (willSave)
        return false;
    // Tests the flags as they were before the write above; the new ones already say that the
    // object is listed.
    if (!(flags & ManagedObject::InPendingList))
        listPending(object);
    return !insertedInOpenGroup(object) && m_undoManager && m_undoManager->isUndoRegistrationEnabled();
}

// Remembers the first serial inserted in the open undo group. If 40 is the first, changes to 40
// and 41 need no undo of their own in that group, while a change to 39 does. An insertion without
// undo in the same group ends the tracking, and the next recorded one starts it again from its
// own, higher serial.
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

// Insertions and deletions pass 0 as the flag, as processPendingChanges tells them from the
// KnownLive and Deleted states and needs no mark for them.
void ObjectContext::notePending(ManagedObject* object, quint32 flag) {
    const quint32 flags = object->m_flags;
    object->m_flags = flags | flag | ManagedObject::InPendingList;
    // An object already listed was listed with the timer started, and the timer stops only with the list taken.
    if (!(flags & ManagedObject::InPendingList))
        listPending(object);
}

void ObjectContext::listPending(ManagedObject* object) {
    m_pending.push_back(object);
    if (!m_pendingTimer.isActive())
        m_pendingTimer.start();
}

void ObjectContext::markDirty(ManagedObject* object) {
    const quint32 flags = object->m_flags;
    if (flags & ManagedObject::InDirtyList)
        return;
    object->m_flags = flags | ManagedObject::InDirtyList;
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
    // The list is taken before anything is posted, and each object's flags are reset in the loop,
    // so changes that observers make start a new list and a new timer run.
    const std::vector<ManagedObject*> pending = std::move(m_pending);
    m_pending.clear();
    QVariantList inserted, updated, deleted;
    for (ManagedObject* o : pending) {
        // Compares what observers last heard with the state now. An object inserted and deleted
        // between two notices was not live and is not live, so it is left out; one deleted and
        // brought back counts as updated if a value changed, and otherwise is not mentioned.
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

// Scans all the objects, skipping the deleted ones. Without sort descriptors the result follows
// the order of the serials.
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
    // Cut after sorting, so that a limit of 10 over 25 matches gives the first 10 in sort order. A
    // limit of 0 means no limit.
    if (request.fetchLimit() > 0 && qsizetype(found.size()) > request.fetchLimit())
        found.resize(size_t(request.fetchLimit()));
    QList<ManagedObject*> result;
    result.reserve(qsizetype(found.size()));
    for (Object* o : found)
        result.append(static_cast<ManagedObject*>(o));
    return result;
}

// Binary search, which needs m_objects sorted by serial. Deleted objects are found too, and the
// undo of a deletion depends on that.
ManagedObject* ObjectContext::objectWithSerial(quint64 serial) const {
    auto it = std::lower_bound(m_objects.begin(), m_objects.end(), serial,
                               [](const OwnedObject& o, quint64 s) { return o->serial() < s; });
    return it != m_objects.end() && (*it)->serial() == serial ? it->get() : nullptr;
}

// An id without an entity matches on the serial alone. With one, the entity must be the object's
// own, not a parent of it.
ManagedObject* ObjectContext::objectWithId(const ObjectId& id) const {
    ManagedObject* object = objectWithSerial(id.serial);
    return object && (!id.entity || object->entity() == id.entity) ? object : nullptr;
}

// Returns a copy, so that callers can run hooks over it while those hooks add to m_dirty.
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

// A listed object is not always a change: one that was inserted and deleted before any save is
// still in m_dirty but has nothing to write.
bool ObjectContext::hasChanges() const {
    return std::any_of(m_dirty.begin(), m_dirty.end(), [](const ManagedObject* o) {
        return o->isInserted() || o->isUpdated() || (o->isDeleted() && o->has(ManagedObject::InStore));
    });
}

// Goes on after a failure and joins all the errors into one, so the user hears of every problem at
// once. The serials already checked are kept so that the pass over refused values does not report
// an object twice.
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

// The steps before any save. Pending edits are announced first, while they still count as edits;
// then the willSave hooks run in a mode in which noteChangeWantsUndo asks for neither undo nor
// notification. Validation comes last, so it sees the values that the hooks wrote.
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

bool ObjectContext::writeStore(PersistentStore& store, const QString& path, bool inPlace, Error* error) {
    if (!inPlace)
        return store.saveTo(path, m_metadata, Records(*this), error);
    // A SQLite store in place writes only the changed rows; every other save needs the whole graph.
    if (!store.savesChangesOnly(path))
        return store.save(path, m_metadata, {}, Records(*this), error);
    std::vector<ObjectRecord> inserted, updated;
    std::vector<ObjectId> deleted;
    // Each dirty object lands in at most one list. One that was made and deleted without ever
    // being stored lands in none.
    for (ManagedObject* o : m_dirty) {
        if (o->isInserted())
            inserted.push_back(Records::of(*o));
        else if (o->isUpdated())
            updated.push_back(Records::of(*o));
        else if (o->isDeleted() && o->has(ManagedObject::InStore))
            deleted.push_back(o->objectId());
    }
    return store.save(path, m_metadata, StoreChanges{inserted, updated, deleted}, RecordSource(), error);
}

// After this a live object counts as stored and a deleted one does not, so hasChanges no longer
// reports the deletion. Call it only after a successful write, because it empties the list that
// the next save is built from.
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
    // The store is kept from one save to the next and made anew only when there is none or its
    // kind differs. If writing fails, the dirty list stays as it was and the save can be tried
    // again.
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
    // The context moves to the new path, kind and store only after the write succeeded; a failure
    // leaves it attached to its former file.
    markSaved();
    m_path = path;
    m_kind = kind;
    m_store = std::move(store);
    return true;
}

// Writes a copy: the objects are not marked as saved and the context keeps its own path, so
// unsaved changes remain unsaved for its own file.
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

// Fills an empty context from a file. Path, kind, metadata and store are taken over only at the
// end; on failure the objects read so far are cleared and the context is empty again.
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
        m_cellWarmings.clear();
        loader.adopt();
        // Sorted before the hooks run, so that awakeFromFetch can rely on lookups by serial.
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
    // The sums noted as pending are dropped because the recomputation counts every object from
    // scratch.
    m_sums.dropPending();
    m_sums.recompute(m_objects.size(), [this](size_t i) -> const ManagedObject* { return m_objects[i].get(); });
    m_path = path;
    m_kind = kind;
    m_metadata = std::move(metadata);
    m_store = std::move(store);
    return true;
}

// Restores the order by serial that lookups need and sets the next serial. Objects already in
// order, as the first test finds, are not moved.
void ObjectContext::sortObjects() {
    const bool ascending = std::is_sorted(m_objects.begin(), m_objects.end(),
                                          [](const auto& a, const auto& b) { return a->serial() < b->serial(); });
    quint64 highest = 0;
    for (size_t i = 0; !ascending && i < m_objects.size(); ++i)
        highest = std::max(highest, m_objects[i]->serial());
    // The table may be at most about four times as long as the list, plus 4096: for 1000 objects
    // the bound is 8096, so a highest serial of 5000 takes a table of 5001 places, while 9000 goes
    // to the sort below.
    if (!ascending && highest < 4 * quint64(m_objects.size()) + 4096) {
        // Serials handed out one by one are dense: each object goes straight to its place (they are unique).
        std::vector<ManagedObject*> bySerial(size_t(highest) + 1, nullptr);
        for (auto& o : m_objects) {
            const quint64 serial = o->serial();
            // Ownership passes to the plain pointers of the table until the next loop hands it
            // back in order. Two objects with one serial would overwrite each other here, so the
            // serials must be unique.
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
        // Keeps the former capacity, so that room reserved for further objects is not lost.
        sorted.reserve(m_objects.capacity());
        for (const auto& [serial, i] : order)
            sorted.push_back(std::move(m_objects[i]));
        m_objects = std::move(sorted);
    }
    // Follows the highest serial in use: 58 after 57, and 1 for an empty context.
    m_nextSerial = m_objects.empty() ? 1 : m_objects.back()->serial() + 1;
}

} // namespace wf
