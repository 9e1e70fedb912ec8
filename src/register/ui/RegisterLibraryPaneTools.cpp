/*
 * Connects the window's menu commands and the view options window to the register widget that the
 * pane holds. Handlers look the widget up at the moment they run, and their validators disable a
 * command once the widget is gone. The view options view is built on request around the register,
 * and its scope callback leads back into the pane to save defaults locally or globally.
 */
#include "register/ui/RegisterLibraryPane.h"

#include "platform/core/CommandNames.h"
#include "platform/desktop/SheetPresenter.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterPrinting.h"
#include "register/ui/RegisterViewOptionsView.h"
#include "uikit/ui/ViewOptionsWindowController.h"

namespace wf {

// Apart from the search, the handlers that reach the widget use it untested, so they depend on
// their validator having checked pane() first. A command added here needs such a validator too.
void RegisterLibraryPane::registerRegisterActions() {
    using C = LedgerTransactionsViewController;
    // Reads the guarded pointer at call time, so a widget destroyed after registration shows up as
    // null and not as a dangling capture.
    auto pane = [this] { return m_view.data(); };
    auto always = [pane](const ActionSender&) { return pane() != nullptr; };
    registerAction(
        cmd::PerformSearch,
        [pane](const ActionSender& s) {
            if (pane())
                pane()->performSearch(s.representedObject.toString());
        },
        always);
    registerAction(
        cmd::HideSelection, [pane](const ActionSender&) { pane()->hideSelection(); },
        [pane](const ActionSender&) { return pane() && !pane()->selectedItems().isEmpty(); });
    registerAction(
        cmd::FocusOnSelection, [pane](const ActionSender&) { pane()->focusOnSelection(); },
        [pane](const ActionSender&) { return pane() && !pane()->selectedItems().isEmpty(); });
    registerAction(
        cmd::ShowAll, [pane](const ActionSender&) { pane()->showAll(); }, always);
    registerAction(
        cmd::Print, [pane](const ActionSender&) { pane()->printing().print(); }, always);
    registerAction(
        cmd::RunPageLayout, [pane](const ActionSender&) { pane()->printing().runPageLayout(); }, always);
    registerAction(
        cmd::TogglePageBreaksShown, [pane](const ActionSender&) { pane()->printing().togglePageBreaksShown(); },
        [pane](const ActionSender& s) {
            s.showChecked(pane() && pane()->printing().pageBreaksShown());
            return pane() != nullptr;
        });
    registerAction(
        cmd::ToggleInspectorShown, [pane](const ActionSender&) { pane()->toggleInspectorShown(); },
        [pane](const ActionSender& s) {
            s.showChecked(pane() && pane()->isInspectorVisible());
            return pane() != nullptr;
        });
    const std::pair<QLatin1String, int> views[] = {{cmd::EditLedgerTransactions, C::LedgerViewType},
                                                   {cmd::EditScheduledTransactions, C::ScheduledViewType},
                                                   {cmd::EditMemorizedTransactions, C::MemorizedViewType}};
    for (const auto& [action, type] : views) {
        // A plain copy, because lambdas cannot capture structured bindings before C++20. The
        // handler and validator keep it by value after the loop ends.
        const int viewType = type;
        registerAction(
            action, [pane, viewType](const ActionSender&) { pane()->switchViewType(viewType); },
            [pane, viewType](const ActionSender& s) {
                s.showChecked(pane() && pane()->controller().ledgerViewType() == viewType);
                return pane() != nullptr;
            });
    }
    // Answered here so that nothing further along the chain takes them for the register.
    for (const QLatin1String action : {cmd::Sort, cmd::GroupBy, cmd::OpenSelection, cmd::Mark, cmd::Unmark,
                                       cmd::ToggleMarked, cmd::ChangeFont, cmd::ToggleStatusBarShown})
        registerAction(
            action, [](const ActionSender&) {}, [](const ActionSender&) { return false; });
}

// Null until loadViewOptionsView() has built the view, and null again once that widget is
// destroyed.
RegisterViewOptionsView* RegisterLibraryPane::viewOptionsView() const { return m_viewOptions; }

QWidget* RegisterLibraryPane::loadViewOptionsView() {
    LedgerTransactionsPane* view = registerView();
    if (!view)
        return nullptr;
    // The callback is stored in the options view, which may outlive this pane, so it goes through
    // a guarded pointer and does nothing once the pane is gone.
    QPointer<RegisterLibraryPane> self(this);
    m_viewOptions = new RegisterViewOptionsView(*view, [self](bool local) {
        if (!self)
            return;
        if (local) {
            const QStringList warnings = self->saveUserDefaultsLocally();
            Q_UNUSED(warnings);
        } else {
            self->saveUserDefaultsGlobally();
        }
    });
    return m_viewOptions;
}

void RegisterLibraryPane::showSettingsScope(bool local) {
    if (m_viewOptions)
        m_viewOptions->showScope(local);
}

bool RegisterLibraryPane::refreshViewOptionsWindow() {
    // The base class refreshes first and its result is the one returned; refreshing the register's
    // own options does not affect it.
    const bool loaded = AccountingLibraryViewController::refreshViewOptionsWindow();
    if (m_viewOptions)
        m_viewOptions->refresh();
    return loaded;
}

} // namespace wf
