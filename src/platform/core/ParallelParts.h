#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace wf {

// Work over count items cut into parts, each run on a thread of its own (the caller's thread takes the first),
// for the passes of a large book's open that read shared data and write only what their part owns.

// How many parts count items make when each holds at least minimumPart: at most four, and no more than the
// machine has cores.
inline size_t partsFor(size_t count, size_t minimumPart) {
    constexpr size_t MostParts = 4;
    return std::min({MostParts, size_t(std::max(1u, std::thread::hardware_concurrency())),
                     std::max<size_t>(1, count / std::max<size_t>(1, minimumPart))});
}

// work(part, from, to) does the items from up to to. keepWhole(at) moves a boundary forward past items that must
// stay in one part (the references of one owner). An exception thrown by a part is thrown again once all have
// ended; a thread that cannot be started has its part done on the caller's thread.
template <class Work, class KeepWhole> void inParts(size_t count, size_t parts, Work&& work, KeepWhole&& keepWhole) {
    parts = std::max<size_t>(1, parts);
    std::vector<size_t> bounds(parts + 1, count);
    bounds[0] = 0;
    for (size_t part = 1; part < parts; ++part)
        bounds[part] = std::max(bounds[part - 1], std::min(count, size_t(keepWhole(count * part / parts))));
    std::vector<std::exception_ptr> failed(parts);
    const auto run = [&](size_t part) {
        try {
            if (bounds[part] < bounds[part + 1])
                work(part, bounds[part], bounds[part + 1]);
        } catch (...) {
            failed[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (size_t part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error&) {
            run(part);
        }
    }
    run(0);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failed)
        if (failure)
            std::rethrow_exception(failure);
}

template <class Work> void inParts(size_t count, size_t parts, Work&& work) {
    inParts(count, parts, std::forward<Work>(work), [](size_t at) { return at; });
}

} // namespace wf
