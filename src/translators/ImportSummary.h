#pragma once

#include "platform/core/Decimal.h"

#include <QList>
#include <QString>

namespace wf {

class AccountingDocument;
class Currency;
class ImportController;
class LedgerAccount;
class Translator;

// One row of the import's reconciliation summary: an imported account with a statement balance,
// beside the cleared balance its match reached in the user's books.
struct ImportSummaryRow {
    LedgerAccount* account = nullptr; // the imported account
    QString accountName;              // the match's name, else the imported account's
    Decimal actualBalance;
    Decimal expectedBalance;
    Decimal difference; // actual less expected
};

namespace ImportSummary {

// The cleared legs' amounts added as decimals and rounded once to the account's currency (the
// home currency, with a warning, when it has none); zero without an account.
Decimal clearedBalanceForAccount(const LedgerAccount* account, const Currency* homeCurrency);

// A row per account of the import document the translator holds a statement balance for, by name.
QList<ImportSummaryRow> reconciliationRows(const Translator& translator, const ImportController& controller,
                                           AccountingDocument& importedDocument, const Currency* homeCurrency);

} // namespace ImportSummary

} // namespace wf
