#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace wf {

class ManagedObject;
class UserDefaults;

// Where a pane keeps its settings: in the user defaults under "<domain> <key>" (or the bare key without a
// domain), or on a target object of the document once that object accepts them ("AcceptsUserDefaults" YES in
// the domain). Without a target everything stays in the user defaults.
class PaneSettings {
public:
    static inline const QString AcceptsUserDefaultsKey = QStringLiteral("AcceptsUserDefaults");

    explicit PaneSettings(QString domain = {}, UserDefaults* defaults = nullptr);

    const QString& domain() const { return m_domain; }
    void setDomain(const QString& domain) { m_domain = domain; }
    ManagedObject* target() const { return m_target; }
    void setTarget(ManagedObject* target) { m_target = target; }

    // The key a setting has in the user defaults.
    QString composedKey(const QString& key) const { return composedKey(m_domain, key); }
    static QString composedKey(const QString& domain, const QString& key);
    // Registers the default of "<domain> <key>" (the bare key for an empty domain).
    static void registerDefault(const QVariant& value, const QString& key, const QString& domain,
                                UserDefaults* defaults = nullptr);

    bool savesLocally() const;
    // Without a target nothing happens; NO removes the stored value rather than storing NO.
    void setSavesLocally(bool locally);

    QVariant value(const QString& key) const;
    // A nil value removes the setting.
    void setValue(const QVariant& value, const QString& key);

    // Scope to the document: from now on the target keeps the settings, and every user-defaults key
    // "<domain> <rest>" (registered defaults included) is copied to it under <rest>. Values the document cannot
    // store are skipped; each skip is answered as a warning line, none is written before they are all checked.
    QStringList saveLocally();
    // Scope to all documents: the target's records of the domain go, "AcceptsUserDefaults" among them.
    void saveGlobally();

private:
    UserDefaults& defaults() const;

    QString m_domain;
    ManagedObject* m_target = nullptr;
    UserDefaults* m_defaults;
};

} // namespace wf
