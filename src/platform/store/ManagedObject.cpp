/*
 * Keeps one object's values in a block of memory laid out by its entity's SlotLayout, and carries
 * reads, writes, undo, validation and key-value access over that block. A tracked write finds its
 * slot, passes through a raw or typed writer that tells the context's sums, stores the value and
 * notes an undo step. Relationship writes change this side first, then bring the inverse side
 * along through linkSide and unlinkSide. Undo steps keep serials instead of pointers and return
 * through the restore methods, which use the raw writers again. Members must share the object's
 * context, and its layout must outlive it.
 */
#include "platform/store/ManagedObject.h"

#include "platform/core/Exception.h"
#include "platform/core/KeyValueObservers.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SlotLayout.h"
#include "platform/store/Validation.h"

#include <new>

namespace wf {

namespace {

// The cast is unchecked, so slot must belong to a relationship; an attribute's property would be
// read as the wrong type.
const RelationshipDescription* relationshipAt(const SlotLayout& layout, int slot) {
    return static_cast<const RelationshipDescription*>(layout.slot(slot).property);
}

QVariantList listOf(ManagedObject* object) { return {objectValue(object)}; }

// The members a change names, for the key-value observers of owner: none to tell, no list made.
QVariantList listFor(const Object& owner, ManagedObject* object) {
    return owner.hasObservers() ? listOf(object) : QVariantList();
}

// Two nils are the same, and nil differs from every value. The types must match before the values
// are compared, because QVariant's own comparison converts between numeric types: an int 5 and a
// qint64 5 are equal to QVariant but different here.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || (a.metaType() == b.metaType() && a == b);
}

QString describe(const Error& error) {
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
        .arg(error.domain, QString::number(error.code), error.localizedDescription());
}

} // namespace

// The layout comes first, since it gives both the size of the block and the way to construct it.
// The block is taken from the context when it has room to give, otherwise from the heap.
ManagedObject::ManagedObject(const EntityDescription* entity, ObjectContext* context)
    : m_layout(nullptr), m_storage(nullptr) {
    WF_ASSERT(entity && context);
    m_layout = context->layoutFor(entity);
    m_storage = context->takeSlots(m_layout);
    // The flag records where the block came from, and the destructor relies on it alone to decide
    // whether to free the memory.
    if (m_storage)
        m_flags |= SlotsInArena;
    else
        m_storage = static_cast<unsigned char*>(::operator new(m_layout->bytes()));
    // Until this has run the block is raw memory, so no slot may be read or assigned before it.
    m_layout->construct(m_storage);
}

UndoManager* ManagedObject::undoManager() const { return managedObjectContext()->undoManager(); }

// The values in the slots are destroyed in either case, because strings, dates and sets own memory
// outside the block. Only a block from the heap is released here; one from the arena stays with
// the context.
ManagedObject::~ManagedObject() {
    m_layout->destroy(m_storage);
    if (!has(SlotsInArena))
        ::operator delete(m_storage);
}

const EntityDescription* ManagedObject::entity() const { return m_layout->entity(); }

ObjectId ManagedObject::objectId() const { return {entity(), m_serial}; }

// The three states exclude one another. A stored object without changes is in none of them, and a
// deleted one counts only as deleted, even when it was changed or never saved.
bool ManagedObject::isInserted() const { return !has(InStore) && !has(Deleted); }

bool ManagedObject::isUpdated() const { return has(InStore) && has(Changed) && !has(Deleted); }

bool ManagedObject::isDeleted() const { return has(Deleted); }

// A plain object is named by its entity, so messages say what it is.
QString ManagedObject::className() const {
    const QString& name = entity()->className();
    return name == EntityDescription::PlainClassName ? entity()->name() : name;
}

// An unknown key raises, so callers may use the result as an index without testing it. Code that
// wants to ask whether a key exists calls slotForKey on the layout instead, as valueForKey does.
int ManagedObject::slotOf(const QString& key) const {
    const int slot = m_layout->slotForKey(key);
    if (slot < 0)
        Exception::raise(ExceptionName::InvalidArgument,
                         QStringLiteral("\"%1\" is not a property of the entity %2.").arg(key, entity()->name()));
    return slot;
}

// The slot is kept in the key together with the layout's id, because a slot number means something
// only within its own layout.
int ManagedObject::rememberSlot(const PropertyKey& key) const {
    const int slot = slotOf(static_cast<const QString&>(key));
    key.remember(m_layout->id(), slot);
    return slot;
}

// Raises for an unknown key, for an attribute and for a relationship of the other kind, so what
// follows can treat the slot as a set or a single target without asking again.
int ManagedObject::relationshipSlot(const QString& key, bool toMany) const {
    const int slot = slotOf(key);
    const SlotLayout::Kind kind = m_layout->slot(slot).kind;
    if (kind != (toMany ? SlotLayout::Kind::ToMany : SlotLayout::Kind::ToOne))
        Exception::raise(
            ExceptionName::InvalidArgument,
            QStringLiteral("\"%1\" of the entity %2 is not a %3 relationship.")
                .arg(key, entity()->name(), toMany ? QStringLiteral("to-many") : QStringLiteral("to-one")));
    return slot;
}

// Only a hint to the memory system: it changes nothing, and a key that is not a to-many is passed
// over. An unknown key still raises.
void ManagedObject::prefetchMemberForKey(const PropertyKey& key, const ManagedObject* object) const {
    const int slot = slotOf(key);
    if (m_layout->slot(slot).kind == SlotLayout::Kind::ToMany)
        set(slot).prefetch(object);
}

// Asking for a set to change may make one where the slot has none, so code that only reads uses
// set instead.
ObjectSet& ManagedObject::setToChange(int slot) { return m_layout->toMany(m_storage, slot); }

const ObjectSet& ManagedObject::set(int slot) const { return m_layout->toMany(storage(), slot); }

// Null is refused as well, so a caller for which nil is a fair value, such as storeToOne, must
// test for it before calling.
void ManagedObject::checkMember(int slot, const ManagedObject* member) const {
    const RelationshipDescription* r = relationshipAt(*m_layout, slot);
    if (!member || member->managedObjectContext() != managedObjectContext() ||
        !member->entity()->isKindOf(r->destination()))
        Exception::raise(ExceptionName::InvalidArgument,
                         QStringLiteral("Unacceptable object for the relationship \"%1\" of %2: it must be an object "
                                        "of %3 in the same context.")
                             .arg(r->name(), entity()->name(), r->destination()->name()));
}

// Reads the slot directly, past any accessor that valueForKey would prefer. A to-many comes back
// as a new list in the set's own order, so changing that list does not touch the relationship.
QVariant ManagedObject::primitiveValueForKey(const QString& key) const {
    const int slot = slotOf(key);
    switch (m_layout->slot(slot).kind) {
    case SlotLayout::Kind::ToOne:
        return objectValue(m_layout->toOne(m_storage, slot));
    case SlotLayout::Kind::ToMany: {
        QVariantList list;
        list.reserve(set(slot).size());
        for (ManagedObject* member : set(slot))
            list.append(objectValue(member));
        return list;
    }
    default:
        return m_layout->value(m_storage, slot);
    }
}

void ManagedObject::setPrimitiveValueForKey(const QVariant& value, const QString& key) {
    setPrimitiveValueAt(slotOf(key), value, key);
}

// Observers of this object's key are not told here; callers that want that put the call between
// willChangeValueForKey and didChangeValueForKey, as setValueForKey does. The other side of a link
// does announce its own change.
void ManagedObject::setPrimitiveValueAt(int slot, const QVariant& value, const QString& key) {
    switch (m_layout->slot(slot).kind) {
    case SlotLayout::Kind::ToOne: {
        ManagedObject* target = objectAs<ManagedObject>(value);
        // An invalid variant means nil and clears the link. A valid one that holds no managed
        // object raises, so that a wrong value is not mistaken for a request to clear.
        if (value.isValid() && !target)
            Exception::raise(ExceptionName::InvalidArgument,
                             QStringLiteral("The relationship \"%1\" takes a managed object.").arg(key));
        if (target)
            checkMember(slot, target);
        setToOne(slot, target, true);
        break;
    }
    case SlotLayout::Kind::ToMany: {
        // The whole list is checked before anything is removed, so one unacceptable member leaves
        // the relationship as it was. Repeats in the list are dropped.
        QList<ManagedObject*> wanted;
        for (const QVariant& v : value.toList()) {
            ManagedObject* member = objectAs<ManagedObject>(v);
            checkMember(slot, member);
            if (!wanted.contains(member))
                wanted.append(member);
        }
        // The members are copied because removeMember changes the set being walked. With A and B
        // present and B and C wanted, A is removed, the insertion of B finds it there and does
        // nothing, and C is inserted: only the difference is written and gets undo steps.
        const std::vector<ManagedObject*> current(set(slot).begin(), set(slot).end());
        for (ManagedObject* member : current)
            if (!wanted.contains(member))
                removeMember(slot, member, true);
        for (ManagedObject* member : wanted)
            insertMember(slot, member, true);
        break;
    }
    default:
        rawSetAttribute(slot, value);
        break;
    }
}

// For values worked out from stored ones: no undo step, no change noted and no check that the
// value fits the slot. The context's sums and its count of written values are still kept up.
void ManagedObject::setPrimitiveValueQuietly(const QVariant& value, const QString& key) {
    const int slot = slotOf(key);
    WF_ASSERT(m_layout->slot(slot).property->isAttribute());
    // The sums are told while the slot still holds the old value; the raw and typed writers keep
    // the same order.
    if (managedObjectContext()->movesSums(this, slot))
        managedObjectContext()->touchSums(this);
    m_layout->setValue(m_storage, slot, value);
    managedObjectContext()->noteValueWritten();
}

QList<ManagedObject*> ManagedObject::objectsForKey(const QString& key) const {
    const ObjectSet& members = set(relationshipSlot(key, true));
    return QList<ManagedObject*>(members.begin(), members.end());
}

// Which member comes back depends on the set's order, so callers may rely only on its being live.
// Null means that the set is empty or that all its members are deleted.
ManagedObject* ManagedObject::anyLiveObjectForKey(const QString& key) const {
    for (ManagedObject* member : set(relationshipSlot(key, true)))
        if (!member->isDeleted())
            return member;
    return nullptr;
}

// Members marked deleted are counted for as long as they are in the set, so this can be above zero
// while anyLiveObjectForKey finds nothing.
qsizetype ManagedObject::countForKey(const QString& key) const { return set(relationshipSlot(key, true)).size(); }

bool ManagedObject::containsObjectForKey(const QString& key, const ManagedObject* object) const {
    return set(relationshipSlot(key, true)).contains(object);
}

// The members are checked before the change is announced, so an unacceptable one raises with no
// change left open for the observers.
void ManagedObject::setObjectsForKey(const QString& key, const QList<ManagedObject*>& objects) {
    const int slot = relationshipSlot(key, true);
    QList<ManagedObject*> wanted;
    for (ManagedObject* member : objects) {
        checkMember(slot, member);
        if (!wanted.contains(member))
            wanted.append(member);
    }
    // The list announced holds all the wanted members, not the difference, and the same list
    // serves the calls before and after the change.
    const QVariantList values = Notifying::objectValues(wanted);
    willChangeValueForKey(key, SetMutation::Set, values);
    // A context that refuses changes can raise from within the loops. didChangeValueForKey is then
    // not reached, so the announced change has to be abandoned before the exception goes on.
    try {
        const std::vector<ManagedObject*> current(set(slot).begin(), set(slot).end());
        for (ManagedObject* member : current)
            if (!wanted.contains(member))
                removeMember(slot, member, true);
        for (ManagedObject* member : wanted)
            insertMember(slot, member, true);
    } catch (...) {
        KeyValueObservers::abandonChange(*this, key);
        throw;
    }
    didChangeValueForKey(key, SetMutation::Set, values);
}

// Adding an object that is already a member still tells the observers, but insertMember then stops
// at once: the inverse is left alone and no undo step is made.
void ManagedObject::addObjectForKey(const QString& key, ManagedObject* object) {
    const int slot = relationshipSlot(key, true);
    checkMember(slot, object);
    willChangeValueForKey(key, SetMutation::Union, listFor(*this, object));
    insertMember(slot, object, true);
    didChangeValueForKey(key, SetMutation::Union, listFor(*this, object));
}

// Null is ignored here, while addObjectForKey raises for it. The object is not checked against the
// destination either, since one that is no member is simply not found in the set.
void ManagedObject::removeObjectForKey(const QString& key, ManagedObject* object) {
    const int slot = relationshipSlot(key, true);
    if (!object)
        return;
    willChangeValueForKey(key, SetMutation::Minus, listFor(*this, object));
    removeMember(slot, object, true);
    didChangeValueForKey(key, SetMutation::Minus, listFor(*this, object));
}

// Relationship paths. The "raw" changes touch one slot of one object and register the undo of exactly that,
// so replaying a group restores both sides of every link without any inverse logic running twice.

void ManagedObject::setToOne(int slot, ManagedObject* target, bool keepInverse) {
    // Setting the target the slot already has ends here, before either side is touched.
    ManagedObject* old = m_layout->toOne(m_storage, slot);
    if (old == target)
        return;
    const RelationshipDescription* inverse = relationshipAt(*m_layout, slot)->inverse();
    // The target's set is asked for while this side is written.
    if (target && keepInverse && inverse && inverse->isToMany())
        target->set(inverse->slot()).prefetch(this);
    // This side is written raw, and the other side follows through linkSide and unlinkSide, which
    // write raw too. Neither calls setToOne again, so the two sides do not chase each other.
    rawSetToOne(slot, target);
    if (!keepInverse || !inverse)
        return;
    if (old)
        unlinkSide(old, inverse->slot(), this);
    if (target) {
        // The previous partner must be found before target is pointed here. Suppose B and Y are
        // paired and A is given Y: Y still names B, so B's slot is cleared, and then Y is linked
        // to A. In the other order Y would already name A, and B would keep a link to Y.
        takeFromPreviousPartner(slot, target, inverse);
        linkSide(target, inverse->slot(), this);
    }
}

// When the inverse is a to-one, the object can have one partner on this side: the previous one loses it.
void ManagedObject::takeFromPreviousPartner(int slot, ManagedObject* object, const RelationshipDescription* inverse) {
    if (inverse->isToMany())
        return;
    // The previous partner stands on the same side of the relationship as this object, so its link
    // is cleared through the same slot number. When the partner is this object there is nothing to
    // take away.
    ManagedObject* previous = object->m_layout->toOne(object->m_storage, inverse->slot());
    if (previous && previous != this)
        unlinkSide(previous, slot, object);
}

// Moving a member whose inverse is a to-one takes one call. If M is in P's set and is inserted
// into Q's, rawInsert adds it to Q, takeFromPreviousPartner removes it from P, and linkSide
// changes M's to-one from P to Q. With a to-many inverse nobody loses M; it only gains Q.
void ManagedObject::insertMember(int slot, ManagedObject* member, bool keepInverse) {
    if (!rawInsert(slot, member))
        return;
    const RelationshipDescription* inverse = relationshipAt(*m_layout, slot)->inverse();
    if (!keepInverse || !inverse)
        return;
    takeFromPreviousPartner(slot, member, inverse);
    linkSide(member, inverse->slot(), this);
}

// The inverse is touched only when something really left the set, so removing an object that is no
// member cannot cut a link it has elsewhere.
void ManagedObject::removeMember(int slot, ManagedObject* member, bool keepInverse) {
    if (!rawRemove(slot, member))
        return;
    const RelationshipDescription* inverse = relationshipAt(*m_layout, slot)->inverse();
    if (keepInverse && inverse)
        unlinkSide(member, inverse->slot(), this);
}

// Writes one side of a link, with the notices for that side's own key and no inverse logic. A side
// that is already right is left alone, so its observers are not told of a change that did not
// happen.
void ManagedObject::linkSide(ManagedObject* owner, int slot, ManagedObject* member) {
    const QString& key = owner->m_layout->slot(slot).property->name();
    if (owner->m_layout->slot(slot).kind == SlotLayout::Kind::ToMany) {
        if (owner->set(slot).contains(member))
            return;
        owner->willChangeValueForKey(key, SetMutation::Union, listFor(*owner, member));
        owner->rawInsert(slot, member);
        owner->didChangeValueForKey(key, SetMutation::Union, listFor(*owner, member));
    } else {
        if (owner->m_layout->toOne(owner->m_storage, slot) == member)
            return;
        owner->willChangeValueForKey(key);
        owner->rawSetToOne(slot, member);
        owner->didChangeValueForKey(key);
    }
}

// A to-one is cleared only while it still names member. An owner that has meanwhile been given
// another partner keeps it.
void ManagedObject::unlinkSide(ManagedObject* owner, int slot, ManagedObject* member) {
    const QString& key = owner->m_layout->slot(slot).property->name();
    if (owner->m_layout->slot(slot).kind == SlotLayout::Kind::ToMany) {
        if (!owner->set(slot).contains(member))
            return;
        owner->willChangeValueForKey(key, SetMutation::Minus, listFor(*owner, member));
        owner->rawRemove(slot, member);
        owner->didChangeValueForKey(key, SetMutation::Minus, listFor(*owner, member));
    } else {
        if (owner->m_layout->toOne(owner->m_storage, slot) != member)
            return;
        owner->willChangeValueForKey(key);
        owner->rawSetToOne(slot, nullptr);
        owner->didChangeValueForKey(key);
    }
}

// Takes only relationship slots: whatever is not a to-one is treated as a to-many. An empty
// relationship is left without a word to the observers.
void ManagedObject::clearRelationship(int slot) {
    const QString& key = m_layout->slot(slot).property->name();
    if (m_layout->slot(slot).kind == SlotLayout::Kind::ToOne) {
        if (!m_layout->toOne(m_storage, slot))
            return;
        willChangeValueForKey(key);
        setToOne(slot, nullptr, true);
        didChangeValueForKey(key);
        return;
    }
    // A copy is walked because each removal changes the set. The observers of this key hear of all
    // the removed members in one change, while each member announces its own side.
    const std::vector<ManagedObject*> members(set(slot).begin(), set(slot).end());
    if (members.empty())
        return;
    const QVariantList values = Notifying::objectValues(QList<ManagedObject*>(members.begin(), members.end()));
    willChangeValueForKey(key, SetMutation::Minus, values);
    for (ManagedObject* member : members)
        removeMember(slot, member, true);
    didChangeValueForKey(key, SetMutation::Minus, values);
}

// The typed stores do what rawSetAttribute does with the value's variant, where nothing is refused and the
// value fits its slot as it stands: the old value read, the kept sums told, the value stored and counted, and
// a change tracked with its undo only when the value differs.
bool ManagedObject::storesTyped(int slot, SlotLayout::Kind kind) const {
    // False sends the caller to the path through a variant. One refused value anywhere in the
    // context is enough for that, because only rawSetAttribute drops a refusal once its key is set
    // again.
    const ObjectContext* context = managedObjectContext();
    return m_layout->slot(slot).kind == kind && !context->refusesChanges() && context->m_refusedValues.isEmpty();
}

// old must be a copy taken before the call, since write overwrites the slot and the undo step
// needs the value later. wasNil is carried apart because old cannot express nil: a nil integer set
// to 5 has 0 in old, and its undo must give back nil.
template <class V, class Write>
void ManagedObject::writeTyped(int slot, bool wasNil, const V& old, bool changed, Write write) {
    ObjectContext* context = managedObjectContext();
    if (context->movesSums(this, slot))
        context->touchSums(this);
    write();
    context->noteValueWritten();
    if (!changed || !context->tracksChanges())
        return;
    const quint64 serial = m_serial;
    // The step looks the object up by serial when it runs, because the object may be gone by then
    // and a pointer kept here would dangle. Finding nothing makes the step do nothing.
    context->noteChange(this, [context, serial, slot, wasNil, old] {
        ManagedObject* object = context->objectWithSerial(serial);
        // One deleted by a later step is restored too: the undo of that step brings it back as it was before.
        if (object && !object->has(DeletedForGood))
            object->restoreAttribute(slot, wasNil ? QVariant() : QVariant::fromValue(old));
    });
}

bool ManagedObject::storeString(int slot, const QString& value) {
    if (!storesTyped(slot, SlotLayout::Kind::String))
        return false;
    const bool wasNil = m_layout->isNil(m_storage, slot);
    const QString old = m_layout->string(m_storage, m_layout->slot(slot));
    // Qt holds a null string equal to an empty one, so nil is decided by isNull. Null over nil is
    // no change; an empty string over nil, or null over an empty string, is one.
    const bool same = value.isNull() ? wasNil : !wasNil && old == value;
    writeTyped(slot, wasNil, old, !same, [&] { m_layout->setText(m_storage, slot, value); });
    return true;
}

bool ManagedObject::storeInteger(int slot, qint64 value) {
    const SlotLayout::Kind kind = m_layout->slot(slot).kind;
    if (kind != SlotLayout::Kind::Int16 && kind != SlotLayout::Kind::Int32 && kind != SlotLayout::Kind::Int64)
        return false;
    // A number that does not survive the cast is too large or too small for the slot: 40000
    // becomes -25536 as a qint16. It is left to rawSetAttribute, which keeps it for validation
    // instead of storing a cut-off value.
    if ((kind == SlotLayout::Kind::Int16 && qint16(value) != value) ||
        (kind == SlotLayout::Kind::Int32 && qint32(value) != value) || !storesTyped(slot, kind))
        return false;
    const bool wasNil = m_layout->isNil(m_storage, slot);
    const qint64 old = wasNil ? 0 : primitiveAt<qint64>(slot, QString());
    writeTyped(slot, wasNil, old, wasNil || old != value, [&] { m_layout->setInteger(m_storage, slot, value); });
    return true;
}

bool ManagedObject::storeBool(int slot, bool value) {
    if (!storesTyped(slot, SlotLayout::Kind::Bool))
        return false;
    const bool wasNil = m_layout->isNil(m_storage, slot);
    // A nil slot gives false here, so wasNil has to count as a change by itself below; otherwise
    // writing false over nil would get no undo step.
    const bool old = !wasNil && primitiveAt<qint64>(slot, QString()) != 0;
    writeTyped(slot, wasNil, old, wasNil || old != value, [&] { m_layout->setBool(m_storage, slot, value); });
    return true;
}

bool ManagedObject::storeDouble(int slot, double value) {
    if (!storesTyped(slot, SlotLayout::Kind::Double))
        return false;
    const bool wasNil = m_layout->isNil(m_storage, slot);
    const double old = wasNil ? 0.0 : primitiveAt<double>(slot, QString());
    // Not a number differs from itself, as the variants compare it.
    writeTyped(slot, wasNil, old, wasNil || !(old == value), [&] { m_layout->setDouble(m_storage, slot, value); });
    return true;
}

bool ManagedObject::storeDate(int slot, const QDateTime& value) {
    // An invalid date is turned away rather than taken as nil, unlike a null string in
    // storeString.
    if (!value.isValid() || !storesTyped(slot, SlotLayout::Kind::Date))
        return false;
    const bool wasNil = m_layout->isNil(m_storage, slot);
    const QDateTime old = wasNil ? QDateTime() : primitiveAt<QDateTime>(slot, QString());
    // Equal instants are the same value, as the variants compare them.
    writeTyped(slot, wasNil, old, wasNil || !(old == value), [&] { m_layout->setDate(m_storage, slot, value); });
    return true;
}

// Does not ask storesTyped as the other stores do: rawSetToOne checks for itself whether the
// context accepts the change. False therefore means only that the slot is no to-one.
bool ManagedObject::storeToOne(int slot, ManagedObject* target) {
    if (m_layout->slot(slot).kind != SlotLayout::Kind::ToOne)
        return false;
    if (target)
        checkMember(slot, target);
    setToOne(slot, target, true);
    return true;
}

void ManagedObject::rawSetAttribute(int slot, const QVariant& value) {
    const SlotLayout::Slot& s = m_layout->slot(slot);
    // In a context that refuses changes, writing the value already there is let through; only a
    // differing one is put to the context.
    if (managedObjectContext()->refusesChanges() && !sameValue(m_layout->value(m_storage, slot), value))
        managedObjectContext()->checkAcceptsChanges();
    // The comparison relies on the order of the kinds, so a new one must be placed with care.
    // Setting a key again drops the refusal kept for it, and the object's entry goes with its last
    // key, so that an empty table again means no refusals and the typed stores may run.
    if (s.kind <= SlotLayout::Kind::Bool && !managedObjectContext()->m_refusedValues.isEmpty()) {
        const auto refused = managedObjectContext()->m_refusedValues.find(m_serial);
        if (refused != managedObjectContext()->m_refusedValues.end() && refused->remove(s.property->name()) &&
            refused->isEmpty())
            managedObjectContext()->m_refusedValues.erase(refused);
    }
    if (SlotLayout::fit(s.kind, value) != SlotLayout::Fit::Fits) {
        // Never a silent change: the attribute keeps its value and the number waits for validation, which
        // reports it with its key (and so refuses the save) until the key is set again.
        managedObjectContext()->m_refusedValues[m_serial].insert(s.property->name(), value);
        return;
    }
    const QVariant old = m_layout->value(m_storage, slot);
    if (managedObjectContext()->movesSums(this, slot))
        managedObjectContext()->touchSums(this);
    m_layout->setValue(m_storage, slot, value);
    managedObjectContext()->noteValueWritten();
    // The slot is read back instead of comparing old with the argument. A number may be given in
    // another type than the slot returns, and would then count as a change although the stored
    // value is the same.
    if (sameValue(old, m_layout->value(m_storage, slot)) || !managedObjectContext()->tracksChanges())
        return;
    ObjectContext* context = managedObjectContext();
    const quint64 serial = m_serial;
    managedObjectContext()->noteChange(this, [context, serial, slot, old] {
        ManagedObject* object = context->objectWithSerial(serial);
        if (object && !object->has(DeletedForGood))
            object->restoreAttribute(slot, old);
    });
}

void ManagedObject::rawSetToOne(int slot, ManagedObject* target) {
    ManagedObject* old = m_layout->toOne(m_storage, slot);
    if (old != target)
        managedObjectContext()->checkAcceptsChanges();
    if (old != target && managedObjectContext()->movesSums(this, slot))
        managedObjectContext()->touchSums(this);
    m_layout->setToOne(m_storage, slot, target);
    managedObjectContext()->noteValueWritten();
    if (old == target || !managedObjectContext()->tracksChanges())
        return;
    ObjectContext* context = managedObjectContext();
    const quint64 serial = m_serial;
    // Serial 0 stands for no target. The step can then tell restoring nil, which it does, from an
    // old target that can no longer be found, for which it leaves the link alone.
    const quint64 oldSerial = old ? old->m_serial : 0;
    managedObjectContext()->noteChange(this, [context, serial, slot, oldSerial] {
        ManagedObject* object = context->objectWithSerial(serial);
        ManagedObject* target = oldSerial ? context->objectWithSerial(oldSerial) : nullptr;
        // An object deleted without undo, or gone, is left alone. One deleted by undo is not: the same group
        // may bring it back after this step, and its side of the link is restored by a step of its own.
        if (!object || object->has(DeletedForGood) || (oldSerial && (!target || target->has(DeletedForGood))))
            return;
        object->restoreToOne(slot, target);
    });
}

bool ManagedObject::rawInsert(int slot, ManagedObject* member) {
    // Only an insertion that would change the set is put to a refusing context; rawRemove asks the
    // opposite question for the same reason.
    if (managedObjectContext()->refusesChanges() && !set(slot).contains(member))
        managedObjectContext()->checkAcceptsChanges();
    if (!setToChange(slot).insert(member))
        return false;
    managedObjectContext()->noteValueWritten();
    if (managedObjectContext()->tracksChanges()) {
        ObjectContext* context = managedObjectContext();
        const quint64 serial = m_serial;
        const quint64 memberSerial = member->m_serial;
        managedObjectContext()->noteChange(this, [context, serial, slot, memberSerial] {
            ManagedObject* object = context->objectWithSerial(serial);
            ManagedObject* member = context->objectWithSerial(memberSerial);
            // The member may be one deleted for good, since taking it out of the set is still
            // right. The undo of a removal is stricter and will not put such a member back.
            if (object && member && !object->has(DeletedForGood))
                object->restoreMembership(slot, member, false);
        });
    }
    return true;
}

bool ManagedObject::rawRemove(int slot, ManagedObject* member) {
    if (managedObjectContext()->refusesChanges() && set(slot).contains(member))
        managedObjectContext()->checkAcceptsChanges();
    // Nothing to take out needs no set made for it.
    if (!set(slot).contains(member) || !setToChange(slot).remove(member))
        return false;
    managedObjectContext()->noteValueWritten();
    if (managedObjectContext()->tracksChanges()) {
        ObjectContext* context = managedObjectContext();
        const quint64 serial = m_serial;
        const quint64 memberSerial = member->m_serial;
        managedObjectContext()->noteChange(this, [context, serial, slot, memberSerial] {
            ManagedObject* object = context->objectWithSerial(serial);
            ManagedObject* member = context->objectWithSerial(memberSerial);
            if (object && member && !object->has(DeletedForGood) && !member->has(DeletedForGood))
                object->restoreMembership(slot, member, true);
        });
    }
    return true;
}

// The value goes through rawSetAttribute again, so a tracking context notes this step in turn, as
// redo requires. Observers see an ordinary change inside the restore calls, and the update is
// posted with the value read back from the slot.
void ManagedObject::restoreAttribute(int slot, const QVariant& value) {
    const QString& key = m_layout->slot(slot).property->name();
    const QVariant old = m_layout->value(m_storage, slot);
    willRestoreValueForKey(key);
    willChangeValueForKey(key);
    rawSetAttribute(slot, value);
    didChangeValueForKey(key);
    postUpdateForKey(key, old, m_layout->value(m_storage, slot));
    didRestoreValueForKey(key);
}

// Restores this side only, and a null target clears it. The inverse is not touched, because the
// change made there left an undo step of its own.
void ManagedObject::restoreToOne(int slot, ManagedObject* target) {
    const QString& key = m_layout->slot(slot).property->name();
    ManagedObject* old = m_layout->toOne(m_storage, slot);
    willRestoreValueForKey(key);
    willChangeValueForKey(key);
    rawSetToOne(slot, target);
    didChangeValueForKey(key);
    postUpdateForKey(key, objectValue(old), objectValue(target));
    didRestoreValueForKey(key);
}

void ManagedObject::restoreMembership(int slot, ManagedObject* member, bool insert) {
    const QString& key = m_layout->slot(slot).property->name();
    const SetMutation mutation = insert ? SetMutation::Union : SetMutation::Minus;
    willRestoreValueForKey(key);
    willChangeValueForKey(key, mutation, listFor(*this, member));
    const bool changed = insert ? rawInsert(slot, member) : rawRemove(slot, member);
    didChangeValueForKey(key, mutation, listFor(*this, member));
    // Unlike the other two restore methods, this posts only when the set really changed and the
    // conventions list the key among their membership keys.
    if (changed && conventions().membershipKeys().contains(key)) {
        if (insert)
            postInsertForKey(key, {member});
        else
            postRemoveForKey(key, {member});
    }
    didRestoreValueForKey(key);
}

void ManagedObject::setAttributesToDefaults() {
    // Cached scalars start at 0 or NO whatever the model declares.
    m_layout->applyDefaults(m_storage, conventions().cachedKeys());
}

const KeyValueTable& ManagedObject::staticKeyTable() {
    static const KeyValueTable table(&Object::staticKeyTable());
    return table;
}

// An accessor that can read wins over the stored property of the same name. One without a getter
// falls through to the slot, and only a key known to neither is undefined.
QVariant ManagedObject::valueForKey(const QString& key) const {
    if (const KeyValueTable::Accessor* accessor = keyTable().find(key); accessor && accessor->get)
        return accessor->get(*this);
    if (m_layout->slotForKey(key) >= 0)
        return primitiveValueForKey(key);
    return valueForUndefinedKey(key);
}

void ManagedObject::setValueForKey(const QVariant& value, const QString& key) {
    if (const KeyValueTable::Accessor* accessor = keyTable().find(key); accessor && accessor->set)
        return Object::setValueForKey(value, key);
    const int slot = m_layout->slotForKey(key);
    if (slot < 0)
        return setValueForUndefinedKey(value, key);
    const SlotLayout::Kind kind = m_layout->slot(slot).kind;
    // This returns before the notices below because setObjectsForKey sends its own; passing
    // through both would announce the change twice. An entry that is no managed object arrives
    // there as null and is refused by checkMember.
    if (kind == SlotLayout::Kind::ToMany) {
        QList<ManagedObject*> objects;
        for (const QVariant& v : value.toList())
            objects.append(objectAs<ManagedObject>(v));
        return setObjectsForKey(key, objects);
    }
    // A scalar slot does not simply take nil: the conventions may put a default in its place or
    // ignore the request.
    if (!value.isValid() && m_layout->isScalar(slot))
        return setNilValueForKey(key);
    willChangeValueForKey(key);
    try {
        setPrimitiveValueForKey(value, key);
    } catch (...) {
        KeyValueObservers::abandonChange(*this, key);
        throw;
    }
    didChangeValueForKey(key);
}

// The first entry for the key decides. An ignored one leaves the old value without raising, and a
// key without an entry goes to the base class. A default for a scalar must be a real value, since
// a nil one would lead straight back here.
void ManagedObject::setNilValueForKey(const QString& key) {
    for (const EntityConventions::NilDefault& d : conventions().nilDefaults()) {
        if (d.key != key)
            continue;
        if (!d.ignored)
            setValueForKey(d.value, key);
        return;
    }
    Object::setNilValueForKey(key);
}

void ManagedObject::postUpdateForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
    Notifying::postUpdate(this, key, oldValue, newValue);
}

void ManagedObject::postInsertForKey(const QString& key, const QList<ManagedObject*>& objects) {
    Notifying::postInsert(this, key, objects);
}

void ManagedObject::postRemoveForKey(const QString& key, const QList<ManagedObject*>& objects) {
    Notifying::postRemove(this, key, objects);
}

void ManagedObject::awakeFromFetch() {
    // Every object of a book being opened passes here: the keys' slots are found once per entity.
    const EntityConventions& conventions = this->conventions();
    // The zeros are written straight to the storage, so opening a book neither marks the object
    // changed nor leaves an undo step. A negative slot belongs to a key this entity lacks and is
    // skipped.
    for (const int slot : m_layout->slotsForKeys(conventions.cachedKeys())) {
        if (slot >= 0 && m_layout->isScalar(slot) && m_layout->isNil(m_storage, slot))
            m_layout->setValue(m_storage, slot, qint64(0));
    }
    // The slots are matched to the companions by position, so companionDataKeys must keep the
    // order of companions.
    const std::vector<int>& dataSlots = m_layout->slotsForKeys(conventions.companionDataKeys());
    for (qsizetype i = 0; i < conventions.companions().size(); ++i) {
        const EntityConventions::Companion& c = conventions.companions()[i];
        const int slot = dataSlots[size_t(i)];
        // A key the entity lacks raises, as a look-up by name does.
        const QByteArray data = primitiveAt<QByteArray>(slot >= 0 ? slot : slotOf(c.dataKey), c.dataKey);
        if (!data.isEmpty())
            setPrimitiveValueQuietly(
                ArchivedCompanion::unarchive(
                    data, c.kind,
                    QStringLiteral("%1 of %2 %3").arg(c.dataKey, entity()->name(), QString::number(m_serial))),
                c.valueKey);
    }
}

// The opposite of awakeFromFetch: each companion value is archived into its data attribute before
// the object is written. This goes through the tracked path, so data that differs counts as a
// change.
void ManagedObject::willSave() {
    for (const EntityConventions::Companion& c : conventions().companions()) {
        const QByteArray data = ArchivedCompanion::archive(
            primitiveValueForKey(c.valueKey), QStringLiteral("%1 of %2").arg(c.valueKey, entity()->name()));
        // An empty archive is stored as nil, which awakeFromFetch reads as no data and passes
        // over.
        setPrimitiveValueForKey(data.isEmpty() ? QVariant() : QVariant(data), c.dataKey);
    }
    for (const QString& key : conventions().cachedKeys()) {
        const int slot = m_layout->slotForKey(key);
        if (slot >= 0 && m_layout->isScalar(slot) && m_layout->isNil(m_storage, slot))
            rawSetAttribute(slot, qint64(0));
    }
}

bool ManagedObject::validateValue(const QString&, QVariant*, Error*) { return true; }

bool ManagedObject::validateForInsert(Error* error) { return validateProperties(error); }

bool ManagedObject::validateForUpdate(Error* error) { return validateProperties(error); }

// Gathers every problem instead of stopping at the first, so that one attempt to save can report
// them all together.
bool ManagedObject::validateProperties(Error* error) {
    QList<Error> errors;
    const QVariantMap refused = managedObjectContext()->m_refusedValues.value(m_serial);
    // The slot still holds the old, fitting value, so these numbers would go unnoticed by the
    // checks below. The fit is worked out again only to tell a number that is too small from one
    // that is too large.
    for (auto it = refused.cbegin(); it != refused.cend(); ++it)
        errors.append(Validation::numberOutOfRange(this, it.key(), it.value(),
                                                   SlotLayout::fit(m_layout->slot(slotOf(it.key())).kind, it.value()) ==
                                                       SlotLayout::Fit::TooSmall));
    for (const PropertyDescription* p : entity()->properties()) {
        const int slot = p->slot();
        const SlotLayout::Kind kind = m_layout->slot(slot).kind;
        if (p->isAttribute() && static_cast<const AttributeDescription*>(p)->isTransient())
            continue;
        // An empty to-many does not count as missing, even when the relationship is not optional.
        const bool missing = kind == SlotLayout::Kind::ToOne    ? m_layout->toOne(m_storage, slot) == nullptr
                             : kind == SlotLayout::Kind::ToMany ? false
                                                                : m_layout->isNil(m_storage, slot);
        if (missing && !p->isOptional()) {
            errors.append(Validation::missingValue(this, p->name()));
            // A missing value is reported once and not also handed to validateValue.
            continue;
        }
        // validateValue gets a copy, and whatever it puts in there is not written back to the
        // object.
        QVariant value = primitiveValueForKey(p->name());
        Error keyError;
        // A validator may answer false without filling in an error. One naming the object and the
        // key is then made, so the failure is not lost and attemptRecoveryFromError finds the key
        // it insists on.
        if (!validateValue(p->name(), &value, &keyError))
            errors.append(keyError ? keyError
                                   : Error(ErrorDomain::Cocoa, 1550,
                                           {{ErrorKey::ValidationObject, objectValue(this)},
                                            {ErrorKey::ValidationKey, p->name()}}));
    }
    const Error combined = Validation::combine(errors);
    setError(error, combined);
    return combined.isNull();
}

// Only relationships with the Deny rule can stop a deletion, and targets already deleted do not
// count. An owner of three members, two of them deleted, is still refused; once the third is
// deleted too, it may go.
bool ManagedObject::validateForDelete(Error* error) {
    QList<Error> errors;
    for (const RelationshipDescription* r : entity()->relationships()) {
        if (r->deleteRule() != DeleteRule::Deny)
            continue;
        bool occupied = false;
        if (r->isToMany()) {
            for (ManagedObject* member : set(r->slot()))
                occupied = occupied || !member->isDeleted();
        } else {
            ManagedObject* target = m_layout->toOne(m_storage, r->slot());
            occupied = target && !target->isDeleted();
        }
        if (occupied)
            errors.append(Validation::deniedDelete(this, r->name()));
    }
    const Error combined = Validation::combine(errors);
    setError(error, combined);
    return combined.isNull();
}

// The one recovery known here is to delete this object, and it needs both the code and the key of
// an entry to match. False means that nothing was done. An error that names no key raises.
bool ManagedObject::attemptRecoveryFromError(const Error& error) {
    if (!error.userInfo.contains(ErrorKey::ValidationKey))
        Exception::raise(ExceptionName::InternalInconsistency,
                         Validation::substitute(conventions().missingKeyAssertion(), {describe(error)}));
    const QString key = error.userInfo.value(ErrorKey::ValidationKey).toString();
    for (const EntityConventions::Recovery& r : conventions().recoveries()) {
        if (r.code == error.code && r.key == key) {
            managedObjectContext()->deleteObject(this);
            return true;
        }
    }
    return false;
}

// With these empty conventions the loops over companions, cached keys, nil defaults and recoveries
// have nothing to do. A reference is returned and held by callers such as awakeFromFetch, so
// whatever it refers to must outlive the call.
const EntityConventions& ManagedObject::conventions() const {
    static const EntityConventions none;
    return none;
}

int ManagedObject::compareByIdentity(const ManagedObject* a, const ManagedObject* b) {
    // By serial, which every store keeps, so equal objects keep their order from run to run (addresses do
    // not). Null comes first.
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    // The serials are compared, not subtracted: they are unsigned, so 1 - 2 would wrap to a huge
    // number, and a 64-bit difference does not fit the int returned.
    const quint64 x = a->m_serial, y = b->m_serial;
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace wf
