/*
 * Serves key-value reads and writes from the accessor table that keyTable() answers, and passes
 * change notices to KeyValueObservers. A write looks up the key, turns aside to the undefined-key
 * or nil handler where needed, and calls the setter, bracketed by a will and did change if the key
 * notifies automatically. While m_observers is null, changes cost no more than a pointer test.
 */
#include "platform/core/Object.h"

#include "platform/core/Exception.h"
#include "platform/core/KeyValueObservers.h"
#include "platform/core/KeyValueTable.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace wf {

// Subclass parts are already gone when this runs, so virtual calls made on the object from here
// reach the versions of Object itself.
Object::~Object() {
    if (m_observers)
        KeyValueObservers::ownerDestroyed(*this);
}

// Uses the dynamic type, so a subclass is named without an override: wf::Ledger gives Ledger.
// Template names keep their qualifiers, since a cut at the last :: could fall inside an argument.
QString Object::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates with malloc, hence std::free as deleter; on failure the mangled name
    // is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    // Unqualified, as the reasons of key-value exceptions name classes.
    if (!name.contains(QLatin1Char('<')))
        name = name.section(QLatin1String("::"), -1);
    return name;
}

const KeyValueTable& Object::staticKeyTable() {
    static const KeyValueTable root;
    return root;
}

// A key whose accessor has no getter is treated like an unknown one.
QVariant Object::valueForKey(const QString& key) const {
    const KeyValueTable::Accessor* accessor = keyTable().find(key);
    if (!accessor || !accessor->get)
        return valueForUndefinedKey(key);
    return accessor->get(*this);
}

void Object::setValueForKey(const QVariant& value, const QString& key) {
    const KeyValueTable::Accessor* accessor = keyTable().find(key);
    if (!accessor || !accessor->set)
        return setValueForUndefinedKey(value, key);
    // An invalid QVariant stands for nil; for keys that are not scalar it goes on to the setter.
    if (!value.isValid() && accessor->scalar)
        return setNilValueForKey(key);
    if (!accessor->notifiesAutomatically || !m_observers)
        return accessor->set(*this, value);
    willChangeValueForKey(key);
    // A setter that throws must not leave the change open, so it is abandoned before the exception
    // travels on.
    try {
        accessor->set(*this, value);
    } catch (...) {
        KeyValueObservers::abandonChange(*this, key);
        throw;
    }
    didChangeValueForKey(key);
}

void Object::setNilValueForKey(const QString& key) {
    Exception::raise(ExceptionName::InvalidArgument,
                     QStringLiteral("[<%1> setNilValueForKey]: could not set nil as the value for the key %2.")
                         .arg(className(), key));
}

QVariant Object::valueForUndefinedKey(const QString& key) const {
    Exception::raise(
        ExceptionName::UndefinedKey,
        QStringLiteral("[<%1> valueForUndefinedKey:]: this class is not key value coding-compliant for the key %2.")
            .arg(className(), key),
        {{QStringLiteral("NSUnknownUserInfoKey"), key}});
}

void Object::setValueForUndefinedKey(const QVariant&, const QString& key) {
    Exception::raise(
        ExceptionName::UndefinedKey,
        QStringLiteral("[<%1> setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key %2.")
            .arg(className(), key),
        {{QStringLiteral("NSUnknownUserInfoKey"), key}});
}

QVariant Object::valueForKeyPath(const QString& keyPath) const {
    return wf::valueForKeyPath(objectValue(const_cast<Object*>(this)), keyPath);
}

void Object::setValueForKeyPath(const QVariant& value, const QString& keyPath) {
    wf::setValueForKeyPath(objectValue(this), value, keyPath);
}

ObservationToken Object::addObserver(const QString& key, KeyValueCallback callback) {
    return KeyValueObservers::add(*this, key, std::move(callback));
}

void Object::willChangeValueForKey(const QString& key) {
    if (m_observers)
        KeyValueObservers::willChange(*this, key, nullptr, {});
}

void Object::didChangeValueForKey(const QString& key) {
    if (m_observers)
        KeyValueObservers::didChange(*this, key);
}

// A non-null mutation pointer marks a set change; the plain overload passes null.
void Object::willChangeValueForKey(const QString& key, SetMutation mutation, const QVariantList& objects) {
    if (m_observers)
        KeyValueObservers::willChange(*this, key, &mutation, objects);
}

void Object::didChangeValueForKey(const QString& key, SetMutation, const QVariantList&) {
    if (m_observers)
        KeyValueObservers::didChange(*this, key);
}

} // namespace wf
