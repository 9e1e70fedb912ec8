#include "platform/store/ObjectContextRecords.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/RelationshipDescription.h"
#include "platform/store/SlotLayout.h"

#include <algorithm>

namespace wf {

ObjectContext::Records::Records(const ObjectContext& context) : m_context(context) {
    // Counted first, so that each entity's list is made once at its size: grown by doubling, a large book's lists
    // cost a save more than their filling.
    std::vector<size_t> counts(context.m_model->entities().size());
    for (const auto& o : context.m_objects)
        if (!o->isDeleted())
            ++counts[size_t(o->entity()->index())];
    m_byEntity.resize(counts.size());
    for (size_t i = 0; i < counts.size(); ++i)
        m_byEntity[i].reserve(counts[i]);
    for (const auto& o : context.m_objects)
        if (!o->isDeleted()) {
            m_byEntity[size_t(o->entity()->index())].push_back(o.get());
            ++m_size;
        }
}

bool ObjectContext::Records::forEach(const RecordSource::Visit& visit) const {
    for (const auto& o : m_context.m_objects)
        if (!o->isDeleted() && !visitObject(*o, visit))
            return false;
    return true;
}

bool ObjectContext::Records::forEachOf(const EntityDescription* entity, const RecordSource::Visit& visit) const {
    for (const ManagedObject* o : m_byEntity[size_t(entity->index())])
        if (!visitObject(*o, visit))
            return false;
    return true;
}

ObjectRecord ObjectContext::Records::of(const ManagedObject& object) {
    ObjectRecord record;
    fill(object, record);
    return record;
}

void ObjectContext::Records::fill(const ManagedObject& object, ObjectRecord& record) {
    const EntityDescription* entity = object.entity();
    const SlotLayout& layout = *object.m_layout;
    // Read through the const storage: the mutable road would give every object its cold part on the way.
    const unsigned char* storage = object.storage();
    record.id = {entity, object.m_serial};
    record.attributes.resize(entity->storedAttributes().size());
    record.toOne.resize(entity->toOneRelationships().size());
    record.toMany.resize(entity->toManyRelationships().size());
    for (const AttributeDescription* a : entity->storedAttributes())
        record.attributes[size_t(a->recordIndex())] = layout.value(storage, a->slot());
    // References to deleted objects (left by the deny and no-action rules) are not written: the file would
    // point at objects it does not hold.
    for (const RelationshipDescription* r : entity->toOneRelationships()) {
        ManagedObject* target = layout.toOne(storage, r->slot());
        record.toOne[size_t(r->recordIndex())] = target && !target->isDeleted() ? target->objectId() : ObjectId();
    }
    for (const RelationshipDescription* r : entity->toManyRelationships()) {
        std::vector<ObjectId>& ids = record.toMany[size_t(r->recordIndex())];
        const ObjectSet& members = layout.toMany(storage, r->slot());
        ids.clear();
        ids.reserve(size_t(members.size()));
        for (ManagedObject* m : members)
            if (!m->isDeleted())
                ids.push_back(m->objectId());
        std::sort(ids.begin(), ids.end());
    }
}

} // namespace wf
