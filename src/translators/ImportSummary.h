#pragma once

#include "platform/core/Decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace wf {

class AccountingDocument;
class Currency;
class ImportController;
class LedgerAccount;
class Translator;

// One row of the import's reconciliation summary: an imported account with a statement balance, beside the
// balance its match holds in the user's books on the statement's date.
struct ImportSummaryRow {
    LedgerAccount* account = nullptr;   // the imported account
    QString accountName;                // the match's name, else the imported account's
    const Currency* currency = nullptr; // of the amounts: the match's, else the home currency
    Decimal actualBalance;
    Decimal expectedBalance;
    Decimal difference; // actual less expected
};

namespace ImportSummary {

// Every leg's amount added as decimals, cleared or not (the statement's balance counts what the bank has
// whether or not the user has marked it), up to the end of the given day when there is one, rounded once to
// the account's currency (the home currency, with a warning, when it has none); zero without an account.
Decimal balanceForAccount(const LedgerAccount* account, const QDateTime& asOf, const Currency* homeCurrency);

// The amount as the summary shows it: a money formatter in the currency (its code, symbol and decimal places,
// the symbol before the amount unless the currency puts it after), zero shown as an amount.
QString formattedAmount(const Decimal& amount, const Currency* currency);

// A row per account of the import document the translator holds a statement balance for, by name.
QList<ImportSummaryRow> reconciliationRows(const Translator& translator, const ImportController& controller,
                                           AccountingDocument& importedDocument, const Currency* homeCurrency);

} // namespace ImportSummary

} // namespace wf
