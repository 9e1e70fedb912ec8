#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <deque>
#include <vector>

namespace wf {

// The string values of one context's objects, each distinct text held once: a leg's payee or a journal entry's
// description repeats across thousands of objects, which then hold a four-byte handle each instead of a string of
// their own. An entry counts the slots that hold it and goes with the last of them (its handle is then given to the
// next new text). Main thread only, like its context.
class StringPool {
public:
    // 0 is no text.
    using Handle = quint32;

    StringPool() = default;
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // The handle of the text, made when new, with one more use counted.
    Handle take(QStringView text);
    Handle take(const QString& text);
    // One use fewer; the entry goes with its last.
    void release(Handle handle);
    // The text of a handle taken and not yet released; it stays where it is while the handle is held.
    const QString& text(Handle handle) const { return m_entries[handle].text; }
    size_t size() const { return m_count; }
    // Asks the memory ahead for the slot where a search for the text begins: in a pool of thousands it is seldom
    // in the cache.
    void prefetch(QStringView text) const { __builtin_prefetch(&m_table[hashOf(text) & (m_table.size() - 1)]); }

private:
    struct Entry {
        QString text;
        quint64 uses = 0;
        quint32 hash = 0;
    };
    // The index: open addressing with linear probing over a power-of-two table, each slot the text's hash beside
    // its handle (0: empty), so that a search reads texts only where the hashes agree and growing reads none.
    struct Slot {
        quint32 hash = 0;
        Handle handle = 0;
    };
    static quint32 hashOf(QStringView text) { return quint32(qHash(text)); }
    // The slot holding the text, else the empty slot where the search ended.
    size_t find(QStringView text, quint32 hash) const;
    Handle add(QString text, quint32 hash, size_t at);
    void grow();

    std::deque<Entry> m_entries{Entry{}}; // by handle (a deque, so that a text stays put as others come)
    std::vector<Handle> m_free;           // handles of entries gone, for new texts
    std::vector<Slot> m_table = std::vector<Slot>(16);
    size_t m_count = 0;
    // The entries last taken by a string, by where their characters lie, while they are held.
    struct Recent {
        const QChar* data = nullptr;
        qsizetype size = 0;
        Handle handle = 0;
    };
    std::array<Recent, 4> m_recent{};
    unsigned m_nextRecent = 0;
    void remember(Handle handle);
};

} // namespace wf
