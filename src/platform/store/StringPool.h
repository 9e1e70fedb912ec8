#pragma once

#include <QString>
#include <QStringView>
#include <deque>
#include <unordered_set>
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
    size_t size() const { return m_index.size(); }

private:
    struct Entry {
        QString text;
        quint64 uses = 0;
    };
    struct Hash {
        const StringPool* pool;
        using is_transparent = void;
        size_t operator()(QStringView text) const { return qHash(text); }
        size_t operator()(Handle handle) const { return qHash(QStringView(pool->text(handle))); }
    };
    struct Equal {
        const StringPool* pool;
        using is_transparent = void;
        QStringView view(QStringView text) const { return text; }
        QStringView view(Handle handle) const { return pool->text(handle); }
        template <class A, class B> bool operator()(const A& a, const B& b) const { return view(a) == view(b); }
    };
    Handle add(QString text);

    std::deque<Entry> m_entries{Entry{}}; // by handle (a deque, so that a text stays put as others come)
    std::vector<Handle> m_free;           // handles of entries gone, for new texts
    std::unordered_set<Handle, Hash, Equal> m_index{16, Hash{this}, Equal{this}};
};

} // namespace wf
