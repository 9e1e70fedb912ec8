#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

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

    static EntityClassRegistry& shared();

    void registerClass(const QString& className, Factory factory);
    template <class T> void registerClass(const QString& className) {
        registerClass(className, [](const EntityDescription* entity, ObjectContext* context) {
            return std::unique_ptr<ManagedObject>(new T(entity, context));
        });
    }
    bool contains(const QString& className) const { return m_factories.contains(className); }
    // Null when the class is not registered.
    const Factory* factory(const QString& className) const;

private:
    QHash<QString, Factory> m_factories;
};

} // namespace wf
