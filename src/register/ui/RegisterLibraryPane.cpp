#include "register/ui/RegisterLibraryPane.h"

#include "model/LedgerAccount.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"

#include <algorithm>
#include <cmath>

namespace wf {

RegisterLibraryPane::RegisterLibraryPane(AccountingDocument* document) : AccountingLibraryViewController(document) {}

RegisterLibraryPane::~RegisterLibraryPane() = default;

void RegisterLibraryPane::loadView() {
    m_view = new LedgerTransactionsPane(document());
    m_view->setNextResponder(this);
    setContentView(m_view);
    if (!m_pendingAccounts.isEmpty())
        m_view->controller().setAccounts(m_pendingAccounts);
}

LedgerTransactionsPane* RegisterLibraryPane::registerView() {
    contentView();
    return m_view;
}

std::unique_ptr<AccountingLibraryViewController> RegisterLibraryPane::clone() const {
    auto copy = std::make_unique<RegisterLibraryPane>(document());
    copy->setAccounts(accounts());
    return copy;
}

QSet<LedgerAccount*> RegisterLibraryPane::accounts() const {
    const QList<LedgerAccount*>& list = m_view ? m_view->controller().accounts() : m_pendingAccounts;
    return QSet<LedgerAccount*>(list.begin(), list.end());
}

void RegisterLibraryPane::setAccounts(const QSet<LedgerAccount*>& accounts) {
    QList<LedgerAccount*> list(accounts.begin(), accounts.end());
    // A stable order: the first account is the one new rows go to.
    std::sort(list.begin(), list.end(),
              [](LedgerAccount* a, LedgerAccount* b) { return a->name().localeAwareCompare(b->name()) < 0; });
    m_pendingAccounts = list;
    if (LedgerTransactionsPane* view = registerView()) {
        view->controller().setAccounts(list);
        setUserDefaultsDomain(view->controller().settingsDomain());
        setUserDefaultsTarget(list.size() == 1 ? static_cast<ManagedObject*>(list.first()) : nullptr);
    }
}

LedgerAccount* RegisterLibraryPane::currentAccount() const {
    return m_view ? m_view->controller().currentAccount()
                  : (m_pendingAccounts.size() == 1 ? m_pendingAccounts.first() : nullptr);
}

void RegisterLibraryPane::viewControllerWillBecomeVisible() {
    AccountingLibraryViewController::viewControllerWillBecomeVisible();
    if (LedgerTransactionsPane* view = registerView())
        view->outlineView()->setFocus(Qt::OtherFocusReason);
}

void RegisterLibraryPane::viewControllerWillBecomeHidden() {
    // Switching panes commits the open cell first.
    if (m_view)
        m_view->controller().commitEditing();
    AccountingLibraryViewController::viewControllerWillBecomeHidden();
}

void RegisterLibraryPane::windowWillClose(QWidget* window) {
    if (m_view) {
        m_view->controller().commitEditing();
        m_view->controller().windowWillClose();
    }
    AccountingLibraryViewController::windowWillClose(window);
}

bool RegisterLibraryPane::reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) {
    LedgerTransactionsPane* view = registerView();
    if (!view)
        return true;
    const bool done = view->controller().reloadWithTimeout(std::isfinite(budget) ? budget : 1e9);
    if (done && budget > LoadBudget)
        sendDidEnd(delegate, this);
    return done;
}

QString RegisterLibraryPane::willDisplayLoadingCaption(const QString& caption) {
    return m_view ? m_view->controller().willDisplayLoadingCaption(caption) : caption;
}

QString RegisterLibraryPane::willDisplayTitle(const QString& displayName, QWidget*) {
    return m_view ? m_view->controller().willDisplayTitle(displayName) : displayName;
}

} // namespace wf
