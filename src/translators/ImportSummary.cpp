/*
 * Compares the balances an import source states for its accounts with what the user's matching
 * accounts hold. For each imported account with a stated balance, the rows take the selected
 * match, sum its legs up to the statement's date and subtract the stated figure. The match comes
 * from the controller, the stated balance and its date from the translator. Nothing here changes
 * either document.
 */
#include "translators/ImportSummary.h"

#include "document/AccountingDocument.h"
#include "document/DocumentRelation.h"
#include "foundation/MoneyFormatter.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Log.h"
#include "translators/ImportController.h"
#include "translators/Translator.h"

#include <algorithm>

namespace wf::ImportSummary {

Decimal balanceForAccount(const LedgerAccount* account, const QDateTime& asOf, const Currency* homeCurrency) {
    if (!account)
        return Decimal();
    const Currency* currency = account->currency();
    if (!currency) {
        log::warning(QStringLiteral("Warning: Currency for account \"%1\" undefined; using home currency.")
                         .arg(account->name()));
        currency = homeCurrency;
    }
    // Without a valid date no cut-off applies and every undeleted leg counts.
    const QDate lastDay = asOf.isValid() ? asOf.date() : QDate();
    Decimal sum;
    for (const LedgerTransaction* leg : account->transactions()) {
        if (leg->isDeleted())
            continue;
        // Entries after the statement's date are not in its balance.
        if (lastDay.isValid()) {
            const QDateTime date = leg->entryDate();
            // Whole days are compared, so with a statement of 31 March at 10:00 an entry at 18:00
            // that day still counts. A leg with no valid date counts too.
            if (date.isValid() && date.date() > lastDay)
                continue;
        }
        sum = sum + leg->amountValue();
    }
    // Rounded once, after summing, so the legs' own roundings don't add up; with no home currency
    // either, the sum stays unrounded.
    return currency ? sum.rounded(currency->scale(), currency->roundingMode()) : sum;
}

QString formattedAmount(const Decimal& amount, const Currency* currency) {
    return MoneyFormatter::amountText(amount, currency);
}

QList<ImportSummaryRow> reconciliationRows(const Translator& translator, const ImportController& controller,
                                           AccountingDocument& importedDocument, const Currency* homeCurrency) {
    QList<ImportSummaryRow> rows;
    for (ManagedObject* object : importedDocument.objectsForRelation(DocumentRelation::Accounts)) {
        auto* imported = static_cast<LedgerAccount*>(object);
        const std::optional<Decimal> expected = translator.expectedBalanceForAccount(imported);
        if (!expected)
            continue;
        auto* match = dynamic_cast<LedgerAccount*>(controller.selectedMatchForObject(imported));
        ImportSummaryRow row;
        row.account = imported;
        row.accountName = match && !match->name().isEmpty() ? match->name() : imported->name();
        row.currency = match && match->currency() ? match->currency() : homeCurrency;
        // A null match gives an empty balance, so a stated 250 then shows a difference of -250.
        row.actualBalance = balanceForAccount(match, translator.expectedBalanceDateForAccount(imported), homeCurrency);
        row.expectedBalance = *expected;
        row.difference = row.actualBalance - row.expectedBalance;
        rows.append(row);
    }
    // Stable, so accounts of the same name keep the import document's order.
    std::stable_sort(rows.begin(), rows.end(), [](const ImportSummaryRow& a, const ImportSummaryRow& b) {
        return a.accountName < b.accountName;
    });
    return rows;
}

} // namespace wf::ImportSummary
