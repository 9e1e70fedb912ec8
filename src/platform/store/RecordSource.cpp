/*
 * Answers counts and visits over records, either by handing each call to a producer or by walking
 * a span it does not own. For a span, the first per-entity call has recordsOf group pointers by
 * entity index, and later calls reuse the groups. The records must therefore stay in place, with
 * their entities unchanged, while the source is used.
 */
#include "platform/store/RecordSource.h"

#include "platform/store/EntityDescription.h"

namespace wf {

size_t RecordSource::size() const { return m_producer ? m_producer->size() : m_records.size(); }

size_t RecordSource::countOf(const EntityDescription* entity) const {
    return m_producer ? m_producer->countOf(entity) : recordsOf(entity).size();
}

bool RecordSource::forEach(const Visit& visit) const {
    if (m_producer)
        return m_producer->forEach(visit);
    for (const ObjectRecord& r : m_records)
        if (!visit(r))
            return false;
    return true;
}

bool RecordSource::forEachOf(const EntityDescription* entity, const Visit& visit) const {
    if (m_producer)
        return m_producer->forEachOf(entity, visit);
    for (const ObjectRecord* r : recordsOf(entity))
        if (!visit(*r))
            return false;
    return true;
}

const std::vector<const ObjectRecord*>& RecordSource::recordsOf(const EntityDescription* entity) const {
    if (!m_grouped) {
        for (const ObjectRecord& r : m_records) {
            // A record without an entity is refused by the store's check; it belongs to no group.
            if (!r.id.entity)
                continue;
            const size_t at = size_t(r.id.entity->index());
            // Grows to the highest index met: a first record of index 5 makes six groups, five
            // still empty.
            if (m_byEntity.size() <= at)
                m_byEntity.resize(at + 1);
            m_byEntity[at].push_back(&r);
        }
        m_grouped = true;
    }
    static const std::vector<const ObjectRecord*> none;
    const size_t at = size_t(entity->index());
    return at < m_byEntity.size() ? m_byEntity[at] : none;
}

} // namespace wf
