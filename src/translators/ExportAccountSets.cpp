/*
 * Keeps named sets of accounts as user defaults values of a library, each under a prefixed key in
 * the domain that ExportColumnSets names. A set is stored as the comma-separated serials of its
 * accounts' object ids, not as references, so reading it back needs a list of accounts to match
 * the serials against. Without a library, reading gives an empty result and writing does nothing.
 */
#include "translators/ExportAccountSets.h"

#include "model/LedgerAccount.h"
#include "model/ManagedObjectUserDefaults.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/UndoManager.h"
#include "translators/ExportColumnSets.h"

#include <algorithm>

namespace wf {

namespace {
// Tells account sets from other values in the same domain; names() finds them by it and cuts it
// off again.
const QString Prefix = QStringLiteral("AccountSets.");
} // namespace

QString ExportAccountSets::key(const QString& name) { return Prefix + name; }

QStringList ExportAccountSets::names(const ManagedObject* library) {
    QStringList found;
    if (!library)
        return found;
    // The size test passes over a key that is the bare prefix, which would give an empty name.
    for (ManagedObject* record : ManagedObjectUserDefaults::defaultValuesForDomain(library, ExportColumnSets::Domain))
        if (auto* setting = dynamic_cast<UserDefaultsValue*>(record);
            setting && setting->key().startsWith(Prefix) && setting->key().size() > Prefix.size())
            found << setting->key().mid(Prefix.size());
    found.sort();
    found.removeDuplicates();
    return found;
}

bool ExportAccountSets::contains(const ManagedObject* library, const QString& name) {
    return library &&
           ManagedObjectUserDefaults::userDefaultsValueForKey(library, key(name), ExportColumnSets::Domain).isValid();
}

QSet<LedgerAccount*> ExportAccountSets::accounts(const ManagedObject* library, const QString& name,
                                                 const QList<LedgerAccount*>& among) {
    QSet<LedgerAccount*> members;
    if (!library)
        return members;
    QSet<quint64> serials;
    const QString stored =
        ManagedObjectUserDefaults::userDefaultsValueForKey(library, key(name), ExportColumnSets::Domain).toString();
    // Parts that are not numbers are skipped: "12,,x,7" gives the serials 12 and 7.
    for (const QString& part : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const quint64 serial = part.toULongLong(&ok);
        if (ok)
            serials.insert(serial);
    }
    // A stored serial that matches no account in the list is passed over without notice.
    for (LedgerAccount* account : among)
        if (account && serials.contains(account->objectId().serial))
            members.insert(account);
    return members;
}

void ExportAccountSets::store(ManagedObject* library, const QString& name, const QList<LedgerAccount*>& accounts) {
    if (!library || name.isEmpty())
        return;
    QList<quint64> serials;
    for (const LedgerAccount* account : accounts)
        if (account)
            serials << account->objectId().serial;
    // Sorted as numbers, so the same accounts give the same text whatever their order: 10 and 9
    // become "9,10".
    std::sort(serials.begin(), serials.end());
    QStringList parts;
    for (quint64 serial : serials)
        parts << QString::number(serial);
    // Has to stand before the write and live until the end of the function, so that undo is paused
    // while the value is set.
    const UndoManager::Paused paused(library->undoManager());
    ManagedObjectUserDefaults::setUserDefaultsValue(library, parts.join(QLatin1Char(',')), key(name),
                                                    ExportColumnSets::Domain);
}

void ExportAccountSets::remove(ManagedObject* library, const QString& name) {
    if (!library || name.isEmpty())
        return;
    const UndoManager::Paused paused(library->undoManager());
    // Removing means setting an invalid QVariant under the key, the counterpart of the isValid()
    // test in contains().
    ManagedObjectUserDefaults::setUserDefaultsValue(library, QVariant(), key(name), ExportColumnSets::Domain);
}

} // namespace wf
