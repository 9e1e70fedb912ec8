#pragma once

#include "library/LedgerSummary.h"
#include "library/ui/LibraryPanes.h"
#include "library/ui/PanePageLayout.h"
#include "platform/core/PrintInfo.h"
#include "uikit/ui/PageBreakView.h"

#include <QPointer>
#include <functional>
#include <memory>

class QScrollArea;

namespace wf {

class LedgerAccountsView;
class PageBreakView;
struct PrintResult;

// The accounts summary pane, the main window's first page: every account of the library's ledgers with its
// balance, in three lists with totals, and the net worth. A click on an account's name opens its register.
class LedgerViewController : public AccountingLibraryViewController,
                             public LedgersPane,
                             private LedgerSummary::Listener {
    Q_OBJECT
public:
    explicit LedgerViewController(AccountingDocument* document);
    ~LedgerViewController() override;

    QString paneClassName() const override { return QStringLiteral("LedgerViewController"); }
    std::unique_ptr<AccountingLibraryViewController> clone() const override;

    QList<Ledger*> ledgers() const override { return m_summary->ledgers(); }
    void setLedgers(const QList<Ledger*>& ledgers) override { m_summary->setLedgers(ledgers); }

    LedgerSummary& summary() { return *m_summary; }
    LedgerAccountsView* ledgerView();
    QScrollArea* scrollView();

    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) override;
    void reloadData();
    // A range, or none for all dates: reloads and keeps it in the settings.
    void focusOnDateRange(const std::optional<CalendarDateInterval>& range);

    // The document's print info with the pane's page settings over it.
    PrintInfo printInfo() const;
    void runPageLayout();
    void print(std::function<void(const PrintResult&)> completion = {});
    bool pageBreaksShown() const { return !m_pageBreakView.isNull(); }
    void togglePageBreaksShown();
    PageBreakView* pageBreakView() const { return m_pageBreakView; }

    void viewControllerWillBecomeVisible() override;
    void viewControllerWillBecomeHidden() override;

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void summaryWillReload() override;
    void summaryDidReload() override;
    void summaryNeedsDisplay() override;
    void summaryNeedsDisplaySoon() override;
    void summaryBalancesDidChange() override;
    void registerActions();
    void followPageBreaks(bool recalculate);
    void removePageBreaks();
    // Hidden, the lists show nothing and are listed again once shown: true when the summary changed meanwhile.
    bool heldWhileHidden();

    std::unique_ptr<LedgerSummary> m_summary;
    QPointer<QScrollArea> m_scrollView;
    QPointer<LedgerAccountsView> m_ledgerView;
    bool m_displayPending = false;
    bool m_hidden = false;
    bool m_changedWhileHidden = false;
    QPointer<PageBreakView> m_pageBreakView;
    PanePageLayout m_pageLayout{[this] {
        return PanePageLayout::Place{document(), userDefaultsDomain(), userDefaultsTarget()};
    }};
};

} // namespace wf
