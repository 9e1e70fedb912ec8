/*
 * Keeps a pane's settings in one of two places: in records on a target object, or in the user
 * defaults under a key composed with the domain. A flag kept on the target under the same domain
 * chooses between them, and value and setValue read it on each call, so a switch takes effect at
 * once. That is why saveLocally sets the flag before it copies. Without a target, reads and writes
 * go to the user defaults.
 */
#include "document/PaneSettings.h"

#include "model/ManagedObjectUserDefaults.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/Exception.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <QList>
#include <QPair>

namespace wf {

PaneSettings::PaneSettings(QString domain, UserDefaults* defaults)
    : m_domain(std::move(domain)), m_defaults(defaults) {}

UserDefaults& PaneSettings::defaults() const { return m_defaults ? *m_defaults : UserDefaults::standard(); }

// Domain "Pane" and key "width" give "Pane width"; an empty domain leaves the key bare.
QString PaneSettings::composedKey(const QString& domain, const QString& key) {
    return domain.isEmpty() ? key : domain + QLatin1Char(' ') + key;
}

void PaneSettings::registerDefault(const QVariant& value, const QString& key, const QString& domain,
                                   UserDefaults* defaults) {
    (defaults ? *defaults : UserDefaults::standard()).registerDefaults({{composedKey(domain, key), value}});
}

bool PaneSettings::savesLocally() const {
    if (!m_target)
        return false;
    // Read directly from the target, because value() calls this method first and would recurse
    // without end.
    const QVariant accepts =
        ManagedObjectUserDefaults::userDefaultsValueForKey(m_target, AcceptsUserDefaultsKey, m_domain);
    return accepts.isValid() && accepts.toBool();
}

void PaneSettings::setSavesLocally(bool locally) {
    if (!m_target)
        return;
    // Off is written as an invalid value, not as false; savesLocally takes either as off.
    ManagedObjectUserDefaults::setUserDefaultsValue(m_target, locally ? QVariant(true) : QVariant(),
                                                    AcceptsUserDefaultsKey, m_domain);
}

QVariant PaneSettings::value(const QString& key) const {
    if (savesLocally())
        return ManagedObjectUserDefaults::userDefaultsValueForKey(m_target, key, m_domain);
    return defaults().objectForKey(composedKey(key));
}

void PaneSettings::setValue(const QVariant& value, const QString& key) {
    if (savesLocally())
        ManagedObjectUserDefaults::setUserDefaultsValue(m_target, value, key, m_domain);
    else
        defaults().setObject(value, composedKey(key));
}

QStringList PaneSettings::saveLocally() {
    setSavesLocally(true);
    QStringList warnings;
    if (m_domain.isEmpty())
        return warnings;
    // Only keys that begin with the domain and a blank belong to this pane.
    const QString prefix = m_domain + QLatin1Char(' ');
    QList<QPair<QString, QVariant>> copies;
    const QVariantMap all = defaults().dictionaryRepresentation();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // A key that is the prefix alone would leave an empty name once the prefix is cut off.
        if (!it.key().startsWith(prefix) || it.key().size() == prefix.size())
            continue;
        // Called only for its exception: a value it rejects is skipped with a warning, and the
        // remaining settings are still copied.
        try {
            ManagedObjectUserDefaults::typeForUserDefaultsValue(it.value());
        } catch (const Exception&) {
            warnings << QStringLiteral("Warning: the setting \"%1\" cannot be kept in the document.").arg(it.key());
            continue;
        }
        // "Pane width" is kept as "width", since setValue passes the domain separately.
        copies.append({it.key().mid(prefix.size()), it.value()});
    }
    for (const auto& [key, value] : copies)
        setValue(value, key);
    return warnings;
}

void PaneSettings::saveGlobally() {
    setSavesLocally(false);
    // A null domain would select the domain-less records, which are not the pane's (the password is one).
    if (!m_target || m_domain.isEmpty())
        return;
    // The records' values are not copied back, so value() then returns what the user defaults
    // hold.
    for (ManagedObject* record : ManagedObjectUserDefaults::defaultValuesForDomain(m_target, m_domain))
        ManagedObjectUserDefaults::setUserDefaultsValue(
            m_target, QVariant(), record->primitive<QString>(UserDefaultsValue::Key::key), m_domain);
}

} // namespace wf
