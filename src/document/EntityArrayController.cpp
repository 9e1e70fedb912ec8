/*
 * Gives access by index to the objects of one entity, with insertion and removal. Each lookup
 * fetches and sorts the entity again, so an index holds only until objects are added or deleted,
 * and a loop over objectAtIndex pays for a fetch at every step.
 */
#include "document/EntityArrayController.h"

#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>

namespace wf {

EntityArrayController::EntityArrayController(ObjectContext& context, QString entityName)
    : m_context(context), m_entityName(std::move(entityName)) {}

QList<ManagedObject*> EntityArrayController::arrangedObjects() const {
    QList<ManagedObject*> objects = m_context.executeFetch(FetchRequest(m_entityName));
    std::sort(objects.begin(), objects.end(),
              [](const ManagedObject* a, const ManagedObject* b) { return a->serial() < b->serial(); });
    return objects;
}

ManagedObject* EntityArrayController::objectAtIndex(qsizetype index) const {
    const QList<ManagedObject*> objects = arrangedObjects();
    return index >= 0 && index < objects.size() ? objects[index] : nullptr;
}

qsizetype EntityArrayController::indexOfObject(const ManagedObject* object) const {
    // The cast only fits the list's element type: the pointer is compared, not followed.
    return arrangedObjects().indexOf(const_cast<ManagedObject*>(object));
}

ManagedObject* EntityArrayController::insertNewObject(const QString& entityName) {
    const EntityDescription* entity = m_context.model().entity(entityName);
    const EntityDescription* mine = m_context.model().entity(m_entityName);
    // An abstract entity can have no objects of its own, so it is refused even when it is the
    // controller's.
    if (!entity || !mine || entity->isAbstract() || !entity->isKindOf(mine))
        return nullptr;
    return m_context.insert(entityName);
}

bool EntityArrayController::removeObjectAtIndex(qsizetype index) {
    ManagedObject* object = objectAtIndex(index);
    if (!object)
        return false;
    m_context.deleteObject(object);
    return true;
}

} // namespace wf
