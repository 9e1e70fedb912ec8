#pragma once

#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace wf {

class ManagedObject;

// The members of a to-many relationship: an unordered set of objects kept as one heap block of pointers
// (nothing allocated while empty), because hundreds of thousands of objects each hold one. Membership tests
// are linear: most sets hold a few objects, and the large ones (an account's legs) change one member at a time.
class ObjectSet {
public:
    ObjectSet() = default;
    ~ObjectSet() { std::free(m_block); }
    ObjectSet(const ObjectSet&) = delete;
    ObjectSet& operator=(const ObjectSet&) = delete;
    ObjectSet(ObjectSet&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    ObjectSet& operator=(ObjectSet&& other) noexcept {
        std::swap(m_block, other.m_block);
        return *this;
    }

    qsizetype size() const { return m_block ? m_block->size : 0; }
    bool isEmpty() const { return size() == 0; }
    ManagedObject* const* begin() const { return m_block ? m_block->items() : nullptr; }
    ManagedObject* const* end() const { return m_block ? m_block->items() + m_block->size : nullptr; }

    bool contains(const ManagedObject* object) const {
        for (ManagedObject* member : *this)
            if (member == object)
                return true;
        return false;
    }
    // Answers whether the object was new to the set.
    bool insert(ManagedObject* object) {
        if (contains(object))
            return false;
        append(object);
        return true;
    }
    // Loading: the store already guarantees that members are distinct.
    void append(ManagedObject* object) {
        if (size() == capacity())
            reserve(capacity() < 4 ? 4 : capacity() * 2);
        m_block->items()[m_block->size++] = object;
    }
    // Keeps the order of the others, so that listings stay stable.
    bool remove(const ManagedObject* object) {
        ManagedObject** items = m_block ? m_block->items() : nullptr;
        for (quint32 i = 0; m_block && i < m_block->size; ++i) {
            if (items[i] != object)
                continue;
            std::memmove(items + i, items + i + 1, (m_block->size - i - 1) * sizeof(ManagedObject*));
            if (--m_block->size == 0)
                clear();
            return true;
        }
        return false;
    }
    void clear() {
        std::free(m_block);
        m_block = nullptr;
    }
    void reserve(qsizetype count) {
        if (count <= capacity())
            return;
        const quint32 used = m_block ? m_block->size : 0;
        auto* grown =
            static_cast<Block*>(std::realloc(m_block, sizeof(Block) + size_t(count) * sizeof(ManagedObject*)));
        if (!grown)
            throw std::bad_alloc();
        m_block = grown;
        m_block->size = used;
        m_block->capacity = quint32(count);
    }

private:
    struct Block {
        quint32 size;
        quint32 capacity;
        ManagedObject** items() { return reinterpret_cast<ManagedObject**>(this + 1); }
    };
    qsizetype capacity() const { return m_block ? m_block->capacity : 0; }

    Block* m_block = nullptr;
};

} // namespace wf
