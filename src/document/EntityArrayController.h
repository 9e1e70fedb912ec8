#pragma once

#include <QList>
#include <QString>

namespace wf {

class ManagedObject;
class ObjectContext;

// The objects of one entity of a context, arranged in object-id order, as the element containers of the
// document's plain C++ element API (there is no scripting transport on this platform).
class EntityArrayController {
public:
    EntityArrayController(ObjectContext& context, QString entityName);

    const QString& entityName() const { return m_entityName; }
    // Fetched anew on every call: deleted objects are gone, new ones in their place by id.
    QList<ManagedObject*> arrangedObjects() const;
    // Null when the index is out of range.
    ManagedObject* objectAtIndex(qsizetype index) const;
    // -1 when the object is not arranged here.
    qsizetype indexOfObject(const ManagedObject* object) const;
    // A new object of the controller's entity (or a sub-entity); null for any other entity.
    ManagedObject* insertNewObject(const QString& entityName);
    // Deletes the object at the index; false when there is none.
    bool removeObjectAtIndex(qsizetype index);

private:
    ObjectContext& m_context;
    QString m_entityName;
};

} // namespace wf
