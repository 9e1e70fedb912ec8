/*
 * Gives each kind of pane its class name through a switch without a default case, which lets
 * compilers warn when a new kind is not handled; a value outside the enumeration yields an empty
 * string.
 */
#include "library/PaneKind.h"

namespace wf {

QString paneClassName(PaneKind kind) {
    switch (kind) {
    case PaneKind::Ledgers:
        return QStringLiteral("LedgerViewController");
    case PaneKind::Accounts:
        return QStringLiteral("LedgerTransactionsViewController");
    case PaneKind::Reports:
        return QStringLiteral("ReportViewController");
    case PaneKind::ReportLibrary:
        return QStringLiteral("ReportLibraryViewController");
    case PaneKind::Budgets:
        return QStringLiteral("BudgetsViewController");
    case PaneKind::Securities:
        return QStringLiteral("SecuritiesViewController");
    case PaneKind::Currencies:
        return QStringLiteral("CurrenciesViewController");
    }
    return {};
}

} // namespace wf
