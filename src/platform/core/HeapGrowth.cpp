#include "platform/core/HeapGrowth.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <thread>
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
// Below the trim threshold, so that what was readied is never given back while the growth lives.
constexpr std::size_t MaxPrepared = 256 * 1024 * 1024;
constexpr std::size_t MinPrepared = 4 * 1024 * 1024;
// The warming's step: the first pages are ready soon, and a stop waits for one step at most.
constexpr std::size_t Stretch = 1024 * 1024;

std::atomic<int> depth{0};
std::atomic<int> warmings{0};
} // namespace

struct HeapGrowth::Warming {
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    std::thread thread;

    bool stopping() {
        std::lock_guard lock(mutex);
        return stop;
    }
    // Maps and touches the pages of [from, to) a stretch at a time; false once told to stop.
    bool warm(std::uintptr_t from, std::uintptr_t to, std::uintptr_t page) {
        for (std::uintptr_t at = from; at < to; at += Stretch) {
            if (stopping())
                return false;
            const std::uintptr_t end = std::min(to, at + Stretch);
#ifdef MADV_POPULATE_WRITE
            // Maps the pages without changing what they hold: a page already written is left as it is.
            (void)madvise(reinterpret_cast<void*>(at), end - at, MADV_POPULATE_WRITE);
#endif
            // A read of each page, which the caller may be writing by now: the value is not used, only the touch.
            for (std::uintptr_t p = at; p < end; p += page)
                (void)*reinterpret_cast<const volatile unsigned char*>(p);
        }
        return true;
    }
};

HeapGrowth::HeapGrowth() {
    if (depth++ > 0)
        return;
    mallopt(M_TOP_PAD, LargeTopPad);
    mallopt(M_MMAP_THRESHOLD, LargeMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, LargeMmapThreshold);
}

HeapGrowth::~HeapGrowth() {
    // The warming reads the heap: it ends before the heap may shrink.
    if (m_warming) {
        {
            std::lock_guard lock(m_warming->mutex);
            m_warming->stop = true;
        }
        m_warming->stopped.notify_all();
        m_warming->thread.join();
        --warmings;
    }
    if (--depth > 0)
        return;
    mallopt(M_TOP_PAD, DefaultTopPad);
    mallopt(M_MMAP_THRESHOLD, DefaultMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, DefaultTrimThreshold);
}

void HeapGrowth::prepare(std::size_t bytes) {
    if (m_warming || bytes < MinPrepared)
        return;
    bytes = std::min(bytes, MaxPrepared);
    void* const block = std::malloc(bytes);
    if (!block)
        return;
    const auto breakAt = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    // Back to the heap, which keeps it: the trim threshold stands above it until the growth ends.
    std::free(block);
    // Only memory below the program break is warmed: a block the heap mapped on its own (another thread's arena,
    // a sanitizer's allocator) would go back to the system when freed.
    if (to <= from || to > breakAt)
        return;
    m_warming = std::make_unique<Warming>();
    ++warmings;
    Warming* warming = m_warming.get();
    m_warming->thread = std::thread([warming, from, to, page] {
        if (!warming->warm(from, to, page))
            return;
        // Work that outgrows what it readied moves the break on: what it grows by is warmed as it comes, until
        // the growth ends (the heap does not shrink before).
        std::uintptr_t warmed = to;
        for (;;) {
            const auto breakAt = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(page - 1);
            if (breakAt > warmed) {
                if (!warming->warm(warmed, breakAt, page))
                    return;
                warmed = breakAt;
                continue;
            }
            std::unique_lock lock(warming->mutex);
            if (warming->stopped.wait_for(lock, std::chrono::milliseconds(2), [warming] { return warming->stop; }))
                return;
        }
    });
}

bool HeapGrowth::warms() { return warmings > 0; }

#else

struct HeapGrowth::Warming {};
bool HeapGrowth::warms() { return false; }
HeapGrowth::HeapGrowth() = default;
HeapGrowth::~HeapGrowth() = default;
void HeapGrowth::prepare(std::size_t) {}

#endif

} // namespace wf
