/*
 * Fits the register's transactions pane into the library window: builds it, gives it its accounts
 * and helpers, passes on the window's events and answers menu commands for it. Accounts set before
 * the pane exists wait in m_pendingAccounts, and loadView hands them over. Methods that need the
 * pane go through registerView, which has it built; those that only use m_view fall back or do
 * nothing without it. On hiding or closing, the open edit is committed before the base class
 * carries on.
 */
#include "register/ui/RegisterLibraryPane.h"

#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LibrarySheetControllers.h"
#include "model/LedgerAccount.h"
#include "platform/core/CommandNames.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterPrinting.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/RegisterViewOptionsView.h"
#include "uikit/ui/ViewOptionsWindowController.h"

#include <algorithm>
#include <cmath>

namespace wf {

RegisterLibraryPane::RegisterLibraryPane(AccountingDocument* document) : AccountingLibraryViewController(document) {}

namespace {
// One maker is shared by all panes. Being a local static it is constructed on first use, so it can
// be set early in start-up whatever the order of other statics.
RegisterLibraryPane::ChequePrinterMaker& chequePrinterMaker() {
    static RegisterLibraryPane::ChequePrinterMaker maker;
    return maker;
}
} // namespace

// The maker is read in loadView, so setting it later reaches only panes whose view is not yet
// loaded.
void RegisterLibraryPane::setChequePrinterMaker(ChequePrinterMaker maker) { chequePrinterMaker() = std::move(maker); }

RegisterLibraryPane::~RegisterLibraryPane() {
    // The controller holds plain pointers to the sheet runner and the cheque printer, which this
    // pane owns. They are taken back here in case the view lives on; a view already gone reads as
    // null.
    if (m_view) {
        m_view->controller().editing().setNewAccountSheetRunner(nullptr);
        m_view->controller().commands().setChequePrinter(nullptr);
    }
}

// Opens the account sheet over the register's window and returns; the answer comes later through
// completion, as 1 for accepted and 0 for anything else.
void RegisterAccountSheetRunner::beginEditingAccount(LedgerAccount* account, Ledger* targetLedger, bool isTempAccount,
                                                     std::function<void(int)> completion) {
    QWidget* window = m_view ? m_view->window() : nullptr;
    auto* sheet = new NewAccountWindowController(targetLedger, account, isTempAccount, window);
    // Owned by the register's view, which owns the register that waits for the answer.
    SheetPresenter::current().beginSheet(
        sheet, window, m_view, [sheet, account, isTempAccount, completion](SheetPresenter::Answer code) {
            // The account may have been deleted while the sheet was open, and the edits are then
            // not applied.
            if (code == SheetPresenter::Accepted && !account->isDeleted()) {
                // A new account's edits belong to the step that makes it, which the register records whole.
                const UndoManager::Paused paused(isTempAccount ? account->undoManager() : nullptr);
                sheet->apply();
            }
            // Deleted later, not at once, as this callback may still be running on the sheet's
            // behalf. The undo pause ended with the block above, so it does not cover what
            // completion does.
            sheet->deleteLater();
            completion(code == SheetPresenter::Accepted ? 1 : 0);
        });
}

// The helpers are connected before the accounts are handed over, so the controller has them by the
// time it gets any rows to show.
void RegisterLibraryPane::loadView() {
    m_view = new LedgerTransactionsPane(document());
    m_accountSheet = std::make_unique<RegisterAccountSheetRunner>(m_view);
    m_view->controller().editing().setNewAccountSheetRunner(m_accountSheet.get());
    if (chequePrinterMaker()) {
        m_chequePrinter = chequePrinterMaker()(m_view);
        m_view->controller().commands().setChequePrinter(m_chequePrinter.get());
    }
    // Commands the register's view does not answer pass on to this pane, where the actions are
    // registered.
    m_view->setNextResponder(this);
    setContentView(m_view);
    registerRegisterActions();
    if (!m_pendingAccounts.isEmpty())
        m_view->controller().setAccounts(m_pendingAccounts);
}

LedgerTransactionsPane* RegisterLibraryPane::registerView() {
    // Called for its effect: the base class builds the content through loadView if there is none
    // yet, which sets m_view.
    contentView();
    return m_view;
}

std::unique_ptr<AccountingLibraryViewController> RegisterLibraryPane::clone() const {
    auto copy = std::make_unique<RegisterLibraryPane>(document());
    // The accounts go first, so that setting them cannot replace the sort and the date range
    // copied below.
    copy->setAccounts(accounts());
    // The copy shows the rows as this pane does; they load when the copy is asked to.
    if (m_view)
        if (LedgerTransactionsPane* view = copy->registerView()) {
            const LedgerTransactionsViewController& shown = m_view->controller();
            view->controller().setSort(shown.sortKeyPaths(), shown.outlineController()->sortsInAscendingOrder());
            view->controller().setDateRange(shown.dateRange());
        }
    return copy;
}

QSet<LedgerAccount*> RegisterLibraryPane::accounts() const {
    // Once the view exists its controller's list counts; the pending list only stands in before
    // that.
    const QList<LedgerAccount*>& list = m_view ? m_view->controller().accounts() : m_pendingAccounts;
    return QSet<LedgerAccount*>(list.begin(), list.end());
}

void RegisterLibraryPane::setAccounts(const QSet<LedgerAccount*>& accounts) {
    QList<LedgerAccount*> list(accounts.begin(), accounts.end());
    // A stable order: the first account is the one new rows go to.
    std::sort(list.begin(), list.end(),
              [](LedgerAccount* a, LedgerAccount* b) { return a->name().localeAwareCompare(b->name()) < 0; });
    // Stored before registerView is called, because a view built there takes its accounts from
    // this list.
    m_pendingAccounts = list;
    if (LedgerTransactionsPane* view = registerView()) {
        view->controller().setAccounts(list);
        // Read after the accounts are set, so the domain and target are the controller's answers
        // for the new accounts.
        setUserDefaultsDomain(view->controller().settingsDomain());
        setUserDefaultsTarget(view->controller().userDefaultsTarget());
    }
}

LedgerAccount* RegisterLibraryPane::currentAccount() const {
    // Before the view exists an account counts as current only if it is the only one; with none or
    // several the answer is null.
    return m_view ? m_view->controller().currentAccount()
                  : (m_pendingAccounts.size() == 1 ? m_pendingAccounts.first() : nullptr);
}

void RegisterLibraryPane::reloadUserDefaults() {
    if (m_view) {
        // The font first: the columns are laid out with the dates measured in it.
        m_view->applyStoredTextSize();
        LedgerTransactionsViewController& controller = m_view->controller();
        // Noted before the reload for the comparison below. With the same range, or with no rows
        // loaded yet, the rows are not fetched again.
        const auto range = controller.dateRange();
        controller.reloadUserDefaults();
        m_view->userDefaultsDidReload();
        // A range another window stored for these accounts: the rows shown are the range's.
        if (controller.dateRange() != range && controller.outlineController()->numberOfItems() > 0)
            controller.reloadRowsInDateRange();
    }
}

void RegisterLibraryPane::viewControllerWillBecomeVisible() {
    AccountingLibraryViewController::viewControllerWillBecomeVisible();
    // The rows take the focus, so the keyboard works in them as soon as the pane appears.
    if (LedgerTransactionsPane* view = registerView())
        view->outlineView()->setFocus(Qt::OtherFocusReason);
}

void RegisterLibraryPane::viewControllerWillBecomeHidden() {
    // Switching panes commits the open cell first; a print waiting for the balances is dropped.
    if (m_view) {
        m_view->controller().commitEditing();
        m_view->printing().cancelPrintWait();
    }
    AccountingLibraryViewController::viewControllerWillBecomeHidden();
}

void RegisterLibraryPane::windowWillClose(QWidget* window) {
    if (m_view) {
        // The edit is committed first, while the controller and the split window have not yet been
        // told of the closing.
        m_view->controller().commitEditing();
        m_view->printing().cancelPrintWait();
        m_view->controller().windowWillClose();
        m_view->splitWindow()->windowWillClose();
    }
    AccountingLibraryViewController::windowWillClose(window);
}

// Loads rows for at most about the budget given and tells whether loading is done. Without a view
// there is nothing to load, which counts as done.
bool RegisterLibraryPane::reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) {
    LedgerTransactionsPane* view = registerView();
    if (!view)
        return true;
    // An endless budget becomes 1e9, so the controller always reckons with a finite number.
    const bool done = view->controller().reloadWithTimeout(std::isfinite(budget) ? budget : 1e9);
    // The original budget is compared, so an endless one passes. Within LoadBudget the delegate is
    // not told, and the caller has only the returned value to go by.
    if (done && budget > LoadBudget)
        sendDidEnd(delegate, this);
    return done;
}

QString RegisterLibraryPane::willDisplayLoadingCaption(const QString& caption) {
    return m_view ? m_view->controller().captions().willDisplayLoadingCaption(caption) : caption;
}

QString RegisterLibraryPane::willDisplayTitle(const QString& displayName, QWidget*) {
    return m_view ? m_view->controller().captions().willDisplayTitle(displayName) : displayName;
}

void RegisterLibraryPane::registerRegisterActions() {
    using C = LedgerTransactionsViewController;
    // Reads m_view at each call, so an action registered once never keeps a stale view. Apart from
    // the search, the actions use the pane unchecked and rely on their validators answering false
    // without one.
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
            // The validator also sets the command's check mark, so the mark follows the pane's
            // state each time the command is validated.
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
        // Copied into the lambdas by value, because the table and the loop's variables are gone
        // when the actions run.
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

RegisterViewOptionsView* RegisterLibraryPane::viewOptionsView() const { return m_viewOptions; }

QWidget* RegisterLibraryPane::loadViewOptionsView() {
    LedgerTransactionsPane* view = registerView();
    if (!view)
        return nullptr;
    // The options view may outlive this pane, so its callback holds a guarded pointer and does
    // nothing once the pane is gone.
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
    // Without a loaded options view the request is dropped, not remembered.
    if (m_viewOptions)
        m_viewOptions->showScope(local);
}

bool RegisterLibraryPane::refreshViewOptionsWindow() {
    const bool loaded = AccountingLibraryViewController::refreshViewOptionsWindow();
    // The base class goes first and its answer is returned; refreshing the options view does not
    // alter it.
    if (m_viewOptions)
        m_viewOptions->refresh();
    return loaded;
}

} // namespace wf
