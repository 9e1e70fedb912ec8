/*
 * Holds the accessors of a class's keys and the dependencies between them, starting from a copy of
 * the parent's table. Each addDependency recomputes the reverse closure, so that keysAffectedBy is
 * a plain lookup when a key changes.
 */
#include "platform/core/KeyValueTable.h"

#include <algorithm>

namespace wf {

KeyValueTable::KeyValueTable(const KeyValueTable* parent) {
    if (parent) {
        // Copied, not linked: what the parent registers later does not arrive here.
        m_accessors = parent->m_accessors;
        m_dependencies = parent->m_dependencies;
        m_affected = parent->m_affected;
    }
}

const QStringList& KeyValueTable::keysAffectedBy(const QString& key) const {
    static const QStringList none;
    auto it = m_affected.constFind(key);
    return it == m_affected.constEnd() ? none : *it;
}

KeyValueTable::Accessor* KeyValueTable::findMutable(const QString& key) {
    auto it = m_accessors.find(key);
    return it == m_accessors.end() ? nullptr : &*it;
}

void KeyValueTable::addDependency(const QString& key, const QStringList& affectingKeys) {
    auto it = std::find_if(m_dependencies.begin(), m_dependencies.end(), [&](const auto& d) { return d.first == key; });
    if (it == m_dependencies.end())
        it = m_dependencies.insert(m_dependencies.end(), {key, {}});
    // Extends an inherited entry instead of replacing it.
    for (const QString& k : affectingKeys) {
        if (!it->second.contains(k))
            it->second.append(k);
    }
    rebuildAffected();
}

// Tables are built once per class, so recomputing the whole closure on each registration is fine.
void KeyValueTable::rebuildAffected() {
    QHash<QString, QStringList> direct;
    for (const auto& [key, affecting] : m_dependencies)
        direct.insert(key, affecting);
    m_affected.clear();
    // If total depends on net and net on price, price ends up affecting both total and net, and
    // net affects total.
    for (const auto& [key, affecting] : m_dependencies) {
        // Every key reachable from `key` through dependencies affects it.
        QStringList stack = affecting;
        QStringList seen;
        while (!stack.isEmpty()) {
            const QString k = stack.takeLast();
            // Ends cycles, and keeps a key from being listed as affected by itself.
            if (k == key || seen.contains(k))
                continue;
            seen.append(k);
            m_affected[k].append(key);
            stack += direct.value(k);
        }
    }
}

} // namespace wf
