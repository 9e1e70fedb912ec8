#pragma once

#include "platform/core/Object.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace wf {

// The keys a class answers through key-value coding, with the keys each depends on. A class's
// table starts as a copy of its parent's, so lookups never walk the hierarchy.
class KeyValueTable {
public:
    struct Accessor {
        std::function<QVariant(const Object&)> get;
        std::function<void(Object&, const QVariant&)> set; // null for a read-only key
        bool scalar = false;                               // a nil value goes to setNilValueForKey
        bool notifiesAutomatically = true;                 // setValueForKey brackets the setter
    };

    KeyValueTable() = default;
    explicit KeyValueTable(const KeyValueTable* parent);

    const Accessor* find(const QString& key) const {
        auto it = m_accessors.constFind(key);
        return it == m_accessors.constEnd() ? nullptr : &*it;
    }
    QStringList keys() const { return m_accessors.keys(); }
    // The keys whose values change when `key` changes, through dependencies of any depth.
    const QStringList& keysAffectedBy(const QString& key) const;

protected:
    void add(const QString& key, Accessor accessor) { m_accessors.insert(key, std::move(accessor)); }
    void addDependency(const QString& key, const QStringList& affectingKeys);
    Accessor* findMutable(const QString& key);

private:
    void rebuildAffected();

    QHash<QString, Accessor> m_accessors;
    // key → the keys it depends on, in registration order so that dependents are told in that order
    std::vector<std::pair<QString, QStringList>> m_dependencies;
    QHash<QString, QStringList> m_affected; // key → the keys depending on it, transitively
};

namespace keyvalue_detail {

template <class V>
constexpr bool isObjectPointer =
    std::is_pointer_v<V>&& std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<V>>>;

template <class V> QVariant toVariant(const V& v) {
    if constexpr (isObjectPointer<V>)
        return objectValue(const_cast<Object*>(static_cast<const Object*>(v)));
    else if constexpr (std::is_same_v<V, QVariant>)
        return v;
    else if constexpr (std::is_enum_v<V>)
        return QVariant::fromValue(static_cast<std::underlying_type_t<V>>(v));
    else
        return QVariant::fromValue(v);
}

template <class V> V fromVariant(const QVariant& v) {
    if constexpr (isObjectPointer<V>)
        return objectAs<std::remove_cv_t<std::remove_pointer_t<V>>>(v);
    else if constexpr (std::is_same_v<V, QVariant>)
        return v;
    else if constexpr (std::is_enum_v<V>)
        return static_cast<V>(v.value<std::underlying_type_t<V>>());
    else
        return v.value<V>();
}

// A setter is a member function taking one value, or a callable (T&, const QVariant&).
template <class F> struct SetterValue { using type = QVariant; };
template <class R, class C, class P> struct SetterValue<R (C::*)(P)> { using type = std::decay_t<P>; };
template <class R, class C, class P> struct SetterValue<R (C::*)(P) noexcept> { using type = std::decay_t<P>; };

} // namespace keyvalue_detail

enum class KeyNotification { Automatic, Manual };

// Builds the table of class T once, in a function-local static that subclasses extend:
//
//   const KeyValueTable& Account::staticKeyTable() {
//       static const KeyTable<Account> table = KeyTable<Account>(&Base::staticKeyTable())
//           .property("name", &Account::name, &Account::setName)
//           .property("balance", &Account::balance)
//           .dependsOn("displayName", {"name", "number"});
//       return table;
//   }
//   const KeyValueTable& keyTable() const override { return staticKeyTable(); }
//
// Getters are const member functions or callables (const T&) answering any value; setters are
// member functions taking one value or callables (T&, const QVariant&). Arithmetic and enum
// setter values are scalars: a nil value for them goes to setNilValueForKey.
template <class T> class KeyTable : public KeyValueTable {
public:
    explicit KeyTable(const KeyValueTable* parent = nullptr) : KeyValueTable(parent) {}

    template <class Get> KeyTable& property(const QString& key, Get getter) {
        Accessor a;
        a.get = makeGetter(std::move(getter));
        add(key, std::move(a));
        return *this;
    }

    template <class Get, class Set>
    KeyTable& property(const QString& key, Get getter, Set setter,
                       KeyNotification notification = KeyNotification::Automatic) {
        using Value = typename keyvalue_detail::SetterValue<Set>::type;
        Accessor a;
        a.get = makeGetter(std::move(getter));
        a.set = [setter](Object& object, const QVariant& value) {
            T& self = static_cast<T&>(object);
            if constexpr (std::is_member_function_pointer_v<Set>)
                (self.*setter)(keyvalue_detail::fromVariant<Value>(value));
            else
                std::invoke(setter, self, value);
        };
        a.scalar = std::is_arithmetic_v<Value> || std::is_enum_v<Value>;
        a.notifiesAutomatically = notification == KeyNotification::Automatic;
        add(key, std::move(a));
        return *this;
    }

    // Turns automatic notification of an inherited key on or off.
    KeyTable& notification(const QString& key, KeyNotification notification) {
        if (Accessor* a = findMutable(key))
            a->notifiesAutomatically = notification == KeyNotification::Automatic;
        return *this;
    }

    // Observers of `key` are told when any of `affectingKeys` changes.
    KeyTable& dependsOn(const QString& key, const QStringList& affectingKeys) {
        addDependency(key, affectingKeys);
        return *this;
    }

private:
    template <class Get> static std::function<QVariant(const Object&)> makeGetter(Get getter) {
        return [getter](const Object& object) -> QVariant {
            const T& self = static_cast<const T&>(object);
            using Result = std::decay_t<std::invoke_result_t<Get, const T&>>;
            return keyvalue_detail::toVariant<Result>(std::invoke(getter, self));
        };
    }
};

} // namespace wf
