#include "library/ui/CurrenciesViewController.h"

#include "document/AccountingDocument.h"
#include "foundation/TimerQueue.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "uikit/CellNavigation.h"
#include "uikit/OutlineEnumerator.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"
#include "uikit/ui/TableColumnFactory.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace wf {

namespace {

// The home currency's mark, drawn in code.
QPixmap checkmarkImage() {
    static const QPixmap image = [] {
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        QPixmap pixmap(QSize(14, 14) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.moveTo(2.5, 7.5);
        path.lineTo(5.5, 11);
        path.lineTo(11.5, 3);
        painter.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        return pixmap;
    }();
    return image;
}

// The table tells the pane of each commit before it is made and of the key that closed each editor, so that the
// pane moves on from cell to cell itself: Qt's own next cell of a tree is the cell below, and the commit may have
// sorted the row elsewhere.
class CurrenciesOutlineView : public QTreeView {
public:
    std::function<void(const QModelIndex& index, QWidget* editor)> willCommit;
    std::function<void(QAbstractItemDelegate::EndEditHint hint)> didCloseEditor;

protected:
    void commitData(QWidget* editor) override {
        guarded(
            [&] {
                // The editor lies over its cell; the current cell may already be another one.
                const QModelIndex index = editor ? indexAt(editor->geometry().center()) : QModelIndex();
                if (willCommit)
                    willCommit(index.isValid() ? index : currentIndex(), editor);
                QTreeView::commitData(editor);
            },
            "currencies commit");
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        guarded(
            [&] {
                const bool moves =
                    hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
                QTreeView::closeEditor(editor, moves ? QAbstractItemDelegate::NoHint : hint);
                // A cell closed because another became current was left by no key: nothing moves on.
                if (didCloseEditor)
                    didCloseEditor(m_changingCurrent ? QAbstractItemDelegate::NoHint : hint);
            },
            "currencies end of editing");
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        const bool was = m_changingCurrent;
        m_changingCurrent = true;
        QTreeView::currentChanged(current, previous);
        m_changingCurrent = was;
    }

private:
    bool m_changingCurrent = false;
};

} // namespace

CurrenciesViewController::CurrenciesViewController(AccountingDocument* document)
    : AccountingLibraryViewController(document), m_outline(OutlineController::create()),
      m_pages(
          this, [this] { return static_cast<QAbstractItemView*>(outlineView()); },
          [this] { return m_heading ? m_heading->text() : tr("Currencies"); }),
      m_inspectorPanels(this, inspectorPanelInfo(), [this](const QString& outlet) -> QWidget* {
          if (!m_attributesView)
              buildInspectorPanels();
          if (outlet == QLatin1String("attributesView"))
              return m_attributesView;
          if (outlet == QLatin1String("commentsView"))
              return m_commentsView;
          return nullptr;
      }) {
    static const bool registered = [] {
        for (const QString& key : {CurrenciesTable::ShowsItemCountKey, CurrenciesTable::ShowsHiddenCountKey,
                                   CurrenciesTable::ShowsSelectedCountKey})
            registerUserDefaultsValue(true, key, CurrenciesTable::Domain);
        return true;
    }();
    Q_UNUSED(registered);
    setUserDefaultsDomain(CurrenciesTable::Domain);
    ObjectContext* context = document->managedObjectContext();
    auto& center = NotificationCenter::defaultCenter();
    m_observations.emplace_back(
        ObjectContext::ObjectsDidChangeNotification, context,
        [this](const Notification& n) { guarded([&] { handleContextDidChange(n); }, "currencies pane"); }, center);
    m_observations.emplace_back(
        ObjectContext::WillGoAwayNotification, context,
        [this](const Notification&) {
            if (auto search = m_search.lock())
                search->invalidate();
            m_inspected = nullptr;
            m_matches.clear();
            m_outline->removeAllItems();
            if (m_model)
                m_model->reloadData();
            m_observations.clear();
        },
        center);
    registerActions();
}

CurrenciesViewController::~CurrenciesViewController() {
    if (auto search = m_search.lock())
        search->invalidate();
    m_pages.removePageBreaks();
    // The views go while the pane is whole: their last calls reach its cells and slots, not a base.
    if (initialized())
        delete contentView();
}

std::unique_ptr<AccountingLibraryViewController> CurrenciesViewController::clone() const {
    return std::make_unique<CurrenciesViewController>(document());
}

void CurrenciesViewController::registerActions() {
    registerAction(cmd::AddCurrency, [this](const ActionSender&) { addCurrency(); });
    registerAction(
        cmd::Delete, [this](const ActionSender&) { deleteSelection(); },
        [this](const ActionSender&) { return editingCell() || !selectedCurrencies().isEmpty(); });
    registerAction(
        cmd::HideSelection, [this](const ActionSender&) { hideSelection(); },
        [this](const ActionSender&) { return !selectedCurrencies().isEmpty(); });
    registerAction(
        cmd::FocusOnSelection, [this](const ActionSender&) { focusOnSelection(); },
        [this](const ActionSender&) { return !selectedCurrencies().isEmpty(); });
    registerAction(cmd::ShowAll, [this](const ActionSender&) { showAll(); });
    registerAction(cmd::PerformSearch,
                   [this](const ActionSender& sender) { performSearch(sender.representedObject.toString()); });
    // Undo and redo take back whole steps; an open cell's text keeps its own.
    registerUndoActions([this] { return editingCell(); });
    m_pages.registerPageActions();
}

void CurrenciesViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("CurrenciesViewController"));
    auto* outer = new QHBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter;
    outer->addWidget(splitter);
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(12, 6, 12, 6);
    m_heading = ListPanePages::makeHeading(tr("Currencies"));
    layout->addWidget(m_heading);

    m_model = new OutlineItemModel(m_outline, view);
    m_model->setDataSource(this);
    auto* tree = new CurrenciesOutlineView;
    tree->willCommit = [this](const QModelIndex& index, QWidget* editor) { willCommitCell(index, editor); };
    tree->didCloseEditor = [this](QAbstractItemDelegate::EndEditHint hint) { didCloseCellEditor(int(hint)); };
    tree->setObjectName(QStringLiteral("outlineView"));
    tree->setModel(m_model);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setAlternatingRowColors(true);
    tree->setSortingEnabled(false); // header clicks sort the tree, one path for every sort
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
    QHeaderView* header = tree->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([&] { clickTableColumn(column); }, "currencies header click"); });
    const auto saveWhileVisible = [this] {
        if (!m_loadingColumns && m_outlineView && m_outlineView->isVisible())
            saveColumnDefaults();
    };
    connect(header, &QHeaderView::sectionMoved, this, saveWhileVisible);
    connect(header, &QHeaderView::sectionResized, this, saveWhileVisible);
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followPageBreaks(false); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { refreshInspector(); });
    m_outlineView = tree;
    layout->addWidget(tree, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    const auto button = [&](const QString& text, const QString& name, const QString& tip, std::function<void()> act) {
        auto* b = new QToolButton;
        b->setText(text);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setFixedSize(26, 22);
        connect(b, &QToolButton::clicked, this, [act] { guarded(act, "currencies button"); });
        buttons->addWidget(b);
        return b;
    };
    m_newButton = button(QStringLiteral("+"), QStringLiteral("newCurrencyButton"), tr("Add a currency"),
                         [this] { addCurrency(); });
    m_deleteButton = button(QStringLiteral("\u2212"), QStringLiteral("deleteSelectionButton"),
                            tr("Delete the selected currencies"), [this] { deleteSelection(); });
    m_deleteButton->setEnabled(false);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    splitter->addWidget(list);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("inspectorScrollView"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(220);
    m_inspector = new StackedView;
    m_inspector->setObjectName(QStringLiteral("inspectorView"));
    m_inspector->setDelegate(this);
    m_inspector->setDataSource(&m_inspectorPanels);
    scroll->setWidget(m_inspector);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({760, 260});
    setContentView(view);
    m_inspector->reloadSubviews();

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusBarCaption"));
    m_status->setAlignment(Qt::AlignCenter);
    setStatusBarView(m_status);
    resetTableColumns();
}

OutlineItemModel* CurrenciesViewController::model() {
    contentView();
    return m_model;
}

QTreeView* CurrenciesViewController::outlineView() {
    contentView();
    return m_outlineView;
}

QLabel* CurrenciesViewController::headingCaption() {
    contentView();
    return m_heading;
}

QLabel* CurrenciesViewController::statusBarCaption() {
    contentView();
    return m_status;
}

QToolButton* CurrenciesViewController::deleteSelectionButton() {
    contentView();
    return m_deleteButton;
}

// ---- loading

bool CurrenciesViewController::reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) {
    contentView();
    deselectAll();
    m_outline->removeAllItems();
    const double deadline = loadDeadline(Clock::current().now(), budget);
    QList<ManagedObject*> currencies;
    try {
        currencies = document()->managedObjectContext()->executeFetch(FetchRequest(Currency::EntityName));
    } catch (const Exception& e) {
        log::warning(QStringLiteral("The currencies could not be fetched: %1").arg(e.reason()));
    }
    qsizetype counter = 0;
    for (ManagedObject* currency : currencies) {
        // The clock is read only now and then: a load of thousands stays cheap.
        if (counter++ % 255 == 0 && Clock::current().now() > deadline) {
            QPointer<CurrenciesViewController> self(this);
            QTimer::singleShot(0, this, [self, delegate] {
                if (self)
                    guarded([&] { self->reloadWithTimeout(UnlimitedBudget, delegate); }, "currencies load");
            });
            return false;
        }
        if (currency && !currency->isDeleted())
            m_outline->addObject(wf::objectValue(currency));
    }
    resetTableColumns();
    loadColumnDefaults();
    synchroniseSortColumn();
    m_outline->sort();
    reloadOutlineView();
    refreshStatusBarCaption();
    sendDidEnd(delegate, this);
    return true;
}

void CurrenciesViewController::windowWillClose(QWidget* window) {
    if (auto search = m_search.lock())
        search->invalidate();
    m_pages.removePageBreaks();
    m_inspected = nullptr;
    deselectAll();
    m_outline->removeAllItems();
    if (m_model)
        m_model->reloadData();
    AccountingLibraryViewController::windowWillClose(window);
}

void CurrenciesViewController::viewControllerWillBecomeHidden() {
    AccountingLibraryViewController::viewControllerWillBecomeHidden();
    m_pages.removePageBreaks();
}

void CurrenciesViewController::reloadUserDefaults() {
    if (!m_model || m_columns.isEmpty())
        return;
    loadColumnDefaults();
    synchroniseSortColumn();
    m_outline->sort();
    reloadOutlineView();
    refreshStatusBarCaption();
}

void CurrenciesViewController::handleContextDidChange(const Notification& n) {
    bool cameOrWent = false;
    for (const QVariant& v : n.userInfo.value(ObjectContext::InsertedObjectsKey).toList())
        if (auto* currency = objectAs<Currency>(v); currency && m_outline->itemsForObject(v).isEmpty()) {
            m_outline->addObject(v);
            cameOrWent = true;
        }
    for (const QVariant& v : n.userInfo.value(ObjectContext::DeletedObjectsKey).toList())
        if (auto* currency = objectAs<Currency>(v)) {
            m_matches.remove(currency);
            if (currency == m_inspected)
                m_inspected = nullptr;
            if (!m_outline->itemsForObject(v).isEmpty()) {
                m_outline->removeObject(v);
                cameOrWent = true;
            }
        }
    if (cameOrWent) {
        reloadOutlineView();
        refreshStatusBarCaption();
        refreshInspector();
        return;
    }
    // Rows of changed currencies draw again (an undone edit shows at once); the table is not reloaded.
    bool inspected = false;
    for (const QVariant& v : n.userInfo.value(ObjectContext::UpdatedObjectsKey).toList())
        if (auto* currency = objectAs<Currency>(v)) {
            inspected = inspected || currency == m_inspected;
            if (m_model)
                for (const OutlineItemPtr& item : m_outline->itemsForObject(v))
                    if (const QModelIndex first = m_model->indexForItem(item.get()); first.isValid())
                        emit m_model->dataChanged(first, first.siblingAtColumn(m_model->columnCount() - 1));
        }
    if (inspected)
        refreshInspector();
}

// ---- columns

void CurrenciesViewController::resetTableColumns() {
    if (!m_outlineView)
        return;
    m_columns = CurrenciesTable::columns();
    m_allowedSortKeyPaths = CurrenciesTable::allowedSortKeyPaths(m_columns);
    QList<TableColumnDefinition> shown;
    for (const CurrencyColumn& column : m_columns)
        if (column.visible)
            shown << column.definition;
    if (shown.isEmpty())
        return;
    m_loadingColumns = true;
    TableColumnFactory::apply(m_outlineView, m_model, shown);
    m_loadingColumns = false;
}

void CurrenciesViewController::loadColumnDefaults() {
    if (!m_outlineView || m_columns.isEmpty())
        return;
    const CurrencyColumnSettings settings =
        CurrenciesTable::loadColumnSettings(m_columns, [this](const QString& key) { return settingsValue(key); });
    QList<TableColumnDefinition> shown;
    for (const QString& identifier : settings.shown)
        shown << CurrenciesTable::column(m_columns, identifier)->definition;
    m_loadingColumns = true;
    if (!shown.isEmpty())
        TableColumnFactory::apply(m_outlineView, m_model, shown);
    for (int i = 0; i < m_model->columnCount(); ++i)
        if (auto width = settings.widths.constFind(m_model->columns()[i].identifier); width != settings.widths.cend())
            m_outlineView->header()->resizeSection(i, qMax(8, int(*width)));
    m_loadingColumns = false;
    // Without keys of the user's the rows would come in the store's order, another on each visit.
    m_outline->setSortKeyPaths(
        settings.sortKeys && !settings.sortKeys->isEmpty() ? *settings.sortKeys : QStringList{QStringLiteral("name")});
}

void CurrenciesViewController::saveColumnDefaults() {
    if (!m_outlineView || !m_model)
        return;
    CurrencyColumnSettings settings;
    QHeaderView* header = m_outlineView->header();
    for (int visual = 0; visual < header->count(); ++visual)
        settings.shown << m_model->columns().value(header->logicalIndex(visual)).identifier;
    for (const CurrencyColumn& column : m_columns)
        if (column.isOutlineColumn && settings.shown.contains(column.identifier))
            settings.outlineColumn = column.identifier;
    // Hidden columns keep the width they last had.
    for (const CurrencyColumn& column : m_columns) {
        const int shown = m_model->columnForIdentifier(column.identifier);
        const QVariant stored = settingsValue(CurrenciesTable::columnWidthKey(column.identifier));
        if (shown >= 0)
            settings.widths.insert(column.identifier, header->sectionSize(shown));
        else if (stored.isValid())
            settings.widths.insert(column.identifier, stored.toDouble());
        else if (column.definition.width)
            settings.widths.insert(column.identifier, *column.definition.width);
    }
    settings.sortKeys = m_outline->sortKeyPaths();
    CurrenciesTable::saveColumnSettings(
        settings, [this](const QVariant& value, const QString& key) { setUserDefaultsValue(value, key); });
}

bool CurrenciesViewController::isColumnShown(const QString& identifier) const {
    return m_model && m_model->columnForIdentifier(identifier) >= 0;
}

void CurrenciesViewController::setColumnShown(int definitionIndex, bool shown) {
    contentView();
    if (definitionIndex < 0 || definitionIndex >= m_columns.size())
        return;
    const CurrencyColumn& column = m_columns[definitionIndex];
    if (shown == isColumnShown(column.identifier))
        return;
    if (editingCell())
        m_outlineView->setFocus();
    QHeaderView* header = m_outlineView->header();
    QStringList identifiers;
    QHash<QString, int> widths;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        identifiers << m_model->columns().value(logical).identifier;
        widths.insert(identifiers.last(), header->sectionSize(logical));
    }
    if (shown)
        identifiers << column.identifier;
    else
        identifiers.removeAll(column.identifier);
    if (identifiers.isEmpty())
        return; // a table keeps one column
    QList<TableColumnDefinition> definitions;
    for (const QString& identifier : identifiers)
        definitions << CurrenciesTable::column(m_columns, identifier)->definition;
    m_loadingColumns = true;
    TableColumnFactory::apply(m_outlineView, m_model, definitions);
    for (int i = 0; i < identifiers.size(); ++i)
        if (widths.contains(identifiers[i]))
            header->resizeSection(i, widths.value(identifiers[i]));
    m_loadingColumns = false;
    synchroniseSortColumn();
    if (shown)
        m_outlineView->scrollTo(m_model->index(0, int(identifiers.size()) - 1));
    // Kept at once: a choice made in View Options outlives the window even without a later resize.
    saveColumnDefaults();
}

void CurrenciesViewController::clickTableColumn(int column) {
    contentView();
    const QString identifier = m_model->columns().value(column).identifier;
    if (identifier.isEmpty())
        return;
    CurrencySortState state{m_outline->sortKeyPaths(), m_outline->sortsInAscendingOrder()};
    switch (CurrenciesTable::clickHeader(identifier, m_allowedSortKeyPaths, state)) {
    case CurrenciesTable::HeaderClick::Reversed:
        m_outline->setSortsInAscendingOrder(state.ascending);
        break;
    case CurrenciesTable::HeaderClick::Resorted:
        m_outline->setSortKeyPaths(state.keys);
        m_outline->sort();
        break;
    case CurrenciesTable::HeaderClick::ReloadOnly:
        break;
    }
    reloadOutlineView();
    synchroniseSortColumn();
    saveColumnDefaults();
}

void CurrenciesViewController::synchroniseSortColumn() {
    if (!m_outlineView)
        return;
    const QString first = sortIndicatorColumn();
    const int column = first.isEmpty() ? -1 : m_model->columnForIdentifier(first);
    QHeaderView* header = m_outlineView->header();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, m_outline->sortsInAscendingOrder() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QString CurrenciesViewController::sortIndicatorColumn() const {
    const QStringList& keys = m_outline->sortKeyPaths();
    if (keys.isEmpty() || !isColumnShown(keys.first()))
        return {};
    return keys.first();
}

void CurrenciesViewController::reloadOutlineView() {
    if (m_model)
        m_model->reloadData();
}

// ---- cells

Currency* CurrenciesViewController::currencyOf(const OutlineItem& item) const {
    return objectAs<Currency>(item.object());
}

QVariant CurrenciesViewController::objectValue(const QString& identifier, OutlineItem& item, int role) {
    Currency* currency = currencyOf(item);
    if (!currency || currency->isDeleted())
        return {};
    const bool home = currency->isHomeCurrency();
    switch (role) {
    case Qt::DisplayRole:
        return displayValue(currency, identifier);
    case Qt::EditRole:
        return CurrenciesTable::editingValue(currency, identifier);
    case Qt::CheckStateRole:
        if (identifier == Currency::Key::enabled)
            return currency->enabled() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (identifier == CurrenciesTable::HomeColumn && home)
            return checkmarkImage();
        return {};
    case Qt::FontRole: {
        QFont font = m_outlineView ? m_outlineView->font() : QApplication::font();
        font.setBold(home);
        return font;
    }
    case Qt::ToolTipRole:
        return {};
    default:
        return {};
    }
}

QVariant CurrenciesViewController::displayValue(const Currency* currency, const QString& identifier) {
    // The check box and the home mark show no text.
    if (identifier == CurrenciesTable::HomeColumn || identifier == Currency::Key::enabled)
        return {};
    return CurrenciesTable::cellValue(currency, identifier);
}

Qt::ItemFlags CurrenciesViewController::flags(const QString& identifier, OutlineItem& item) {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Currency* currency = currencyOf(item);
    if (!CurrenciesTable::isEditable(currency, identifier))
        return flags;
    if (identifier == Currency::Key::enabled)
        return flags | Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
    return flags | Qt::ItemIsEditable;
}

bool CurrenciesViewController::setObjectValue(const QVariant& value, const QString& identifier, OutlineItem& item) {
    Currency* currency = currencyOf(item);
    const CurrencyColumn* column = CurrenciesTable::column(m_columns, identifier);
    if (!currency || !column)
        return false;
    const std::optional<QString> refusal =
        CurrenciesTable::setCellValue(document()->managedObjectContext(), currency, identifier, column->title, value);
    if (refusal) {
        if (m_edit)
            m_edit->refusal = *refusal;
        showCellError(*refusal);
    }
    return !refusal;
}

// ---- moving from cell to cell

void CurrenciesViewController::willCommitCell(const QModelIndex& index, QWidget* editor) {
    m_edit.reset();
    OutlineItem* item = m_model ? m_model->itemForIndex(index) : nullptr;
    if (!item)
        return;
    const QList<OutlineItem*> rows = shownRows();
    Edit edit;
    edit.item = item->pointer();
    edit.row = int(rows.indexOf(item));
    edit.column = index.column();
    edit.state =
        CellNavigation::savedEditStateForRow(edit.row, int(rows.size()), [&](int r) { return rows[r]->pointer(); });
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        edit.text = line->text();
    m_edit = std::move(edit);
}

void CurrenciesViewController::didCloseCellEditor(int hint) {
    std::optional<Edit> edit = std::move(m_edit);
    m_edit.reset();
    if (!edit || !m_outlineView || !m_model)
        return;
    if (!edit->refusal.isEmpty()) {
        // Refused: the typed text goes back into its cell, which says why; nothing moves.
        if (hint == QAbstractItemDelegate::RevertModelCache || !edit->item->rootContainer())
            return;
        const QString reason = edit->refusal;
        const QString text = edit->text;
        QTimer::singleShot(0, m_outlineView, [this, item = edit->item, column = edit->column, text, reason] {
            guarded([&] { reopenCell(item.get(), column, text, reason); }, "currencies refused cell");
        });
        return;
    }
    // Return ends the edit where it is, the row still selected: opening another currency's cell would hand
    // the next keys to a value nobody chose.
    int movement = CellNavigation::NoMovement;
    if (hint == QAbstractItemDelegate::EditNextItem)
        movement = CellNavigation::TabMovement;
    else if (hint == QAbstractItemDelegate::EditPreviousItem)
        movement = CellNavigation::BacktabMovement;
    if (movement == CellNavigation::NoMovement) {
        if (hint == QAbstractItemDelegate::SubmitModelCache && edit->item->rootContainer())
            OutlineViewAdditions::setSelectedItems(m_outlineView, {edit->item});
        return;
    }
    // Reading order is the order the columns show in.
    const QHeaderView* header = m_outlineView->header();
    const QList<OutlineItem*> rows = shownRows();
    const int columns = header->count();
    const auto editable = [&](int r, int visual) {
        if (r < 0 || r >= rows.size() || visual < 0 || visual >= columns ||
            header->isSectionHidden(header->logicalIndex(visual)))
            return false;
        const Qt::ItemFlags f = m_model->indexForItem(rows[r], header->logicalIndex(visual)).flags();
        // Check boxes are clicked, not typed into.
        return (f & Qt::ItemIsEditable) && !(f & Qt::ItemIsUserCheckable);
    };
    const CellNavigation::Cell next = CellNavigation::nextCellForMovement(
        {edit->row, header->visualIndex(edit->column)}, movement, int(rows.size()), columns, editable);
    const int row =
        CellNavigation::sortedRow(next.row, edit->state, [&](const OutlineItem* i) { return int(rows.indexOf(i)); });
    if (row < 0 || row >= rows.size() || next.column < 0)
        return;
    editCell(rows[row], header->logicalIndex(next.column));
}

QList<OutlineItem*> CurrenciesViewController::shownRows() const {
    QList<OutlineItem*> rows;
    if (!m_model)
        return rows;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (OutlineItem* item = m_model->itemForIndex(m_model->index(row, 0)))
            rows << item;
    return rows;
}

void CurrenciesViewController::editCell(OutlineItem* item, int column) {
    const QModelIndex index = m_model->indexForItem(item, column);
    if (!index.isValid())
        return;
    OutlineViewAdditions::setSelectedItems(m_outlineView, {item->pointer()});
    m_outlineView->scrollTo(index);
    m_outlineView->setCurrentIndex(index);
    m_outlineView->edit(index);
    if (QLineEdit* editor = openEditor())
        editor->selectAll();
}

QLineEdit* CurrenciesViewController::openEditor() const {
    if (!m_outlineView)
        return nullptr;
    // A closed editor is hidden until it is deleted.
    for (auto* editor : m_outlineView->viewport()->findChildren<QLineEdit*>())
        if (!editor->isHidden())
            return editor;
    return nullptr;
}

void CurrenciesViewController::reopenCell(OutlineItem* item, int column, const QString& text, const QString& reason) {
    if (!item->rootContainer() || openEditor())
        return;
    editCell(item, column);
    if (QLineEdit* editor = openEditor()) {
        editor->setText(text);
        editor->selectAll();
    }
    showCellError(reason);
}

void CurrenciesViewController::showCellError(const QString& reason) {
    if (m_status)
        m_status->setText(reason);
    if (m_outlineView) {
        const QModelIndex current = m_outlineView->currentIndex();
        const QRect cell = m_outlineView->visualRect(current);
        QToolTip::showText(m_outlineView->viewport()->mapToGlobal(cell.bottomLeft()), reason, m_outlineView);
    }
}

// ---- selection and rows

QList<Currency*> CurrenciesViewController::shownCurrencies() const {
    QList<Currency*> shown;
    if (!m_model)
        return shown;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (OutlineItem* item = m_model->itemForIndex(m_model->index(row, 0)))
            if (Currency* currency = currencyOf(*item))
                shown << currency;
    return shown;
}

QList<Currency*> CurrenciesViewController::selectedCurrencies() const {
    QList<Currency*> selected;
    if (!m_outlineView)
        return selected;
    for (const OutlineItemPtr& item : OutlineViewAdditions::selectedItems(m_outlineView))
        if (Currency* currency = currencyOf(*item))
            selected << currency;
    return selected;
}

void CurrenciesViewController::selectCurrencies(const QList<Currency*>& currencies) {
    contentView();
    OutlineItemList items;
    for (Currency* currency : currencies)
        if (OutlineItemPtr item = m_outline->itemForObject(wf::objectValue(currency)))
            items << item;
    OutlineViewAdditions::setSelectedItems(m_outlineView, items);
}

void CurrenciesViewController::deselectAll() {
    if (m_outlineView && m_outlineView->selectionModel())
        m_outlineView->selectionModel()->clearSelection();
    m_outline->setSelectedItems({});
}

void CurrenciesViewController::outlineViewSelectionDidChange() {
    if (m_outlineView)
        m_outline->setSelectedItems(OutlineViewAdditions::selectedItems(m_outlineView));
    refreshStatusBarCaption();
    if (m_deleteButton)
        m_deleteButton->setEnabled(!m_outline->selectedItems().isEmpty());
    m_pages.removePageBreaks();
    refreshInspector();
}

bool CurrenciesViewController::editingCell() const {
    QWidget* focus = QApplication::focusWidget();
    return m_outlineView && focus && focus != m_outlineView && m_outlineView->isAncestorOf(focus);
}

void CurrenciesViewController::refreshStatusBarCaption() {
    if (!m_status)
        return;
    const OutlineItem* root = m_outline->virtualRoot();
    m_status->setText(CurrenciesTable::statusCaption([this](const QString& key) { return settingsValue(key); },
                                                     root->totalNumberOfItems(), root->totalNumberOfHiddenItems(),
                                                     m_outline->selectedItems().size()));
}

void CurrenciesViewController::hideSelection() {
    contentView();
    // Ends an edit first.
    m_outlineView->setFocus();
    m_outline->setSelectedItems(OutlineViewAdditions::selectedItems(m_outlineView));
    m_outline->hideSelection();
    reloadOutlineView();
    refreshStatusBarCaption();
    deselectAll();
}

void CurrenciesViewController::focusOnSelection() {
    contentView();
    m_outlineView->setFocus();
    m_outline->setSelectedItems(OutlineViewAdditions::selectedItems(m_outlineView));
    m_outline->focusOnSelection();
    reloadOutlineView();
    refreshStatusBarCaption();
    deselectAll();
}

void CurrenciesViewController::showAll() {
    contentView();
    deselectAll();
    m_outline->unhideAll();
    reloadOutlineView();
    refreshStatusBarCaption();
    m_outlineView->setFocus();
}

void CurrenciesViewController::addCurrency() {
    contentView();
    commitPendingEdits();
    if (editingCell())
        m_outlineView->setFocus();
    Currency* currency =
        CurrenciesTable::addCurrency(document()->managedObjectContext(), document()->accountingLibrary());
    if (!currency)
        return;
    const OutlineItemPtr item = m_outline->itemForObject(wf::objectValue(currency));
    if (!item) {
        log::warning(QStringLiteral("Warning: addCurrency: failed to update outline controller."));
        return;
    }
    // The first editable column in the order shown, as the model counts columns.
    const int visual = OutlineViewAdditions::firstEditableColumn(m_outlineView);
    const int column = visual < 0 ? -1 : m_outlineView->header()->logicalIndex(visual);
    const QModelIndex index = m_model->indexForItem(item.get(), qMax(0, column));
    if (!index.isValid()) {
        log::warning(QStringLiteral("Warning: addCurrency: unable to find new object in outline view."));
        return;
    }
    if (column >= 0) {
        editCell(item.get(), column);
    } else {
        OutlineViewAdditions::setSelectedItems(m_outlineView, {item});
        m_outlineView->scrollTo(index);
    }
    m_outlineView->viewport()->update();
}

void CurrenciesViewController::deleteSelection() {
    contentView();
    if (editingCell()) {
        if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            editor->del();
        return;
    }
    commitPendingEdits();
    const QList<Currency*> selected = selectedCurrencies();
    deselectAll();
    if (selected.isEmpty())
        return;
    if (const std::optional<QString> refusal = CurrenciesTable::deletionRefusal(selected)) {
        Alert alert;
        alert.title = CurrenciesTable::deletionRefusalTitle();
        alert.message = *refusal;
        SheetPresenter::current().beginAlert(alert, m_outlineView->window(), [](int) {});
        return;
    }
    CurrenciesTable::deleteCurrencies(document()->managedObjectContext(), selected);
}

} // namespace wf
