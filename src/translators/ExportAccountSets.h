#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace wf {

class LedgerAccount;
class ManagedObject;

// The export's saved account sets, kept in the document beside its column layouts: settings of the library in
// the domain "ExportWindow" under "AccountSets.<name>", the accounts' object serials joined by ",". Written
// without undo; an account deleted since reads as no member.
class ExportAccountSets {
public:
    static QString key(const QString& name);
    // The saved names, in name order.
    static QStringList names(const ManagedObject* library);
    static bool contains(const ManagedObject* library, const QString& name);
    // The members among the accounts given.
    static QSet<LedgerAccount*> accounts(const ManagedObject* library, const QString& name,
                                         const QList<LedgerAccount*>& among);
    static void store(ManagedObject* library, const QString& name, const QList<LedgerAccount*>& accounts);
    static void remove(ManagedObject* library, const QString& name);
};

} // namespace wf
