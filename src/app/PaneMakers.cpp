#include "app/PaneMakers.h"

#include "library/ui/BudgetsViewController.h"
#include "library/ui/CurrenciesViewController.h"
#include "library/ui/LedgerViewController.h"
#include "library/ui/SecuritiesViewController.h"
#include "register/ui/RegisterLibraryPane.h"
#include "reports/ui/ChequePrintingWindowController.h"
#include "reports/ui/ReportLibraryViewController.h"
#include "reports/ui/ReportViewController.h"
#include "reports/ui/SystemPrinters.h"

#include <QPointer>

namespace wf {

namespace {
// The register's Print Cheques opens the print-cheques sheet on the register's window.
class ChequeSheetPrinter : public ChequePrinter {
public:
    explicit ChequeSheetPrinter(QWidget* view) : m_view(view) {}
    void printCheques(const QList<LedgerTransaction*>& legs) override {
        static const SystemPrinters printers;
        ChequePrintingWindowController::beginPrintingCheques(legs, printers, m_view ? m_view->window() : nullptr);
    }

private:
    QPointer<QWidget> m_view;
};
} // namespace

void registerPaneMakers() {
    RegisterLibraryPane::setChequePrinterMaker(
        [](QWidget* view) -> std::unique_ptr<ChequePrinter> { return std::make_unique<ChequeSheetPrinter>(view); });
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
    registry.setMaker(PaneKind::Currencies, [](AccountingDocument* document) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<CurrenciesViewController>(document));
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
