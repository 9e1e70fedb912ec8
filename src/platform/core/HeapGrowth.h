#pragma once

#include <cstddef>

namespace wf {

// While one lives, the process heap grows in large steps and keeps what it grew to, so that a large book's open
// asks the kernel for memory a few times rather than thousands. Its pages stay the small ones: in a virtual
// machine whose host takes freed memory back, a fresh huge page costs five to ten times what as many small ones
// do on first touch. Linux with glibc only; elsewhere nothing.
class HeapGrowth {
public:
    HeapGrowth();
    ~HeapGrowth();
    HeapGrowth(const HeapGrowth&) = delete;
    HeapGrowth& operator=(const HeapGrowth&) = delete;
};

} // namespace wf
