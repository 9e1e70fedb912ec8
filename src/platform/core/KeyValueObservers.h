#pragma once

#include "platform/core/KeyValueObserving.h"

#include <QHash>
#include <vector>

namespace wf {

// One observer; shared with its token so that removal and the owner's death are both safe.
struct KeyValueObserverSlot {
    Object* owner = nullptr; // null once removed or once the owner is gone
    QString key;
    KeyValueCallback callback;
};

// The observers and pending changes of one object, allocated only while it is observed.
class KeyValueObservers {
public:
    static ObservationToken add(Object& owner, const QString& key, KeyValueCallback callback);
    static void remove(KeyValueObserverSlot& slot);
    static void willChange(Object& owner, const QString& key, const SetMutation* mutation, const QVariantList& objects);
    static void didChange(Object& owner, const QString& key);
    // Drops a pending change without telling anyone (the setter raised).
    static void abandonChange(Object& owner, const QString& key);
    static void ownerDestroyed(Object& owner);

private:
    struct Pending {
        int depth = 0;
        KeyValueChange change;
    };
    class DeliveryScope;

    explicit KeyValueObservers(Object* owner) : m_owner(owner) {}
    bool isObserved(const QString& key) const;
    QStringList changedKeys(const QString& key) const;
    void deliver(const std::vector<KeyValueChange>& changes);
    void releaseIfUnused();

    Object* m_owner;
    std::vector<std::shared_ptr<KeyValueObserverSlot>> m_slots;
    QHash<QString, Pending> m_pending;
    int m_delivering = 0;
};

} // namespace wf
