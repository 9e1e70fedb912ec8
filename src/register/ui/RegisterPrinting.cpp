/*
 * Prints the register's rows, runs its page layout panel and keeps the page breaks drawn over the
 * outline in step with it. A print request goes straight to printPages, or, while a shown running
 * balance is still being summed, is parked behind a modal panel. The end of the walk and the
 * panel's Cancel both leave that state through endPrintWait. The list printing does the pagination
 * and asks this object back for its content through printableCell and pageHeading. Scrolls and
 * resizes all funnel into followPageBreaks.
 */
#include "register/ui/RegisterPrinting.h"

#include "document/AccountingDocument.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/PrintOperation.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/PageBreakView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <utility>

namespace wf {

namespace {
QString localized(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
} // namespace

// The place is given as a callback, so the document, settings domain and defaults target are read
// from the controller when the layout asks, not fixed here.
RegisterPrinting::RegisterPrinting(LedgerTransactionsPane& pane)
    : QObject(&pane), m_pane(pane), m_pageLayout([this] {
          LedgerTransactionsViewController& controller = m_pane.controller();
          return PanePageLayout::Place{controller.document(), controller.settingsDomain(),
                                       controller.userDefaultsTarget()};
      }) {
    LedgerOutlineView* view = pane.outlineView();
    connectGuarded(
        view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followPageBreaks(false); },
        "register page breaks");
    connectGuarded(
        view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { followPageBreaks(false); },
        "register page breaks");
    connectGuarded(
        view->header(), &QHeaderView::sectionResized, this, [this] { followPageBreaks(true); }, "register page breaks");
    // A change of the viewport's own size comes through none of the signals above; eventFilter
    // picks it up.
    view->viewport()->installEventFilter(this);
}

RegisterPrinting::~RegisterPrinting() {
    // A print still waiting is reported as cancelled, so its completion gets an answer even when
    // the pane goes. Without one waiting this does nothing.
    endPrintWait(false);
    m_pageBreaks.remove();
}

PrintInfo RegisterPrinting::printInfo() const { return m_pageLayout.printInfo(); }

void RegisterPrinting::runPageLayout() {
    m_pane.endEditing(true);
    // The callback recalculates because new page settings change where the pages end.
    m_pageLayout.run(m_pane.window(), [this] { followPageBreaks(true); });
}

std::unique_ptr<PagesView> RegisterPrinting::paginatedView() const {
    ListPrinting printing(m_pane.outlineView());
    // printableCell and pageHeading are non-const overrides, so this const method has to cast
    // itself before it can be set as their source.
    printing.setCellSource(const_cast<RegisterPrinting*>(this));
    printing.setHeadingSource(const_cast<RegisterPrinting*>(this));
    return printing.paginatedView(printInfo());
}

void RegisterPrinting::print(std::function<void(const PrintResult&)> completion) {
    // Editing ends first, so that the balances are judged after the commit and not before it.
    m_pane.endEditing(true);
    if (!balancesPending()) {
        printPages(std::move(completion));
        return;
    }
    // Rows whose figures are still to come would print blank: the print waits for the walk's end.
    m_printAfterBalances = std::move(completion);
    // The completion may be empty, so it cannot tell whether a print is parked; this flag does.
    m_waiting = true;
    if (m_printWait)
        return;
    // A minimum and maximum of 0 make the bar a busy indicator, as no progress is reported here.
    auto* panel = new QProgressDialog(localized("Preparing the register for printing..."), localized("Cancel"), 0, 0,
                                      m_pane.window());
    panel->setObjectName(QStringLiteral("RegisterPrintWait"));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAutoClose(false);
    panel->setAutoReset(false);
    panel->setMinimumDuration(0);
    connectGuarded(
        panel, &QProgressDialog::canceled, this, [this] { endPrintWait(false); }, "register print wait");
    // The window owns the panel and may delete it first; the QPointer then reads null and
    // endPrintWait skips it.
    m_printWait = panel;
    panel->show();
}

// One column that is shown, registered as a running balance and still walking is enough to hold
// the print.
bool RegisterPrinting::balancesPending() const {
    const OutlineController& tree = *m_pane.controller().outlineController();
    for (const QString& identifier : m_pane.tableColumnIdentifiers())
        if (tree.isRunningBalanceRegistered(identifier) && tree.isRunningBalanceWalking(identifier))
            return true;
    return false;
}

void RegisterPrinting::runningBalanceDidEnd() {
    if (!m_waiting)
        return;
    // Inside the walk's own tick: the print goes on once it has returned, unless a walk began again meanwhile.
    QTimer::singleShot(0, this, [this] {
        guarded(
            [this] {
                // Both are tested again: a Cancel may have ended the wait before this turn, and
                // with two balance columns the end of one walk can leave the other pending. The
                // print then waits for the next call.
                if (m_waiting && !balancesPending())
                    endPrintWait(true);
            },
            "register print after balances");
    });
}

// Ends a wait at most once: the flag falls before anything else, so a repeated or nested call
// returns at once. With print true the completion goes on to printPages, otherwise it receives a
// Cancelled result.
void RegisterPrinting::endPrintWait(bool print) {
    if (!std::exchange(m_waiting, false))
        return;
    // Completion and panel are taken out of their members before the completion runs, so one that
    // starts another print finds nothing left over from this one.
    std::function<void(const PrintResult&)> completion = std::exchange(m_printAfterBalances, nullptr);
    // The panel may be in its own signal: it goes once that has returned.
    if (QProgressDialog* panel = std::exchange(m_printWait, nullptr)) {
        panel->hide();
        panel->deleteLater();
    }
    if (print)
        printPages(std::move(completion));
    else if (completion)
        completion(PrintResult{PrintResult::Cancelled, {}, {}, 0});
}

void RegisterPrinting::printPages(std::function<void(const PrintResult&)> completion) {
    // Kept in a member so that the pages outlive this function while the run may still need them.
    m_printedPages = paginatedView();
    // The completion may take the pane down, and this object with it, so the callback holds a
    // guarded pointer.
    QPointer<RegisterPrinting> self(this);
    m_printedPages->print([self, completion](const PrintResult& result) {
        if (completion)
            completion(result);
        // The pages go once the run that holds them has returned.
        if (self)
            QMetaObject::invokeMethod(
                self, [self] { self->m_printedPages.reset(); }, Qt::QueuedConnection);
    });
}

// Has the controller prepare the cell at the column's present width and copies the result over.
// Returns false with the cell untouched when the index has no item or its column lies past the
// model's columns.
bool RegisterPrinting::printableCell(const QModelIndex& index, PrintableCell* cell) {
    OutlineItemModel* model = m_pane.model();
    OutlineItem* item = model->itemForIndex(index);
    if (!item || index.column() >= model->columns().size())
        return false;
    const OutlineItemModel::Column& column = model->columns()[index.column()];
    const double width = m_pane.outlineView()->columnWidth(index.column());
    const CellContent content = m_pane.controller().prepareCell(column.identifier, *item, width);
    // A check box prints as a tick or as nothing; its text is not used.
    cell->text = content.checkBox ? (content.checked ? QStringLiteral("\u2713") : QString()) : content.text;
    if (content.bold) {
        QFont font = m_pane.outlineView()->font();
        font.setBold(true);
        cell->font = font;
    }
    cell->colour = content.textColour;
    cell->alignment = column.alignment;
    return true;
}

// The caption takes the lower 24 of the heading's 36: with the frame's y at 0 its rectangle runs
// from 12 to 36, and the top 12 stay free.
std::optional<PageHeading> RegisterPrinting::pageHeading(const QRectF& frame) {
    PageHeading heading;
    heading.height = 36;
    QFont font = QApplication::font();
    font.setPointSizeF(14);
    font.setBold(true);
    heading.texts.append({QRectF(frame.x(), frame.y() + 12, frame.width(), 24), m_pane.headingCaption(), font});
    return heading;
}

void RegisterPrinting::togglePageBreaksShown() {
    if (m_pageBreaks.shown()) {
        m_pageBreaks.remove();
        return;
    }
    m_pane.endEditing(true);
    if (m_closeSplitWindow)
        m_closeSplitWindow();
    m_pageBreaks.show(m_pane.outlineView());
    followPageBreaks(true);
}

void RegisterPrinting::removePageBreaks() { m_pageBreaks.remove(); }

void RegisterPrinting::followPageBreaks(bool recalculate) {
    if (!m_pageBreaks.shown())
        return;
    m_pageBreaks.follow(m_pane.outlineView(), printInfo(), this, recalculate);
}

// Found by object name below the viewport, so the result is null when no such child exists.
PageBreakView* RegisterPrinting::pageBreakView() const {
    return m_pane.outlineView()->viewport()->findChild<PageBreakView*>(QStringLiteral("PageBreakView"));
}

bool RegisterPrinting::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_pane.outlineView()->viewport())
        guarded([this] { followPageBreaks(true); }, "register page breaks");
    // The base class returns false, so the viewport still handles the event itself.
    return QObject::eventFilter(watched, event);
}

} // namespace wf
