#include "platform/core/HeapGrowth.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>
#include <utility>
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
// Below the trim threshold, so that what was readied is never given back while the growth lives.
constexpr std::size_t MaxPrepared = 256 * 1024 * 1024;
constexpr std::size_t MinPrepared = 4 * 1024 * 1024;

std::atomic<int> depth{0};
std::atomic<int> warmings{0};
} // namespace

HeapGrowth::HeapGrowth() {
    if (depth++ > 0)
        return;
    mallopt(M_TOP_PAD, LargeTopPad);
    mallopt(M_MMAP_THRESHOLD, LargeMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, LargeMmapThreshold);
}

HeapGrowth::~HeapGrowth() {
    // The warming reads the heap: it ends before the heap may shrink.
    if (m_warming.started()) {
        m_warming.stop();
        --warmings;
    }
    if (--depth > 0)
        return;
    mallopt(M_TOP_PAD, DefaultTopPad);
    mallopt(M_MMAP_THRESHOLD, DefaultMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, DefaultTrimThreshold);
}

void HeapGrowth::prepare(std::size_t bytes) {
    if (m_warming.started() || bytes < MinPrepared)
        return;
    bytes = std::min(bytes, MaxPrepared);
    void* const block = std::malloc(bytes);
    if (!block)
        return;
    const auto breakAt = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    // Back to the heap, which keeps it: the trim threshold stands above it until the growth ends.
    std::free(block);
    // Only memory below the program break is warmed: a block the heap mapped on its own (another thread's arena,
    // a sanitizer's allocator) would go back to the system when freed.
    if (from + bytes > breakAt)
        return;
    m_warming.add(reinterpret_cast<const void*>(from), bytes);
    // Work that outgrows what it readied moves the break on: what it grows by is warmed as it comes, until the
    // growth ends (the heap does not shrink before).
    std::uintptr_t warmed = from + bytes;
    m_warming.start([warmed]() mutable -> MemoryWarming::Range {
        const auto breakAt = reinterpret_cast<std::uintptr_t>(sbrk(0));
        if (breakAt <= warmed)
            return {};
        return {std::exchange(warmed, breakAt), breakAt};
    });
    if (m_warming.started())
        ++warmings;
}

bool HeapGrowth::warms() { return warmings > 0; }

#else

bool HeapGrowth::warms() { return false; }
HeapGrowth::HeapGrowth() = default;
HeapGrowth::~HeapGrowth() = default;
void HeapGrowth::prepare(std::size_t) {}

#endif

} // namespace wf
