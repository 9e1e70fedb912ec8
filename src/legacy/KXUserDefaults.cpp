/*
 * Reads and writes single keys inside a dictionary stored under one identifier. The plain
 * accessors pick the local or the global variant by the mode flag; the named variants can be
 * called in either mode. Both stores are changed the same way: the group is copied out, altered
 * and put back whole, so objects sharing an identifier and a store see each other's changes.
 */
#include "legacy/KXUserDefaults.h"

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

namespace wf {

KXUserDefaults::KXUserDefaults(const QString& identifier)
    : m_globalDefaults(&UserDefaults::standard()), m_identifier(identifier) {}

QVariant KXUserDefaults::objectForKey(const QString& key) const {
    return m_usesLocalDefaults ? localObjectForKey(key) : globalObjectForKey(key);
}

void KXUserDefaults::setObject(const QVariant& value, const QString& key) {
    m_usesLocalDefaults ? setLocalObject(value, key) : setGlobalObject(value, key);
}

void KXUserDefaults::removeObjectForKey(const QString& key) {
    m_usesLocalDefaults ? removeLocalObjectForKey(key) : removeGlobalObjectForKey(key);
}

QVariant KXUserDefaults::localObjectForKey(const QString& key) const {
    if (!m_localDefaults)
        return {};
    // A missing group converts to an empty map, so the answer is an invalid QVariant, just as for
    // a missing key.
    return m_localDefaults->value(m_identifier).toMap().value(key);
}

void KXUserDefaults::setLocalObject(const QVariant& value, const QString& key) {
    if (!m_localDefaults)
        return;
    QVariantMap group = m_localDefaults->value(m_identifier).toMap();
    group.insert(key, value);
    // toMap() returned a copy, so without this insert the change would be lost.
    m_localDefaults->insert(m_identifier, group);
}

void KXUserDefaults::removeLocalObjectForKey(const QString& key) {
    // Without the contains() test, removing from an absent group would create an empty one.
    if (!m_localDefaults || !m_localDefaults->contains(m_identifier))
        return;
    QVariantMap group = m_localDefaults->value(m_identifier).toMap();
    group.remove(key);
    m_localDefaults->insert(m_identifier, group);
}

QVariant KXUserDefaults::globalObjectForKey(const QString& key) const {
    if (!m_globalDefaults)
        return {};
    return m_globalDefaults->dictionaryForKey(m_identifier).value(key);
}

void KXUserDefaults::setGlobalObject(const QVariant& value, const QString& key) {
    if (!m_globalDefaults)
        return;
    QVariantMap group = m_globalDefaults->dictionaryForKey(m_identifier);
    group.insert(key, value);
    m_globalDefaults->setObject(group, m_identifier);
}

void KXUserDefaults::removeGlobalObjectForKey(const QString& key) {
    if (!m_globalDefaults)
        return;
    // The raw value is read first to tell an absent group from an empty one: an absent group stays
    // absent, while removing the last key leaves an empty group stored.
    const QVariant stored = m_globalDefaults->objectForKey(m_identifier);
    if (!stored.isValid())
        return;
    QVariantMap group = stored.toMap();
    group.remove(key);
    m_globalDefaults->setObject(group, m_identifier);
}

// Writes to the local group whatever the mode; a key absent from the source leaves the local value
// as it was.
void KXUserDefaults::importKey(const QString& key, UserDefaults* fromUserDefaults) {
    UserDefaults* source = fromUserDefaults ? fromUserDefaults : &UserDefaults::standard();
    const QVariantMap group = source->dictionaryForKey(m_identifier);
    if (group.contains(key))
        setLocalObject(group.value(key), key);
}

void KXUserDefaults::exportKey(const QString&, UserDefaults*) {
    log::note(QStringLiteral("exportToUserDefaults: not implemented."));
}

QVariantMap KXUserDefaults::dictionaryRepresentation() const {
    if (m_usesLocalDefaults)
        return m_localDefaults ? m_localDefaults->value(m_identifier).toMap() : QVariantMap();
    return m_globalDefaults ? m_globalDefaults->dictionaryForKey(m_identifier) : QVariantMap();
}

} // namespace wf
