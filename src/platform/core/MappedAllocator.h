#pragma once

#include <cstddef>

namespace wf {

namespace mapped {
constexpr std::size_t Threshold = std::size_t(1) << 20;
// A mapping of its own for a large request, its pages backed only once written; throws std::bad_alloc when the
// system refuses it.
void* map(std::size_t bytes);
void unmap(void* at, std::size_t bytes);
} // namespace mapped

// Memory for a list that may reserve an upper bound far above what it will hold: a large request is a mapping of
// its own, which costs address space alone until written and goes back whole when freed, so the list fills to
// its bound without ever moving. Small requests go to the heap.
template <class T> struct MappedAllocator {
    using value_type = T;
    MappedAllocator() = default;
    template <class U> MappedAllocator(const MappedAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        return static_cast<T*>(bytes >= mapped::Threshold ? mapped::map(bytes) : ::operator new(bytes));
    }
    void deallocate(T* at, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= mapped::Threshold)
            mapped::unmap(at, bytes);
        else
            ::operator delete(at);
    }
    template <class U> bool operator==(const MappedAllocator<U>&) const { return true; }
};

} // namespace wf
