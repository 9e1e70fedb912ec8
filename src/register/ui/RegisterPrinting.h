#pragma once

#include "library/ui/ListPageBreaks.h"
#include "library/ui/PanePageLayout.h"
#include "platform/core/PrintInfo.h"
#include "uikit/ui/ListPrinting.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QProgressDialog;

namespace wf {

class LedgerTransactionsPane;
class PagesView;
struct PrintResult;

// The register's pages: its own page settings over the document's, its rows printed as they draw their cells
// under its heading caption, and the page breaks shown over its rows. Page breaks and the split-transaction
// window never show together: showing the breaks closes the window through the closer given, and the window
// removes the breaks when it opens.
class RegisterPrinting : public QObject, public PrintableCellSource, public PageHeadingSource {
public:
    explicit RegisterPrinting(LedgerTransactionsPane& pane);
    ~RegisterPrinting() override;

    PrintInfo printInfo() const;
    void runPageLayout();
    // Prints the rows once the running balances they show are whole: while those are still being worked out, a
    // window-modal panel says that the print waits for them, and the end of their walk prints; its Cancel, the
    // pane going or its window closing drop the print.
    void print(std::function<void(const PrintResult&)> completion = {});
    QProgressDialog* printWaitPanel() const { return m_printWait; }
    // A running balance's walk reached the end: a print waiting for it goes on from the event loop.
    void runningBalanceDidEnd();
    void cancelPrintWait() { endPrintWait(false); }
    // The pages as printed, for a caller that lays them out itself.
    std::unique_ptr<PagesView> paginatedView() const;

    bool pageBreaksShown() const { return m_pageBreaks.shown(); }
    void togglePageBreaksShown();
    void removePageBreaks();
    // After a scroll the pages stay; after a resize of the rows or a column they are worked out again.
    void followPageBreaks(bool recalculate);
    PageBreakView* pageBreakView() const;
    void setSplitWindowCloser(std::function<void()> closer) { m_closeSplitWindow = std::move(closer); }

    bool printableCell(const QModelIndex& index, PrintableCell* cell) override;
    std::optional<PageHeading> pageHeading(const QRectF& frame) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether a shown column's running balance is still being summed.
    bool balancesPending() const;
    void printPages(std::function<void(const PrintResult&)> completion);
    void endPrintWait(bool print);

    LedgerTransactionsPane& m_pane;
    PanePageLayout m_pageLayout;
    ListPageBreaks m_pageBreaks;
    std::unique_ptr<PagesView> m_printedPages;
    std::function<void()> m_closeSplitWindow;
    QPointer<QProgressDialog> m_printWait;
    std::function<void(const PrintResult&)> m_printAfterBalances;
    bool m_waiting = false;
};

} // namespace wf
