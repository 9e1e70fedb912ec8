#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

namespace wf {

class UserDefaults;

// A group of settings kept as one dictionary under a single identifier: in the user defaults (global mode,
// the normal case) or in an in-memory dictionary shared with the caller (local mode).
class KXUserDefaults {
public:
    KXUserDefaults() : KXUserDefaults(QString()) {}
    explicit KXUserDefaults(const QString& identifier);

    const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    bool usesLocalDefaults() const { return m_usesLocalDefaults; }
    void setUsesLocalDefaults(bool local) { m_usesLocalDefaults = local; }
    // Identifier to group; without one, local reads answer nothing and local writes are dropped.
    const std::shared_ptr<QVariantMap>& localDefaults() const { return m_localDefaults; }
    void setLocalDefaults(std::shared_ptr<QVariantMap> defaults) { m_localDefaults = std::move(defaults); }
    UserDefaults* globalDefaults() const { return m_globalDefaults; }
    void setGlobalDefaults(UserDefaults* defaults) { m_globalDefaults = defaults; }

    QVariant objectForKey(const QString& key) const;
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    QVariant localObjectForKey(const QString& key) const;
    void setLocalObject(const QVariant& value, const QString& key);
    void removeLocalObjectForKey(const QString& key);
    QVariant globalObjectForKey(const QString& key) const;
    // Every write stores the whole group back under the identifier.
    void setGlobalObject(const QVariant& value, const QString& key);
    void removeGlobalObjectForKey(const QString& key);

    // Copies the key's value from the group stored in defaults (the global ones when null) into the local group.
    void importKey(const QString& key, UserDefaults* fromUserDefaults);
    // Not supported: logs and changes nothing.
    void exportKey(const QString& key, UserDefaults* toUserDefaults);

    QVariantMap dictionaryRepresentation() const;

private:
    bool m_usesLocalDefaults = false;
    std::shared_ptr<QVariantMap> m_localDefaults;
    UserDefaults* m_globalDefaults;
    QString m_identifier;
};

} // namespace wf
