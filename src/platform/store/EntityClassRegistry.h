#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>

namespace wf {

class EntityDescription;
class ManagedObject;
class ObjectContext;

// Which C++ class makes the objects of an entity, by the class name that the object model gives. A context
// refuses to make an object whose class is not registered.
//
//   EntityClassRegistry::shared().registerClass<Currency>(QStringLiteral("Currency"));
class EntityClassRegistry {
public:
    using Factory = std::function<std::unique_ptr<ManagedObject>(const EntityDescription*, ObjectContext*)>;
    // Makes an object of the class in memory given (of size bytes, aligned for any type): how a context makes the
    // objects of a book it opens, those of one entity side by side.
    // A class may name the keys its objects seldom hold, as a static seldomKeys(): its objects then spend room on
    // them only once they hold one (SlotLayout).
    struct Placement {
        size_t size;
        ManagedObject* (*make)(void* at, const EntityDescription*, ObjectContext*);
        QStringList seldomKeys;
    };

    static EntityClassRegistry& shared();

    void registerClass(const QString& className, Factory factory);
    template <class T> void registerClass(const QString& className) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        registerClass(className, [](const EntityDescription* entity, ObjectContext* context) {
            return std::unique_ptr<ManagedObject>(new T(entity, context));
        });
        Placement placement{sizeof(T),
                            [](void* at, const EntityDescription* entity, ObjectContext* context) -> ManagedObject* {
                                return new (at) T(entity, context);
                            },
                            {}};
        if constexpr (requires { T::seldomKeys(); })
            placement.seldomKeys = T::seldomKeys();
        m_placements.insert(className, placement);
    }
    bool contains(const QString& className) const { return m_factories.contains(className); }
    // Null when the class is not registered.
    const Factory* factory(const QString& className) const;
    // Null when the class was registered by a factory alone.
    const Placement* placement(const QString& className) const;

private:
    QHash<QString, Factory> m_factories;
    QHash<QString, Placement> m_placements;
};

} // namespace wf
