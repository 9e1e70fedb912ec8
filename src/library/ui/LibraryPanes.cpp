/*
 * Makes library panes by kind and supplies simple labelled panes for kinds that have no maker, or
 * whose maker returns null. Callers use the same path either way: makePane gives back a pane, and
 * a placeholder keeps the accounts, report or budgets handed to its setter. Each setter stores its
 * value and calls refreshText, which asks text() for the wording, and text() in turn asks the
 * virtual subject(). Setters may run before or after loadView, because the label is filled from
 * the stored value in both cases.
 */
#include "library/ui/LibraryPanes.h"

#include "model/Budget.h"
#include "model/LedgerAccount.h"
#include "reports/Report.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace wf {

PaneRegistry& PaneRegistry::shared() {
    static PaneRegistry registry;
    return registry;
}

void PaneRegistry::setMaker(PaneKind kind, Maker maker) {
    // An empty function removes the entry, so hasMaker stays true to its name and makePane never
    // calls an empty std::function, which would throw.
    if (maker)
        m_makers[kind] = std::move(maker);
    else
        m_makers.erase(kind);
}

std::unique_ptr<AccountingLibraryViewController> PaneRegistry::makePane(PaneKind kind,
                                                                        AccountingDocument* document) const {
    // A missing entry and a maker that returns null both fall through to the placeholder.
    auto it = m_makers.find(kind);
    if (it != m_makers.end())
        if (auto pane = it->second(document))
            return pane;
    return makePlaceholderPane(kind, document);
}

PlaceholderPane::PlaceholderPane(PaneKind kind, AccountingDocument* document)
    : AccountingLibraryViewController(document), m_kind(kind) {}

// Subclasses override this to carry their contents over; here the kind and the document are all
// there is to copy.
std::unique_ptr<AccountingLibraryViewController> PlaceholderPane::clone() const {
    return makePlaceholderPane(m_kind, document());
}

QString PlaceholderPane::text() const {
    const QString what = subject();
    return what.isEmpty() ? paneClassName() : paneClassName() + QStringLiteral(": ") + what;
}

void PlaceholderPane::loadView() {
    auto* view = new QWidget;
    view->setObjectName(paneClassName());
    auto* layout = new QVBoxLayout(view);
    m_label = new QLabel(view);
    m_label->setAlignment(Qt::AlignCenter);
    // Names are shown as typed: with automatic format detection, a name such as "<b>Cash</b>"
    // would turn bold and lose its tags.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    setContentView(view);
    // Picks up whatever a setter stored while there was no label yet.
    refreshText();
}

void PlaceholderPane::refreshText() {
    if (m_label)
        m_label->setText(text());
}

namespace {

// Takes its own copy to sort. Sorting matters for accounts, since a QSet has no fixed order and
// the text could otherwise change between runs.
QString joinedNames(QStringList names) {
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    return names.join(QStringLiteral(", "));
}

class PlaceholderAccountsPane : public PlaceholderPane, public AccountsPane {
public:
    explicit PlaceholderAccountsPane(AccountingDocument* document) : PlaceholderPane(PaneKind::Accounts, document) {}
    QSet<LedgerAccount*> accounts() const override { return m_accounts; }
    void setAccounts(const QSet<LedgerAccount*>& accounts) override {
        m_accounts = accounts;
        refreshText();
    }
    // With {Checking} this is Checking; with two accounts or an empty set it is null.
    LedgerAccount* currentAccount() const override { return m_accounts.size() == 1 ? *m_accounts.cbegin() : nullptr; }
    std::unique_ptr<AccountingLibraryViewController> clone() const override {
        auto copy = std::make_unique<PlaceholderAccountsPane>(document());
        // Copies the set of pointers, so both panes refer to the same account objects.
        copy->setAccounts(m_accounts);
        return copy;
    }
    // "Library" becomes "Library - Checking" when Checking is the one account shown, and stays
    // "Library" otherwise.
    QString willDisplayTitle(const QString& displayName, QWidget* window) override {
        Q_UNUSED(window);
        if (LedgerAccount* account = currentAccount())
            return displayName + QStringLiteral(" - ") + account->name();
        return displayName;
    }

protected:
    QString subject() const override {
        QStringList names;
        for (LedgerAccount* account : m_accounts)
            names << account->name();
        return names.isEmpty() ? QObject::tr("no accounts") : joinedNames(names);
    }

private:
    QSet<LedgerAccount*> m_accounts;
};

class PlaceholderReportPane : public PlaceholderPane, public ReportPane {
public:
    explicit PlaceholderReportPane(AccountingDocument* document) : PlaceholderPane(PaneKind::Reports, document) {}
    std::shared_ptr<Report> report() const override { return m_report; }
    void setReport(std::shared_ptr<Report> report) override {
        m_report = std::move(report);
        refreshText();
    }
    std::unique_ptr<AccountingLibraryViewController> clone() const override {
        auto copy = std::make_unique<PlaceholderReportPane>(document());
        // The copy shares the same Report object through the shared pointer.
        copy->setReport(m_report);
        return copy;
    }

protected:
    QString subject() const override { return m_report ? m_report->name() : QString(); }

private:
    std::shared_ptr<Report> m_report;
};

class PlaceholderBudgetsPane : public PlaceholderPane, public BudgetsPane {
public:
    explicit PlaceholderBudgetsPane(AccountingDocument* document) : PlaceholderPane(PaneKind::Budgets, document) {}
    QList<Budget*> budgets() const override { return m_budgets; }
    void setBudgets(const QList<Budget*>& budgets) override {
        m_budgets = budgets;
        refreshText();
    }
    std::unique_ptr<AccountingLibraryViewController> clone() const override {
        auto copy = std::make_unique<PlaceholderBudgetsPane>(document());
        copy->setBudgets(m_budgets);
        return copy;
    }

protected:
    QString subject() const override {
        QStringList names;
        for (Budget* budget : m_budgets)
            names << budget->name();
        // Only the text is sorted; budgets() keeps the order it was given. An empty list leaves
        // just the class name showing.
        return joinedNames(names);
    }

private:
    QList<Budget*> m_budgets;
};

} // namespace

// The three kinds with a setter interface get a class that implements it, so a dynamic_cast to
// that interface works on the placeholder too.
std::unique_ptr<PlaceholderPane> makePlaceholderPane(PaneKind kind, AccountingDocument* document) {
    switch (kind) {
    case PaneKind::Accounts:
        return std::make_unique<PlaceholderAccountsPane>(document);
    case PaneKind::Reports:
        return std::make_unique<PlaceholderReportPane>(document);
    case PaneKind::Budgets:
        return std::make_unique<PlaceholderBudgetsPane>(document);
    default:
        return std::make_unique<PlaceholderPane>(kind, document);
    }
}

} // namespace wf
