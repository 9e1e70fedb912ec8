#pragma once

#include "platform/store/ObjectRecord.h"

#include <functional>
#include <span>
#include <vector>

namespace wf {

class EntityDescription;

// The records a whole-graph save writes: records already made, or records a producer makes one at a time as the
// store asks for them, so that saving a large book holds no second copy of it in memory. A visited record is valid
// only during its call; a visit answers false to stop.
class RecordSource {
public:
    using Visit = std::function<bool(const ObjectRecord&)>;

    class Producer {
    public:
        virtual ~Producer() = default;
        virtual size_t size() const = 0;
        virtual size_t countOf(const EntityDescription* entity) const = 0;
        virtual bool forEach(const Visit& visit) const = 0;
        virtual bool forEachOf(const EntityDescription* entity, const Visit& visit) const = 0;
    };

    RecordSource() = default;
    RecordSource(std::span<const ObjectRecord> records) : m_records(records) {}
    RecordSource(const std::vector<ObjectRecord>& records) : m_records(records) {}
    RecordSource(const Producer& producer) : m_producer(&producer) {}

    size_t size() const;
    // The records of one entity, in the order forEach gives them.
    size_t countOf(const EntityDescription* entity) const;
    // Every record; false when a visit stopped it.
    bool forEach(const Visit& visit) const;
    bool forEachOf(const EntityDescription* entity, const Visit& visit) const;

private:
    const std::vector<const ObjectRecord*>& recordsOf(const EntityDescription* entity) const;

    std::span<const ObjectRecord> m_records;
    const Producer* m_producer = nullptr;
    mutable std::vector<std::vector<const ObjectRecord*>> m_byEntity; // by entity index, made on first need
    mutable bool m_grouped = false;
};

} // namespace wf
