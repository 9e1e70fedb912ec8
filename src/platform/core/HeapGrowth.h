#pragma once

#include <cstddef>
#include <cstdint>

namespace wf {

// While one lives, the process heap grows in large steps, and the kernel is asked to back it with huge pages
// where it offers them (transparent huge pages on request): a large book's open then faults its memory in 2 MB
// at a time instead of 4 KB. Memory already touched keeps its pages. Linux with glibc only; elsewhere nothing.
class HeapGrowth {
public:
    // expected: about how many bytes the work will take, 0 when not known.
    explicit HeapGrowth(std::size_t expected = 0);
    ~HeapGrowth();
    HeapGrowth(const HeapGrowth&) = delete;
    HeapGrowth& operator=(const HeapGrowth&) = delete;

    // Asks again over what the heap has grown to since: called every few thousand allocations, before most of
    // a new step is touched.
    void advise();

private:
    std::uintptr_t m_start = 0;
};

} // namespace wf
