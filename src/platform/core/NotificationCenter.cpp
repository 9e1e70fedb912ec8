#include "platform/core/NotificationCenter.h"

#include <algorithm>

namespace wf {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* sender, Handler handler) {
    const Token token = m_next++;
    m_entries.push_back(Entry{token, name, sender, std::make_shared<Slot>(Slot{std::move(handler)})});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [token](const Entry& e) { return e.token == token; });
    if (it == m_entries.end())
        return;
    it->slot->alive = false; // a delivery already under way skips it; the running handler stays valid
    m_entries.erase(it);
}

void NotificationCenter::post(const Notification& notification) {
    // Deliver to the observers present at posting time; handlers are shared so removal is safe.
    std::vector<std::shared_ptr<Slot>> targets;
    for (const Entry& e : m_entries) {
        if ((e.name.isEmpty() || e.name == notification.name) && (!e.sender || e.sender == notification.sender))
            targets.push_back(e.slot);
    }
    for (const auto& slot : targets) {
        if (slot->alive && slot->handler)
            slot->handler(notification);
    }
}

} // namespace wf
