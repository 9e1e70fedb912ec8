#include "platform/core/MappedAllocator.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace wf::mapped {

void* map(std::size_t bytes) {
#ifdef __linux__
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    // No huge pages asked for: in a virtual machine whose host takes freed memory back, a fresh one costs far
    // more on first touch than the small pages it spans.
    return at;
#else
    return ::operator new(bytes);
#endif
}

void unmap(void* at, std::size_t bytes) {
#ifdef __linux__
    munmap(at, bytes);
#else
    (void)bytes;
    ::operator delete(at);
#endif
}

} // namespace wf::mapped
