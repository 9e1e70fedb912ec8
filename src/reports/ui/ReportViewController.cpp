#include "reports/ui/ReportViewController.h"

#include "document/AccountingDocument.h"
#include "document/ui/DocumentMenuController.h"
#include "foundation/TimerQueue.h"
#include "model/CalendarDateInterval.h"
#include "model/CalendarDateRange.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/SliceTimer.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"
#include "reports/ReportLayout.h"
#include "reports/ui/ChartViewItem.h"
#include "reports/ui/PageContentView.h"
#include "uikit/ui/LoadingView.h"
#include "uikit/ui/PagesView.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace wf {

namespace {

const QString Fetch = QStringLiteral("fetch");
const QString Layout = QStringLiteral("layout");
const QString Place = QStringLiteral("place");
const QString Finish = QStringLiteral("finish");
const QString Charts = QStringLiteral("charts");
constexpr int RecordsPerItem = 256;
// An item ends by the clock, a slice of items too, with room for the pages an item closes and for a loaded
// machine: no turn of the event loop waits much past 30 ms, so the window answers while the rest of the
// report is laid out.
constexpr double ItemSeconds = 0.005;
constexpr double BackgroundSlice = 0.022;
constexpr double AttemptMargin = 0.03;
constexpr size_t LayoutItemsPerItem = 64;
const QString PanelOrderKey = QStringLiteral("InspectorPanelOrder");
const QString PanelsKey = QStringLiteral("InspectorPanels");

QVariantMap& panelInfoOverride() {
    static QVariantMap info;
    return info;
}

std::optional<ReportDates::Range> dateRangeOfSender(const ActionSender& sender, const ObjectContext* context) {
    if (sender.representedObject.metaType() == QMetaType::fromType<CalendarDateInterval>()) {
        const auto interval = sender.representedObject.value<CalendarDateInterval>();
        return ReportDates::Range(interval.startDate(), interval.endDate());
    }
    auto* range = dynamic_cast<CalendarDateRange*>(DocumentMenuController::objectForSender(sender, context));
    if (!range)
        range = objectAs<CalendarDateRange>(sender.representedObject);
    if (range)
        return ReportDates::Range(range->startDate(), range->endDate());
    return std::nullopt;
}

} // namespace

ReportViewController::ReportViewController(AccountingDocument* document)
    : AccountingLibraryViewController(document), m_pendingCharts(std::make_shared<PendingCharts>()) {
    registerAction(cmd::Print, [this](const ActionSender&) { print(); });
    registerAction(cmd::FocusOnDateRange, [this](const ActionSender& sender) {
        focusOnDateRange(dateRangeOfSender(sender, this->document()->managedObjectContext()));
    });
    registerAction(cmd::ToggleReportEditorShown, [](const ActionSender&) {});
    ObjectContext* context = document->managedObjectContext();
    m_observations.emplace_back(ObjectContext::ObjectsDidChangeNotification, context,
                                [this](const Notification&) { booksDidChange(); });
    m_observations.emplace_back(ObjectContext::WillGoAwayNotification, context, [this](const Notification&) {
        m_booksChanged = false;
        m_observations.clear();
    });
}

ReportViewController::~ReportViewController() {
    stopLoading();
    endPrintWait(false);
}

std::unique_ptr<AccountingLibraryViewController> ReportViewController::clone() const {
    auto copy = std::make_unique<ReportViewController>(document());
    if (m_report)
        copy->setReport(m_report);
    return copy;
}

void ReportViewController::setReport(std::shared_ptr<Report> report) {
    stopLoading();
    m_report = report ? report->clone() : nullptr;
    if (m_report)
        ReportDates::restrictToParameters(*m_report);
}

void ReportViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("ReportViewController"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new PagesView(view);
    m_pages->setObjectName(QStringLiteral("reportView"));
    m_pages->setNextResponder(this);
    // Print sent to the pages waits for a load as the pane's does.
    m_pages->registerAction(cmd::Print, [this](const ActionSender&) { print(); });
    layout->addWidget(m_pages);
    m_pages->installEventFilter(this);
    // Over the pages while a load has placed none.
    m_loadingView = new LoadingView(m_pages);
    m_loadingView->setObjectName(QStringLiteral("reportLoadingView"));
    m_loadingView->setCaption(localizedString(QStringLiteral("Loading...")));
    m_loadingView->hide();

    setContentView(view);
}

bool ReportViewController::eventFilter(QObject* watched, QEvent* event) {
    // A new size of the pages' view wraps the pages again, also while they come: the view first gets its size
    // after the first page, and pages placed at a width the view no longer has would all move at the end.
    // Tiled on the next turn: the view lays out its viewport and scroll bars after its filters see the event.
    if (watched == m_pages && event->type() == QEvent::Resize && m_loadingView)
        m_loadingView->setGeometry(m_pages->rect());
    if (watched == m_pages && event->type() == QEvent::Resize && !m_tilePending) {
        m_tilePending = true;
        QTimer::singleShot(0, this, [this] {
            m_tilePending = false;
            if (m_pages)
                guarded([this] { m_pages->tile(); }, "ReportViewController::resize");
        });
    }
    return AccountingLibraryViewController::eventFilter(watched, event);
}

PagesView* ReportViewController::reportView() {
    contentView();
    return m_pages;
}

bool ReportViewController::isLoading() const { return m_queue != nullptr; }

QProgressDialog* ReportViewController::printWaitPanel() const { return m_printWait; }

LoadingView* ReportViewController::loadingView() const { return m_loadingView; }

void ReportViewController::stopLoading() {
    m_kept.reset();
    if (std::shared_ptr<TimerQueue> queue = std::exchange(m_queue, nullptr))
        queue->invalidate();
}

void ReportViewController::showLoading(bool shown) {
    if (!m_loadingView)
        return;
    if (shown) {
        m_loadingView->setGeometry(m_pages->rect());
        m_loadingView->raise();
        m_loadingView->show();
        m_loadingView->startAnimation();
    } else {
        m_loadingView->stopAnimation();
        m_loadingView->hide();
    }
}

bool ReportViewController::reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) {
    const bool unlimited = std::isinf(budget) || budget > 1e9;
    // The window's unlimited call right after a short try goes on from where the try stopped: nothing can have
    // changed the book in between, since the try's work is dropped at the next turn of the event loop.
    std::shared_ptr<TimerQueue> kept = unlimited ? std::exchange(m_kept, nullptr) : nullptr;
    stopLoading();
    contentView();
    if (!m_report) {
        m_pages->removeAllPages();
        m_layout.reset();
        showLoading(false);
        return true;
    }
    m_delegate = std::move(delegate);
    m_sliceStart = -1;
    std::shared_ptr<TimerQueue> queue = kept;
    if (!queue) {
        m_booksChanged = false;
        // A new run: the last one's pages go at once, so that none of its figures stands under a new period or is
        // printed as this run's, and the pane says that it is loading.
        m_pages->removeAllPages();
        m_layout.reset();
        showLoading(true);
        m_report->prepareToFetchRecords();
        queue = TimerQueue::create(this);
        // A sheet or panel of any window leaves the report running; only the books' own session holds it.
        queue->setModalScope(ModalScope::shownBooks(document()));
        queue->setDidProcessObjectSelector(&ReportViewController::processNextObject);
        queue->setDidFinishSelector(&ReportViewController::didFinish);
        queue->setDidSuspendSelector([this](TimerQueue&) { m_sliceStart = -1; });
        queue->addObjects({Fetch, Layout});
    }
    m_queue = queue;
    if (unlimited) {
        // Finished in slices: the pages come as they are laid out and the window stays usable.
        queue->setProcessingInterval(BackgroundSlice);
        return queue->beginProcessing();
    }
    // The try, with the item it ends in, stays within the budget. It also ends once the first page is shown.
    m_trying = true;
    const double attempt = std::isfinite(budget) && budget > 0 ? std::max(0.0, budget - AttemptMargin) : 0;
    bool done = false;
    try {
        done = queue->processWithInterval(attempt);
    } catch (...) {
        m_trying = false;
        throw;
    }
    m_trying = false;
    if (!done || m_queue != queue) {
        if (m_queue == queue) {
            m_queue.reset();
            m_kept = queue;
            // Kept for the unlimited call that follows at once, never past this turn of the event loop.
            QTimer::singleShot(0, this, [this, weak = std::weak_ptr<TimerQueue>(queue)] {
                if (!weak.expired() && m_kept == weak.lock())
                    stopLoading();
            });
        }
        return false;
    }
    queue->beginProcessingInBackground(false);
    return true;
}

QString ReportViewController::willDisplayLoadingCaption(const QString& caption) {
    // A try that showed the first page needs no loading view: the rest follows on the pages.
    if (m_kept && m_pages && m_pages->pageCount() > 0)
        return QString();
    return caption;
}

void ReportViewController::processNextObject(TimerQueue& queue, const QVariant& object) {
    if (&queue != m_queue.get())
        return;
    const double itemStart = Clock::current().now();
    const bool firstOfSlice = m_sliceStart < 0;
    if (firstOfSlice)
        m_sliceStart = itemStart;
    // In the background a slice takes no item that would carry it past its length, as one like it just took:
    // an item may run past its own clock by a step of fetching or a page closed.
    struct EndsSliceBeforeItsLength {
        ReportViewController& pane;
        TimerQueue& queue;
        double itemStart;
        ~EndsSliceBeforeItsLength() {
            if (pane.m_trying || pane.m_sliceStart < 0)
                return;
            const double now = Clock::current().now();
            if (now - pane.m_sliceStart + (now - itemStart) > BackgroundSlice)
                queue.endSlice();
        }
    } endsSlice{*this, queue, itemStart};
    const QString item = object.toString();
    if (item == Fetch) {
        // Fetching ends once the groups are in their final order: the layout follows the rest of the run, so
        // the first page comes before the last running balance is worked out. An item ends by the clock: a
        // call may also be a slice of fetching, ordering or finishing.
        const SliceTimer::Budget itemBudget(ItemSeconds);
        bool more = !m_report->isOrdered();
        for (int i = 0; more && i < RecordsPerItem; ++i) {
            more = m_report->fetchNextRecord() && !m_report->isOrdered();
            if (itemBudget.isSpent())
                break;
        }
        m_reportRuns = !m_report->isFinished();
        if (more)
            queue.addObjectsToFront({Fetch});
    } else if (item == Layout) {
        m_pages->removeAllPages();
        m_layout = std::make_shared<ReportLayout>(m_report);
        m_layout->start();
        if (m_layout->remainingItems() > 0 || m_reportRuns)
            queue.addObjectsToFront({Place});
    } else if (item == Place && m_layout) {
        // The layout goes in batches of a few dozen items while the report finishes what the next item shows.
        const SliceTimer::Budget itemBudget(ItemSeconds);
        bool more = true;
        while (more) {
            more = m_layout->layoutNext(LayoutItemsPerItem, m_reportRuns);
            if (m_layout->waits() || (!more && m_reportRuns)) {
                m_reportRuns = m_report->fetchNextRecord();
                more = true;
            }
            if (itemBudget.isSpent() || (m_trying && m_layout->hasCompletedPages()))
                break;
        }
        if (more)
            queue.addObjectsToFront({Place});
        // The short try ends with its first page on screen.
        const bool placed = placeCompletedPages();
        if (placed && m_trying)
            queue.endSlice();
        if (!more)
            queue.addObjectsToFront({Finish});
    } else if (item == Finish && m_layout) {
        // The last pages begin a slice of their own when this one has already worked a while.
        if (!m_trying && !firstOfSlice && Clock::current().now() - m_sliceStart > ItemSeconds) {
            queue.addObjectsToFront({Finish});
            queue.endSlice();
            return;
        }
        m_layout->finish();
        placeCompletedPages();
    } else if (item == Charts) {
        const SliceTimer::Budget itemBudget(ItemSeconds);
        if (m_pendingCharts->loadSome([&] { return itemBudget.isSpent(); }))
            queue.addObjectsToFront({Charts});
    }
    // Charts of pages just placed read their records before the next pages are laid out.
    if (item != Charts && !m_pendingCharts->isEmpty())
        queue.addObjectsToFront({Charts});
}

bool ReportViewController::placeCompletedPages() {
    if (!m_layout)
        return false;
    std::vector<ReportLayout::Page> pages = m_layout->takeCompletedPages();
    for (ReportLayout::Page& page : pages) {
        auto* view = new PageView(QRectF(QPointF(0, 0), page.size));
        // A page off screen is passed over whole, not segment by segment, and nothing shows past its edges.
        view->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
        view->setPageNumber(page.pageNumber);
        // In the background a chart reads its records in slices of their own: a closing chart may read every
        // record of the report.
        new PageContentView(m_layout, std::move(page), view->contentView(), m_trying ? nullptr : m_pendingCharts.get());
        m_pages->addPage(view);
    }
    // The pages so far can be scrolled to while the rest is laid out.
    if (!pages.empty()) {
        m_pages->updateBounds();
        showLoading(false);
    }
    return !pages.empty();
}

void ReportViewController::didFinish(TimerQueue& queue) {
    if (&queue != m_queue.get())
        return;
    if (m_layout) {
        m_layout->finish();
        placeCompletedPages();
    }
    m_pendingCharts->loadAll();
    m_pages->updateBounds();
    m_pages->tile();
    m_queue.reset();
    showLoading(false);
    sendDidEnd(m_delegate, this);
    // A print that waited for this load goes on from the event loop, once the load's call has returned.
    if (m_printWait)
        QTimer::singleShot(0, this, [this] {
            guarded(
                [this] {
                    if (m_printWait && !isLoading())
                        endPrintWait(true);
                },
                "ReportViewController::printAfterLoad");
        });
}

QString ReportViewController::willDisplayTitle(const QString& displayName, QWidget* window) {
    Q_UNUSED(window);
    const QString title = m_report ? m_report->title() : QString();
    if (title.isEmpty())
        return displayName;
    return displayName + QStringLiteral(" ") + QChar(0x2014) + QStringLiteral(" ") + title;
}

void ReportViewController::viewControllerWillBecomeVisible() {
    AccountingLibraryViewController::viewControllerWillBecomeVisible();
    m_shown = true;
    if (reportView())
        m_pages->setFocus();
    // Books changed while it was hidden, and not loaded since.
    if (m_booksChanged && !isLoading())
        QTimer::singleShot(0, this,
                           [this] { guarded([this] { reloadChangedBooks(); }, "ReportViewController::shown"); });
}

void ReportViewController::viewControllerWillBecomeHidden() {
    // A hidden pane does no work; going back to it reloads it.
    m_shown = false;
    stopLoading();
    endPrintWait(false);
    AccountingLibraryViewController::viewControllerWillBecomeHidden();
}

void ReportViewController::windowWillClose(QWidget* window) {
    m_shown = false;
    // Closed, or its books reverted: the pages may not go out drawn from a template that is going.
    if (std::exchange(m_printing, false) && m_pages)
        m_pages->abandonPrint(tr("The document was reverted or closed before the report was printed."));
    m_observations.clear();
    stopLoading();
    endPrintWait(false);
    AccountingLibraryViewController::windowWillClose(window);
}

void ReportViewController::booksDidChange() {
    if (!m_report)
        return;
    const bool waiting = std::exchange(m_booksChanged, true);
    // Hidden, it loads when it shows again.
    if (waiting || (!m_shown && !isLoading()))
        return;
    // On the next turn, once the step that made the change has ended.
    QTimer::singleShot(0, this, [this] { guarded([this] { reloadChangedBooks(); }, "ReportViewController::changed"); });
}

void ReportViewController::reloadChangedBooks() {
    // A load begun since has taken the change. A print under way keeps the pages it counted: the change shows
    // once it ends.
    if (!m_booksChanged || !m_report || (!m_shown && !isLoading()) || m_printing)
        return;
    reloadWithTimeout(UnlimitedBudget, m_delegate);
}

void ReportViewController::focusOnDateRange(std::optional<ReportDates::Range> range) {
    if (!m_report)
        return;
    if (!range)
        range = ReportDates::defaultDateRange(*m_report);
    const QDateTime start = range ? range->first : QDateTime();
    const QDateTime end = range ? range->second : QDateTime();
    // The period is kept in the book's template: a new one is an edit the next save writes, though no Undo step.
    if (ReportDates::setDateParameters(*m_report, start, end) && document()) {
        document()->noteEditWithoutUndo();
        // Told now, so that the load below is the one that shows the new period.
        document()->managedObjectContext()->processPendingChanges();
    }
    ReportDates::restrict(*m_report, start, end);
    // Reloaded as the window loads: a short try, then slices behind the loading view's place.
    if (!reloadWithTimeout(LoadBudget, m_delegate))
        reloadWithTimeout(UnlimitedBudget, m_delegate);
}

void ReportViewController::print(std::function<void(const PrintResult&)> completion) {
    if (!reportView())
        return;
    // The books as they are: a change not yet loaded is loaded first, and the print waits for it.
    if (document())
        document()->managedObjectContext()->processPendingChanges();
    if (m_booksChanged)
        reloadWithTimeout(UnlimitedBudget, m_delegate);
    if (!isLoading()) {
        printPages(std::move(completion));
        return;
    }
    // The pages so far are not yet the report: the print waits for the load's end.
    m_printAfterLoad = std::move(completion);
    if (m_printWait)
        return;
    auto* panel =
        new QProgressDialog(tr("Preparing the report for printing..."), tr("Cancel"), 0, 0, m_pages->window());
    panel->setObjectName(QStringLiteral("ReportPrintWait"));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAutoClose(false);
    panel->setAutoReset(false);
    panel->setMinimumDuration(0);
    connectGuarded(
        panel, &QProgressDialog::canceled, this, [this] { endPrintWait(false); }, "ReportViewController::printWait");
    m_printWait = panel;
    panel->show();
}

void ReportViewController::printPages(std::function<void(const PrintResult&)> completion) {
    m_printing = true;
    QPointer<ReportViewController> self(this);
    m_pages->print([self, completion = std::move(completion)](const PrintResult& result) {
        if (self) {
            self->m_printing = false;
            if (self->m_booksChanged)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        guarded([&] { self->reloadChangedBooks(); }, "ReportViewController::printed");
                });
        }
        if (completion)
            completion(result);
    });
}

void ReportViewController::endPrintWait(bool print) {
    if (!m_printWait && !m_printAfterLoad)
        return;
    std::function<void(const PrintResult&)> completion = std::exchange(m_printAfterLoad, nullptr);
    // The panel may be in its own signal: it goes once that has returned.
    if (QProgressDialog* panel = std::exchange(m_printWait, nullptr)) {
        panel->hide();
        panel->deleteLater();
    }
    if (print && m_pages)
        printPages(std::move(completion));
    else if (completion)
        completion(PrintResult{PrintResult::Cancelled, {}, {}, 0});
}

QVariantMap ReportViewController::reportViewInspectorPanelInfo() {
    if (!panelInfoOverride().isEmpty())
        return panelInfoOverride();
    static const QVariantMap shipped = [] {
        Error error;
        const QVariant info =
            PropertyList::readFile(QStringLiteral(":/reports/ReportViewInspectorPanels.plist"), &error);
        return info.toMap();
    }();
    return shipped;
}

void ReportViewController::setReportViewInspectorPanelInfo(const QVariantMap& info) { panelInfoOverride() = info; }

QStringList ReportViewController::panelOrder() const {
    const QVariant stored = UserDefaults::standard().objectForKey(QStringLiteral("ReportView InspectorPanelOrder"));
    const QVariant order = stored.metaType() == QMetaType::fromType<QVariantList>()
                               ? stored
                               : reportViewInspectorPanelInfo().value(PanelOrderKey);
    // An order that is no list counts as none.
    if (order.metaType() != QMetaType::fromType<QVariantList>() &&
        order.metaType() != QMetaType::fromType<QStringList>())
        return {};
    return order.toStringList();
}

int ReportViewController::numberOfSegmentsForStackedView(StackedView&) { return int(panelOrder().size()); }

QString ReportViewController::titleForSegment(StackedView&, int segment) {
    const QStringList order = panelOrder();
    if (segment < 0 || segment >= order.size())
        return {};
    return reportViewInspectorPanelInfo()
        .value(PanelsKey)
        .toMap()
        .value(order[segment])
        .toMap()
        .value("title")
        .toString();
}

QWidget* ReportViewController::viewForSegment(StackedView&, int segment) {
    const QStringList order = panelOrder();
    if (segment < 0 || segment >= order.size())
        return nullptr;
    const QVariantMap panels = reportViewInspectorPanelInfo().value(PanelsKey).toMap();
    if (!panels.contains(order[segment])) {
        log::warning(QStringLiteral("The NSUserDefaults value for the key '%1' specifies an unknown panel: %2. No such "
                                    "inspector panel exists. Delete the user defaults value to clear this warning.")
                         .arg(PanelOrderKey, order[segment]));
        return nullptr;
    }
    const QString outlet = panels.value(order[segment]).toMap().value(QStringLiteral("outlet")).toString();
    return m_panelViews.value(outlet);
}

} // namespace wf
