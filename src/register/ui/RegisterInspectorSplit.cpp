/*
 * Places the register's rows and the inspector in a splitter and keeps the inspector's width and
 * visibility in the controller's settings. A changed selection refreshes the inspector at once,
 * while model changes are gathered into one refresh by queueRefresh. The inspector starts hidden,
 * and restoreDefaults is the one place that shows it. toggleShown only stores the choice and then
 * goes through restoreDefaults.
 */
#include "register/ui/RegisterInspectorSplit.h"

#include "platform/core/EventGuard.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterInspectorLayout.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterInspectorView.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QSplitter>
#include <QTimer>
#include <algorithm>

namespace wf {

RegisterInspectorSplit::RegisterInspectorSplit(LedgerTransactionsPane& pane,
                                               LedgerTransactionsViewController& controller, LedgerOutlineView& rows,
                                               OutlineItemModel& model, std::function<void()> dividerMoved)
    : QObject(&pane), m_controller(controller), m_dividerMoved(std::move(dividerMoved)) {
    // The order of adding matters: the rows are index 0 and the inspector index 1 wherever sizes
    // are read or set.
    m_split = new QSplitter(Qt::Horizontal, &pane);
    m_split->setObjectName(QStringLiteral("mainSplitView"));
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(&rows);
    m_inspector = new RegisterInspectorView(pane, m_split);
    m_split->addWidget(m_inspector);
    // The rows take every change of size: the inspector keeps its width.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    // A divider narrower than 5 points is hard to take hold of.
    m_split->setHandleWidth(int(RegisterInspectorLayout::grabWidth(m_split->handleWidth(), true)));
    m_inspector->hide();
    connectGuarded(
        m_split, &QSplitter::splitterMoved, this,
        [this] {
            // The divider is corrected first, so the width stored, and the state dividerMoved
            // finds, are those after the limits were applied.
            constrainDivider();
            if (isInspectorVisible() && m_inspector->width() > 0)
                m_controller.setUserDefaultsValue(double(m_inspector->width()), RegisterInspectorLayout::WidthKey);
            if (m_dividerMoved)
                m_dividerMoved();
        },
        "register pane");
    connectGuarded(
        rows.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { refresh(); }, "register pane");
    // Model changes reach the inspector once per turn of the event loop.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this] { queueRefresh(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { queueRefresh(); });
    // Rows hidden by a relayout leave the selection without a selection signal.
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { queueRefresh(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { queueRefresh(); });
}

void RegisterInspectorSplit::queueRefresh() {
    if (m_refreshQueued || !isInspectorVisible())
        return;
    // Further signals in the same turn find the flag set and add nothing. It is cleared before the
    // refresh runs, so a change made during the refresh can queue another.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        guarded([this] { refresh(); }, "register inspector");
    });
}

// Asks for the inspector's own hidden flag, so the answer holds even while the window around it is
// not on screen.
bool RegisterInspectorSplit::isInspectorVisible() const { return m_inspector && !m_inspector->isHidden(); }

void RegisterInspectorSplit::constrainDivider() {
    if (!isInspectorVisible())
        return;
    const QList<int> sizes = m_split->sizes();
    const double total = sizes.value(0) + sizes.value(1);
    const auto limits = RegisterInspectorLayout::dividerLimits(total, true, RegisterInspectorView::MinimumWidth);
    const double position = RegisterInspectorLayout::constrainDivider(sizes.value(0), limits);
    // Compared in whole units: a limit of 500.6 with the divider at 500 counts as in place and
    // moves nothing.
    if (int(position) != sizes.value(0)) {
        const QSignalBlocker block(m_split);
        m_split->setSizes({int(position), int(total - position)});
    }
}

void RegisterInspectorSplit::toggleShown() {
    const bool show = !isInspectorVisible();
    m_controller.setUserDefaultsValue(show ? QStringLiteral("YES") : QStringLiteral("NO"),
                                      RegisterInspectorLayout::ShownKey);
    restoreDefaults();
}

void RegisterInspectorSplit::restoreDefaults() {
    const bool show =
        RegisterInspectorLayout::storedShown(m_controller.userDefaultsValueForKey(RegisterInspectorLayout::ShownKey));
    if (!show) {
        m_inspector->hide();
        return;
    }
    m_inspector->show();
    const QList<int> sizes = m_split->sizes();
    // The sizes may still be zero before the splitter is laid out: 0 and 0 in a splitter 900 wide
    // give a total of 900.
    const double total = std::max(double(sizes.value(0) + sizes.value(1)), double(m_split->width()));
    double width =
        std::clamp(300.0, RegisterInspectorView::MinimumWidth, RegisterInspectorLayout::GreatestInspectorWidth);
    if (auto stored = RegisterInspectorLayout::storedWidth(
            m_controller.userDefaultsValueForKey(RegisterInspectorLayout::WidthKey), total,
            RegisterInspectorView::MinimumWidth))
        width = *stored;
    // With a total of 900 and a width of 300 the rows get 600. Without room for both, the
    // splitter's own division stands.
    if (total > width) {
        const QSignalBlocker block(m_split);
        m_split->setSizes({int(total - width), int(width)});
    }
    // Refreshes are skipped while the inspector is hidden, so it catches up on being shown.
    refresh();
}

void RegisterInspectorSplit::refresh() {
    if (isInspectorVisible())
        m_inspector->refresh();
}

} // namespace wf
