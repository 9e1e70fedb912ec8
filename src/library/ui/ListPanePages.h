#pragma once

#include "library/ui/ListPageBreaks.h"
#include "library/ui/PanePageLayout.h"
#include "platform/core/PrintInfo.h"
#include "uikit/ui/ListPrinting.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QLabel;

namespace wf {

class AccountingLibraryViewController;
class PagesView;
struct PrintResult;

// What a list pane (securities, currencies, budgets) does with pages: its page settings kept in the pane's
// settings, the page layout sheet, printing its list through ListPrinting under a 36-point heading of the pane's
// title, and the page-break overlay over the list.
class ListPanePages : public PageHeadingSource {
public:
    ListPanePages(AccountingLibraryViewController* pane, std::function<QAbstractItemView*()> list,
                  std::function<QString()> title);
    ~ListPanePages() override;
    ListPanePages(const ListPanePages&) = delete;
    ListPanePages& operator=(const ListPanePages&) = delete;

    // The pane's title above its list, in the 14-point bold the printed heading uses.
    static QLabel* makeHeading(const QString& title);
    // Print, Page Layout and Show Page Breaks on the pane.
    void registerPageActions();
    PrintInfo printInfo() const;
    void runPageLayout();
    void print(std::function<void(const PrintResult&)> completion);
    bool pageBreaksShown() const { return m_pageBreaks.shown(); }
    void togglePageBreaksShown();
    void followPageBreaks(bool recalculate);
    void removePageBreaks() { m_pageBreaks.remove(); }

    std::optional<PageHeading> pageHeading(const QRectF& frame) override;

private:
    QPointer<AccountingLibraryViewController> m_pane;
    std::function<QAbstractItemView*()> m_list;
    std::function<QString()> m_title;
    PanePageLayout m_pageLayout;
    ListPageBreaks m_pageBreaks;
    std::unique_ptr<PagesView> m_printedPages;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace wf
