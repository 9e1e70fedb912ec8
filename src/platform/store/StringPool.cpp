#include "platform/store/StringPool.h"

#include "platform/core/Exception.h"

#include <limits>

namespace wf {

StringPool::Handle StringPool::add(QString text) {
    Handle handle;
    if (!m_free.empty()) {
        handle = m_free.back();
        m_free.pop_back();
        m_entries[handle] = Entry{std::move(text), 1};
    } else {
        WF_ASSERT(m_entries.size() < std::numeric_limits<Handle>::max());
        handle = Handle(m_entries.size());
        m_entries.push_back(Entry{std::move(text), 1});
    }
    m_index.insert(handle);
    return handle;
}

StringPool::Handle StringPool::take(QStringView text) {
    const auto found = m_index.find(text);
    if (found != m_index.end()) {
        ++m_entries[*found].uses;
        return *found;
    }
    // An empty text is a value, not nil: its string must not come out null.
    return add(text.isEmpty() ? QStringLiteral("") : text.toString());
}

StringPool::Handle StringPool::take(const QString& text) {
    const auto found = m_index.find(QStringView(text));
    if (found != m_index.end()) {
        ++m_entries[*found].uses;
        return *found;
    }
    // The given string's own data is shared, not copied.
    return add(text);
}

void StringPool::release(Handle handle) {
    Entry& entry = m_entries[handle];
    if (--entry.uses != 0)
        return;
    m_index.erase(handle);
    entry.text = QString();
    m_free.push_back(handle);
}

} // namespace wf
