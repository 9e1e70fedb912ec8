/*
 * Makes the accounts, categories and securities of one read and finds them again by name. The
 * lookups call the "new" methods on a miss and keep the result; those methods called directly
 * register nothing, so a caller that wants the object found later must keep it. The translator
 * needs its document set before anything is made.
 */
#include "translators/QIFNamedObjects.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/Security.h"
#include "platform/store/ObjectContext.h"
#include "translators/Translator.h"

namespace wf {

LedgerAccount* QIFNamedObjects::account(Kind kind, const QString& name) {
    if (name.isEmpty())
        return nullptr;
    // Accounts and categories have separate tables, so "Food" can name one of each.
    QHash<QString, LedgerAccount*>& named = of(kind);
    if (LedgerAccount* known = named.value(name))
        return known;
    LedgerAccount* made = newAccount(name, kind == Kind::Account ? AccountType::Bank : AccountType::Expense);
    named.insert(name, made);
    return made;
}

LedgerAccount* QIFNamedObjects::newAccount(const QString& name, FourCharCode type) {
    ObjectContext* context = m_translator.document()->managedObjectContext();
    AccountingLibrary* library = m_translator.document()->accountingLibrary();
    auto* account = context->insert<LedgerAccount>(LedgerAccount::EntityName);
    // A null name leaves the name unset, while an empty one that is not null is still assigned.
    if (!name.isNull())
        account->setName(name);
    library->generalLedger()->addAccountsObject(account);
    if (Currency* home = library->homeCurrency())
        account->setCurrency(home);
    // Type 0 means none was given, and the account's type is left as inserted.
    if (type)
        account->setType(type);
    return account;
}

Security* QIFNamedObjects::security(const QString& name) {
    if (name.isEmpty())
        return nullptr;
    if (Security* known = m_securities.value(name))
        return known;
    Security* made = newSecurity(QStringLiteral("StockSecurity"), name);
    m_securities.insert(name, made);
    return made;
}

Security* QIFNamedObjects::newSecurity(const QString& entityName, const QString& name) {
    AccountingLibrary* library = m_translator.document()->accountingLibrary();
    auto* security = m_translator.document()->managedObjectContext()->insert<Security>(entityName);
    security->setName(name);
    if (Currency* home = library->homeCurrency())
        security->setCurrency(home);
    library->addSecuritiesObject(security);
    return security;
}

} // namespace wf
