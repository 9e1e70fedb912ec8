#pragma once

#include "platform/core/Error.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Object.h"
#include "platform/store/EntityConventions.h"
#include "platform/store/ObjectId.h"
#include "platform/store/PropertyKey.h"
#include "platform/store/SlotLayout.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstring>
#include <type_traits>
#include <typeinfo>

namespace wf {

class EntityDescription;
class RelationshipDescription;
class ObjectContext;
class UndoManager;
class SlotLayout;
class ObjectSet;

// An object of the document's graph. Its property values sit in one compact block laid out for its entity
// (SlotLayout); the context that made it owns it. Entity classes derive from it, give typed accessors whose
// setters follow the fixed order through SetterOrder, and declare their shared conventions (cached scalars,
// archived companions, defaults of cleared scalars, recoverable errors) in conventions().
//
// Primitive access (primitiveValueForKey, setPrimitiveValueForKey, the to-many mutators) keeps inverse
// relationships at once, marks the object changed and registers undo; it calls no setter hooks and, except for
// the to-many mutators and the inverse sides, tells no key-value observers. Key-value access (valueForKey,
// setValueForKey) goes through the class's key table first and falls back to the model's properties.
class ManagedObject : public Object {
public:
    // Made by the context (ObjectContext::insert, open) through the class registry, never directly.
    ManagedObject(const EntityDescription* entity, ObjectContext* context);
    ~ManagedObject() override;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription* entity() const;
    ObjectContext* managedObjectContext() const { return m_layout->context(); }
    // The context's undo manager; null without a context.
    UndoManager* undoManager() const;
    ObjectId objectId() const;
    quint64 serial() const { return m_serial; }

    // Inserted since the last save and not deleted.
    bool isInserted() const;
    // Held by the store and changed since the last save.
    bool isUpdated() const;
    // True from deleteObject on, also after the deletion is saved (until an undo brings the object back).
    bool isDeleted() const;
    // Alive and not yet in an objects-did-change notice of its context: no observer has heard of it.
    bool awaitsInsertionNotice() const { return !has(KnownLive) && !has(Deleted); }

    QVariant primitiveValueForKey(const QString& key) const;
    // Attributes take their ObjectRecord types (numbers convert); a to-one takes an object value; a to-many a
    // list of object values. Raises NSInvalidArgumentException for an unknown key or an unfitting value.
    void setPrimitiveValueForKey(const QVariant& value, const QString& key);
    // Typed reads: a nil value reads as T{}. T may be a ManagedObject subclass pointer for a to-one key.
    template <class T> T primitive(const QString& key) const { return primitiveAt<T>(slotOf(key), key); }
    // The same through a key constant of the entity's class, which remembers its slot.
    void setPrimitiveValueForKey(const QVariant& value, const PropertyKey& key) {
        setPrimitiveValueAt(slotOf(key), value, key);
    }
    template <class T> T primitive(const PropertyKey& key) const { return primitiveAt<T>(slotOf(key), key); }
    // The setters' store: as setPrimitiveValueForKey stores the value's variant, without making one. False,
    // storing nothing, where the value must take that road (another kind of slot, a number the slot cannot hold
    // or one refused before, a context that refuses changes).
    template <class T, class Key> bool storePrimitive(const T& value, const Key& key);

    // To-many relationships.
    QList<ManagedObject*> objectsForKey(const QString& key) const;
    qsizetype countForKey(const QString& key) const;
    // One member that is not deleted, without copying the set; null when there is none.
    ManagedObject* anyLiveObjectForKey(const QString& key) const;
    bool containsObjectForKey(const QString& key, const ManagedObject* object) const;
    // Asks the memory ahead for where the object would sit in the to-many set of key, for work that will add it
    // soon: in a set of thousands (an account's legs, a journal's entries) that place is seldom in the cache.
    void prefetchMemberForKey(const PropertyKey& key, const ManagedObject* object) const;
    // The three mutators of a to-many relationship, each bracketed by the set-mutation change of key-value
    // observation (replacement, union, removal).
    void setObjectsForKey(const QString& key, const QList<ManagedObject*>& objects);
    void addObjectForKey(const QString& key, ManagedObject* object);
    void removeObjectForKey(const QString& key, ManagedObject* object);
    // The same, typed as the class of the relationship's destination entity (which the context guarantees: it
    // makes every object of an entity through the class registered for it).
    template <class T> QList<T*> membersForKey(const QString& key) const {
        const QList<ManagedObject*> objects = objectsForKey(key);
        QList<T*> out;
        out.reserve(objects.size());
        for (ManagedObject* o : objects)
            out.append(static_cast<T*>(o));
        return out;
    }
    template <class T> void setMembersForKey(const QString& key, const QList<T*>& members) {
        setObjectsForKey(key, QList<ManagedObject*>(members.begin(), members.end()));
    }
    // The members in place, in the order membersForKey lists them, without a list: good until the set next
    // changes. A register asks for the legs of every row's entry.
    template <class T> class MembersInPlace {
    public:
        class iterator {
        public:
            explicit iterator(ManagedObject* const* at) : m_at(at) {}
            T* operator*() const { return static_cast<T*>(*m_at); }
            iterator& operator++() {
                ++m_at;
                return *this;
            }
            bool operator==(const iterator&) const = default;

        private:
            ManagedObject* const* m_at;
        };
        MembersInPlace(ManagedObject* const* first, ManagedObject* const* last) : m_first(first), m_last(last) {}
        iterator begin() const { return iterator(m_first); }
        iterator end() const { return iterator(m_last); }
        qsizetype size() const { return m_last - m_first; }

    private:
        ManagedObject* const* m_first;
        ManagedObject* const* m_last;
    };
    template <class T> MembersInPlace<T> membersInPlace(const PropertyKey& key) const {
        const int slot = slotOf(key);
        const ObjectSet& members =
            set(m_layout->slot(slot).kind == SlotLayout::Kind::ToMany ? slot : relationshipSlot(key, true)); // raises
        return MembersInPlace<T>(members.begin(), members.end());
    }

    // Key-value coding.
    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    // The first of conventions().nilDefaults() that matches: its value through setValueForKey (so the key's
    // own setter runs), or nothing for an ignored key; any other key raises NSInvalidArgumentException.
    void setNilValueForKey(const QString& key) override;
    QString className() const override;

    // Change notifications, posted synchronously with the context as sender (Notifying).
    void postUpdateForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue);
    void postInsertForKey(const QString& key, const QList<ManagedObject*>& objects);
    void postRemoveForKey(const QString& key, const QList<ManagedObject*>& objects);

    // Hooks. Overrides call the base first.
    // After insertion: cached scalars are 0/NO and other attributes hold the model's defaults.
    virtual void awakeFromInsert() {}
    // After a load: nil cached scalars become 0/NO; companions are decoded into their transient values.
    virtual void awakeFromFetch();
    // Before a save of the object: companions are archived, cached scalars written back.
    virtual void willSave();
    // Called by deleteObject before the delete rules run, while the object is still whole.
    virtual void prepareForDeletion() {}
    // Undo and redo restore values without setter hooks; these run around each value restored, so an object
    // whose derived data depends on the value can have it recomputed.
    virtual void willRestoreValueForKey(const QString& key) { (void)key; }
    virtual void didRestoreValueForKey(const QString& key) { (void)key; }

    // Validation. validateValue is the per-key validator (default: valid); the model's own rules (required
    // values, denied deletes) are checked by validateForInsert/Update/Delete, which collect every error.
    virtual bool validateValue(const QString& key, QVariant* value, Error* error);
    virtual bool validateForInsert(Error* error);
    virtual bool validateForUpdate(Error* error);
    virtual bool validateForDelete(Error* error);
    // Deletes the object when the error's code and validation key are a pair in conventions().recoveries()
    // and answers true; otherwise false. An error without a validation key raises the conventions' assertion.
    virtual bool attemptRecoveryFromError(const Error& error);

    virtual const EntityConventions& conventions() const;
    // Ordering; the base orders by identity (the object serial), the last resort of every entity's compare.
    virtual int compare(const ManagedObject* other) const { return compareByIdentity(this, other); }
    static int compareByIdentity(const ManagedObject* a, const ManagedObject* b);

protected:
    // Primitive store made by a hook or derivation that must not count as a change (awakeFromFetch): no
    // undo, no change tracking, no observers. Attributes only.
    void setPrimitiveValueQuietly(const QVariant& value, const QString& key);

private:
    friend class ObjectContext;
    friend class GraphConsistency;
    friend class KeptSums;
    friend class TessaroMigrator;
    enum Flag : quint32 {
        InStore = 1u << 0,
        Deleted = 1u << 1,
        Changed = 1u << 2,
        InDirtyList = 1u << 3,
        InPendingList = 1u << 4,
        PendingUpdated = 1u << 5,
        // The last objects-did-change notification (or the load) saw the object alive.
        KnownLive = 1u << 6,
        // Its delete rules are being applied.
        Deleting = 1u << 7,
        // Inserted with undo registration on: the undo of its insertion brings it back.
        UndoableInsertion = 1u << 8,
        // Made in a cell of its entity's blocks, its slots behind it (SlotsInArena), so neither is freed alone.
        InArena = 1u << 9,
        SlotsInArena = 1u << 10,
        // Deleted with no undo registered: nothing will bring it back.
        DeletedForGood = 1u << 11,
        // Its part in the kept sums is taken away until the context next settles them.
        SumsPending = 1u << 12,
    };
    bool has(Flag f) const { return m_flags & f; }
    void setFlag(Flag f, bool on) { m_flags = on ? (m_flags | f) : (m_flags & ~quint32(f)); }

    int slotOf(const QString& key) const;
    int slotOf(const PropertyKey& key) const {
        const int slot = key.slotIn(m_layout->id());
        return slot >= 0 ? slot : rememberSlot(key);
    }
    int rememberSlot(const PropertyKey& key) const;
    template <class T> T primitiveAt(int slot, const QString& key) const;
    bool storeString(int slot, const QString& value);
    bool storeInteger(int slot, qint64 value);
    bool storeBool(int slot, bool value);
    bool storeDouble(int slot, double value);
    // A valid date only: an invalid one is nil to some and a value to others, as the caller's variant says.
    bool storeDate(int slot, const QDateTime& value);
    bool storeToOne(int slot, ManagedObject* target);
    // Whether a typed store may go ahead in a slot of that kind.
    bool storesTyped(int slot, SlotLayout::Kind kind) const;
    // A typed store's write: the kept sums told, the value written and counted, and, when it changed, the
    // change tracked and undone by putting back the old value as primitiveValueForKey gave it.
    template <class V, class Write> void writeTyped(int slot, bool wasNil, const V& old, bool changed, Write write);
    void setPrimitiveValueAt(int slot, const QVariant& value, const QString& key);
    int relationshipSlot(const QString& key, bool toMany) const;
    unsigned char* storage() { return m_storage; }
    const unsigned char* storage() const { return m_storage; }
    // A cold set is made by the first change, not by a read.
    const ObjectSet& set(int slot) const;
    ObjectSet& setToChange(int slot);

    // The primitive paths; "raw" changes touch one side only and are what undo records and replays.
    void setToOne(int slot, ManagedObject* target, bool notifyInverse);
    void insertMember(int slot, ManagedObject* member, bool notifyInverse);
    void removeMember(int slot, ManagedObject* member, bool notifyInverse);
    void rawSetAttribute(int slot, const QVariant& value);
    void rawSetToOne(int slot, ManagedObject* target);
    bool rawInsert(int slot, ManagedObject* member);
    bool rawRemove(int slot, ManagedObject* member);
    // Undo and redo: one side restored, with key-value observation and the change notification, no hooks.
    void restoreAttribute(int slot, const QVariant& value);
    void restoreToOne(int slot, ManagedObject* target);
    void restoreMembership(int slot, ManagedObject* member, bool insert);
    void setAttributesToDefaults();
    void clearRelationship(int slot);
    bool validateProperties(Error* error);
    // One side of a relationship changed on behalf of the other side, with key-value observation.
    static void linkSide(ManagedObject* owner, int slot, ManagedObject* member);
    static void unlinkSide(ManagedObject* owner, int slot, ManagedObject* member);
    void takeFromPreviousPartner(int slot, ManagedObject* object, const RelationshipDescription* inverse);
    void checkMember(int slot, const ManagedObject* member) const;

    const SlotLayout* m_layout; // of its entity in its context, which it tells
    unsigned char* m_storage;
    quint64 m_serial = 0;
    quint32 m_flags = 0;
};

template <class T, class Key> bool ManagedObject::storePrimitive(const T& value, const Key& key) {
    if constexpr (std::is_same_v<T, QString>)
        return storeString(slotOf(key), value);
    else if constexpr (std::is_same_v<T, bool>)
        return storeBool(slotOf(key), value);
    else if constexpr (std::is_same_v<T, double>)
        return storeDouble(slotOf(key), value);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return storeDate(slotOf(key), value);
    else if constexpr (std::is_integral_v<T> && (std::is_signed_v<T> || sizeof(T) < sizeof(qint64)))
        return storeInteger(slotOf(key), qint64(value));
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<ManagedObject, std::remove_pointer_t<T>>)
        return storeToOne(slotOf(key), const_cast<ManagedObject*>(static_cast<const ManagedObject*>(value)));
    else
        return false;
}

template <class T> T ManagedObject::primitiveAt(int slot, const QString& key) const {
    // Typed reads go straight to the slot where its kind holds T without conversion rules of its own; anything
    // else (doubles read as integers, transformables, lists) takes the variant road and its conversions.
    const SlotLayout::Slot& s = m_layout->slot(slot);
    // Null only for a cold slot whose object holds none of its cold values: nil, read as such below.
    const unsigned char* at = SlotLayout::where(m_storage, s);
    using K = SlotLayout::Kind;
    if constexpr (std::is_pointer_v<T> && std::is_base_of_v<ManagedObject, std::remove_pointer_t<T>>) {
        if (s.kind == K::ToOne) {
            ManagedObject* target = m_layout->toOne(m_storage, slot);
            // Targets are nearly always of exactly the class asked for, which needs no hierarchy walk; the same
            // type's description is most often the same object, which needs no comparison of names either.
            if (!target)
                return nullptr;
            const std::type_info& type = typeid(*target);
            if (&type == &typeid(std::remove_pointer_t<T>) || type == typeid(std::remove_pointer_t<T>))
                return static_cast<T>(target);
            return dynamic_cast<T>(static_cast<Object*>(target));
        }
        return objectAs<std::remove_pointer_t<T>>(primitiveValueForKey(key));
    } else if constexpr (std::is_same_v<T, QVariant>) {
        return primitiveValueForKey(key);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        const bool integral = s.kind == K::Int16 || s.kind == K::Int32 || s.kind == K::Int64 || s.kind == K::Bool;
        if (integral || (s.kind == K::Double && std::is_floating_point_v<T>)) {
            if (m_layout->isNil(m_storage, slot))
                return T{};
            qint64 n = 0;
            switch (s.kind) {
            case K::Int16:
                n = *reinterpret_cast<const qint16*>(at);
                break;
            case K::Int32:
                n = *reinterpret_cast<const qint32*>(at);
                break;
            case K::Int64:
                n = *reinterpret_cast<const qint64*>(at);
                break;
            case K::Bool:
                n = *at ? 1 : 0;
                break;
            default: {
                double d;
                std::memcpy(&d, at, sizeof d);
                if constexpr (std::is_floating_point_v<T>)
                    return T(d);
            }
            }
            if constexpr (std::is_enum_v<T>)
                return static_cast<T>(static_cast<std::underlying_type_t<T>>(n));
            else
                return static_cast<T>(n);
        }
        if constexpr (std::is_enum_v<T>)
            return static_cast<T>(primitiveValueForKey(key).template value<std::underlying_type_t<T>>());
        else
            return primitiveValueForKey(key).template value<T>();
    } else {
        constexpr K wanted = std::is_same_v<T, QString>      ? K::String
                             : std::is_same_v<T, QDateTime>  ? K::Date
                             : std::is_same_v<T, QByteArray> ? K::Bytes
                             : std::is_same_v<T, Decimal>    ? K::Decimal
                                                             : K::Variant;
        if (wanted != K::Variant && s.kind == wanted) {
            if (m_layout->isNil(m_storage, slot))
                return T{};
            if constexpr (std::is_same_v<T, Decimal>) {
                Decimal d;
                std::memcpy(static_cast<void*>(&d), at, sizeof d);
                return d;
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                return *reinterpret_cast<const T*>(at);
            } else if constexpr (std::is_same_v<T, QString>) {
                return m_layout->string(m_storage, s);
            } else if constexpr (wanted != K::Variant) {
                return *SlotLayout::box<T>(m_storage, s);
            }
        }
        return primitiveValueForKey(key).template value<T>();
    }
}

} // namespace wf
