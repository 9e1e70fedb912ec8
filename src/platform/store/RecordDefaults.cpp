/*
 * Keeps at most one template record per entity, created when its first missing attribute is
 * reported, and copies it for each object made.
 */
#include "platform/store/RecordDefaults.h"

#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"

namespace wf {

RecordDefaults::RecordDefaults(const ObjectModel& model) : m_templates(model.entities().size()) {}

void RecordDefaults::setMissing(const EntityDescription* entity, const AttributeDescription* attribute) {
    std::optional<ObjectRecord>& slot = m_templates[size_t(entity->index())];
    if (!slot)
        slot = ObjectRecord::forEntity(entity, 0);
    // An attribute that is not stored has index -1, which the cast would turn into a huge
    // subscript.
    if (attribute->recordIndex() >= 0)
        slot->attributes[size_t(attribute->recordIndex())] = attribute->defaultValue();
    m_anyMissing = true;
}

void RecordDefaults::setPresent(const EntityDescription* entity, const std::vector<bool>& presentByRecordIndex) {
    for (const AttributeDescription* a : entity->storedAttributes()) {
        const size_t at = size_t(a->recordIndex());
        // A short vector counts as absent past its end: {true, false} with record indices 0 to 2
        // gives defaults to 1 and 2.
        if (at >= presentByRecordIndex.size() || !presentByRecordIndex[at])
            setMissing(entity, a);
    }
}

ObjectRecord RecordDefaults::make(const EntityDescription* entity, quint64 serial) const {
    const std::optional<ObjectRecord>& slot = m_templates[size_t(entity->index())];
    if (!slot)
        return ObjectRecord::forEntity(entity, serial);
    ObjectRecord record = *slot;
    // The template was built with serial 0, which RecordLinker refuses.
    record.id.serial = serial;
    return record;
}

} // namespace wf
