/*
 * Builds the Done button, the splitter with the rows and the inspector, and the connections that
 * keep inspector, scroller and balances pop-up in step with the view. It also runs search, view
 * switching and text size. The inspector's state, the text size and the scroller's choice are kept
 * as settings through the controller: one set of methods stores them, another reads them back and
 * applies them. Searches, view switches and the inspector's toggle first commit the open cell.
 */
#include "register/ui/LedgerTransactionsPane.h"

#include "platform/core/EventGuard.h"
#include "register/RegisterInspectorLayout.h"
#include "register/RegisterSearch.h"
#include "register/RegisterViewOptions.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/RegisterInspectorView.h"
#include "register/ui/RegisterPrinting.h"
#include "register/ui/RegisterSplitWindow.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <cmath>

namespace wf {

namespace {
QString localized(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
// Handed to the row height rule together with the font's pixel size.
constexpr double VerticalIntercellSpacing = 2;
} // namespace

// Uses m_view, m_model, m_balances and m_controller without a check, so they must exist before
// this is called.
void LedgerTransactionsPane::buildTools(QBoxLayout* top, QBoxLayout* main) {
    m_doneButton = new QPushButton(localized("Done"), this);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    // Hidden until switchViewType shows another view than the ledger; a click goes back to the
    // ledger, which hides it again.
    m_doneButton->hide();
    top->addWidget(m_doneButton);
    connectGuarded(
        m_doneButton, &QPushButton::clicked, this,
        [this] { switchViewType(LedgerTransactionsViewController::LedgerViewType); }, "register pane");

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("mainSplitView"));
    // A drag of the divider can't squeeze either side to nothing, so the inspector goes away only
    // through hide(), which isInspectorVisible looks at.
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_view);
    m_inspector = new RegisterInspectorView(*this, m_split);
    // The order matters: the rows are index 0 and the inspector index 1 in the stretch factors and
    // wherever sizes() is read or set.
    m_split->addWidget(m_inspector);
    // The rows take every change of size: the inspector keeps its width.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    // A divider narrower than 5 points is hard to take hold of.
    m_split->setHandleWidth(int(RegisterInspectorLayout::grabWidth(m_split->handleWidth(), true)));
    m_inspector->hide();
    main->addWidget(m_split, 1);
    connectGuarded(
        m_split, &QSplitter::splitterMoved, this,
        [this] {
            // The divider is brought within its limits first, so the width stored next is the one
            // allowed and not the one dragged to.
            constrainDivider();
            if (isInspectorVisible() && m_inspector->width() > 0)
                m_controller->setUserDefaultsValue(double(m_inspector->width()), RegisterInspectorLayout::WidthKey);
            enableHorizontalScrollerIfNeeded();
        },
        "register pane");

    // Keeps the longest title in the list from setting the width; sizeBalancesPopUpToFit sets it
    // from the chosen title.
    m_balances->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connectGuarded(
        m_balances, &QComboBox::currentIndexChanged, this, [this] { sizeBalancesPopUpToFit(); }, "register pane");
    m_printing = new RegisterPrinting(*this);
    // Page breaks and the split window never show together: showing either removes the other.
    m_printing->setSplitWindowCloser([this] {
        // toggle() would open a window that is closed, hence the test.
        if (m_splitWindow && m_splitWindow->isShown())
            m_splitWindow->toggle();
    });
    // The search fields are looked up by object name in the whole window, because they need not be
    // children of this pane.
    m_controller->search().setSearchFieldsClearer([this] {
        if (QWidget* w = window())
            for (QLineEdit* field : w->findChildren<QLineEdit*>(QStringLiteral("search")))
                field->clear();
    });
    connectGuarded(
        m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { refreshInspector(); },
        "register pane");
    // Model changes reach the inspector once per turn of the event loop.
    auto queueRefresh = [this] {
        // If three dataChanged signals arrive in one turn, the first starts the timer and the
        // other two return here, which makes one refresh.
        if (m_inspectorRefreshQueued || !isInspectorVisible())
            return;
        m_inspectorRefreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the refresh, so a model change made during it can queue another. With
            // the pane as context, the timer's call is dropped if the pane is gone.
            m_inspectorRefreshQueued = false;
            guarded([this] { refreshInspector(); }, "register inspector");
        });
    };
    connect(m_model, &QAbstractItemModel::dataChanged, this, queueRefresh);
    connect(m_model, &QAbstractItemModel::modelReset, this, queueRefresh);
    // Rows hidden by a relayout leave the selection without a selection signal.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, queueRefresh);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, queueRefresh);
    // A resized column changes the header's length, which decides whether the scroller shows.
    connectGuarded(
        m_view->header(), &QHeaderView::sectionResized, this, [this] { enableHorizontalScrollerIfNeeded(); },
        "register pane");
}

// ---- search

void LedgerTransactionsPane::performSearch(const QString& text) {
    // The text being typed in a cell is committed before the search changes which rows are shown.
    endEditing(true);
    m_controller->search().performSearch(text);
    // Clearing the search gives the keys back to the rows; otherwise the focus stays where it is,
    // so typing in a field can go on.
    if (text.isEmpty())
        m_view->setFocus(Qt::OtherFocusReason);
}

void LedgerTransactionsPane::hideSelection() {
    endEditing(true);
    m_controller->search().hideSelection();
}

void LedgerTransactionsPane::focusOnSelection() {
    endEditing(true);
    m_controller->search().focusOnSelection();
}

void LedgerTransactionsPane::showAll() {
    endEditing(true);
    m_controller->search().showAll();
    m_view->setFocus(Qt::OtherFocusReason);
}

// ---- inspector

bool LedgerTransactionsPane::isInspectorVisible() const { return m_inspector && !m_inspector->isHidden(); }

void LedgerTransactionsPane::constrainDivider() {
    if (!isInspectorVisible())
        return;
    const QList<int> sizes = m_split->sizes();
    const double total = sizes.value(0) + sizes.value(1);
    const auto limits = RegisterInspectorLayout::dividerLimits(total, true, RegisterInspectorView::MinimumWidth);
    const double position = RegisterInspectorLayout::constrainDivider(sizes.value(0), limits);
    // Whole points are compared, so a fraction alone doesn't move the divider. With sizes 700 and
    // 300 and an allowed position of 640, the sizes become 640 and 360.
    if (int(position) != sizes.value(0)) {
        const QSignalBlocker block(m_split);
        m_split->setSizes({int(position), int(total - position)});
    }
}

void LedgerTransactionsPane::toggleInspectorShown() {
    endEditing(true);
    const bool show = !isInspectorVisible();
    // Only the setting is written here; restoreInspectorDefaults reads it back and shows or hides,
    // so a toggle and a reload of the settings take the same path.
    m_controller->setUserDefaultsValue(show ? QStringLiteral("YES") : QStringLiteral("NO"),
                                       RegisterInspectorLayout::ShownKey);
    restoreInspectorDefaults();
}

void LedgerTransactionsPane::restoreInspectorDefaults() {
    const bool show =
        RegisterInspectorLayout::storedShown(m_controller->userDefaultsValueForKey(RegisterInspectorLayout::ShownKey));
    if (!show) {
        m_inspector->hide();
        return;
    }
    m_inspector->show();
    const QList<int> sizes = m_split->sizes();
    // The sizes can add up to less than the splitter's width before a layout has run, so the
    // greater of the two counts.
    const double total = std::max(double(sizes.value(0) + sizes.value(1)), double(m_split->width()));
    // 300 is the width when none is stored, held between the inspector's least and greatest
    // widths.
    double width =
        std::clamp(300.0, RegisterInspectorView::MinimumWidth, RegisterInspectorLayout::GreatestInspectorWidth);
    if (auto stored = RegisterInspectorLayout::storedWidth(
            m_controller->userDefaultsValueForKey(RegisterInspectorLayout::WidthKey), total,
            RegisterInspectorView::MinimumWidth))
        width = *stored;
    // A total of 1000 and a width of 300 give the rows 700. Without room for both, the sizes are
    // left alone, as the rows would get nothing or a negative width.
    if (total > width) {
        const QSignalBlocker block(m_split);
        m_split->setSizes({int(total - width), int(width)});
    }
    refreshInspector();
}

void LedgerTransactionsPane::refreshInspector() {
    // A hidden inspector is skipped and falls behind; restoreInspectorDefaults refreshes it when
    // it is shown again.
    if (isInspectorVisible())
        m_inspector->refresh();
}

// ---- view switching

void LedgerTransactionsPane::switchViewType(int type) {
    // The cell is committed while its row and the old view type are still in place, before the
    // rows are removed.
    endEditing(true);
    m_printing->removePageBreaks();
    m_controller->setLedgerViewType(type);
    const bool ledger = type == LedgerTransactionsViewController::LedgerViewType;
    m_doneButton->setVisible(!ledger);
    m_balances->setVisible(ledger);
    // The rows of the other view go first: new columns over 100,000 old rows would lay them all out again.
    OutlineController& tree = *m_controller->outlineController();
    tree.removeAllItems();
    m_model->reloadData();
    // The settings are read after the new type is set and the sort column is matched to them, so
    // that the rows load last, into the columns and order of their own view.
    m_controller->reloadUserDefaults();
    m_controller->synchroniseSortColumnForOutlineView();
    m_controller->reloadWithTimeout(86400);
    refreshInspector();
}

void LedgerTransactionsPane::sizeBalancesPopUpToFit() {
    // A title 120.7 wide is cut to 120 and gives a pop-up of 150.
    const int width = int(QFontMetricsF(m_balances->font()).horizontalAdvance(m_balances->currentText())) + 30;
    // The layout keeps the pop-up at the heading's right edge.
    m_balances->setFixedWidth(width);
}

// ---- text size and scroller

void LedgerTransactionsPane::changeTextSize(double size) {
    // NaN, infinity, zero and negative sizes become the default here, before the size is applied
    // and stored.
    if (!std::isfinite(size) || size <= 0)
        size = RegisterViewOptions::DefaultFontSize;
    applyTextSize(size);
    RegisterViewOptions::storeFontSize(*m_controller, size);
}

// Applies the size without storing it again, unlike changeTextSize.
void LedgerTransactionsPane::applyStoredTextSize() { applyTextSize(RegisterViewOptions::fontSize(*m_controller)); }

void LedgerTransactionsPane::applyTextSize(double size) {
    QFont font = m_view->font();
    // Only setFont is skipped for an unchanged size; row height, dates and columns are worked out
    // each time.
    if (font.pointSizeF() != size) {
        font.setPointSizeF(size);
        m_view->setFont(font);
    }
    // The text size is in points, the rows in pixels: the rule takes the size as the screen draws it, so a row
    // holds its text's descenders whatever the screen's resolution.
    setRowHeight(RegisterViewOptions::rowHeight(QFontInfo(m_view->font()).pixelSize(), VerticalIntercellSpacing));
    // Dates are measured in the font they show in; a new font can widen the date column's least width.
    measureDates();
    // A larger text widens the columns it no longer fits.
    m_controller->columnLayout().widenToContents();
}

void LedgerTransactionsPane::setColumnShown(const QString& identifier, bool shown) {
    // The scroller is looked at again only if the call reports true.
    if (RegisterViewOptions::setColumnShown(*m_controller, identifier, shown))
        enableHorizontalScrollerIfNeeded();
}

void LedgerTransactionsPane::setAutohidesHorizontalScroller(bool autohides) {
    m_controller->setUserDefaultsValue(autohides, RegisterViewOptions::AutohidesScrollerKey);
    enableHorizontalScrollerIfNeeded();
}

void LedgerTransactionsPane::enableHorizontalScrollerIfNeeded() {
    const bool autohides = RegisterViewOptions::autohidesScroller(
        m_controller->userDefaultsValueForKey(RegisterViewOptions::AutohidesScrollerKey));
    // Compares the length of all columns with the width the rows have. Three outcomes follow: off
    // when the rule says no, as needed when it autohides, and otherwise always on.
    const bool shows = RegisterViewOptions::showsHorizontalScroller(autohides, m_view->header()->length(),
                                                                    m_view->viewport()->width());
    m_view->setHorizontalScrollBarPolicy(shows ? (autohides ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn)
                                               : Qt::ScrollBarAlwaysOff);
}

void LedgerTransactionsPane::userDefaultsDidReload() {
    // The text size was applied before the controller laid out its columns (applyStoredTextSize).
    restoreInspectorDefaults();
    // Comes after the inspector, since showing or hiding it changes the width left for the rows.
    enableHorizontalScrollerIfNeeded();
}

} // namespace wf
