#pragma once

#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectRecord.h"
#include "platform/store/RecordSource.h"

#include <vector>

namespace wf {

// The book's live objects as records, each made as the store writes it into one record reused throughout: a save
// of a large book holds no copy of it.
class ObjectContext::Records : public RecordSource::Producer {
public:
    explicit Records(const ObjectContext& context);
    // One object's record, for a save of the changes alone.
    static ObjectRecord of(const ManagedObject& object);

    size_t size() const override { return m_size; }
    size_t countOf(const EntityDescription* entity) const override {
        return m_byEntity[size_t(entity->index())].size();
    }
    bool forEach(const RecordSource::Visit& visit) const override;
    bool forEachOf(const EntityDescription* entity, const RecordSource::Visit& visit) const override;

private:
    // Fills record with the object's values, reusing the record's vectors.
    static void fill(const ManagedObject& object, ObjectRecord& record);
    bool visitObject(const ManagedObject& object, const RecordSource::Visit& visit) const {
        fill(object, m_record);
        return visit(m_record);
    }

    const ObjectContext& m_context;
    std::vector<std::vector<const ManagedObject*>> m_byEntity; // by entity index, in serial order
    size_t m_size = 0;
    mutable ObjectRecord m_record;
};

} // namespace wf
