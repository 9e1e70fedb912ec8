#pragma once

#include "platform/core/KeyValueCoding.h"
#include "platform/core/KeyValueObserving.h"

#include <QMetaType>
#include <QVariant>

namespace wf {

class KeyValueTable;
class KeyValueObservers;

// Base of every object that travels as an object value (id) inside a QVariant:
// managed objects, currencies, key-value observable objects.
//
// Key-value access goes through the class's accessor table (keyTable(), see KeyValueTable.h);
// subclasses with dynamic properties override valueForKey/setValueForKey instead. Observer data
// lives out of line and exists only while the object is observed.
class Object {
public:
    Object() = default;
    // Observers belong to one object: a copy starts unobserved.
    Object(const Object&) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    // The class name used in exception reasons.
    virtual QString className() const;
    // The accessor table of the object's class. Each class with keys gives a static
    // staticKeyTable() built on its parent's and answers it here; the root table is empty.
    static const KeyValueTable& staticKeyTable();
    virtual const KeyValueTable& keyTable() const { return staticKeyTable(); }

    virtual QVariant valueForKey(const QString& key) const;
    // A nil value for a scalar key goes to setNilValueForKey; keys with automatic notification are
    // bracketed by will/didChangeValueForKey.
    virtual void setValueForKey(const QVariant& value, const QString& key);
    // Raises NSInvalidArgumentException.
    virtual void setNilValueForKey(const QString& key);
    // Raise NSUnknownKeyException.
    virtual QVariant valueForUndefinedKey(const QString& key) const;
    virtual void setValueForUndefinedKey(const QVariant& value, const QString& key);

    QVariant valueForKeyPath(const QString& keyPath) const;
    void setValueForKeyPath(const QVariant& value, const QString& keyPath);

    // Observers of a key are told at the did-change of the outermost will/did pair of that key, and
    // also when a key it depends on changes (KeyTable::dependsOn). Observers may add or remove
    // observers, themselves included, while being told.
    ObservationToken addObserver(const QString& key, KeyValueCallback callback);
    bool hasObservers() const { return m_observers != nullptr; }

    void willChangeValueForKey(const QString& key);
    void didChangeValueForKey(const QString& key);
    void willChangeValueForKey(const QString& key, SetMutation mutation, const QVariantList& objects);
    void didChangeValueForKey(const QString& key, SetMutation mutation, const QVariantList& objects);

private:
    friend class KeyValueObservers;
    KeyValueObservers* m_observers = nullptr;
};

} // namespace wf

Q_DECLARE_METATYPE(wf::Object*)

namespace wf {

inline QVariant objectValue(Object* object) { return object ? QVariant::fromValue<Object*>(object) : QVariant(); }

inline Object* toObject(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<Object*>() ? value.value<Object*>() : nullptr;
}

template <class T> T* objectAs(const QVariant& value) { return dynamic_cast<T*>(toObject(value)); }

} // namespace wf
