/*
 * Fills the shared pane registry with a maker for each kind of pane in one table, and gives the
 * register pane the means to print cheques. Registering and forgetting both walk that table, so a
 * pane added to it is covered by both. A maker builds its pane only when it is called with a
 * document.
 */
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
#include <utility>
#include <vector>

namespace wf {

namespace {
// The register's Print Cheques opens the print-cheques sheet on the register's window.
class ChequeSheetPrinter : public ChequePrinter {
public:
    explicit ChequeSheetPrinter(QWidget* view) : m_view(view) {}
    void printCheques(const QList<LedgerTransaction*>& legs) override {
        // Static, so the reference passed on stays valid after this call returns.
        static const SystemPrinters printers;
        // The window is looked up when printing starts, not when the printer is made. If the view
        // has been destroyed by then, the sheet gets a null window.
        ChequePrintingWindowController::beginPrintingCheques(legs, printers, m_view ? m_view->window() : nullptr);
    }

private:
    QPointer<QWidget> m_view;
};
} // namespace

namespace {
template <class Pane> PaneRegistry::Maker makerOf() {
    return [](AccountingDocument* document) {
        // Converting to the base class here gives the lambda the same return type for each pane
        // class.
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<Pane>(document));
    };
}

// Every pane the program has, once.
std::vector<std::pair<PaneKind, PaneRegistry::Maker>> programPanes() {
    return {{PaneKind::Ledgers, makerOf<LedgerViewController>()},
            {PaneKind::Accounts, makerOf<RegisterLibraryPane>()},
            {PaneKind::Budgets, makerOf<BudgetsViewController>()},
            {PaneKind::Securities, makerOf<SecuritiesViewController>()},
            {PaneKind::Currencies, makerOf<CurrenciesViewController>()},
            {PaneKind::Reports, makerOf<ReportViewController>()},
            {PaneKind::ReportLibrary, makerOf<ReportLibraryViewController>()}};
}
} // namespace

void registerPaneMakers() {
    RegisterLibraryPane::setChequePrinterMaker(
        [](QWidget* view) -> std::unique_ptr<ChequePrinter> { return std::make_unique<ChequeSheetPrinter>(view); });
    // The table is a fresh temporary that lives through the loop, so its makers can be moved out.
    for (auto& [kind, maker] : programPanes())
        PaneRegistry::shared().setMaker(kind, std::move(maker));
}

void forgetPaneMakers() {
    RegisterLibraryPane::setChequePrinterMaker(nullptr);
    // Only the kinds are used here; the makers built along with them are discarded.
    for (const auto& pane : programPanes())
        PaneRegistry::shared().setMaker(pane.first, nullptr);
}

} // namespace wf
