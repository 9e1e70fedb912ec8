#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace wf {

// A stable sort of n positions done in steps of bounded work, so a long list is ordered between turns of the
// event loop: blocks are sorted first, then merged pass by pass, a merge pausing wherever a step's budget ends.
class SteppedSort {
public:
    using Less = std::function<bool(uint32_t a, uint32_t b)>;

    SteppedSort(size_t count, Less less);
    // Does about budget elements' worth of work; answers whether work remains.
    bool step(size_t budget);
    bool isDone() const { return m_done; }
    // The positions in order, once done.
    const std::vector<uint32_t>& order() const { return m_order; }

private:
    static constexpr size_t BlockSize = 1024;

    void startMerge();

    Less m_less;
    std::vector<uint32_t> m_order;
    std::vector<uint32_t> m_buffer;
    size_t m_width = 0;    // the sorted run length of the current pass; 0 while blocks are sorted
    size_t m_position = 0; // where the pass stands
    bool m_merging = false;
    size_t m_i = 0, m_mid = 0, m_j = 0, m_end = 0, m_out = 0;
    bool m_done = false;
};

} // namespace wf
