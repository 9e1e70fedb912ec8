/*
 * Sorts positions rather than elements, in steps that can stop and resume. Blocks are sorted in
 * place, then runs are merged from m_order into m_buffer, and the two are swapped after each pass.
 * The cursors stay in members between steps, so the comparison must keep giving the same answers
 * until the sort is done.
 */
#include "reports/SteppedSort.h"

#include <algorithm>
#include <numeric>

namespace wf {

SteppedSort::SteppedSort(size_t count, Less less) : m_less(std::move(less)), m_order(count) {
    std::iota(m_order.begin(), m_order.end(), uint32_t(0));
    m_done = count < 2;
}

void SteppedSort::startMerge() {
    const size_t n = m_order.size();
    m_i = m_out = m_position;
    m_mid = std::min(n, m_position + m_width);
    m_j = m_mid;
    m_end = std::min(n, m_position + 2 * m_width);
    m_merging = true;
}

bool SteppedSort::step(size_t budget) {
    const size_t n = m_order.size();
    size_t work = 0;
    while (!m_done && work < budget) {
        if (m_width == 0) {
            const size_t end = std::min(n, m_position + BlockSize);
            std::stable_sort(m_order.begin() + ptrdiff_t(m_position), m_order.begin() + ptrdiff_t(end), m_less);
            // A block is sorted whole, so a small budget can be overrun: 1024 positions count as
            // 4096.
            work += (end - m_position) * 4;
            m_position = end;
            if (m_position == n) {
                m_width = BlockSize;
                m_position = 0;
                m_buffer.resize(n);
                m_done = m_width >= n;
            }
            continue;
        }
        if (!m_merging)
            startMerge();
        // Ties take the left run first: the sort stays stable.
        while (m_out < m_end && work < budget) {
            if (m_j >= m_end || (m_i < m_mid && !m_less(m_order[m_j], m_order[m_i])))
                m_buffer[m_out++] = m_order[m_i++];
            else
                m_buffer[m_out++] = m_order[m_j++];
            ++work;
        }
        // The budget ran out inside a merge: m_merging stays true, and the next step goes on from
        // the same cursors.
        if (m_out < m_end)
            break;
        m_merging = false;
        m_position = m_end;
        if (m_position == n) {
            m_order.swap(m_buffer);
            // With 2500 positions the widths go 1024, 2048, 4096, so two passes finish.
            m_width *= 2;
            m_position = 0;
            m_done = m_width >= n;
        }
    }
    if (m_done)
        m_buffer = {};
    return !m_done;
}

} // namespace wf
