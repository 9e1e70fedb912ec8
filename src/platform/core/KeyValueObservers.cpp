/*
 * Tells observers about changes to an object's keys, through a store that hangs off the object. A
 * setter calls willChange, changes the value and then calls didChange, or abandonChange if it gave
 * up; the calls must pair up, since each pending key counts its depth. willChange keeps the old
 * value, and didChange completes the change and delivers it. Callbacks may remove observers or
 * destroy the owner, so a slot's null owner marks it as dead, and the store is deleted only when
 * no delivery is running.
 */
#include "platform/core/KeyValueObservers.h"

#include "platform/core/KeyValueMembership.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Object.h"

#include <algorithm>

namespace wf {

namespace {

QVariantList asList(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        QVariantList list;
        for (const QString& s : value.toStringList())
            list.append(s);
        return list;
    }
    // A nil value becomes an empty list, so a union on an unset key reports all its objects as
    // added.
    return value.toList();
}

// Members of `values` that are (or are not) in `other`.
QVariantList filtered(const QVariantList& values, const QVariantList& other, bool keepMembers) {
    const KeyValueMembership members(other);
    QVariantList result;
    for (const QVariant& v : values) {
        if (members.contains(v) == keepMembers)
            result.append(v);
    }
    return result;
}

// Runs before the mutation and works out its effect from the present members. With 1, 2 current
// and 2, 3 given, union adds 3, minus removes 2, intersect removes 1, and set removes 1 and adds
// 3.
KeyValueChange setMutationChange(const QVariantList& current, SetMutation mutation, const QVariantList& objects) {
    KeyValueChange change;
    switch (mutation) {
    case SetMutation::Union:
        change.kind = KeyValueChangeKind::Insertion;
        change.newValue = filtered(objects, current, false);
        break;
    case SetMutation::Minus:
        change.kind = KeyValueChangeKind::Removal;
        change.oldValue = filtered(objects, current, true);
        break;
    case SetMutation::Intersect:
        change.kind = KeyValueChangeKind::Removal;
        change.oldValue = filtered(current, objects, false);
        break;
    case SetMutation::Set:
        change.kind = KeyValueChangeKind::Replacement;
        change.oldValue = filtered(current, objects, false);
        change.newValue = filtered(objects, current, false);
        break;
    }
    return change;
}

} // namespace

// Keeps the store alive while observers run: one of them may destroy the owner or remove the last
// observer, and the store is released only once the outermost delivery is over.
class KeyValueObservers::DeliveryScope {
public:
    explicit DeliveryScope(KeyValueObservers* store) : m_store(store) { ++m_store->m_delivering; }
    ~DeliveryScope() {
        if (--m_store->m_delivering > 0)
            return;
        // ownerDestroyed has already detached the store and left it to this scope to delete.
        if (!m_store->m_owner)
            delete m_store;
        else
            m_store->releaseIfUnused();
    }

private:
    KeyValueObservers* m_store;
};

ObservationToken KeyValueObservers::add(Object& owner, const QString& key, KeyValueCallback callback) {
    if (!owner.m_observers)
        owner.m_observers = new KeyValueObservers(&owner);
    auto slot = std::make_shared<KeyValueObserverSlot>(KeyValueObserverSlot{&owner, key, std::move(callback)});
    owner.m_observers->m_slots.push_back(slot);
    // The token shares the slot with the store, and dropping the token ends the observation, so
    // the caller has to keep it.
    return ObservationToken(std::move(slot));
}

void KeyValueObservers::remove(KeyValueObserverSlot& slot) {
    Object* owner = slot.owner;
    // Cleared before anything else: a delivery that still holds this slot then skips it, and a
    // second removal returns early.
    slot.owner = nullptr;
    if (!owner || !owner->m_observers)
        return;
    KeyValueObservers* store = owner->m_observers;
    auto& all = store->m_slots;
    all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& s) { return s.get() == &slot; }), all.end());
    store->releaseIfUnused();
}

// Needs an owner that has a store. Clearing the slots' owners turns outstanding tokens inactive,
// so their later removal does not touch the dead object.
void KeyValueObservers::ownerDestroyed(Object& owner) {
    KeyValueObservers* store = owner.m_observers;
    owner.m_observers = nullptr;
    for (const auto& slot : store->m_slots)
        slot->owner = nullptr;
    store->m_slots.clear();
    store->m_owner = nullptr;
    if (store->m_delivering == 0)
        delete store;
}

bool KeyValueObservers::isObserved(const QString& key) const {
    return std::any_of(m_slots.begin(), m_slots.end(), [&](const auto& s) { return s->key == key; });
}

// The key itself comes first, then the keys derived from it, which change along with it.
QStringList KeyValueObservers::changedKeys(const QString& key) const {
    QStringList keys{key};
    keys += m_owner->keyTable().keysAffectedBy(key);
    return keys;
}

void KeyValueObservers::willChange(Object& owner, const QString& key, const SetMutation* mutation,
                                   const QVariantList& objects) {
    KeyValueObservers* store = owner.m_observers;
    if (!store)
        return;
    for (const QString& k : store->changedKeys(key)) {
        auto it = store->m_pending.find(k);
        if (it != store->m_pending.end()) {
            ++it->depth; // nested: the outermost pair tells, with the oldest value
            continue;
        }
        // Without a pending entry didChange passes over the key, so an observer added between the
        // two calls does not hear of this change.
        if (!store->isObserved(k))
            continue;
        Pending pending;
        pending.depth = 1;
        // Only the mutated set is told as added and removed objects; keys derived from it report
        // their whole value before and after.
        if (mutation && k == key)
            pending.change = setMutationChange(asList(owner.valueForKey(k)), *mutation, objects);
        else
            pending.change.oldValue = owner.valueForKey(k);
        pending.change.object = &owner;
        pending.change.key = k;
        store->m_pending.insert(k, std::move(pending));
    }
}

void KeyValueObservers::didChange(Object& owner, const QString& key) {
    KeyValueObservers* store = owner.m_observers;
    if (!store)
        return;
    DeliveryScope scope(store);
    // Collected completely before any callback runs, because a callback may change the owner again
    // or destroy it, and its values could no longer be read.
    std::vector<KeyValueChange> changes;
    for (const QString& k : store->changedKeys(key)) {
        auto it = store->m_pending.find(k);
        if (it == store->m_pending.end() || --it->depth > 0)
            continue;
        KeyValueChange change = std::move(it->change);
        store->m_pending.erase(it);
        // The other kinds had their lists worked out in willChange.
        if (change.kind == KeyValueChangeKind::Setting)
            change.newValue = owner.valueForKey(k);
        changes.push_back(std::move(change));
    }
    store->deliver(changes);
}

// Takes back one level only: inside an outer pair the entry stays, and the outer didChange still
// tells.
void KeyValueObservers::abandonChange(Object& owner, const QString& key) {
    KeyValueObservers* store = owner.m_observers;
    if (!store)
        return;
    for (const QString& k : store->changedKeys(key)) {
        auto it = store->m_pending.find(k);
        if (it != store->m_pending.end() && --it->depth == 0)
            store->m_pending.erase(it);
    }
    // The last observer may have gone while the change was pending, which kept the store alive
    // until now.
    store->releaseIfUnused();
}

void KeyValueObservers::deliver(const std::vector<KeyValueChange>& changes) {
    for (const KeyValueChange& change : changes) {
        // Callbacks may add or remove slots, which would invalidate a walk over m_slots. The
        // shared pointers also keep a callback alive while it removes itself.
        std::vector<std::shared_ptr<KeyValueObserverSlot>> targets;
        for (const auto& slot : m_slots) {
            if (slot->key == change.key)
                targets.push_back(slot);
        }
        for (const auto& slot : targets) {
            if (slot->owner) // skips observers removed by an earlier one
                slot->callback(change);
        }
    }
}

// Pending entries hold the store, because their closing call must still find them. It may delete
// the store, so a caller must not touch it afterwards.
void KeyValueObservers::releaseIfUnused() {
    if (m_delivering > 0 || !m_slots.empty() || !m_pending.isEmpty() || !m_owner)
        return;
    m_owner->m_observers = nullptr;
    delete this;
}

} // namespace wf
