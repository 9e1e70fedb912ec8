#pragma once

#include "platform/core/MemoryWarming.h"

#include <cstddef>

namespace wf {

// While one lives, the process heap grows in large steps and keeps what it grew to, so that a large book's open
// asks the kernel for memory a few times rather than thousands. Its pages stay the small ones: in a virtual
// machine whose host takes freed memory back, a fresh huge page costs five to ten times what as many small ones
// do on first touch. Growths may nest; the outermost one sets the heap back. Linux with glibc
// only; elsewhere nothing.
class HeapGrowth {
public:
    HeapGrowth();
    ~HeapGrowth();
    HeapGrowth(const HeapGrowth&) = delete;
    HeapGrowth& operator=(const HeapGrowth&) = delete;

    // Readies the heap for about this many bytes more, for work that knows what it will make: the heap grows by
    // them now, and a thread of its own maps their pages and touches each once while the caller goes on, so that
    // the caller's first writes find them ready (a first touch is dear in a virtual machine, and here it falls on
    // an idle core). Once per growth; nothing where the memory does not come from the program break.
    void prepare(std::size_t bytes);
    // Whether memory taken from the heap now is being made ready by a growth's warming.
    static bool warms();

private:
    MemoryWarming m_warming;
};

} // namespace wf
