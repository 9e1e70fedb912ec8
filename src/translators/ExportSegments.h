#pragma once

#include "platform/core/FourCharCode.h"
#include "translators/ExportAssistantFlow.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>

namespace wf {

class AccountingDocument;
class LedgerAccount;
class LedgerTransaction;

// What the export assistant hands to its writer: the relations chosen, cut into the writer's segments.
struct ExportSelection {
    FourCharCode format = 0;
    QStringList relations;                                 // ExportContents::selectedRelations()
    std::optional<QList<LedgerAccount*>> selectedAccounts; // none: every account
    std::optional<ExportDateRange> customRange;            // none: every date
};

namespace ExportSegments {

// The legs of the given accounts, grouped by account in the document's order, kept when the local
// day of their entry date falls in the range (an open side is unbounded).
QList<std::pair<LedgerAccount*, QList<LedgerTransaction*>>>
transactionsForAccounts(AccountingDocument& document, const QList<LedgerAccount*>& accounts,
                        const std::optional<ExportDateRange>& range);

// The segments for the format: QIF writes accounts, then categories, then one segment per
// non-category account with legs (never currencies); delimited text accounts, currencies and one
// segment of legs per account with legs.
QVariantList selectedSegments(AccountingDocument& document, const ExportSelection& selection);

} // namespace ExportSegments

} // namespace wf
