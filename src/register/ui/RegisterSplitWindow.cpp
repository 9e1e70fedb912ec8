/*
 * Ties the split-transaction panel to the register's selected row. Opening hands the row's object
 * to the window controller, places the panel by the row and turns observation on. From then on
 * scrolls, resizes and model changes arrive in frameShouldUpdate and selectionMayHaveChanged,
 * which move, refill or close the panel and do nothing while it is hidden. Closing commits the
 * table, stops the timer and the observation, and gives the keyboard back to the register. The
 * controller outlives a close, so the next opening reuses it.
 */
#include "register/ui/RegisterSplitWindow.h"

#include "register/ui/RegisterPrinting.h"

#include "model/GenericGroup.h"
#include "model/LedgerTransaction.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/store/ManagedObject.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/SplitTransactionWindowController.h"
#include "register/ui/TransfersView.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/PopUpInspectorPanel.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <typeinfo>

namespace wf {

RegisterSplitWindow::RegisterSplitWindow(LedgerTransactionsPane* pane)
    : QObject(pane), m_pane(pane), m_beginEditing(new QTimer(this)) {
    // Starting the timer while it runs begins the wait anew, so several quick changes of row lead
    // to one move of the keyboard, after the last of them.
    m_beginEditing->setSingleShot(true);
    connectGuarded(
        m_beginEditing, &QTimer::timeout, this,
        [this] {
            if (isShown())
                m_controller->splitTransactionViewController().beginEditing();
        },
        "split window editing");
    // Hidden with its pane: the two never show apart.
    pane->installEventFilter(this);
    // The second function answers whether Close is available, which it is only while the panel is
    // shown.
    m_panelResponder.registerAction(
        cmd::PerformClose, [this](const ActionSender&) { close(); }, [this](const ActionSender&) { return isShown(); });
}

RegisterSplitWindow::~RegisterSplitWindow() {
    m_beginEditing->stop();
    observe(false);
    // m_panelResponder is declared after m_controller and so is destroyed before it. Without this
    // the panel would still point at a responder that is gone.
    if (m_controller && m_controller->window())
        ActionRouter::setResponderForWidget(m_controller->window(), nullptr);
}

// True means that the controller and its window both exist, so callers use them without a further
// test. Qt's isVisible is also false while the window holding the panel is hidden.
bool RegisterSplitWindow::isShown() const {
    return m_controller && m_controller->window() && m_controller->window()->isVisible();
}

// The single selected row counts only if its object is a ManagedObject and not a group. The
// pointer is borrowed: ask again after anything that may rebuild the rows, as open does once the
// edit has ended.
OutlineItem* RegisterSplitWindow::selectedItemForSplitTransactionWindow() const {
    const OutlineItemList selected = m_pane->selectedItems();
    if (selected.size() != 1 || !selected.first())
        return nullptr;
    OutlineItem* item = selected.first().get();
    if (objectAs<GenericGroup>(item->object()) || !dynamic_cast<ManagedObject*>(toObject(item->object())))
        return nullptr;
    return item;
}

void RegisterSplitWindow::commitEditing() {
    if (isShown())
        if (TransfersView* table = m_controller->transfersView())
            table->commitEditing();
}

void RegisterSplitWindow::reloadWithItem(OutlineItem* item) {
    if (!item || !m_controller)
        return;
    auto* object = dynamic_cast<ManagedObject*>(toObject(item->object()));
    // The same object is left alone, so a mere reload of the rows does not disturb what is being
    // typed in the panel. There is no test for a shown panel, because open fills it before showing
    // it.
    if (!object || object == m_controller->transaction())
        return;
    // What was typed in the table goes to the leg it was typed for; a refused text is dropped with its row.
    if (TransfersView* table = m_controller->transfersView()) {
        table->commitEditing();
        table->abortEditing();
    }
    m_controller->setTransaction(object);
}

void RegisterSplitWindow::prepareNewTransaction(ManagedObject* leg) {
    if (!isShown() || !leg)
        return;
    // What was typed in the table was committed before this step began; a refused text goes with its row.
    if (TransfersView* table = m_controller->transfersView())
        table->abortEditing();
    // The order matters: the controller must hold the new leg before addFirstLeg works on it.
    m_controller->setTransaction(leg);
    m_controller->splitTransactionViewController().addFirstLeg();
}

// Besides returning the frame it may turn the panel's arrow to the other edge, so the panel should
// be placed with the result. Without a panel the result is an empty rectangle. Without a suitable
// row it is the present geometry, which callers that compare the two read as no move.
QRect RegisterSplitWindow::frame() {
    PopUpInspectorPanel* panel = m_controller ? m_controller->window() : nullptr;
    if (!panel)
        return {};
    OutlineItem* item = selectedItemForSplitTransactionWindow();
    if (!item)
        return panel->geometry();
    LedgerOutlineView* view = m_pane->outlineView();
    QWidget* window = panel->parentWidget();
    const QRect visual = view->visualRect(m_pane->model()->indexForItem(item, 0));
    // The row spans the outline's whole width, in the window's coordinates.
    const QPoint rowTop = view->viewport()->mapTo(window, QPoint(0, visual.y()));
    const QPoint outline = view->mapTo(window, QPoint(0, 0));
    // Only the vertical place and the height come from the cell in column 0; left edge and width
    // come from the outline, so sideways scrolling does not shift the row. With the viewport's top
    // at 60 in the window and the cell at 40 in the viewport, the row starts at 100.
    const QRect row(outline.x(), rowTop.y(), view->width(), visual.height());
    const auto placed = splitTransactionWindowFrame(row, visual.height(), panel->size(), window->height());
    if (placed.indicatorEdge != panel->indicatorEdge()) {
        panel->setIndicatorEdge(placed.indicatorEdge);
        panel->arrowView()->update();
    }
    return placed.frame;
}

void RegisterSplitWindow::scheduleBeginEditing(const QRect& frame) {
    // The extra hundredth of a second lets the slide finish before the keyboard moves. An
    // animation of 0.2 s gives 0.21 s, and the timer starts with 210 ms. Rounding matters because
    // the product can fall just below a whole number, which a plain cast would cut down.
    const double seconds = PopUpInspectorPanel::animationResizeTime(QRectF(frame)) + 0.01;
    m_beginEditing->start(int(std::lround(seconds * 1000)));
}

void RegisterSplitWindow::toggle() {
    if (isShown())
        close();
    else
        open();
}

void RegisterSplitWindow::open() {
    OutlineItem* item = selectedItemForSplitTransactionWindow();
    if (!item)
        return;
    // Page breaks and the split window never show together.
    m_pane->printing().removePageBreaks();
    // Made on the first opening, and made again if the panel no longer exists.
    if (!m_controller || !m_controller->window()) {
        m_controller = std::make_unique<SplitTransactionWindowController>(m_pane->window());
        ActionRouter::setResponderForWidget(m_controller->window(), &m_panelResponder);
        // A row's transfer text and image follow the other legs of its posting, which are not its own values; the
        // column widens to a new text ("[2 accounts]").
        connect(m_controller->transfersView()->model(), &QAbstractItemModel::modelReset, this,
                [this] { m_pane->redrawColumn(QStringLiteral("transferAccount")); });
        // A split made here is memorized like one made in the register's cells, so auto-fill gives it back.
        m_controller->splitTransactionViewController().setPostingEdited([this](ManagedObject* leg) {
            // The underscore is needed because register is a reserved word in C++.
            LedgerTransactionsViewController& register_ = m_pane->controller();
            // Only a live leg in a ledger view is memorized. The null test must stand before
            // typeid, which dereferences the leg. typeid asks for the exact class, so objects of
            // derived classes are left out and the static_cast below holds.
            if (register_.ledgerViewType() == RegisterColumnHost::LedgerViewType && leg && !leg->isDeleted() &&
                typeid(*leg) == typeid(LedgerTransaction))
                register_.memorizer().memorizeLater(static_cast<LedgerTransaction*>(leg));
        });
    }
    LedgerOutlineView* view = m_pane->outlineView();
    view->scrollTo(m_pane->model()->indexForItem(item, 0));
    m_controller->transfersView()->abortEditing();
    // Read before endEditing below closes the cell, after which there would be no edited column to
    // remember.
    m_lastEditedIdentifier = m_pane->editedColumn();
    reloadWithItem(item);
    m_pane->endEditing(true);
    // The commit may have re-sorted the rows: the panel goes to the row selected now.
    item = selectedItemForSplitTransactionWindow();
    // The commit can also leave no suitable row selected. The panel is not up yet, so only the
    // remembered column has to be taken back.
    if (!item) {
        m_lastEditedIdentifier.clear();
        return;
    }
    // Scrolled again because the row may have moved. The frame is worked out only afterwards,
    // since it depends on where the row stands in the viewport.
    view->scrollTo(m_pane->model()->indexForItem(item, 0));
    PopUpInspectorPanel* panel = m_controller->window();
    const QRect placed = frame();
    panel->show();
    panel->raise();
    panel->orderInWithFrame(placed);
    scheduleBeginEditing(placed);
    // Observation starts last, so the scrolling done above does not come back as frame updates.
    observe(true);
}

void RegisterSplitWindow::close() {
    // Timer and observation stop first. The commit below can change the rows while the panel still
    // counts as shown, and their signals would lead back into frameShouldUpdate and from there
    // into close.
    m_beginEditing->stop();
    observe(false);
    if (m_controller && m_controller->window() && m_controller->transfersView()) {
        m_controller->transfersView()->commitEditing();
        m_controller->transfersView()->abortEditing();
        m_controller->window()->hide();
    }
    // Taken out of the member before a cell is opened, so the remembered column serves for one
    // return only.
    const QString identifier = m_lastEditedIdentifier;
    m_lastEditedIdentifier.clear();
    const OutlineItemList selected = m_pane->selectedItems();
    OutlineItem* item = selected.isEmpty() ? nullptr : selected.first().get();
    if (!identifier.isEmpty() && item) {
        // Back to the cell that was being edited, when the row still lets it be.
        if (m_pane->controller().shouldEditColumn(identifier, *item))
            m_pane->editCell(item, identifier);
        return;
    }
    // A hidden pane must not pull the window forward or take the focus. When the pane hides,
    // eventFilter has already cleared the column, so closing ends up at this test.
    if (m_pane->isVisible()) {
        m_pane->window()->activateWindow();
        m_pane->outlineView()->setFocus(Qt::OtherFocusReason);
    }
}

void RegisterSplitWindow::frameShouldUpdate() {
    if (!isShown())
        return;
    LedgerOutlineView* view = m_pane->outlineView();
    PopUpInspectorPanel* panel = m_controller->window();
    QWidget* window = panel->parentWidget();
    // The viewport in the coordinates of the panel's parent, the same ones frame uses, so the two
    // rectangles can be compared.
    const QRect visible(view->viewport()->mapTo(window, QPoint(0, 0)), view->viewport()->size());
    const QRect placed = frame();
    if (splitTransactionWindowLeftView(placed, visible)) {
        close();
        return;
    }
    // A sideways scroll often leaves the frame as it was; the panel is then neither moved nor
    // repainted.
    if (panel->geometry() != placed) {
        panel->setGeometry(placed);
        panel->update();
    }
}

void RegisterSplitWindow::selectionDidChange() {
    if (!isShown())
        return;
    OutlineItem* item = selectedItemForSplitTransactionWindow();
    if (!item) {
        close();
        return;
    }
    reloadWithItem(item);
    PopUpInspectorPanel* panel = m_controller->window();
    const QRect placed = frame();
    // A new row brings the panel in as on opening, while a scroll sets the geometry directly so
    // that the panel keeps up with its row.
    if (panel->geometry() != placed)
        panel->orderInWithFrame(placed);
    const QWidget* focus = QApplication::focusWidget();
    // If the keyboard is already inside the panel it stays there; otherwise it moves into the
    // table after the slide.
    if (!focus || !panel->isAncestorOf(focus))
        scheduleBeginEditing(placed);
}

void RegisterSplitWindow::selectionMayHaveChanged() {
    // One reload can raise several of the watched signals; the flag folds them into a single
    // check.
    if (m_selectionCheckQueued)
        return;
    m_selectionCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before the check runs, so a change caused by the check itself can queue another.
        m_selectionCheckQueued = false;
        guarded(
            [this] {
                if (!isShown())
                    return;
                OutlineItem* item = selectedItemForSplitTransactionWindow();
                // The test is against the object the panel holds, not the row's position: a row
                // that only moved in a sort needs no new selection handling here.
                if (!item || toObject(item->object()) != m_controller->transaction())
                    selectionDidChange();
            },
            "split window selection");
    });
}

// Closing comes first because it commits the typed text to the leg, which the controller then lets
// go. The leg is also dropped when the panel is already hidden.
void RegisterSplitWindow::windowWillClose() {
    if (isShown())
        close();
    if (m_controller)
        m_controller->setTransaction(nullptr);
}

void RegisterSplitWindow::observe(bool on) {
    // Makes repeated calls harmless: a second switch-on would double the connections, and close
    // and the destructor can both switch off.
    if (on == m_observing)
        return;
    m_observing = on;
    LedgerOutlineView* view = m_pane->outlineView();
    if (!on) {
        for (const auto& connection : m_connections)
            QObject::disconnect(connection);
        m_connections.clear();
        view->removeEventFilter(this);
        view->viewport()->removeEventFilter(this);
        return;
    }
    // These are plain connections whose handles are kept, so that switching off undoes exactly
    // these; the guard therefore sits inside the lambda.
    auto follow = [this] { guarded([this] { frameShouldUpdate(); }, "split window frame"); };
    m_connections << connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, follow)
                  << connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow)
                  << connect(view->header(), &QHeaderView::sectionResized, this, follow)
                  << connect(m_pane->model(), &QAbstractItemModel::layoutChanged, this, follow)
                  << connect(m_pane->model(), &QAbstractItemModel::modelReset, this, follow)
                  << connect(m_pane->model(), &QAbstractItemModel::rowsInserted, this, follow)
                  << connect(m_pane->model(), &QAbstractItemModel::rowsRemoved, this, follow);
    auto check = [this] { selectionMayHaveChanged(); };
    // Inserted rows push the others along but leave the selection as it was, so rowsInserted is
    // followed above and not checked here. For the shared signals the frame is updated at once and
    // the selection in a later turn.
    m_connections << connect(m_pane->model(), &QAbstractItemModel::layoutChanged, this, check)
                  << connect(m_pane->model(), &QAbstractItemModel::modelReset, this, check)
                  << connect(m_pane->model(), &QAbstractItemModel::rowsRemoved, this, check);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

bool RegisterSplitWindow::eventFilter(QObject* object, QEvent* event) {
    // The pane is watched for the whole life of this object, not just during observation, so it is
    // handled before the m_observing test. Only its hiding matters here; its resizes are noticed
    // through the outline.
    if (object == m_pane) {
        if (event->type() == QEvent::Hide && isShown())
            guarded(
                [this] {
                    // No cell of a hidden pane opens again.
                    m_lastEditedIdentifier.clear();
                    close();
                },
                "split window hidden");
        return false;
    }
    if (m_observing && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        guarded([this] { frameShouldUpdate(); }, "split window frame");
    // The events are only watched, never consumed, so the outline and its viewport still handle
    // them.
    return false;
}

} // namespace wf
