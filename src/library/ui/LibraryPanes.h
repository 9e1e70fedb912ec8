#pragma once

#include "document/ui/AccountingLibraryViewController.h"
#include "library/PaneKind.h"
#include "reports/ui/ReportPane.h"

#include <QList>
#include <QSet>
#include <functional>
#include <map>
#include <memory>

class QLabel;

namespace wf {

class Budget;
class Ledger;
class LedgerAccount;

// What the window asks of the accounts summary.
class LedgersPane {
public:
    virtual ~LedgersPane() = default;
    virtual QList<Ledger*> ledgers() const = 0;
    virtual void setLedgers(const QList<Ledger*>& ledgers) = 0;
};

// What the window asks of a register.
class AccountsPane {
public:
    virtual ~AccountsPane() = default;
    virtual QSet<LedgerAccount*> accounts() const = 0;
    virtual void setAccounts(const QSet<LedgerAccount*>& accounts) = 0;
    // The one account shown, or null when the register shows several or none.
    virtual LedgerAccount* currentAccount() const = 0;
};

// What the window asks of the budgets pane.
class BudgetsPane {
public:
    virtual ~BudgetsPane() = default;
    virtual QList<Budget*> budgets() const = 0;
    virtual void setBudgets(const QList<Budget*>& budgets) = 0;
};

// The makers of the panes, filled by the program at start-up. A kind without a maker gets a placeholder pane
// of that kind's class that names what it shows (and answers the kind's interface above).
class PaneRegistry {
public:
    using Maker = std::function<std::unique_ptr<AccountingLibraryViewController>(AccountingDocument* document)>;

    static PaneRegistry& shared();

    void setMaker(PaneKind kind, Maker maker);
    bool hasMaker(PaneKind kind) const { return m_makers.count(kind) != 0; }
    std::unique_ptr<AccountingLibraryViewController> makePane(PaneKind kind, AccountingDocument* document) const;

private:
    std::map<PaneKind, Maker> m_makers;
};

// A pane that only names its class and what it shows, until the real pane exists.
class PlaceholderPane : public AccountingLibraryViewController {
    Q_OBJECT
public:
    PlaceholderPane(PaneKind kind, AccountingDocument* document);

    PaneKind kind() const { return m_kind; }
    QString paneClassName() const override { return wf::paneClassName(m_kind); }
    std::unique_ptr<AccountingLibraryViewController> clone() const override;
    // "LedgerTransactionsViewController: Checking".
    QString text() const;

protected:
    void loadView() override;
    // What the pane shows, for its text.
    virtual QString subject() const { return {}; }
    void refreshText();

private:
    PaneKind m_kind;
    QLabel* m_label = nullptr;
};

std::unique_ptr<PlaceholderPane> makePlaceholderPane(PaneKind kind, AccountingDocument* document);

} // namespace wf
