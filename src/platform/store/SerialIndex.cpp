#include "platform/store/SerialIndex.h"

#include <algorithm>

namespace wf {

SerialIndex::SerialIndex(const std::vector<ObjectRecord>& records) {
    quint64 highest = 0;
    for (const ObjectRecord& r : records)
        highest = std::max(highest, r.id.serial);
    m_dense = highest <= 4 * quint64(records.size()) + 4096;
    if (m_dense)
        m_table.assign(size_t(highest) + 1, None);
    else
        m_hash.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const quint64 serial = records[i].id.serial;
        const bool added = m_dense ? m_table[size_t(serial)] == None : m_hash.emplace(serial, quint32(i)).second;
        if (m_dense && added)
            m_table[size_t(serial)] = quint32(i);
        if (!added && !m_repeat)
            m_repeat = serial;
    }
}

} // namespace wf
