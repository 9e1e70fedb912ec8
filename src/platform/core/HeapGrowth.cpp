#include "platform/core/HeapGrowth.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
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
} // namespace
#endif

HeapGrowth::HeapGrowth() {
#ifdef WF_HEAP_GROWTH
    mallopt(M_TOP_PAD, LargeTopPad);
    mallopt(M_MMAP_THRESHOLD, LargeMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, LargeMmapThreshold);
#endif
}

HeapGrowth::~HeapGrowth() {
#ifdef WF_HEAP_GROWTH
    mallopt(M_TOP_PAD, DefaultTopPad);
    mallopt(M_MMAP_THRESHOLD, DefaultMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, DefaultTrimThreshold);
#endif
}

} // namespace wf
