#include "platform/core/MemoryWarming.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace wf {

namespace {
// A step: the first pages are ready soon, and a stop waits for one step at most.
constexpr std::uintptr_t Step = 1024 * 1024;
} // namespace

struct MemoryWarming::Thread {
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    std::thread thread;
    std::thread second;

    bool stopping() {
        std::lock_guard lock(mutex);
        return stop;
    }
    // Every `stride`-th step from the `first`; false once told to stop.
    bool warm(std::uintptr_t from, std::uintptr_t to, std::uintptr_t page, std::uintptr_t first = 0,
              std::uintptr_t stride = 1) {
        for (std::uintptr_t at = from + first * Step; at < to; at += stride * Step) {
            if (stopping())
                return false;
            const std::uintptr_t end = std::min(to, at + Step);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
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

MemoryWarming::MemoryWarming() = default;

MemoryWarming::~MemoryWarming() { stop(); }

void MemoryWarming::add(const void* data, std::size_t bytes) {
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    m_ranges.emplace_back(from, from + bytes);
}

bool MemoryWarming::started() const { return m_thread != nullptr; }

void MemoryWarming::start(std::function<Range()> more) {
#ifdef __linux__
    if (m_thread || (m_ranges.empty() && !more))
        return;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Whole pages inside each range only: a page it shares with other memory is the caller's to map.
    auto inward = [page](Range r) -> Range { return {(r.first + page - 1) & ~(page - 1), r.second & ~(page - 1)}; };
    std::vector<Range> ranges;
    for (const Range& range : m_ranges)
        if (const Range whole = inward(range); whole.second > whole.first)
            ranges.push_back(whole);
    auto thread = std::make_unique<Thread>();
    Thread* self = thread.get();
    try {
        // The ranges given are shared with a second thread, step by step, so that they are ready sooner.
        thread->second = std::thread([self, ranges, page] {
            for (const auto& [from, to] : ranges)
                if (!self->warm(from, to, page, 1, 2))
                    return;
        });
        thread->thread = std::thread([self, ranges = std::move(ranges), more = std::move(more), page, inward] {
            for (const auto& [from, to] : ranges)
                if (!self->warm(from, to, page, 0, 2))
                    return;
            if (!more)
                return;
            for (;;) {
                const Range next = more();
                if (next.second > next.first) {
                    const Range whole = inward(next);
                    if (whole.second > whole.first && !self->warm(whole.first, whole.second, page))
                        return;
                    continue;
                }
                std::unique_lock lock(self->mutex);
                if (self->stopped.wait_for(lock, std::chrono::milliseconds(2), [self] { return self->stop; }))
                    return;
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: the caller's own writes map the pages.
        return;
    }
    m_thread = std::move(thread);
#else
    (void)more;
#endif
}

void MemoryWarming::stop() {
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_thread->mutex);
        m_thread->stop = true;
    }
    m_thread->stopped.notify_all();
    m_thread->thread.join();
    if (m_thread->second.joinable())
        m_thread->second.join();
    m_thread.reset();
}

} // namespace wf
