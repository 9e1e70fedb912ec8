#include "app/PaneMakers.h"

#include "library/ui/BudgetsViewController.h"
#include "library/ui/LedgerViewController.h"
#include "library/ui/SecuritiesViewController.h"
#include "register/ui/RegisterLibraryPane.h"
#include "reports/ui/ReportLibraryViewController.h"
#include "reports/ui/ReportViewController.h"

namespace wf {

void registerPaneMakers() {
    auto& registry = PaneRegistry::shared();
    registry.setMaker(PaneKind::Ledgers, [](AccountingDocument* document) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<LedgerViewController>(document));
    });
    registry.setMaker(PaneKind::Accounts, [](AccountingDocument* document) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<RegisterLibraryPane>(document));
    });
    registry.setMaker(PaneKind::Budgets, [](AccountingDocument* document) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<BudgetsViewController>(document));
    });
    registry.setMaker(PaneKind::Securities, [](AccountingDocument* document) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<SecuritiesViewController>(document));
    });
    registry.setMaker(PaneKind::Reports, [](AccountingDocument* document) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<ReportViewController>(document));
    });
    registry.setMaker(PaneKind::ReportLibrary, [](AccountingDocument* document) {
        return std::unique_ptr<AccountingLibraryViewController>(
            std::make_unique<ReportLibraryViewController>(document));
    });
}

} // namespace wf
