#pragma once

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/ObjectContext.h"

#include <QString>

namespace wf::test {

// An account of the document's general ledger, or of the ledger given, made through its setters. A null name
// and a type of 0 leave the entity's defaults.
inline LedgerAccount* addAccount(AccountingDocument& document, const QString& name, FourCharCode type = 0,
                                 Ledger* ledger = nullptr) {
    auto* account = document.managedObjectContext()->insert<LedgerAccount>(LedgerAccount::EntityName);
    if (!name.isNull())
        account->setName(name);
    if (type)
        account->setType(type);
    (ledger ? ledger : document.accountingLibrary()->generalLedger())->addAccountsObject(account);
    return account;
}

} // namespace wf::test
