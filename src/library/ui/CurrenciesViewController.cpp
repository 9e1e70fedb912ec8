/*
 * Shows a document's currencies in a sortable, searchable table beside an inspector, and adds,
 * deletes, hides and edits them. An outline controller holds the items, an item model asks the
 * pane for their values, and a tree view draws them, so a change to the outline shows only once
 * the model is reloaded. Rows come from a fetch at load and then from the context's change
 * notifications: adding and deleting change the context, and the notification moves the rows.
 * Column layout and sort keys are kept in the user defaults. Methods that need the widgets call
 * contentView() first, which has them built.
 */
#include "library/ui/CurrenciesViewController.h"

#include "document/AccountingDocument.h"
#include "library/ui/ViewOptionsColumnsBox.h"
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
#include "uikit/OutlineEnumerator.h"
#include "uikit/ui/EnumeratedTextFieldDelegate.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"
#include "uikit/ui/TableColumnFactory.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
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
#include <QTreeView>
#include <QVBoxLayout>

namespace wf {

namespace {

// The home currency's mark, drawn in code.
QPixmap checkmarkImage() {
    // Drawn on the first call and kept for the rest of the run, with the pixel ratio of that
    // moment. At a ratio of 2 the pixmap has 28 by 28 pixels, while the path is still given in 14
    // by 14 units.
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

} // namespace

// No widget exists yet: loadView makes them later. The callbacks handed to the helpers therefore
// test m_status and m_heading each time they run, and read the columns and the selection at the
// moment of the call rather than keeping a copy.
CurrenciesViewController::CurrenciesViewController(AccountingDocument* document)
    : AccountingLibraryViewController(document), m_outline(OutlineController::create()),
      m_search(std::make_unique<CurrencySearch>(
          [this](const QString& caption) {
              if (m_status)
                  m_status->setText(caption);
          },
          [this](const QSet<Currency*>& matches) { searchDidFinish(matches); })),
      m_inspectorFields(std::make_unique<CurrencyInspector>(
          CurrencyInspector::Sources{[this] { return this->document()->managedObjectContext(); },
                                     [this] { return m_columns; }, [this] { return selectedCurrencies(); },
                                     [this](const QString& reason) {
                                         if (m_status)
                                             m_status->setText(reason);
                                     }})),
      m_cellEditing([this](const QString& reason) {
          if (m_status)
              m_status->setText(reason);
      }),
      m_pages(
          this, [this] { return static_cast<QAbstractItemView*>(outlineView()); },
          [this] { return m_heading ? m_heading->text() : tr("Currencies"); }),
      m_inspectorPanels(this, inspectorPanelInfo(),
                        [this](const QString& outlet) { return m_inspectorFields->panelForOutlet(outlet); }) {
    // A function-local static, so the defaults are registered once per run, by the first pane
    // made, however many panes follow. Each of the three counts is shown until the user turns it
    // off.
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
    // The outline items, the inspector and a running search all refer to objects of this context,
    // so they are let go, and the table emptied, while the context still exists.
    m_observations.emplace_back(
        ObjectContext::WillGoAwayNotification, context,
        [this](const Notification&) {
            m_search->cancel();
            m_inspectorFields->forgetInspected();
            m_outline->removeAllItems();
            if (m_model)
                m_model->reloadData();
            m_observations.clear();
        },
        center);
    registerActions();
}

CurrenciesViewController::~CurrenciesViewController() {
    m_search->cancel();
    m_pages.removePageBreaks();
    // The views go while the pane is whole: their last calls reach its cells and slots, not a base.
    if (initialized())
        delete contentView();
}

// The new pane shares only the document. It starts without a view, rows, selection or search, and
// is filled by its own load.
std::unique_ptr<AccountingLibraryViewController> CurrenciesViewController::clone() const {
    return std::make_unique<CurrenciesViewController>(document());
}

// Where a second function is given, it decides whether the command is available. Delete is also
// available while a cell is being edited, with no row selected, because deleteSelection then works
// on the cell's text.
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

// Builds the table and its buttons on the left and the inspector on the right, then the status
// label. The order matters: the model exists before the tree that shows it, and the tree before
// the column set-up at the end, which returns at once without it.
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
    QTreeView* tree = m_cellEditing.makeOutlineView(m_model);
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
    // Must follow setSortingEnabled(false), which in Qt also makes the header sections
    // unclickable. Without this line sectionClicked would not arrive and clicks could not sort.
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([&] { clickTableColumn(column); }, "currencies header click"); });
    // Applying columns and setting widths in code also makes the header send these signals.
    // m_loadingColumns keeps a half-built layout from being written over the stored one, and the
    // visibility test ignores size changes in a table that is not on screen.
    const auto saveWhileVisible = [this] {
        if (!m_loadingColumns && m_outlineView && m_outlineView->isVisible())
            saveColumnDefaults();
    };
    connect(header, &QHeaderView::sectionMoved, this, saveWhileVisible);
    connect(header, &QHeaderView::sectionResized, this, saveWhileVisible);
    // The selection model is created by setModel, so this connection has to come after it. Setting
    // a model again would bring a new selection model, without this connection.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followPageBreaks(false); });
    // Catches edits made in the table as well as the dataChanged that handleContextDidChange sends
    // for changed rows, so the inspector follows both.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { refreshInspector(); });
    m_outlineView = tree;
    layout->addWidget(tree, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    // The clicked handler keeps its own copy of the action, since this helper and its arguments
    // are gone by the time a button is pressed.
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

// contentView() is called here for its side effect: it loads the view if need be, so that the
// pointer returned is set. The accessors below do the same.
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
    // Returns true once the table is filled and the delegate told. Returns false when the budget
    // ran out: a second load, without a limit, is then queued, and that one tells the delegate.
    // Starting by emptying the outline makes a repeated load harmless, since rows from a
    // broken-off one do not stay behind.
    contentView();
    deselectAll();
    m_outline->removeAllItems();
    const double deadline = loadDeadline(Clock::current().now(), budget);
    QList<ManagedObject*> currencies;
    try {
        // A failed fetch is logged and leaves the list empty. The load still runs to its end, so
        // the delegate hears of it and the table stands empty.
        currencies = document()->managedObjectContext()->executeFetch(FetchRequest(Currency::EntityName));
    } catch (const Exception& e) {
        log::warning(QStringLiteral("The currencies could not be fetched: %1").arg(e.reason()));
    }
    // The remainder is 0 for rows 0, 255, 510 and so on, so 1000 currencies cost four readings,
    // and an overrun may be noticed up to 255 rows late. With no currencies the clock is not
    // compared at all and the load completes.
    qsizetype counter = 0;
    for (ManagedObject* currency : currencies) {
        // The clock is read only now and then: a load of thousands stays cheap.
        if (counter++ % 255 == 0 && Clock::current().now() > deadline) {
            // The rest is not resumed but done again from the start in a later turn of the event
            // loop. The delegate is held weakly, so waiting does not keep it alive.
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
    // Each step needs the one before: the stored settings are looked up among the column
    // definitions, the sort arrow needs both the columns shown and the sort keys, and sorting
    // needs the keys. The model is reloaded last, so it shows the final order.
    resetTableColumns();
    loadColumnDefaults();
    synchroniseSortColumn();
    m_outline->sort();
    reloadOutlineView();
    refreshStatusBarCaption();
    sendDidEnd(delegate, this);
    return true;
}

// The search, the inspector, the selection and the rows let go of the currencies before the base
// class handles the closing.
void CurrenciesViewController::windowWillClose(QWidget* window) {
    m_search->cancel();
    m_pages.removePageBreaks();
    m_inspectorFields->forgetInspected();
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

// The closing steps of a load without the fetch: rows stay, while columns, widths, sort keys and
// caption are taken from the defaults again. Before the first load has set up columns there is
// nothing to do.
void CurrenciesViewController::reloadUserDefaults() {
    if (!m_model || m_columns.isEmpty())
        return;
    loadColumnDefaults();
    synchroniseSortColumn();
    m_outline->sort();
    reloadOutlineView();
    refreshStatusBarCaption();
}

// Keeps the rows in step with the context. An inserted currency that already has an item is passed
// over, so one that a load has already fetched does not get a second row.
void CurrenciesViewController::handleContextDidChange(const Notification& n) {
    bool cameOrWent = false;
    for (const QVariant& v : n.userInfo.value(ObjectContext::InsertedObjectsKey).toList())
        if (auto* currency = objectAs<Currency>(v); currency && m_outline->itemsForObject(v).isEmpty()) {
            m_outline->addObject(v);
            cameOrWent = true;
        }
    for (const QVariant& v : n.userInfo.value(ObjectContext::DeletedObjectsKey).toList())
        if (auto* currency = objectAs<Currency>(v)) {
            // Done whether or not the currency has a row, because the search and the inspector may
            // refer to it independently of the outline.
            m_search->forget(currency);
            if (currency == m_inspectorFields->inspected())
                m_inspectorFields->forgetInspected();
            if (!m_outline->itemsForObject(v).isEmpty()) {
                m_outline->removeObject(v);
                cameOrWent = true;
            }
        }
    // Reloading the model redraws each row, so currencies that were merely updated in the same
    // notification need no signal of their own.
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
            inspected = inspected || currency == m_inspectorFields->inspected();
            if (m_model)
                for (const OutlineItemPtr& item : m_outline->itemsForObject(v))
                    if (const QModelIndex first = m_model->indexForItem(item.get()); first.isValid())
                        emit m_model->dataChanged(first, first.siblingAtColumn(m_model->columnCount() - 1));
        }
    // The inspected currency may have no valid index in the model, in which case no dataChanged
    // was sent for it and the inspector must be refreshed from here.
    if (inspected)
        refreshInspector();
}

// ---- columns

void CurrenciesViewController::resetTableColumns() {
    if (!m_outlineView)
        return;
    // The permitted sort keys are worked out from the definitions, so the two are replaced
    // together. These are the built-in defaults; loadColumnDefaults lays the user's choice over
    // them.
    m_columns = CurrenciesTable::columns();
    m_allowedSortKeyPaths = CurrenciesTable::allowedSortKeyPaths(m_columns);
    QList<TableColumnDefinition> shown;
    for (const CurrencyColumn& column : m_columns)
        if (column.visible)
            shown << column.definition;
    // If no column is marked visible, the table keeps the columns it has rather than losing them
    // all.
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
    // Follows the order stored by saveColumnDefaults. Each identifier has to be one of m_columns,
    // because the definition found is used directly.
    QList<TableColumnDefinition> shown;
    for (const QString& identifier : settings.shown)
        shown << CurrenciesTable::column(m_columns, identifier)->definition;
    m_loadingColumns = true;
    if (!shown.isEmpty())
        TableColumnFactory::apply(m_outlineView, m_model, shown);
    // Widths come after the columns, as a section is addressed by its index in the model. They are
    // cut to whole pixels and kept at 8 or more, so a column can still be grabbed: 120.7 gives
    // 120, and 3 gives 8.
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
    // Walks the header from left to right, since dragging a section changes its visual place but
    // not its logical index. If logical column 2 was dragged to the front of three, the logical
    // indexes read are 2, 0, 1, and the identifiers are saved in that order.
    for (int visual = 0; visual < header->count(); ++visual)
        settings.shown << m_model->columns().value(header->logicalIndex(visual)).identifier;
    for (const CurrencyColumn& column : m_columns)
        if (column.isOutlineColumn && settings.shown.contains(column.identifier))
            settings.outlineColumn = column.identifier;
    // Hidden columns keep the width they last had.
    for (const CurrencyColumn& column : m_columns) {
        // The width is taken from the first source that has one: the section on screen, then the
        // stored setting, then the definition. A hidden column stored at 90 with a default of 120
        // is saved as 90; a column with none of the three gets no entry.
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

// The index counts in m_columns, which also holds the hidden columns, not in the model. An index
// out of range, or a column already in the wanted state, changes nothing.
void CurrenciesViewController::setColumnShown(int definitionIndex, bool shown) {
    contentView();
    if (definitionIndex < 0 || definitionIndex >= m_columns.size())
        return;
    const CurrencyColumn& column = m_columns[definitionIndex];
    if (shown == isColumnShown(column.identifier))
        return;
    // Moving the focus to the table ends the open edit while its column still has the same index;
    // the columns are about to be replaced.
    if (editingCell())
        m_outlineView->setFocus();
    QHeaderView* header = m_outlineView->header();
    QStringList identifiers;
    QHash<QString, int> widths;
    // The user's present order and widths are noted by identifier before the columns are applied
    // anew, because the indexes will no longer match.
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
    // Section i now holds identifiers[i]. With A, B and C at 100, 60 and 80, hiding B moves C from
    // index 2 to 1, and C still gets its 80. A column just added has no noted width and keeps the
    // one it was given when applied.
    for (int i = 0; i < identifiers.size(); ++i)
        if (widths.contains(identifiers[i]))
            header->resizeSection(i, widths.value(identifiers[i]));
    m_loadingColumns = false;
    // The sorted column may have moved, gone or come back, so the arrow is placed again.
    synchroniseSortColumn();
    // A new column stands at the far right and may be out of sight. In an empty table the index is
    // invalid and scrollTo does nothing.
    if (shown)
        m_outlineView->scrollTo(m_model->index(0, int(identifiers.size()) - 1));
    // Kept at once: a choice made in View Options outlives the window even without a later resize.
    saveColumnDefaults();
}

// Takes the logical index that sectionClicked sends, which is also the model's column. An index
// without a column gives an empty identifier and is ignored.
void CurrenciesViewController::clickTableColumn(int column) {
    contentView();
    const QString identifier = m_model->columns().value(column).identifier;
    if (identifier.isEmpty())
        return;
    // clickHeader works on this copy of the sort state. Its answer says what to carry back to the
    // outline: the direction alone, the keys followed by a sort, or nothing. In each case the
    // table is reloaded, the arrow placed and the settings saved.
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

// With no column to mark, column is -1 and the arrow is hidden. Sorting is off in the tree itself,
// so setting the indicator only draws the arrow and does not sort.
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

// Only the first sort key can carry the arrow. It is compared with the column identifiers, so a
// sort by a hidden column goes on working but shows no arrow.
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

// Answers the model for one cell and one role. A deleted currency gives empty values, as the table
// may still ask for a row whose currency has just gone.
QVariant CurrenciesViewController::objectValue(const QString& identifier, OutlineItem& item, int role) {
    Currency* currency = currencyOf(item);
    if (!currency || currency->isDeleted())
        return {};
    const bool home = currency->isHomeCurrency();
    switch (role) {
    case Qt::DisplayRole:
        return CurrencyCellText::displayValue(currency, identifier);
    case Qt::EditRole:
        return CurrenciesTable::editingValue(currency, identifier);
    // For the other columns the empty value matters: Qt draws a check box wherever this role
    // returns a state.
    case Qt::CheckStateRole:
        if (identifier == Currency::Key::enabled)
            return currency->enabled() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (identifier == CurrenciesTable::HomeColumn && home)
            return checkmarkImage();
        return {};
    // Does not look at the column, so the home currency's whole row is bold.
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

// Cells that cannot be edited stay enabled and selectable, so a row can be selected from anywhere
// in it. The enabled column can also be ticked directly, without opening an editor.
Qt::ItemFlags CurrenciesViewController::flags(const QString& identifier, OutlineItem& item) {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Currency* currency = currencyOf(item);
    if (!CurrenciesTable::isEditable(currency, identifier))
        return flags;
    if (identifier == Currency::Key::enabled)
        return flags | Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
    return flags | Qt::ItemIsEditable;
}

// Returns whether the value was accepted. A refusal is handed to the cell editing before false
// goes back to the model, so that the reason is known when the text is put back into its cell.
bool CurrenciesViewController::setObjectValue(const QVariant& value, const QString& identifier, OutlineItem& item) {
    Currency* currency = currencyOf(item);
    const CurrencyColumn* column = CurrenciesTable::column(m_columns, identifier);
    if (!currency || !column)
        return false;
    const std::optional<QString> refusal =
        CurrenciesTable::setCellValue(document()->managedObjectContext(), currency, identifier, column->title, value);
    if (refusal)
        m_cellEditing.cellWasRefused(*refusal);
    return !refusal;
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

// Reads the table's selection, not the copy in the outline, and does not load the view. A command
// that checks its availability before the view exists gets an empty list.
QList<Currency*> CurrenciesViewController::selectedCurrencies() const {
    QList<Currency*> selected;
    if (!m_outlineView)
        return selected;
    for (const OutlineItemPtr& item : OutlineViewAdditions::selectedItems(m_outlineView))
        if (Currency* currency = currencyOf(*item))
            selected << currency;
    return selected;
}

// Currencies without an item in the outline are left out. If the table's selection changes,
// outlineViewSelectionDidChange passes it on to the outline.
void CurrenciesViewController::selectCurrencies(const QList<Currency*>& currencies) {
    contentView();
    OutlineItemList items;
    for (Currency* currency : currencies)
        if (OutlineItemPtr item = m_outline->itemForObject(wf::objectValue(currency)))
            items << item;
    OutlineViewAdditions::setSelectedItems(m_outlineView, items);
}

// The outline's copy is cleared explicitly because the table sends no signal when it had nothing
// selected, or when it does not exist yet.
void CurrenciesViewController::deselectAll() {
    if (m_outlineView && m_outlineView->selectionModel())
        m_outlineView->selectionModel()->clearSelection();
    m_outline->setSelectedItems({});
}

// The table's selection is copied to the outline first, since the caption and the delete button
// below are worked out from that copy.
void CurrenciesViewController::outlineViewSelectionDidChange() {
    if (m_outlineView)
        m_outline->setSelectedItems(OutlineViewAdditions::selectedItems(m_outlineView));
    refreshStatusBarCaption();
    if (m_deleteButton)
        m_deleteButton->setEnabled(!m_outline->selectedItems().isEmpty());
    m_pages.removePageBreaks();
    refreshInspector();
}

// An open editor is a child widget of the table that has the focus. Focus on the table itself does
// not count, which is why setFocus() on the table is used elsewhere to end an edit.
bool CurrenciesViewController::editingCell() const {
    QWidget* focus = QApplication::focusWidget();
    return m_outlineView && focus && focus != m_outlineView && m_outlineView->isAncestorOf(focus);
}

// The label is shared with the search's captions and the reasons for refused values, so this
// overwrites whichever of them was showing.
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
    // Read after the edit has ended, because its commit may sort the rows again. The outline hides
    // what its own selection names, so that copy must be up to date.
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
    // Unlike searchDidFinish, which keeps its matches selected, this leaves the remaining rows
    // unselected.
    deselectAll();
}

// Brings back rows hidden by any of hiding, focusing or searching, as all three work through the
// outline's hidden items. The search text is left as it is; performSearch clears it itself.
void CurrenciesViewController::showAll() {
    contentView();
    deselectAll();
    m_outline->unhideAll();
    reloadOutlineView();
    refreshStatusBarCaption();
    m_outlineView->setFocus();
}

// Text still being typed in the inspector or in a cell is committed first, before the new currency
// brings another row and the edit moves there.
void CurrenciesViewController::addCurrency() {
    contentView();
    m_inspectorFields->commitPendingEdits();
    if (editingCell())
        m_outlineView->setFocus();
    Currency* currency =
        CurrenciesTable::addCurrency(document()->managedObjectContext(), document()->accountingLibrary());
    if (!currency)
        return;
    // The item should be there already: the insertion's change notification reaches
    // handleContextDidChange, which adds it. If it is not, the currency stays in the library and
    // only its selection and editing are skipped.
    const OutlineItemPtr item = m_outline->itemForObject(wf::objectValue(currency));
    if (!item) {
        log::warning(QStringLiteral("Warning: addCurrency: failed to update outline controller."));
        return;
    }
    // The first editable column in the order shown, as the model counts columns.
    const int visual = OutlineViewAdditions::firstEditableColumn(m_outlineView);
    // Turns a place in the header into the model's index: if logical column 2 was dragged to the
    // front and is editable, visual 0 gives 2. Without an editable column the result is -1, and
    // the row is then selected and scrolled to instead of edited.
    const int column = visual < 0 ? -1 : m_outlineView->header()->logicalIndex(visual);
    const QModelIndex index = m_model->indexForItem(item.get(), qMax(0, column));
    if (!index.isValid()) {
        log::warning(QStringLiteral("Warning: addCurrency: unable to find new object in outline view."));
        return;
    }
    if (column >= 0) {
        m_cellEditing.editCell(item.get(), column);
    } else {
        OutlineViewAdditions::setSelectedItems(m_outlineView, {item});
        m_outlineView->scrollTo(index);
    }
    m_outlineView->viewport()->update();
}

void CurrenciesViewController::deleteSelection() {
    contentView();
    // While a cell is open the command acts as the Delete key in its text: QLineEdit::del removes
    // the selected text or, without any, the character after the cursor. No currency is deleted.
    if (editingCell()) {
        if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            editor->del();
        return;
    }
    m_inspectorFields->commitPendingEdits();
    // The list has to be taken before deselectAll empties the selection. Deselecting first also
    // refreshes the inspector before the currencies go.
    const QList<Currency*> selected = selectedCurrencies();
    deselectAll();
    if (selected.isEmpty())
        return;
    // One refusal stops the whole deletion, so either the selection goes on to be deleted together
    // or nothing is touched. The selection has been cleared by now in both cases.
    if (const std::optional<QString> refusal = CurrenciesTable::deletionRefusal(selected)) {
        Alert alert;
        alert.title = CurrenciesTable::deletionRefusalTitle();
        alert.message = *refusal;
        SheetPresenter::current().beginAlert(alert, m_outlineView->window(), [](int) {});
        return;
    }
    // The rows are not removed here; handleContextDidChange takes them out when the context
    // reports the deletions.
    CurrenciesTable::deleteCurrencies(document()->managedObjectContext(), selected);
}

// ---- search

void CurrenciesViewController::setSearchString(const QString& text) {
    // True only when a search text changes to none. The new text is stored before the fields are
    // cleared, so if clearing a field leads back here, this is false and the round ends.
    const bool clearing = text.isEmpty() && !m_searchString.isEmpty();
    m_searchString = text;
    // The toolbar's field follows a search that was taken back.
    if (clearing && m_outlineView && m_outlineView->window())
        for (QLineEdit* field : m_outlineView->window()->findChildren<QLineEdit*>(QStringLiteral("search")))
            field->clear();
}

void CurrenciesViewController::performSearch(const QString& text) {
    contentView();
    // Only the latest search applies.
    m_search->cancel();
    if (text.isEmpty()) {
        // Set directly and not through setSearchString, which would clear the toolbar's field as
        // well.
        m_searchString.clear();
        showAll();
        return;
    }
    // Hidden rows come back first, so a new search covers all the currencies and not only the
    // matches of the one before.
    showAll();
    setSearchString(text);
    // Collects the objects of the items without children, and the text rules of the columns now
    // shown, so a hidden column is not searched. The result comes back through searchDidFinish.
    QVariantList rows;
    OutlineEnumerator walk = m_outline->virtualRoot()->depthFirstEnumerator();
    while (OutlineItemPtr item = walk.nextObject())
        if (!item->expandable())
            rows << item->object();
    QList<CurrencyCellText> columns;
    for (int column = 0; column < m_model->columnCount(); ++column)
        columns << cellTextFor(column);
    m_search->start(rows, columns, text);
}

// Gathers what turns a currency into the text of one column: identifier, formatter and, where the
// column's delegate is an enumerated one, its titles. A column out of range gives an empty
// description.
CurrencyCellText CurrenciesViewController::cellTextFor(int column) const {
    CurrencyCellText cell;
    if (!m_model || column < 0 || column >= m_model->columns().size())
        return cell;
    const OutlineItemModel::Column& shown = m_model->columns()[column];
    cell.identifier = shown.identifier;
    cell.formatter = shown.formatter;
    if (auto* enumerated = dynamic_cast<EnumeratedTextFieldDelegate*>(m_outlineView->itemDelegateForColumn(column)))
        cell.enumeration = enumerated->titlesAndValues();
    return cell;
}

// Uses the same description of the column as the search, so the text returned here is the text
// that is matched.
QString CurrenciesViewController::displayedText(OutlineItem& item, int column) {
    return cellTextFor(column).textFor(currencyOf(item));
}

// A match whose item has left the outline since the search began is skipped.
void CurrenciesViewController::searchDidFinish(const QSet<Currency*>& matches) {
    deselectAll();
    OutlineItemList found;
    for (Currency* currency : matches)
        if (OutlineItemPtr item = m_outline->itemForObject(wf::objectValue(currency)))
            found << item;
    // The outline focuses on its own selection, so the matches are set there first. The table's
    // selection is set only after the reload, when its rows are those of the matches.
    m_outline->setSelectedItems(found);
    m_outline->focusOnSelection();
    reloadOutlineView();
    // The matches stay selected in the table too, so the inspector and "−" follow them.
    OutlineViewAdditions::setSelectedItems(m_outlineView, found);
    refreshStatusBarCaption();
}

// ---- inspector

const InspectorPanels& CurrenciesViewController::inspectorPanelInfo() {
    // Read from the resource once and shared by all panes, so the reference returned stays valid
    // for the rest of the run.
    static const InspectorPanels info =
        InspectorPanels::fromResource(QStringLiteral(":/library/CurrenciesViewInspectorPanels.plist"));
    return info;
}

StackedView* CurrenciesViewController::inspectorView() {
    contentView();
    return m_inspector;
}

// ---- View Options

QWidget* CurrenciesViewController::loadViewOptionsView() {
    contentView();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("CurrenciesViewOptions"));
    auto* layout = new QVBoxLayout(view);
    QHash<QString, QString> titles;
    for (const CurrencyColumn& column : m_columns)
        titles.insert(column.identifier, column.title);
    layout->addWidget(ViewOptionsColumnsBox::make(
        CurrenciesTable::viewOptionsItems(), titles, [this](const QString& id) { return isColumnShown(id); },
        [this](const QString& identifier, bool on) {
            // The box reports an identifier, while setColumnShown wants its place among the
            // definitions, hidden ones included.
            for (int i = 0; i < m_columns.size(); ++i)
                if (m_columns[i].identifier == identifier)
                    setColumnShown(i, on);
        }));

    auto* statusBox = new QGroupBox(tr("Status Bar"));
    statusBox->setObjectName(QStringLiteral("statusBarBox"));
    auto* statusLayout = new QVBoxLayout(statusBox);
    const std::pair<QString, QString> statusKeys[] = {
        {CurrenciesTable::ShowsItemCountKey, tr("Show item count")},
        {CurrenciesTable::ShowsHiddenCountKey, tr("Show hidden count")},
        {CurrenciesTable::ShowsSelectedCountKey, tr("Show selected count")}};
    for (const auto& [key, title] : statusKeys) {
        auto* box = new QCheckBox(title);
        box->setObjectName(key);
        // Set before the signal is connected, so showing the stored value does not write it back.
        box->setChecked(settingsValue(key).toBool());
        // The handler outlives the local array that key refers to, and C++17 does not let a lambda
        // capture a structured binding, so it gets a copy.
        const QString k = key;
        connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
            setUserDefaultsValue(on, k);
            refreshStatusBarCaption();
        });
        statusLayout->addWidget(box);
    }
    layout->addWidget(statusBox);
    layout->addStretch(1);
    view->resize(view->sizeHint());
    return view;
}

bool CurrenciesViewController::refreshViewOptionsWindow() {
    // Column boxes follow columns shown or hidden since the page was built.
    ViewOptionsColumnsBox::synchronise(viewOptionsContentView(),
                                       [this](const QString& id) { return isColumnShown(id); });
    return AccountingLibraryViewController::refreshViewOptionsWindow();
}

} // namespace wf
