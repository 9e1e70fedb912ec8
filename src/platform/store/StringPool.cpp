#include "platform/store/StringPool.h"

namespace wf {

StringPool::~StringPool() {
    for (Entry* entry : m_entries)
        delete entry;
}

StringPool::Entry* StringPool::take(QStringView text) {
    const auto found = m_entries.find(text);
    if (found != m_entries.end()) {
        ++(*found)->uses;
        return *found;
    }
    // An empty text is a value, not nil: its string must not come out null.
    auto* entry = new Entry{text.isEmpty() ? QStringLiteral("") : text.toString(), 1};
    m_entries.insert(entry);
    return entry;
}

StringPool::Entry* StringPool::take(const QString& text) {
    const auto found = m_entries.find(QStringView(text));
    if (found != m_entries.end()) {
        ++(*found)->uses;
        return *found;
    }
    // The given string's own data is shared, not copied.
    auto* entry = new Entry{text, 1};
    m_entries.insert(entry);
    return entry;
}

void StringPool::release(Entry* entry) {
    if (--entry->uses != 0)
        return;
    m_entries.erase(entry);
    delete entry;
}

} // namespace wf
