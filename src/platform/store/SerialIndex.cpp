/*
 * Builds the lookup from serial to position, as a table or a hash, and notes the first repeated
 * serial.
 */
#include "platform/store/SerialIndex.h"

#include <algorithm>

namespace wf {

SerialIndex::SerialIndex(const std::vector<quint64>& serials) {
    quint64 highest = 0;
    for (const quint64 serial : serials)
        highest = std::max(highest, serial);
    // With 1000 serials the table is used up to serial 8096; beyond that, its size would outgrow
    // the file.
    m_dense = highest <= 4 * quint64(serials.size()) + 4096;
    if (m_dense)
        m_table.assign(size_t(highest) + 1, None);
    else
        m_hash.reserve(serials.size());
    for (size_t i = 0; i < serials.size(); ++i) {
        const quint64 serial = serials[i];
        const bool added = m_dense ? m_table[size_t(serial)] == None : m_hash.emplace(serial, quint32(i)).second;
        if (m_dense && added)
            m_table[size_t(serial)] = quint32(i);
        if (!added && !m_repeat)
            m_repeat = serial;
    }
}

} // namespace wf
