#include "platform/core/NotificationCenter.h"

#include <QVarLengthArray>
#include <algorithm>

namespace wf {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* sender, Handler handler) {
    const Token token = m_next++;
    const QString key = name.isEmpty() ? QString() : name;
    m_byName[key].push_back(Entry{token, sender, std::make_shared<Slot>(Slot{std::move(handler)})});
    m_nameOfToken.insert(token, key);
    ++m_generation;
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    const auto named = m_nameOfToken.constFind(token);
    if (named == m_nameOfToken.constEnd())
        return;
    const auto bucket = m_byName.find(*named);
    m_nameOfToken.erase(named);
    ++m_generation;
    if (bucket == m_byName.end())
        return;
    std::vector<Entry>& entries = *bucket;
    auto it = std::find_if(entries.begin(), entries.end(), [token](const Entry& e) { return e.token == token; });
    if (it == entries.end())
        return;
    it->slot->alive = false; // a delivery already under way skips it; the running handler stays valid
    entries.erase(it);
    if (entries.empty())
        m_byName.erase(bucket);
}

bool NotificationCenter::hasObservers(const QString& name) const {
    // Every setter of the books asks the default center, nearly always about the same name: it remembers its last
    // answer while its observers stay the same. An observer added hands out a new token and one removed leaves
    // fewer, so the pair of them never comes back to an earlier value.
    struct Answer {
        QString name;
        Token next = 0;
        qsizetype count = -1;
        bool observed = false;
    };
    static thread_local Answer last;
    const bool remembers = this == &defaultCenter();
    if (remembers && last.next == m_next && last.count == m_nameOfToken.size() && last.name == name)
        return last.observed;
    const bool observed = m_byName.contains(QString()) || (!name.isEmpty() && m_byName.contains(name));
    if (remembers)
        last = Answer{name, m_next, m_nameOfToken.size(), observed};
    return observed;
}

bool NotificationCenter::hasObservers(const QString& name, const void* sender) const {
    auto any = [this, sender](const QString& key) {
        const auto found = m_byName.constFind(key);
        return found != m_byName.constEnd() && std::any_of(found->begin(), found->end(), [sender](const Entry& e) {
                   return !e.sender || e.sender == sender;
               });
    };
    return any(QString()) || (!name.isEmpty() && any(name));
}

void NotificationCenter::post(const Notification& notification) {
    static const std::vector<Entry> none;
    const auto wildFound = m_byName.constFind(QString());
    const std::vector<Entry>& wild = wildFound == m_byName.constEnd() ? none : *wildFound;
    const auto namedFound = notification.name.isEmpty() ? m_byName.constEnd() : m_byName.constFind(notification.name);
    const std::vector<Entry>& named = namedFound == m_byName.constEnd() ? none : *namedFound;
    if (wild.empty() && named.empty())
        return;
    // Deliver to the observers present at posting time, in the order they were added; handlers are shared so
    // removal is safe.
    QVarLengthArray<std::shared_ptr<Slot>, 8> targets;
    auto w = wild.begin();
    auto n = named.begin();
    while (w != wild.end() || n != named.end()) {
        const bool takeWild = n == named.end() || (w != wild.end() && w->token < n->token);
        const Entry& e = takeWild ? *w++ : *n++;
        if (!e.sender || e.sender == notification.sender)
            targets.append(e.slot);
    }
    for (const auto& slot : targets) {
        if (slot->alive && slot->handler)
            slot->handler(notification);
    }
}

} // namespace wf
