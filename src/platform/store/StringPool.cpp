#include "platform/store/StringPool.h"

#include "platform/core/Exception.h"

#include <limits>

namespace wf {

size_t StringPool::find(QStringView text, quint32 hash) const {
    const size_t mask = m_table.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_table[at];
        if (slot.handle == 0 || (slot.hash == hash && QStringView(m_entries[slot.handle].text) == text))
            return at;
    }
}

void StringPool::grow() {
    std::vector<Slot> old(m_table.size() * 2);
    old.swap(m_table);
    const size_t mask = m_table.size() - 1;
    for (const Slot& slot : old) {
        if (slot.handle == 0)
            continue;
        size_t at = slot.hash & mask;
        while (m_table[at].handle != 0)
            at = (at + 1) & mask;
        m_table[at] = slot;
    }
}

StringPool::Handle StringPool::add(QString text, quint32 hash, size_t at) {
    Handle handle;
    if (!m_free.empty()) {
        handle = m_free.back();
        m_free.pop_back();
        m_entries[handle] = Entry{std::move(text), 1, hash};
    } else {
        WF_ASSERT(m_entries.size() < std::numeric_limits<Handle>::max());
        handle = Handle(m_entries.size());
        m_entries.push_back(Entry{std::move(text), 1, hash});
    }
    // At most three quarters full, so that a search always meets an empty slot.
    if ((m_count + 1) * 4 > m_table.size() * 3) {
        grow();
        at = find(m_entries[handle].text, hash);
    }
    m_table[at] = Slot{hash, handle};
    ++m_count;
    return handle;
}

StringPool::Handle StringPool::take(QStringView text) {
    const quint32 hash = hashOf(text);
    const size_t at = find(text, hash);
    if (const Handle found = m_table[at].handle) {
        ++m_entries[found].uses;
        return found;
    }
    // An empty text is a value, not nil: its string must not come out null.
    return add(text.isEmpty() ? QStringLiteral("") : text.toString(), hash, at);
}

StringPool::Handle StringPool::take(const QString& text) {
    // A text read from one object and given to the next (a payee copied to the other legs of an entry) shares
    // the characters of an entry taken lately: no hash, no search.
    if (!text.isEmpty())
        for (const Recent& recent : m_recent)
            if (recent.handle != 0 && recent.data == text.constData() && recent.size == text.size()) {
                ++m_entries[recent.handle].uses;
                return recent.handle;
            }
    const quint32 hash = hashOf(text);
    const size_t at = find(text, hash);
    Handle handle = m_table[at].handle;
    if (handle != 0) {
        ++m_entries[handle].uses;
    } else if (text.capacity() > text.size()) {
        // The given string's own data is shared, not copied, unless it holds room to spare (a reader's reused
        // buffer): the pool keeps texts for as long as the book is open.
        QString own = text;
        own.squeeze();
        handle = add(std::move(own), hash, at);
    } else {
        handle = add(text, hash, at);
    }
    remember(handle);
    return handle;
}

void StringPool::remember(Handle handle) {
    for (const Recent& recent : m_recent)
        if (recent.handle == handle)
            return;
    const QString& text = m_entries[handle].text;
    m_recent[m_nextRecent++ % m_recent.size()] = {text.constData(), text.size(), handle};
}

void StringPool::release(Handle handle) {
    Entry& entry = m_entries[handle];
    if (--entry.uses != 0)
        return;
    // Out of the index, the slots after it that belong nearer their home moved back into the gap.
    const size_t mask = m_table.size() - 1;
    size_t gap = entry.hash & mask;
    while (m_table[gap].handle != handle)
        gap = (gap + 1) & mask;
    for (size_t next = (gap + 1) & mask; m_table[next].handle != 0; next = (next + 1) & mask) {
        const size_t home = m_table[next].hash & mask;
        // Whether home lies cyclically in (gap, next]: then the slot stays where it is.
        const bool stays = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (!stays) {
            m_table[gap] = m_table[next];
            gap = next;
        }
    }
    m_table[gap] = Slot{};
    --m_count;
    entry.text = QString();
    m_free.push_back(handle);
    for (Recent& recent : m_recent)
        if (recent.handle == handle)
            recent = {};
}

} // namespace wf
