#pragma once

#include <QMetaType>
#include <QVariant>

namespace wf {

// Base of every object that travels as an object value (id) inside a QVariant:
// managed objects, currencies, key-value observable objects.
class Object {
public:
    virtual ~Object() = default;
};

} // namespace wf

Q_DECLARE_METATYPE(wf::Object*)

namespace wf {

inline QVariant objectValue(Object* object) {
    return object ? QVariant::fromValue<Object*>(object) : QVariant();
}

inline Object* toObject(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<Object*>() ? value.value<Object*>() : nullptr;
}

template <class T> T* objectAs(const QVariant& value) { return dynamic_cast<T*>(toObject(value)); }

} // namespace wf
