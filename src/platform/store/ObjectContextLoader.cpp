/*
 * Builds a context's objects while a store is read, then ties them together. beginObject appends a
 * new object and leaves it in m_current, where the header's setters put the values. adopt needs
 * all objects in place: it gives out serials and flags, then sets to-one pointers, then fills
 * to-many sets. References name objects by position in m_objects, so that order must hold until
 * adopt is done.
 */
#include "platform/store/ObjectContextLoader.h"

#include "platform/core/ParallelParts.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/RelationshipDescription.h"

namespace wf {

void ObjectContext::Loader::adopt() {
    constexpr size_t PartSize = size_t(1) << 15;
    std::vector<OwnedObject>& objects = m_context.m_objects;
    inParts(objects.size(), partsFor(objects.size(), PartSize), [&](size_t, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            objects[i]->m_serial = serialAt(quint32(i));
            objects[i]->m_flags |= ManagedObject::InStore | ManagedObject::KnownLive;
        }
    });
    const References& toOnes = this->toOnes();
    inParts(
        toOnes.size(), partsFor(toOnes.size(), PartSize),
        [&](size_t, size_t from, size_t to) {
            RelationshipSlots slotsOf(false);
            for (size_t i = from; i < to; ++i) {
                const Reference& r = toOnes[i];
                ManagedObject* owner = objects[r.owner].get();
                owner->m_layout->setToOne(owner->m_storage, slotsOf.of(owner, r.recordIndex), objects[r.target].get());
            }
        },
        ownersWhole(toOnes));
    const References& members = this->members();
    inParts(
        members.size(), partsFor(members.size(), PartSize),
        [&](size_t, size_t from, size_t to) {
            RelationshipSlots slotsOf(true);
            // Takes one run of equal owner and recordIndex at a time: owner 4, record 0 with
            // targets 7 and 9 gives end = i + 2, so one slot lookup and one reserve of 2.
            for (size_t i = from; i < to;) {
                size_t end = i + 1;
                while (end < to && members[end].owner == members[i].owner &&
                       members[end].recordIndex == members[i].recordIndex)
                    ++end;
                ManagedObject* owner = objects[members[i].owner].get();
                ObjectSet& set = owner->m_layout->toMany(owner->m_storage, slotsOf.of(owner, members[i].recordIndex));
                set.reserve(qsizetype(end - i));
                for (; i < end; ++i)
                    set.append(objects[members[i].target].get());
            }
        },
        ownersWhole(members));
    // Has to follow both passes, which read toOnes and members by reference.
    releaseReferences();
}

void ObjectContext::Loader::beginObject(const EntityDescription* entity) {
    OwnedObject made = m_context.make(entity);
    m_current = made.get();
    // The slot table is rebuilt only when the layout changes, so a run of objects of one entity
    // shares it.
    if (m_layout != m_current->m_layout) {
        m_layout = m_current->m_layout;
        m_attributeSlots.clear();
        for (const AttributeDescription* a : entity->storedAttributes())
            m_attributeSlots.push_back(a->slot());
    }
    m_context.m_objects.push_back(std::move(made));
}

} // namespace wf
