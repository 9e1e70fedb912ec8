#pragma once

#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/ObjectRecord.h"

#include <optional>
#include <vector>

namespace wf {

// What an object read from a file starts as: every value nil, except the stored attributes that the file does
// not have (it was saved before the model gained them), which take their defaults. Values the file has replace
// these as they are read.
class RecordDefaults {
public:
    explicit RecordDefaults(const ObjectModel& model);

    // The file has no value of this stored attribute of the entity for any object.
    void setMissing(const EntityDescription* entity, const AttributeDescription* attribute);
    // The file has none of the entity's stored attributes but those whose record indices are listed.
    void setPresent(const EntityDescription* entity, const std::vector<bool>& presentByRecordIndex);

    ObjectRecord make(const EntityDescription* entity, quint64 serial) const;
    // The values an object of the entity starts with, null when every one is nil.
    const ObjectRecord* templateFor(const EntityDescription* entity) const {
        const std::optional<ObjectRecord>& slot = m_templates[size_t(entity->index())];
        return slot ? &*slot : nullptr;
    }
    bool anyMissing() const { return m_anyMissing; }

private:
    std::vector<std::optional<ObjectRecord>> m_templates; // by entity index; none when nothing is missing
    bool m_anyMissing = false;
};

} // namespace wf
