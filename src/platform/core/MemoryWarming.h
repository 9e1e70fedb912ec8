#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace wf {

// Pages made ready on threads of their own while the caller works: each page of the ranges given is mapped without
// a byte of it changed, then read once, so that the caller's first write to it costs what a later one does (a
// first touch is dear in a virtual machine, and here it falls on an idle core). The caller may write the ranges
// meanwhile; they must stay mapped until the warming ends, which it does with the object, waiting for one step
// at most. Linux only; elsewhere nothing.
class MemoryWarming {
public:
    using Range = std::pair<std::uintptr_t, std::uintptr_t>; // [from, to)

    MemoryWarming();
    ~MemoryWarming();
    MemoryWarming(const MemoryWarming&) = delete;
    MemoryWarming& operator=(const MemoryWarming&) = delete;

    // Before start: a range to ready, in the order given.
    void add(const void* data, std::size_t bytes);
    // A vector's whole room, where it must grow to hold n elements: reserved here and readied.
    template <class Vector> void reserve(Vector& vector, std::size_t n) {
        if (vector.capacity() >= n)
            return;
        vector.reserve(n);
        add(vector.data(), vector.capacity() * sizeof(typename Vector::value_type));
    }
    // Readies the ranges given; then, while `more` gives another range, that one too (an empty one: nothing yet,
    // asked again a little later), until the warming ends.
    void start(std::function<Range()> more = {});
    bool started() const;
    // Ends the warming now, waiting for the step it is in.
    void stop();

private:
    struct Thread;
    std::vector<Range> m_ranges;
    std::unique_ptr<Thread> m_thread;
};

} // namespace wf
