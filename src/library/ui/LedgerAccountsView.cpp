/*
 * Shows the accounts summary as three outline lists with headings and a net worth figure, on
 * screen and on paper. A list's model holds no rows of its own: it asks the LedgerSummary for them
 * and packs the summary's item pointers into its indexes, so the lists must be frozen before the
 * tree is rebuilt and reloaded afterwards. Reloading resets the model, opens the remembered rows
 * again and then lays out the page. tile() measures labels and open rows, and painting, paging and
 * printing all build on the geometry it leaves behind.
 */
#include "library/ui/LedgerAccountsView.h"

#include "model/LedgerAccount.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/StringsTable.h"
#include "uikit/PageBreaks.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace wf {

namespace {

// The flag shares a word with an item pointer, which works because item addresses are even. An
// item at 0x5000 has id 0x5000 for its own row and 0x5001 for its total row.
constexpr quintptr TotalBit = 1;

bool isTopLevel(const QModelIndex& index) { return index.isValid() && !index.parent().isValid(); }

QFont systemFont(double points, bool bold = false) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

// ---- model

LedgerAccountsModel::LedgerAccountsModel(LedgerSummary* summary, int tag, QObject* parent)
    : QAbstractItemModel(parent), m_summary(summary), m_tag(tag) {
    // Neither formatter prints the currency; text() picks between them by the row's sign code.
    m_formatter.setDisplaysCurrency(false);
    m_invertedFormatter.setDisplaysCurrency(false);
    m_invertedFormatter.setInvertsSign(true);
}

void LedgerAccountsModel::setFrozen(bool frozen) {
    // The reset makes the view drop its indexes and its expanded rows, so whoever unfreezes the
    // model has to expand them again, as reloadOutlineView() does.
    beginResetModel();
    m_frozen = frozen;
    endResetModel();
}

quintptr LedgerAccountsModel::encode(const LedgerSummary::Row& row) {
    return reinterpret_cast<quintptr>(row.item) | (row.total ? TotalBit : 0);
}

// The result is a raw pointer into the summary's tree, so an index must not be decoded after that
// tree has been rebuilt.
LedgerSummary::Row LedgerAccountsModel::decode(quintptr id) {
    return {reinterpret_cast<OutlineItem*>(id & ~TotalBit), (id & TotalBit) != 0};
}

LedgerSummary::Row LedgerAccountsModel::row(const QModelIndex& index) const {
    return index.isValid() ? decode(index.internalId()) : LedgerSummary::Row{};
}

void LedgerAccountsModel::reset() {
    beginResetModel();
    endResetModel();
}

void LedgerAccountsModel::balancesChanged() {
    // An empty or frozen list has no last row to name. The signal spans the top rows;
    // refreshBalanceColumns() repaints the whole viewport for those below.
    if (rowCount() > 0)
        emit dataChanged(index(0, BalanceColumn), index(rowCount() - 1, BalanceColumn));
}

QModelIndex LedgerAccountsModel::index(int r, int column, const QModelIndex& parent) const {
    if (column < 0 || column > 1 || r < 0 || m_frozen)
        return {};
    // An invalid parent gives the empty Row, for which the summary serves the list's top rows.
    const LedgerSummary::Row parentRow = row(parent);
    if (r >= m_summary->numberOfChildren(m_tag, parentRow))
        return {};
    const LedgerSummary::Row child = m_summary->child(m_tag, parentRow, r);
    return child.item ? createIndex(r, column, encode(child)) : QModelIndex();
}

QModelIndex LedgerAccountsModel::parent(const QModelIndex& child) const {
    // The summary's tree has one level more than the list shows: tree, class, then the list's top
    // rows. Parents are found by walking up the containers and stopping at the class. For an
    // account inside a top group, the parent is the group, and the group's container is the class,
    // so the group is looked up among the top rows.
    const LedgerSummary::Row r = row(child);
    if (!r.item)
        return {};
    OutlineItem* tree = &m_summary->tree();
    // A total's parent is the row whose total it is, unless that is the class row (the list's root).
    OutlineItem* parentItem = r.total ? r.item : r.item->container();
    if (!parentItem || parentItem == tree || parentItem->container() == tree)
        return {};
    const LedgerSummary::Row parentRow{parentItem, false};
    // Left empty when the level above is the class, which stands for the list's root in the
    // summary's calls.
    LedgerSummary::Row grand;
    OutlineItem* above = parentItem->container();
    if (above && above != tree && above->container() != tree)
        grand = {above, false};
    const int count = m_summary->numberOfChildren(m_tag, grand);
    // An item doesn't know its row number, so its place is searched among the rows the summary
    // serves. The index is made in column 0, the only column rowCount() gives children to.
    for (int i = 0; i < count; ++i)
        if (m_summary->child(m_tag, grand, i) == parentRow)
            return createIndex(i, 0, encode(parentRow));
    return {};
}

int LedgerAccountsModel::rowCount(const QModelIndex& parent) const {
    // Being frozen must give zero here as well as in index(), or a view would ask for rows of a
    // tree under rebuild.
    if (m_frozen || (parent.isValid() && parent.column() != 0))
        return 0;
    return m_summary->numberOfChildren(m_tag, row(parent));
}

bool LedgerAccountsModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return true;
    // A row that is expandable but has no children at the moment gets no arrow.
    return m_summary->isExpandable(row(parent)) && rowCount(parent) > 0;
}

Qt::ItemFlags LedgerAccountsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QFont LedgerAccountsModel::font(const LedgerSummary::Row& r, int column) const {
    if (r.total)
        return systemFont(11, true);
    // Tested before the headings, so an account that can itself be expanded keeps the plain font.
    if (LedgerSummary::accountOf(r))
        return systemFont(11);
    if (r.item && r.item->expandable() && !LedgerSummary::accountOf(r))
        return column == NameColumn ? systemFont(12, true) : systemFont(10, true);
    return systemFont(11);
}

QString LedgerAccountsModel::text(const LedgerSummary::Row& r, int column) const {
    const QVariant value =
        m_summary->value(r, column == NameColumn ? LedgerSummary::NameColumn : LedgerSummary::BalanceKey);
    if (column == BalanceColumn) {
        if (value.metaType() == QMetaType::fromType<MoneyValue>()) {
            const bool inverted = LedgerSummary::invertsSign(LedgerSummary::signCode(r));
            // Formatting costs far more than the rest of a row: each figure is formatted once.
            const MoneyValue money = value.value<MoneyValue>();
            // The sign is part of the key because the same money reads differently through the two
            // formatters. All four currency and amount pairs go in, so values differing in any of
            // them don't share a text. With a currency at 0x5a0, an amount written 12.5 and the
            // other pairs empty, the key is "+5a0:12.5;0:;0:;0:;".
            QString key = inverted ? QStringLiteral("-") : QStringLiteral("+");
            auto addPair = [&key](const CurrencyInterface* currency, const std::optional<Decimal>& amount) {
                key += QString::number(quintptr(currency), 16) + QLatin1Char(':') +
                       (amount ? amount->toString() : QString()) + QLatin1Char(';');
            };
            addPair(money.currency(), money.amount());
            addPair(money.originalCurrency(), money.originalCurrencyAmount());
            addPair(money.baseCurrency(), money.baseCurrencyAmount());
            addPair(money.homeCurrency(), money.homeCurrencyAmount());
            auto found = m_texts.constFind(key);
            if (found != m_texts.constEnd())
                return *found;
            // Balances that have changed leave their old keys behind, so the cache is emptied
            // whole once it has passed 4096 entries, and it refills as cells are drawn.
            if (m_texts.size() > 4096)
                m_texts.clear();
            const QString text = (inverted ? m_invertedFormatter : m_formatter).stringForObjectValue(value);
            m_texts.insert(key, text);
            return text;
        }
        // Accounts and totals without a balance show a dash, while a heading stays blank.
        if (!value.isValid() && (r.total || LedgerSummary::accountOf(r)))
            return QStringLiteral("-");
    }
    return value.toString();
}

QVariant LedgerAccountsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const LedgerSummary::Row r = row(index);
    const bool heading = !r.total && !LedgerSummary::accountOf(r) && r.item && r.item->expandable();
    switch (role) {
    case Qt::DisplayRole:
        return text(r, index.column());
    case Qt::FontRole:
        return font(r, index.column());
    case Qt::ForegroundRole:
        if (index.column() == NameColumn && LedgerSummary::accountOf(r))
            return QColor(Qt::blue);
        if (index.column() == BalanceColumn && heading)
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return QColor(Qt::black);
    case Qt::TextAlignmentRole:
        return index.column() == BalanceColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                               : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::SizeHintRole:
        // Totals and top headings take 32 pixels, other rows 16. contentHeight() adds up these
        // same hints, so the list's height follows a change here.
        return QSize(-1, r.total || (heading && isTopLevel(index)) ? 2 * LedgerAccountsOutlineView::RowHeight
                                                                   : LedgerAccountsOutlineView::RowHeight);
    default:
        return {};
    }
}

// ---- outline view

LedgerAccountsOutlineView::LedgerAccountsOutlineView(int tag, QWidget* parent) : QTreeView(parent), m_tag(tag) {
    setObjectName(QStringLiteral("LedgerAccountsOutlineView%1").arg(tag));
    setHeaderHidden(true);
    // The list is made as tall as its open rows by tile(), so scrolling is left to whatever
    // surrounds the page.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Rows are 16 or 32 pixels tall; with uniform heights the view would take one row's height for
    // all.
    setUniformRowHeights(false);
    setIndentation(14);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over a link.
    setMouseTracking(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    // tile() sets the column widths, so the header must not stretch or resize them itself.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
}

LedgerAccountsModel* LedgerAccountsOutlineView::accountsModel() const {
    // The cast is unchecked: the list must be given no model but a LedgerAccountsModel.
    return static_cast<LedgerAccountsModel*>(model());
}

LedgerAccount* LedgerAccountsOutlineView::accountAtRow(const QModelIndex& index) const {
    return index.isValid() && accountsModel() ? LedgerSummary::accountOf(accountsModel()->row(index)) : nullptr;
}

QRect LedgerAccountsOutlineView::linkRect(const QModelIndex& index) const {
    const QModelIndex name = index.siblingAtColumn(0);
    QRect rect = visualRect(name);
    if (!rect.isValid() || !accountsModel())
        return {};
    const QFontMetrics metrics(accountsModel()->font(accountsModel()->row(name), 0));
    // Item text is drawn this far inside its cell. For a cell at x 20, 200 wide, with a margin of
    // 3 and a name 90 wide, the link runs from x 23 for 90 pixels; a longer name is limited to the
    // cell's 200.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int width = metrics.horizontalAdvance(name.data().toString());
    return QRect(rect.x() + margin, rect.y(), std::min(width, rect.width()), rect.height());
}

int LedgerAccountsOutlineView::contentHeight() const {
    if (!model())
        return 0;
    int height = 0;
    std::function<void(const QModelIndex&)> add = [&](const QModelIndex& parent) {
        const int rows = model()->rowCount(parent);
        for (int i = 0; i < rows; ++i) {
            const QModelIndex index = model()->index(i, 0, parent);
            // An open top heading with two accounts and a total below it gives 32 + 16 + 16 + 32 =
            // 96 pixels; closed, it counts 32.
            height += index.data(Qt::SizeHintRole).toSize().height();
            if (isExpanded(index))
                add(index);
        }
    };
    add({});
    return height;
}

QSize LedgerAccountsOutlineView::sizeHint() const { return {width(), contentHeight()}; }

void LedgerAccountsOutlineView::mousePressEvent(QMouseEvent* event) {
    // The base class goes first because the press may open or close a row, and the row under the
    // pointer is looked up after that.
    QTreeView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    LedgerAccount* account = accountAtRow(index);
    if (account && linkRect(index).contains(event->position().toPoint()))
        NotificationCenter::defaultCenter().post(DidSelectAccountNotification, this,
                                                 {{QStringLiteral("account"), objectValue(account)}});
}

void LedgerAccountsOutlineView::mouseMoveEvent(QMouseEvent* event) {
    QTreeView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool overLink = accountAtRow(index) && linkRect(index).contains(event->position().toPoint());
    // The cursor belongs to the viewport, the widget that lies under the pointer, and is unset
    // again as soon as the pointer leaves the name.
    if (overLink)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void LedgerAccountsOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    if (!accountAtRow(index))
        return;
    // The rule starts where the name is indented: an account one level down begins it 14 + 18 = 32
    // pixels from the row's left edge.
    int level = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++level;
    const QRectF r = option.rect;
    // Half a pixel above the row's lower edge, the middle of its last pixel line: a row from 0 to
    // 16 is ruled at 15.5.
    const double y = r.bottom() + 1 - 1.5;
    QPen pen(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    pen.setDashPattern({1, 1});
    painter->save();
    painter->setPen(pen);
    painter->drawLine(QPointF(r.x() + indentation() * level + 18, y), QPointF(r.right() + 1 - 2, y));
    painter->restore();
}

// ---- page

LedgerAccountsView::LedgerAccountsView(LedgerSummary* summary, QWidget* parent) : QWidget(parent), m_summary(summary) {
    setObjectName(QStringLiteral("LedgerAccountsView"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    struct FieldSpec {
        int tag;
        const char* text;
        double points;
        bool bold;
    };
    const FieldSpec specs[] = {{1, "Accounts Summary", 18, true},
                               {2, "", 13, false},
                               {3, "Assets", 12, true},
                               {4, "Liabilities", 12, true},
                               {5, "Income, Expenses & Equity", 12, true},
                               {6, "Net Worth", 12, true},
                               {7, "", 12, true}};
    for (const FieldSpec& spec : specs) {
        auto* label = new QLabel(localizedString(QString::fromUtf8(spec.text)), this);
        label->setObjectName(QStringLiteral("field%1").arg(spec.tag));
        label->setFont(systemFont(spec.points, spec.bold));
        label->setTextFormat(Qt::PlainText);
        if (spec.tag == 7)
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Stored by tag, so slot 0 stays null and loops over the fields begin at 1.
        m_fields[spec.tag] = label;
    }
    for (int tag = 0; tag < 3; ++tag) {
        auto* list = new LedgerAccountsOutlineView(tag, this);
        list->setModel(new LedgerAccountsModel(summary, tag, list));
        connect(list, &QTreeView::expanded, this, [this, tag, list](const QModelIndex& index) {
            // Rows opened by reloadOutlineView() raise this signal too; the flag keeps them from
            // being taken for the user's choice. The height has changed in both cases, so the
            // layout is queued regardless.
            if (!m_reloading)
                m_open[tag].insert(openKey(list->accountsModel()->row(index)));
            scheduleTile();
        });
        connect(list, &QTreeView::collapsed, this, [this, tag, list](const QModelIndex& index) {
            if (!m_reloading)
                m_open[tag].remove(openKey(list->accountsModel()->row(index)));
            scheduleTile();
        });
        m_lists[tag] = list;
    }
    tile();
}

QLabel* LedgerAccountsView::field(int tag) const { return tag >= 1 && tag <= 7 ? m_fields[tag] : nullptr; }

void LedgerAccountsView::setSubtitle(const QString& subtitle) {
    // The labels keep their places until the next tile(), which leaves no room for an empty
    // subtitle.
    m_fields[2]->setText(subtitle);
    m_fields[2]->setVisible(!subtitle.isEmpty());
}

void LedgerAccountsView::reloadOutlineViews(Tiling tiling) {
    for (LedgerAccountsOutlineView* list : m_lists)
        reloadOutlineView(list);
    reloadNetWorth();
    if (tiling == Tiling::Now) {
        tile();
        return;
    }
    // One queued layout serves all requests made before it runs: a thousand reloads in one turn
    // measure the cells once.
    if (m_tilePending)
        return;
    m_tilePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A tile() made in the meantime, by a resize for instance, has cleared the flag and
            // done the work already.
            if (m_tilePending)
                tile();
        },
        Qt::QueuedConnection);
}

quintptr LedgerAccountsView::openKey(const LedgerSummary::Row& row) {
    // Zero means "no key": such rows are not looked up when a list is expanded again.
    if (!row.item || row.total)
        return 0;
    if (Object* object = toObject(row.item->object()))
        return reinterpret_cast<quintptr>(object);
    // Class and type rows by their codes, which no object's address can be.
    return quintptr(row.item->object().toULongLong()) << 1 | 1;
}

void LedgerAccountsView::freezeOutlineViews() {
    // The lists stay empty until reloadOutlineView() unfreezes them, so a reload has to follow.
    for (LedgerAccountsOutlineView* list : m_lists)
        list->accountsModel()->setFrozen(true);
}

void LedgerAccountsView::reloadOutlineView(LedgerAccountsOutlineView* list) {
    LedgerAccountsModel* model = list->accountsModel();
    const int tag = list->tag();
    // Set before the model is touched, so that nothing the reload does to the view is recorded in
    // m_open.
    m_reloading = true;
    // Also resets a model that wasn't frozen, which is how a plain reload picks up changed rows.
    model->setFrozen(false);
    // A first load opens every type group; later loads keep what the user opened and closed.
    if (!m_loadedOnce[tag] && model->rowCount() > 1) {
        // With fewer than two rows the flag stays clear, and a later, fuller load opens the groups
        // instead.
        m_loadedOnce[tag] = true;
        for (int i = 0; i < model->rowCount(); ++i)
            m_open[tag].insert(openKey(model->row(model->index(i, 0))));
    }
    // Goes down from the top, opening a row before visiting its children. A remembered row below a
    // closed one isn't reached, but its key stays in m_open.
    std::function<void(const QModelIndex&)> expand = [&](const QModelIndex& parent) {
        for (int i = 0; i < model->rowCount(parent); ++i) {
            const QModelIndex index = model->index(i, 0, parent);
            const quintptr key = openKey(model->row(index));
            if (key && m_open[tag].contains(key)) {
                list->setExpanded(index, true);
                expand(index);
            }
        }
    };
    expand({});
    m_reloading = false;
}

void LedgerAccountsView::reloadNetWorth() {
    const std::optional<MoneyValue> worth = m_summary->netWorth();
    MoneyValueFormatter formatter;
    formatter.setDisplaysCurrency(false);
    // With no net worth the text is empty, and drawDecorations() then leaves out the rules around
    // it.
    m_fields[7]->setText(worth ? formatter.stringForObjectValue(QVariant::fromValue(*worth)) : QString());
    m_fields[7]->adjustSize();
}

void LedgerAccountsView::refreshBalanceColumns() {
    for (LedgerAccountsOutlineView* list : m_lists) {
        // The rows are the same and just their figures differ, so the model isn't reset and the
        // open rows stay open. The layout is still needed, as a longer figure may want a wider
        // column.
        list->accountsModel()->balancesChanged();
        list->viewport()->update();
    }
    reloadNetWorth();
    tile();
}

void LedgerAccountsView::scheduleTile() {
    if (m_tileQueued)
        return;
    m_tileQueued = true;
    // A zero timer waits until the current event is done, so the tree view has finished opening or
    // closing the row before it is measured.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the layout, so a request raised during it can queue another.
        m_tileQueued = false;
        guarded([this] { tile(); }, "LedgerAccountsView::tile");
    });
}

void LedgerAccountsView::tile() {
    // Placing the children and setting the minimum height can resize this view, and resizeEvent()
    // calls back here; the flag ends that loop.
    if (m_tiling)
        return;
    m_tiling = true;
    // Tells the call queued by reloadOutlineViews() that its layout has been done.
    m_tilePending = false;
    ++m_layoutsDone;
    LedgerAccountsLayout::Sizes sizes;
    sizes.frame = QRectF(0, 0, width(), height());
    sizes.titleHeight = m_fields[1]->sizeHint().height();
    // A height of -1 stands for no subtitle, and the label is then not placed at all.
    sizes.subtitleHeight = m_fields[2]->text().isEmpty() ? -1 : m_fields[2]->sizeHint().height();
    sizes.headingHeight = m_fields[3]->sizeHint().height();
    sizes.assetsHeight = m_lists[0]->contentHeight();
    sizes.liabilitiesHeight = m_lists[1]->contentHeight();
    sizes.equitiesHeight = m_lists[2]->contentHeight();
    sizes.netWorthLabel = m_fields[6]->sizeHint();
    sizes.netWorthAmount = m_fields[7]->sizeHint();
    m_layout = LedgerAccountsLayout::tile(sizes);
    // Rounds outwards, so no part of a fractional rectangle is cut: edges at 10.4 and 20.6 become
    // 10 and 21.
    auto place = [](QWidget* w, const QRectF& r) { w->setGeometry(r.toAlignedRect()); };
    place(m_fields[1], m_layout.title);
    if (sizes.subtitleHeight >= 0)
        place(m_fields[2], m_layout.subtitle);
    place(m_fields[3], m_layout.assetsHeading);
    place(m_fields[4], m_layout.liabilitiesHeading);
    place(m_fields[5], m_layout.equitiesHeading);
    place(m_fields[6], m_layout.netWorthLabel);
    place(m_fields[7], m_layout.netWorthAmount);
    const QRectF lists[] = {m_layout.assets, m_layout.liabilities, m_layout.equities};
    for (int tag = 0; tag < 3; ++tag) {
        // The balance column goes back to its usual width each time before fitting; otherwise a
        // column once widened for a long figure would stay wide. The total handed over is the
        // names' width plus the balances', which the two columns share.
        place(m_lists[tag], lists[tag]);
        // A balance wider than its usual column takes room from the names rather than being cut.
        m_lists[tag]->setColumnWidth(1, int(LedgerAccountsLayout::BalanceColumnWidth));
        OutlineViewAdditions::fitColumnsToContents(
            m_lists[tag], 0, int(m_layout.nameColumnWidth) + int(LedgerAccountsLayout::BalanceColumnWidth));
    }
    // Rounded up so the last rule isn't cut off: a layout 512.3 high asks for 513.
    setMinimumHeight(int(std::ceil(m_layout.height)));
    update();
    m_tiling = false;
}

void LedgerAccountsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Widths and places come from the view's size, so each resize lays out anew.
    tile();
}

void LedgerAccountsView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Child widgets paint after their parent, so the boxes lie behind the heading labels.
    QPainter painter(this);
    drawDecorations(painter);
}

void LedgerAccountsView::drawDecorations(QPainter& painter) {
    for (int tag = 3; tag <= 5; ++tag) {
        // Boxes are taken from the labels' present geometry, so they are right only after tile().
        const QRectF box = LedgerAccountsLayout::boxAround(m_fields[tag]->geometry());
        painter.fillRect(box, QColor::fromRgbF(0.933f, 0.933f, 0.933f));
        painter.setPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
        // Moved in by half a pixel so that the one-pixel outline falls inside the filled box:
        // edges at 10 and 30 are drawn at 10.5 and 29.5.
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The net worth between a single rule above and a double rule below.
    if (!m_fields[7]->text().isEmpty()) {
        const QRectF r = LedgerAccountsLayout::boxAround(m_fields[7]->geometry());
        const double y = r.top() + 0.5;
        painter.setPen(Qt::black);
        // For a box from 100 to 120 the rules lie at 100.5, 120.5 and 122.5, leaving one blank
        // pixel within the double rule.
        for (double at : {y, y + r.height(), y + r.height() + 2})
            painter.drawLine(QPointF(r.left(), at), QPointF(r.right(), at));
    }
}

// ---- pages

QRectF LedgerAccountsView::pageRectForProposedRect(const QRectF& proposed) const {
    // The page's own height, not the height the scroll view stretches it to.
    const QRectF bounds(0, 0, width(), std::min(double(height()), std::ceil(m_layout.height)));
    // On a page 500 wide and 900 high, a proposal at y 700 of 500 by 400 is cut to 200 high, and
    // one starting at y 900 gets height 0.
    double w = proposed.width(), h = proposed.height();
    if (proposed.x() >= bounds.right() + 1)
        w = 0;
    else if (proposed.x() + w > bounds.width())
        w = bounds.width() - proposed.x();
    if (proposed.y() >= bounds.height())
        h = 0;
    else if (proposed.y() + h > bounds.height())
        h = bounds.height() - proposed.y();
    QRectF result(proposed.topLeft(), QSizeF(w, h));
    // Whole pixels are wanted only for a rectangle with an area; rounding outwards could give an
    // empty one a size.
    if (w > 0 && h > 0)
        result = QRectF(result.toAlignedRect());
    return result;
}

QList<QRectF> LedgerAccountsView::pageRects() const {
    const double scale = m_printInfo.scalingFactor() > 0 ? m_printInfo.scalingFactor() : 1.0;
    // Sheet size in view units: at a scale of 0.5, a printable area of 500 by 700 holds 1000 by
    // 1400 of the view. drawPage() must use the same scale, or the pages would overlap or leave
    // gaps.
    const QSizeF printable = m_printInfo.imageableBounds().size() / scale;
    return PageBreaks::pageRects(printable,
                                 [this](const QRectF& proposed) { return pageRectForProposedRect(proposed); });
}

QRectF LedgerAccountsView::rectForPage(int page) const {
    const QList<QRectF> rects = pageRects();
    if (page < 1 || page > rects.size()) {
        log::warning(QStringLiteral("Warning: rectForPage ignoring invalid page number (%1),").arg(page));
        return {};
    }
    // Pages count from 1, the list from 0.
    return rects[page - 1];
}

void LedgerAccountsView::paintContent(QPainter& painter) {
    // Drawn as text rather than through the widgets, so printed pages keep their words.
    painter.fillRect(rect(), Qt::white);
    drawDecorations(painter);
    for (int tag = 1; tag <= 7; ++tag) {
        QLabel* label = m_fields[tag];
        // The second test lets labels through while the view itself is not on screen, as when
        // printing without showing it; an empty subtitle, hidden by setSubtitle(), is skipped.
        if (!label->isVisible() && !label->isVisibleTo(this))
            continue;
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        painter.drawText(label->geometry(), int(label->alignment()), label->text());
    }
    for (LedgerAccountsOutlineView* list : m_lists) {
        QAbstractItemModel* model = list->model();
        const QPoint origin = list->geometry().topLeft();
        std::function<void(const QModelIndex&)> draw = [&](const QModelIndex& parent) {
            for (int i = 0; i < model->rowCount(parent); ++i) {
                const QModelIndex index = model->index(i, 0, parent);
                for (int column = 0; column < 2; ++column) {
                    const QModelIndex cell = index.siblingAtColumn(column);
                    // visualRect() is in the list's own coordinates, so the list's origin is
                    // added. The row positions are those of the list on screen, which must
                    // therefore be laid out before printing.
                    const QRect r = list->visualRect(cell).translated(origin).adjusted(3, 0, -3, 0);
                    painter.setFont(cell.data(Qt::FontRole).value<QFont>());
                    painter.setPen(cell.data(Qt::ForegroundRole).value<QColor>());
                    painter.drawText(r, cell.data(Qt::TextAlignmentRole).toInt(), cell.data().toString());
                }
                // Closed rows keep their children off the paper too, so the print matches the
                // heights that tile() measured.
                if (list->isExpanded(index))
                    draw(index);
            }
        };
        draw({});
    }
}

void LedgerAccountsView::drawPage(QPainter& painter, int page) {
    const QRectF source = rectForPage(page);
    // An invalid page number has given an empty rectangle, and nothing is drawn for it.
    if (source.isEmpty())
        return;
    const double scale = m_printInfo.scalingFactor() > 0 ? m_printInfo.scalingFactor() : 1.0;
    painter.save();
    // The transformations apply to a point in reverse order: move the page's corner to zero,
    // scale, then move into the printable area. With a scale of 0.5, a source starting at y 1400
    // and a margin of 36, y 1500 becomes 100, then 50, then 86.
    painter.translate(m_printInfo.imageableBounds().topLeft());
    painter.scale(scale, scale);
    painter.translate(-source.topLeft());
    // Set after the transformations, so it is in view coordinates. paintContent() draws the whole
    // view each time, and this clip keeps the neighbouring pages' rows off the sheet.
    painter.setClipRect(source);
    paintContent(painter);
    painter.restore();
}

} // namespace wf
