#pragma once

#include "platform/core/FourCharCode.h"

#include <QHash>
#include <QString>

namespace wf {

class LedgerAccount;
class Security;
class Translator;

// The accounts, categories and securities one QIF read makes, by name: a name the file gives again is the same
// object, and a name first met in a transfer, a split or a trade makes its object, in the book's home currency.
// Only objects of this read are found.
class QIFNamedObjects {
public:
    explicit QIFNamedObjects(Translator& translator) : m_translator(translator) {}

    enum class Kind { Account, Category };
    // The account or category of that name, made when missing (an account the file names only in a transfer,
    // or in a record without a type, is a bank account: with no type it would sit in no group of the summary and
    // out of the net worth; a category an expense); none for no name.
    LedgerAccount* account(Kind kind, const QString& name);
    // The one of that name kept so far, or none.
    LedgerAccount* known(Kind kind, const QString& name) const { return of(kind).value(name); }
    void keep(Kind kind, const QString& name, LedgerAccount* account) { of(kind).insert(name, account); }
    // An account in the ledger, kept under no name.
    LedgerAccount* newAccount(const QString& name, FourCharCode type);

    // The security of that name, made as a stock when missing; none for no name.
    Security* security(const QString& name);
    Security* knownSecurity(const QString& name) const { return m_securities.value(name); }
    void keepSecurity(const QString& name, Security* security) { m_securities.insert(name, security); }
    // A security of the entity in the library, kept under no name.
    Security* newSecurity(const QString& entityName, const QString& name);

private:
    QHash<QString, LedgerAccount*>& of(Kind kind) { return kind == Kind::Account ? m_accounts : m_categories; }
    const QHash<QString, LedgerAccount*>& of(Kind kind) const {
        return kind == Kind::Account ? m_accounts : m_categories;
    }

    Translator& m_translator;
    QHash<QString, LedgerAccount*> m_accounts;
    QHash<QString, LedgerAccount*> m_categories;
    QHash<QString, Security*> m_securities;
};

} // namespace wf
