#pragma once

#include "document/ui/AccountingLibraryViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/PrintOperation.h"
#include "reports/ReportDates.h"
#include "reports/ui/ReportPane.h"
#include "uikit/ui/StackedView.h"

#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>

class QLabel;
class QProgressDialog;

namespace wf {

class LoadingView;
class PagesView;
class PendingCharts;
class Report;
class ReportLayout;
class TimerQueue;

// The main window's pane of one report: its own copy of the report restricted to a date range, run and laid
// out in a work queue ("fetch", then "layout" and its pages), shown as pages that print.
//
// A load first gets the window's short budget, which ends early once the first page is shown; the unlimited
// call that follows at once goes on from there (else starts again from "fetch"), answers false and finishes in
// slices of the same queue, each ended by the clock, telling the delegate at the end. A new load, a hidden pane
// or a closed window stops the queue. A new load takes the last one's pages away at once and shows that it is
// loading until its first page is placed; Print during a load waits for its end. A change of the books while
// the pane shows loads it again the same way, once the change is complete; Print takes the books as they are.
class ReportViewController : public AccountingLibraryViewController, public ReportPane, public StackedViewDataSource {
    Q_OBJECT
public:
    explicit ReportViewController(AccountingDocument* document);
    ~ReportViewController() override;

    QString paneClassName() const override { return QStringLiteral("ReportViewController"); }
    // The same document and a copy of the report, so a second window shows the same report.
    std::unique_ptr<AccountingLibraryViewController> clone() const override;

    std::shared_ptr<Report> report() const override { return m_report; }
    // Keeps a fresh copy, restricted to the template's date parameters.
    void setReport(std::shared_ptr<Report> report) override;

    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) override;
    QString willDisplayTitle(const QString& displayName, QWidget* window) override;
    QString willDisplayLoadingCaption(const QString& caption) override;
    void viewControllerWillBecomeVisible() override;
    void viewControllerWillBecomeHidden() override;
    void windowWillClose(QWidget* window) override;

    // The "Focus on Transactions" items: no range means the span of the report's own records.
    void focusOnDateRange(std::optional<ReportDates::Range> range);
    // Prints the pages once the report is whole: during a load, a window-modal panel says that the print waits for
    // the load, whose end prints; its Cancel drops the print.
    void print(std::function<void(const PrintResult&)> completion = {});
    QProgressDialog* printWaitPanel() const;
    // What shows while a load has placed no page yet.
    LoadingView* loadingView() const;

    PagesView* reportView();
    // Whether a load is still going on in slices.
    bool isLoading() const;
    const ReportLayout* layout() const { return m_layout.get(); }

    // Inspector panels: "InspectorPanelOrder" and "InspectorPanels" of the panel list, the order overridden
    // by the user default "ReportView InspectorPanelOrder".
    static QVariantMap reportViewInspectorPanelInfo();
    // Tests give their own list; an empty map restores the shipped one.
    static void setReportViewInspectorPanelInfo(const QVariantMap& info);
    int numberOfSegmentsForStackedView(StackedView& view) override;
    QString titleForSegment(StackedView& view, int segment) override;
    QWidget* viewForSegment(StackedView& view, int segment) override;
    // The views panels name as their outlet.
    void setPanelView(const QString& outlet, QWidget* view) { m_panelViews[outlet] = view; }

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopLoading();
    void showLoading(bool shown);
    void booksDidChange();
    // Loads again for a change not yet loaded.
    void reloadChangedBooks();
    // Ends a print's wait for the load: printing, or dropping the print.
    void endPrintWait(bool print);
    // The pages as they are now, whole: a change of the books waits until they have gone out.
    void printPages(std::function<void(const PrintResult&)> completion);
    void processNextObject(TimerQueue& queue, const QVariant& object);
    void didFinish(TimerQueue& queue);
    // Answers whether a page was placed.
    bool placeCompletedPages();
    QStringList panelOrder() const;

    std::shared_ptr<Report> m_report;
    std::shared_ptr<ReportLayout> m_layout;
    std::shared_ptr<TimerQueue> m_queue;
    // A short try's queue that the unlimited call goes on with.
    std::shared_ptr<TimerQueue> m_kept;
    // Charts of placed pages still reading their records, loaded in the background's slices.
    std::shared_ptr<PendingCharts> m_pendingCharts;
    bool m_trying = false;
    // When the running slice began (by Clock::current), -1 between slices.
    double m_sliceStart = -1;
    // Whether the report's run still has finishing work that the layout may wait for.
    bool m_reportRuns = false;
    std::weak_ptr<PaneLoadDelegate> m_delegate;
    QPointer<PagesView> m_pages;
    QPointer<LoadingView> m_loadingView;
    QPointer<QProgressDialog> m_printWait;
    bool m_printing = false;
    std::function<void(const PrintResult&)> m_printAfterLoad;
    QPointer<QLabel> m_statusBarCaption;
    QHash<QString, QPointer<QWidget>> m_panelViews;
    bool m_tilePending = false;
    bool m_shown = false;
    // The books changed since the last load began.
    bool m_booksChanged = false;
    std::vector<NotificationObservation> m_observations;
};

} // namespace wf
