#pragma once

#include <QtGlobal>

#include <limits>
#include <unordered_map>
#include <vector>

namespace wf {

// The position of each object by its serial. Serials are dense in practice (a context hands them out one by
// one), so a table indexed by serial is the fast case; sparse ones, which a damaged or hostile file may hold,
// fall back to a hash, so that a huge serial costs no memory.
class SerialIndex {
public:
    static constexpr quint32 None = std::numeric_limits<quint32>::max();
    // Fewer records than None. A serial that two records share keeps the first one's position.
    explicit SerialIndex(const std::vector<quint64>& serials);

    quint32 find(quint64 serial) const {
        if (m_dense)
            return serial < m_table.size() ? m_table[size_t(serial)] : None;
        const auto it = m_hash.find(serial);
        return it == m_hash.end() ? None : it->second;
    }
    // The first serial that two records share, or 0 when all differ.
    quint64 firstRepeat() const { return m_repeat; }

private:
    bool m_dense = true;
    quint64 m_repeat = 0;
    std::vector<quint32> m_table;
    std::unordered_map<quint64, quint32> m_hash;
};

} // namespace wf
