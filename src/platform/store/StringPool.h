#pragma once

#include <QString>
#include <QStringView>
#include <unordered_set>

namespace wf {

// The string values of one context's objects, each distinct text held once: a leg's payee or a journal entry's
// description repeats across thousands of objects, which then hold a pointer each instead of a string of their
// own. An entry counts the slots that hold it and goes with the last of them. Main thread only, like its context.
class StringPool {
public:
    struct Entry {
        QString text;
        quint64 uses = 0;
    };

    StringPool() = default;
    ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // The entry of the text, made when new, with one more use counted.
    Entry* take(QStringView text);
    Entry* take(const QString& text);
    // One use fewer; the entry goes with its last.
    void release(Entry* entry);
    size_t size() const { return m_entries.size(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(QStringView text) const { return qHash(text); }
        size_t operator()(const Entry* entry) const { return qHash(QStringView(entry->text)); }
    };
    struct Equal {
        using is_transparent = void;
        static QStringView view(QStringView text) { return text; }
        static QStringView view(const Entry* entry) { return entry->text; }
        template <class A, class B> bool operator()(const A& a, const B& b) const { return view(a) == view(b); }
    };
    std::unordered_set<Entry*, Hash, Equal> m_entries;
};

} // namespace wf
