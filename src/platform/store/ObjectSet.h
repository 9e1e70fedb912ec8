#pragma once

#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace wf {

class ManagedObject;

// The members of a to-many relationship: an unordered set of objects kept as one heap block of pointers
// (nothing allocated while empty), because hundreds of thousands of objects each hold one. Small sets test
// membership linearly; a large one (a journal's entries, an account's legs) also keeps an open-addressed index
// of its members in the same block, so that adding the hundred-thousandth member costs what adding the first
// did.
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
        if (!m_block)
            return false;
        if (m_block->indexMask)
            return m_block->index()[find(object)] == object;
        for (ManagedObject* member : *this)
            if (member == object)
                return true;
        return false;
    }
    // Asks the memory for the index slot where the object would be, ahead of a test or an insertion: in a set of
    // thousands that slot is seldom in the cache.
    void prefetch(const ManagedObject* object) const {
        if (m_block && m_block->indexMask)
            __builtin_prefetch(m_block->index() + (hashOf(object) & m_block->indexMask));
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
        if (m_block->indexMask) {
            // Members fill at most three quarters of the index; removal marks are swept before they fill it.
            if (quint64(m_block->size + m_block->removed) * 8 > quint64(m_block->indexMask + 1) * 7)
                rebuildIndex();
            else
                indexInsert(object);
        }
    }
    // Keeps the order of the others, so that listings stay stable.
    bool remove(const ManagedObject* object) {
        if (!m_block)
            return false;
        if (m_block->indexMask) {
            const quint32 at = find(object);
            if (m_block->index()[at] != object)
                return false;
            m_block->index()[at] = removedMark();
            ++m_block->removed;
        }
        // From the back: the members taken out again are mostly the ones added last (legs an import makes
        // over), which sit there even in an account's set of thousands.
        ManagedObject** items = m_block->items();
        for (quint32 i = m_block->size; i-- > 0;) {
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
        const quint32 indexSize = count >= IndexFrom ? indexSizeFor(quint32(count)) : 0;
        auto* grown = static_cast<Block*>(
            std::realloc(m_block, sizeof(Block) + (size_t(count) + indexSize) * sizeof(ManagedObject*)));
        if (!grown)
            throw std::bad_alloc();
        m_block = grown;
        m_block->size = used;
        m_block->capacity = quint32(count);
        m_block->indexMask = indexSize ? indexSize - 1 : 0;
        if (indexSize)
            rebuildIndex();
    }

private:
    // Sets of at least this capacity keep an index.
    static constexpr quint32 IndexFrom = 32;

    struct Block {
        quint32 size;
        quint32 capacity;
        quint32 indexMask; // index slots - 1, or 0 without an index
        quint32 removed;   // index slots marked removed
        ManagedObject** items() { return reinterpret_cast<ManagedObject**>(this + 1); }
        ManagedObject** index() { return items() + capacity; }
    };
    qsizetype capacity() const { return m_block ? m_block->capacity : 0; }

    static ManagedObject* removedMark() { return reinterpret_cast<ManagedObject*>(quintptr(1)); }
    static quint32 indexSizeFor(quint32 count) {
        quint64 n = 64;
        while (n * 3 < quint64(count) * 4)
            n *= 2;
        return quint32(n);
    }
    static quint32 hashOf(const ManagedObject* object) {
        quint64 h = quint64(quintptr(object)) * 0x9E3779B97F4A7C15ull;
        return quint32(h >> 32);
    }
    // The slot holding the object, else the empty slot where probing for it stopped.
    quint32 find(const ManagedObject* object) const {
        ManagedObject** index = m_block->index();
        const quint32 mask = m_block->indexMask;
        for (quint32 i = hashOf(object) & mask;; i = (i + 1) & mask)
            if (index[i] == object || !index[i])
                return i;
    }
    void indexInsert(ManagedObject* object) {
        ManagedObject** index = m_block->index();
        const quint32 mask = m_block->indexMask;
        quint32 i = hashOf(object) & mask;
        while (index[i] && index[i] != removedMark())
            i = (i + 1) & mask;
        if (index[i] == removedMark())
            --m_block->removed;
        index[i] = object;
    }
    void rebuildIndex() {
        std::memset(m_block->index(), 0, (size_t(m_block->indexMask) + 1) * sizeof(ManagedObject*));
        m_block->removed = 0;
        for (quint32 i = 0; i < m_block->size; ++i)
            indexInsert(m_block->items()[i]);
    }

    Block* m_block = nullptr;
};

} // namespace wf
