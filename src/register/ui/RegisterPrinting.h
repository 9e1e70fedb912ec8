#pragma once

#include "library/ui/ListPageBreaks.h"
#include "library/ui/PanePageLayout.h"
#include "platform/core/PrintInfo.h"
#include "uikit/ui/ListPrinting.h"

#include <QObject>
#include <functional>
#include <memory>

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
    void print(std::function<void(const PrintResult&)> completion = {});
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
    LedgerTransactionsPane& m_pane;
    PanePageLayout m_pageLayout;
    ListPageBreaks m_pageBreaks;
    std::unique_ptr<PagesView> m_printedPages;
    std::function<void()> m_closeSplitWindow;
};

} // namespace wf
