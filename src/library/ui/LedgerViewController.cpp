/*
 * Connects a LedgerSummary, which holds the figures and the date range, to the scrolled
 * LedgerAccountsView that lists them. The summary reports its changes through the listener
 * callbacks, and these relist the rows or only refresh the balance columns. While the pane is
 * hidden the callbacks merely note that something changed, and viewControllerWillBecomeVisible
 * catches up in one go. The widgets come from loadView, so methods that need them call
 * contentView() first. Printing, page layout and the page break overlay share the same
 * printInfo().
 */
#include "library/ui/LedgerViewController.h"

#include "document/AccountingDocument.h"
#include "document/ui/DocumentMenuController.h"
#include "library/ui/LedgerAccountsView.h"
#include "model/CalendarDateRange.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/store/ObjectContext.h"
#include "uikit/ui/PageBreakView.h"

#include <QAction>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <utility>

namespace wf {

namespace {

// A named range of the document's menu, a period typed in the custom range sheet, or nothing for all dates.
std::optional<CalendarDateInterval> rangeOfSender(const ActionSender& sender, const ObjectContext* context) {
    // An interval carried by value wins. Next comes the object the document menu finds for the
    // sender, and last the sender's own object. The cast gives null for a menu object of another
    // type, which lets the last lookup run.
    if (sender.representedObject.metaType() == QMetaType::fromType<CalendarDateInterval>())
        return sender.representedObject.value<CalendarDateInterval>();
    auto* range = dynamic_cast<CalendarDateRange*>(DocumentMenuController::objectForSender(sender, context));
    if (!range)
        range = objectAs<CalendarDateRange>(sender.representedObject);
    if (range)
        return range->interval();
    return std::nullopt;
}

} // namespace

LedgerViewController::LedgerViewController(AccountingDocument* document)
    : AccountingLibraryViewController(document),
      m_summary(std::make_unique<LedgerSummary>(document->managedObjectContext())) {
    setUserDefaultsDomain(LedgerSummary::Domain);
    m_summary->setListener(this);
    // A sheet or panel of any window leaves the figures walking; only the books' own session holds them.
    m_summary->tree().runningBalances().setModalScope(ModalScope::shownBooks(document));
    registerActions();
}

LedgerViewController::~LedgerViewController() {
    // The overlay and the event filters go while the widgets' pointers are still members, and the
    // listener is cleared before m_summary is destroyed, so the summary has no half-destroyed
    // controller to call.
    removePageBreaks();
    m_summary->setListener(nullptr);
}

// Carries over the ledgers and the date range. The range is set on the copy's summary directly,
// not through focusOnDateRange, which would also reload and write the settings.
std::unique_ptr<AccountingLibraryViewController> LedgerViewController::clone() const {
    auto copy = std::make_unique<LedgerViewController>(document());
    copy->setLedgers(ledgers());
    copy->m_summary->setDateRange(m_summary->dateRange());
    return copy;
}

void LedgerViewController::registerActions() {
    registerAction(cmd::FocusOnDateRange, [this](const ActionSender& sender) {
        focusOnDateRange(rangeOfSender(sender, m_summary->context()));
    });
    registerAction(cmd::Print, [this](const ActionSender&) { print(); });
    registerAction(cmd::RunPageLayout, [this](const ActionSender&) { runPageLayout(); });
    // The second function supplies the menu item's state: the check mark follows whether the
    // overlay exists, so there is no separate flag to keep in step.
    registerAction(
        cmd::TogglePageBreaksShown, [this](const ActionSender&) { togglePageBreaksShown(); },
        [this](const ActionSender& sender) {
            sender.showChecked(pageBreaksShown());
            return true;
        });
}

void LedgerViewController::loadView() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("LedgerViewController"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view gets a plain pointer to the summary; the controller keeps ownership through
    // m_summary.
    m_ledgerView = new LedgerAccountsView(m_summary.get());
    scroll->setWidget(m_ledgerView);
    m_scrollView = scroll;
    setContentView(scroll);
    PaneSettings settings(userDefaultsDomain());
    settings.setTarget(userDefaultsTarget());
    m_summary->restoreDateRange(settings);
}

LedgerAccountsView* LedgerViewController::ledgerView() {
    // Called for its effect, not its result: loadView is what fills m_ledgerView.
    contentView();
    return m_ledgerView;
}

QScrollArea* LedgerViewController::scrollView() {
    contentView();
    return m_scrollView;
}

bool LedgerViewController::reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) {
    contentView();
    // When the summary's reload returns false the delegate hears nothing; it is told of the end
    // only after a reload that returned true.
    if (!m_summary->reload(budget))
        return false;
    sendDidEnd(delegate, this);
    return true;
}

void LedgerViewController::reloadData() {
    if (!m_ledgerView)
        return;
    m_ledgerView->setSubtitle(m_summary->subtitle());
    m_ledgerView->reloadOutlineViews();
}

void LedgerViewController::focusOnDateRange(const std::optional<CalendarDateInterval>& range) {
    // The view has to be loaded before the range is set. loadView restores the range from the
    // settings, and run later it would replace the one given here.
    contentView();
    m_summary->setDateRange(range);
    m_summary->reload(UnlimitedBudget);
    PaneSettings settings(userDefaultsDomain());
    settings.setTarget(userDefaultsTarget());
    m_summary->saveDateRange(settings);
}

void LedgerViewController::summaryWillReload() {
    if (m_ledgerView)
        m_ledgerView->freezeOutlineViews();
}

// Each callback that would touch the lists asks this first and stops on true. Without a loaded
// view it gives false and notes nothing, as there are no rows to hold.
bool LedgerViewController::heldWhileHidden() {
    if (!m_hidden || !m_ledgerView)
        return false;
    // An import changes thousands of legs while another pane is in front: the lists let go of the rows now and
    // are listed once when the summary comes back.
    if (!std::exchange(m_changedWhileHidden, true))
        m_ledgerView->freezeOutlineViews();
    return true;
}

void LedgerViewController::summaryDidReload() {
    if (!heldWhileHidden())
        reloadData();
}

// Clearing the pending flag turns a call already queued by summaryNeedsDisplaySoon into a no-op,
// so the rows are not listed again for the same changes.
void LedgerViewController::summaryNeedsDisplay() {
    // Rows of legs may have come or gone under an open parent: the lists again, their open rows kept, laid out
    // once for all the changes of a turn.
    m_displayPending = false;
    if (m_ledgerView && !heldWhileHidden())
        m_ledgerView->reloadOutlineViews(LedgerAccountsView::Tiling::NextTurn);
}

// Gathers a burst of changes into one relisting: the first call queues it, and further calls
// return at once until it has run. Ten calls in one turn of the event loop give one reload.
void LedgerViewController::summaryNeedsDisplaySoon() {
    if (!m_ledgerView || m_displayPending || heldWhileHidden())
        return;
    m_displayPending = true;
    // Passing this as the context makes Qt drop the queued call if the controller is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_displayPending)
                return;
            m_displayPending = false;
            if (m_ledgerView)
                m_ledgerView->reloadOutlineViews();
        },
        Qt::QueuedConnection);
}

// Only amounts changed here, so the rows stay and just the balance columns are refreshed; a shown
// overlay gets its page rectangles worked out again.
void LedgerViewController::summaryBalancesDidChange() {
    if (heldWhileHidden())
        return;
    if (m_ledgerView)
        m_ledgerView->refreshBalanceColumns();
    if (m_pageBreakView)
        followPageBreaks(true);
}

// ---- pages

PrintInfo LedgerViewController::printInfo() const { return m_pageLayout.printInfo(); }

void LedgerViewController::runPageLayout() {
    // The function given to run looks at m_pageBreakView when it is called, so an overlay switched
    // off in the meantime is left alone.
    m_pageLayout.run(m_ledgerView ? m_ledgerView->window() : nullptr, [this] {
        if (m_pageBreakView)
            followPageBreaks(true);
    });
}

void LedgerViewController::print(std::function<void(const PrintResult&)> completion) {
    LedgerAccountsView* view = ledgerView();
    // The print info has to reach the view before pageCount() is asked for and printInfo() is read
    // back for the operation.
    view->setPrintInfo(printInfo());
    // The page function holds a guarded pointer: if the view is gone when a page is due, that page
    // is left undrawn instead of using a dead widget.
    QPointer<LedgerAccountsView> guard(view);
    auto operation = std::make_shared<PrintOperation>(
        view->pageCount(),
        [guard](QPainter& painter, int page) {
            if (guard)
                guard->drawPage(painter, page);
        },
        view->printInfo());
    operation->runTellingFailure(view->window(), std::move(completion));
}

void LedgerViewController::togglePageBreaksShown() {
    if (m_pageBreakView) {
        removePageBreaks();
        return;
    }
    QScrollArea* scroll = scrollView();
    // As a child of the viewport, not of the list view, the overlay stays in place while the
    // content scrolls beneath it; followPageBreaks passes it the scroll offset instead.
    auto* overlay = new PageBreakView(scroll->viewport());
    overlay->setObjectName(QStringLiteral("PageBreakView"));
    // The overlay covers the lists, so without this it would swallow the clicks meant for them.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pageBreakView = overlay;
    scroll->viewport()->installEventFilter(this);
    m_ledgerView->installEventFilter(this);
    // The overlay is the connection's context, so deleting it in removePageBreaks also ends the
    // connection. Scrolling moves the page rectangles but does not alter them, hence false.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, overlay, [this] { followPageBreaks(false); });
    overlay->show();
    overlay->raise();
    followPageBreaks(true);
}

void LedgerViewController::followPageBreaks(bool recalculate) {
    if (!m_pageBreakView || !m_scrollView || !m_ledgerView)
        return;
    QWidget* viewport = m_scrollView->viewport();
    if (m_pageBreakView->geometry() != viewport->rect())
        m_pageBreakView->setGeometry(viewport->rect());
    // Scrolled 120 pixels down with the horizontal bar at 0, the origin becomes (0, 120), which
    // lines the overlay up with the content.
    const QPointF origin(m_scrollView->horizontalScrollBar()->value(), m_scrollView->verticalScrollBar()->value());
    if (m_pageBreakView->boundsOrigin() != origin)
        m_pageBreakView->setBoundsOrigin(origin);
    if (recalculate) {
        QPointer<LedgerAccountsView> view = m_ledgerView;
        m_pageBreakView->recalculatePageRects(printInfo(), [view](const QRectF& proposed) {
            return view ? view->pageRectForProposedRect(proposed) : QRectF();
        });
    }
    m_pageBreakView->raise();
}

// Also runs with no overlay up, from the destructor and on hiding: Qt ignores the removal of a
// filter that was not installed, and deleting null does nothing.
void LedgerViewController::removePageBreaks() {
    if (m_scrollView)
        m_scrollView->viewport()->removeEventFilter(this);
    if (m_ledgerView)
        m_ledgerView->removeEventFilter(this);
    delete m_pageBreakView.data();
    m_pageBreakView = nullptr;
}

bool LedgerViewController::eventFilter(QObject* watched, QEvent* event) {
    // A resize of the list view can move the page breaks, so they are recalculated; a resize of
    // the viewport only needs the overlay fitted to it. The event goes on to the base class either
    // way.
    if (m_pageBreakView && event->type() == QEvent::Resize &&
        (watched == m_ledgerView || (m_scrollView && watched == m_scrollView->viewport())))
        guarded([&] { followPageBreaks(watched == m_ledgerView); }, "LedgerViewController::followPageBreaks");
    return AccountingLibraryViewController::eventFilter(watched, event);
}

void LedgerViewController::viewControllerWillBecomeVisible() {
    AccountingLibraryViewController::viewControllerWillBecomeVisible();
    m_hidden = false;
    // m_hidden is already false here, so callbacks raised by the refill are not held back. The
    // flag does not say what kind of change came, so both the rows and the balances are brought up
    // to date.
    if (std::exchange(m_changedWhileHidden, false) && m_ledgerView) {
        reloadData();
        m_ledgerView->refreshBalanceColumns();
    }
}

void LedgerViewController::viewControllerWillBecomeHidden() {
    AccountingLibraryViewController::viewControllerWillBecomeHidden();
    m_hidden = true;
    // The overlay is not restored when the pane is shown again; the toggle command has to be used
    // once more.
    removePageBreaks();
}

} // namespace wf
