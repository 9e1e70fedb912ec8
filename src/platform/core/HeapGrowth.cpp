#include "platform/core/HeapGrowth.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define WF_HEAP_GROWTH 1
#endif

namespace wf {

#ifdef WF_HEAP_GROWTH
namespace {
// glibc's own padding (mallopt(3)), given back when the growth ends.
constexpr int DefaultTopPad = 128 * 1024;
constexpr int LargeTopPad = 32 * 1024 * 1024;
constexpr int DefaultMmapThreshold = 128 * 1024;
constexpr int DefaultTrimThreshold = 128 * 1024;
constexpr int LargeMmapThreshold = 512 * 1024 * 1024;
constexpr std::uintptr_t HugePage = 2 * 1024 * 1024;
} // namespace
#endif

HeapGrowth::HeapGrowth(std::size_t expected) {
#ifdef WF_HEAP_GROWTH
    mallopt(M_TOP_PAD, LargeTopPad);
    mallopt(M_MMAP_THRESHOLD, LargeMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, LargeMmapThreshold);
    // Huge pages are whole aligned 2 MB spans: the advice starts at the heap's present end, rounded down.
    m_start = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(HugePage - 1);
    // The heap is grown at once by what is expected, untouched, so that the advice reaches it before any use.
    if (expected > 0) {
        void* room = malloc(std::min(expected, std::size_t(LargeMmapThreshold) - 1));
        advise();
        free(room);
    }
    advise();
#else
    (void)expected;
#endif
}

HeapGrowth::~HeapGrowth() {
#ifdef WF_HEAP_GROWTH
    mallopt(M_TOP_PAD, DefaultTopPad);
    mallopt(M_MMAP_THRESHOLD, DefaultMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, DefaultTrimThreshold);
#endif
}

void HeapGrowth::advise() {
#ifdef WF_HEAP_GROWTH
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = m_start & ~(page - 1);
    if (end > from)
        madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
#endif
}

} // namespace wf
