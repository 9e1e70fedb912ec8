#include "platform/store/GraphConsistency.h"

#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/RelationshipDescription.h"
#include "platform/store/SlotLayout.h"

namespace wf {

namespace {

bool answers(const ManagedObject* target, const RelationshipDescription* inverse, const ManagedObject* owner) {
    if (inverse->isToMany())
        return target->containsObjectForKey(inverse->name(), owner);
    return target->primitive<ManagedObject*>(inverse->name()) == owner;
}

} // namespace

// By slot, never by key: a search runs this over every object of a book. An inherited property keeps its slot in
// every sub-entity, so the inverse's slot holds for any object the relationship may name.
QList<RelationshipFault> GraphConsistency::faults(const ManagedObject& object) {
    QList<RelationshipFault> found;
    if (object.isDeleted())
        return found;
    auto* self = const_cast<ManagedObject*>(&object);
    const auto answered = [self](const ManagedObject* target, const RelationshipDescription* inverse) {
        if (inverse->isToMany())
            return target->set(inverse->slot()).contains(self);
        return target->m_layout->toOne(target->m_storage, inverse->slot()) == self;
    };
    for (const RelationshipDescription* rel : object.entity()->relationships()) {
        const RelationshipDescription* inverse = rel->inverse();
        if (!inverse)
            continue;
        if (rel->isToMany()) {
            for (ManagedObject* member : object.set(rel->slot()))
                if (!member->isDeleted() && !answered(member, inverse))
                    found.append({self, rel->name(), member});
        } else if (ManagedObject* target = object.m_layout->toOne(object.m_storage, rel->slot())) {
            if (!target->isDeleted() && !answered(target, inverse))
                found.append({self, rel->name(), target});
        }
    }
    return found;
}

void GraphConsistency::mend(const RelationshipFault& fault) {
    ManagedObject* object = fault.object;
    ManagedObject* target = fault.target;
    if (!object || !target || object->isDeleted() || target->isDeleted())
        return;
    const RelationshipDescription* rel = object->entity()->relationship(fault.key);
    const RelationshipDescription* inverse = rel ? rel->inverse() : nullptr;
    if (!inverse || answers(target, inverse, object))
        return;
    const int inverseSlot = target->slotOf(inverse->name());
    if (!rel->isToMany()) {
        // The to-one is the truth: its target takes the object in.
        if (inverse->isToMany())
            target->restoreMembership(inverseSlot, object, true);
        else
            target->restoreToOne(inverseSlot, object);
    } else if (inverse->isToMany()) {
        target->restoreMembership(inverseSlot, object, true);
    } else {
        // The member's own to-one names another owner (or none): the list gives it up.
        object->restoreMembership(object->slotOf(fault.key), target, false);
    }
}

void GraphConsistency::setOneSide(ManagedObject& object, const QString& key, ManagedObject* target) {
    const RelationshipDescription* rel = object.entity()->relationship(key);
    if (!rel)
        return;
    const int slot = object.slotOf(key);
    if (rel->isToMany())
        object.restoreMembership(slot, target, true);
    else
        object.restoreToOne(slot, target);
}

} // namespace wf
