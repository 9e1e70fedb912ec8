#include "register/ui/RegisterColumns.h"

#include "foundation/CalendarDateFormatter.h"
#include "platform/core/EventGuard.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterViewOptions.h"
#include "register/ui/LedgerOutlineView.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QHeaderView>
#include <QLayout>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace wf {

RegisterColumns::RegisterColumns(LedgerTransactionsViewController& controller, LedgerOutlineView& view,
                                 OutlineItemModel& model, QWidget& pane, std::function<void()> willSort)
    : QObject(&pane), m_controller(controller), m_view(view), m_model(model), m_pane(pane),
      m_willSort(std::move(willSort)) {
    QHeaderView* header = m_view.header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    // As narrow as the controller may fit a column without a minimum of its own.
    header->setMinimumSectionSize(int(LedgerTransactionsViewController::MinimumColumnWidth));
    m_widening = new QTimer(this);
    m_widening->setSingleShot(true);
    m_widening->setInterval(0);
}

void RegisterColumns::startFollowing() {
    QHeaderView* header = m_view.header();
    connectGuarded(
        header, &QHeaderView::sectionResized, this, [this] { enableHorizontalScrollerIfNeeded(); }, "register pane");
    connectGuarded(
        header, &QHeaderView::sectionClicked, this, [this](int s) { headerClicked(s); }, "register pane");
    connectGuarded(
        header, &QHeaderView::sectionResized, this,
        [this](int s, int, int size) {
            if (m_applyingWidths)
                return;
            if (s < m_model.columns().size())
                m_controller.setColumnWidth(m_model.columns()[s].identifier, size);
            if (m_pane.isVisible())
                m_controller.saveColumnDefaults();
        },
        "register pane");
    connectGuarded(
        header, &QHeaderView::sectionMoved, this,
        [this] {
            if (m_pane.isVisible())
                m_controller.saveColumnDefaults();
        },
        "register pane");
    connectGuarded(
        m_widening, &QTimer::timeout, this,
        [this] {
            // Only rows on screen are measured; a hidden pane may hold rows of a context that is gone, and rows
            // held from drawing (an import's) are measured once they are drawn.
            if (m_view.isVisible() && m_view.viewport()->updatesEnabled())
                m_controller.columnLayout().widenToContents();
        },
        "register pane");
    connect(&m_model, &QAbstractItemModel::modelReset, m_widening, qOverload<>(&QTimer::start));
    connect(&m_model, &QAbstractItemModel::layoutChanged, m_widening, qOverload<>(&QTimer::start));
    connect(&m_model, &QAbstractItemModel::rowsInserted, m_widening, qOverload<>(&QTimer::start));
    // A row's new text (a split's "[2 accounts]", a group's sum) and rows scrolled into sight are measured too.
    connect(&m_model, &QAbstractItemModel::dataChanged, m_widening, qOverload<>(&QTimer::start));
    connect(m_view.verticalScrollBar(), &QScrollBar::valueChanged, m_widening, qOverload<>(&QTimer::start));
    connect(&m_view, &QTreeView::expanded, m_widening, qOverload<>(&QTimer::start));
}

void RegisterColumns::widenSoon() { m_widening->start(); }

void RegisterColumns::measureDates() {
    // A style is used only where its widest date fits whole: every month, every weekday, in the bold of a group row.
    QFont bold = m_view.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int padding = 2 * (m_view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_view) + 1) + 8;
    double widths[4] = {0, 0, 0, 0};
    for (int style = 1; style <= 4; ++style) {
        const CalendarDateFormatter f(LedgerTransactionsViewController::dateFormatForStyle(style), false);
        for (int month = 1; month <= 12; ++month)
            for (int day = 22; day <= 28; ++day)
                widths[style - 1] =
                    std::max(widths[style - 1], double(metrics.horizontalAdvance(f.stringForObjectValue(
                                                    QDateTime(QDate(2026, month, day), QTime(12, 0))))));
        widths[style - 1] += padding;
    }
    m_controller.setDateFormatterWidths(widths[1], widths[2], widths[3]);
    m_controller.columnLayout().setOutlineIndentation(m_view.rootIsDecorated() ? m_view.indentation() : 0);
}

void RegisterColumns::setTableColumns(const QStringList& identifiers, const QString& outlineColumn) {
    QList<OutlineItemModel::Column> columns;
    QStringList ordered = identifiers;
    for (const QString& id : identifiers) {
        const auto* c = m_controller.tableColumnWithIdentifier(id);
        if (!c)
            continue;
        OutlineItemModel::Column column;
        column.identifier = id;
        column.title = c->title;
        column.editable = c->editable;
        if (c->definition.alignment)
            column.alignment = (*c->definition.alignment == ColumnAlignment::Right    ? Qt::AlignRight
                                : *c->definition.alignment == ColumnAlignment::Center ? Qt::AlignHCenter
                                                                                      : Qt::AlignLeft) |
                               Qt::AlignVCenter;
        column.headerAlignment = column.alignment;
        columns << column;
    }
    if (columns.isEmpty())
        return;
    OutlineViewAdditions::setTableColumns(&m_view, &m_model, columns);
    const int outline = m_model.columnForIdentifier(outlineColumn);
    m_view.setTreePosition(outline < 0 ? 0 : outline);
    applyColumnWidths();
}

void RegisterColumns::applyColumnWidths() { setColumnWidths(m_controller.columnWidths()); }

void RegisterColumns::setColumnWidths(const QMap<QString, double>& widths) {
    // The header tells the rows, the scroller, the page breaks and the split window as it tells of a drag; only
    // the layout's own record of the widths is left as it is.
    const bool applying = std::exchange(m_applyingWidths, true);
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_applyingWidths, applying};
    for (int i = 0; i < m_model.columns().size(); ++i) {
        const QString& identifier = m_model.columns()[i].identifier;
        m_view.setColumnWidth(i, int(widths.value(identifier, 80)));
    }
    enableHorizontalScrollerIfNeeded();
}

double RegisterColumns::columnContentWidth(const QString& identifier) const {
    const int column = m_model.columnForIdentifier(identifier);
    if (column < 0)
        return 0;
    // The header's hint holds the title and the sort indicator; the rows in sight are measured as every list
    // measures its cells, in their own font, with the outline column's indentation and the images beside them.
    return std::max(m_view.header()->sectionSizeHint(column), OutlineViewAdditions::widestCellInSight(&m_view, column));
}

double RegisterColumns::columnsAvailableWidth() const {
    // Only a view laid out on screen knows where its scroller begins.
    if (!m_view.isVisible())
        return 0;
    if (QLayout* layout = m_pane.window()->layout())
        layout->activate();
    // The vertical scroller comes only when the view next lays out its rows: its room is kept from the start, so
    // columns fitted before the rows fill the view still fit once it shows.
    const QScrollBar* vertical = m_view.verticalScrollBar();
    int scroller = 0;
    if (!vertical->isVisible() && m_view.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        scroller = m_view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertical);
    return std::max(0, m_view.viewport()->width() - scroller);
}

void RegisterColumns::setSortIndicator(const QString& identifier, bool ascending) {
    m_view.header()->setSortIndicator(m_model.columnForIdentifier(identifier),
                                      ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QStringList RegisterColumns::tableColumnIdentifiers() const {
    QStringList ids;
    const QHeaderView* header = m_view.header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < m_model.columns().size() && !header->isSectionHidden(logical))
            ids << m_model.columns()[logical].identifier;
    }
    return ids;
}

void RegisterColumns::scrollColumnToVisible(const QString& identifier) {
    // After the header has laid the new column out and the scroller knows the new width.
    QTimer::singleShot(0, this, [this, identifier] {
        guarded(
            [&] {
                const int column = m_model.columnForIdentifier(identifier);
                if (column < 0)
                    return;
                const QHeaderView* header = m_view.header();
                const int left = header->sectionPosition(column);
                const int right = left + header->sectionSize(column);
                QScrollBar* bar = m_view.horizontalScrollBar();
                const int width = m_view.viewport()->width();
                if (left < bar->value())
                    bar->setValue(left);
                else if (right > bar->value() + width)
                    bar->setValue(std::min(left, right - width));
            },
            "register column");
    });
}

void RegisterColumns::headerClicked(int section) {
    if (section < 0 || section >= m_model.columns().size())
        return;
    m_willSort();
    m_controller.didClickTableColumn(m_model.columns()[section].identifier);
}

void RegisterColumns::setColumnShown(const QString& identifier, bool shown) {
    if (RegisterViewOptions::setColumnShown(m_controller, identifier, shown))
        enableHorizontalScrollerIfNeeded();
}

void RegisterColumns::setAutohidesHorizontalScroller(bool autohides) {
    m_controller.setUserDefaultsValue(autohides, RegisterViewOptions::AutohidesScrollerKey);
    enableHorizontalScrollerIfNeeded();
}

void RegisterColumns::enableHorizontalScrollerIfNeeded() {
    const bool autohides = RegisterViewOptions::autohidesScroller(
        m_controller.userDefaultsValueForKey(RegisterViewOptions::AutohidesScrollerKey));
    // Hidden, it is left to come as needed, not turned off: the viewport narrows after any check here when the
    // vertical scroller comes, and a scroller turned off then would leave the last columns cut.
    m_view.setHorizontalScrollBarPolicy(autohides ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
}

} // namespace wf
