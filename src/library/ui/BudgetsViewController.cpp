/*
 * Shows budgets as an outline of income and expense lines over a date range, beside an inspector
 * that edits the one selected line. The outline model exists from construction, while the widgets
 * are made in loadView, so the accessors ask for contentView() before they hand out a pointer.
 * Choosing a range reloads the model, and model resets, data changes and selection changes all end
 * in refreshInspector. Inspector edits go back through the model, with m_inspected remembering
 * which line the fields belong to. Column visibility is kept in the pane's own defaults domain.
 */
#include "library/ui/BudgetsViewController.h"

#include "uikit/ui/OutlineViewAdditions.h"

#include "document/AccountingDocument.h"
#include "document/DocumentMenus.h"
#include "foundation/CountText.h"
#include "library/ui/ViewOptionsColumnsBox.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/CalendarDateRange.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "uikit/ui/PageBreakView.h"
#include "uikit/ui/PagesView.h"
#include "uikit/ui/RowTabbingView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace wf {

// ---- frequency pop-up

QWidget* BudgetFrequencyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("BudgetFrequencyPopUp"));
    // The code travels as item data, so setEditorData and setModelData work on codes and never on
    // the translated titles.
    for (const auto& [code, title] : BudgetOutline::frequencies())
        combo->addItem(title, QVariant::fromValue(quint32(code)));
    return combo;
}

void BudgetFrequencyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // A code that is not in the list gives -1, which leaves the pop-up blank, and setModelData
    // then writes nothing unless the user picks an item.
    combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole)));
}

void BudgetFrequencyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // No choice made: nothing changes.
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentData());
}

void BudgetCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base class fills the option, palette included, so the colours below have to be set after
    // it.
    QStyledItemDelegate::initStyleOption(option, index);
    // Group rows are the top-level rows.
    if (!index.parent().isValid()) {
        if (index.column() != BudgetOutline::LabelColumn) {
            // Both text roles get the disabled colour, so a group's figures stay grey whether or
            // not the row is selected.
            const QColor disabled = option->palette.color(QPalette::Disabled, QPalette::Text);
            option->palette.setColor(QPalette::Text, disabled);
            option->palette.setColor(QPalette::HighlightedText, disabled);
        }
        return;
    }
    if (index.column() != BudgetOutline::AvailableColumn || !(option->state & QStyle::State_Selected))
        return;
    const QVariant value = index.data(BudgetOutline::DecimalRole);
    if (!value.canConvert<Decimal>())
        return;
    const Decimal available = value.value<Decimal>();
    if (available > Decimal())
        option->palette.setColor(QPalette::HighlightedText, QColor::fromRgbF(0, 0.8, 0));
    else if (available < Decimal())
        option->palette.setColor(QPalette::HighlightedText, QColor::fromRgbF(1.0, 0.25, 0.15));
}

// ---- pane

BudgetsViewController::BudgetsViewController(AccountingDocument* document)
    : AccountingLibraryViewController(document),
      m_pages(
          this, [this] { return static_cast<QAbstractItemView*>(outlineView()); },
          [this] { return m_heading ? m_heading->text() : QString(); }),
      m_inspectorPanels(this, inspectorPanelInfo(), [this](const QString& outlet) -> QWidget* {
          // Both panels are built together on the first request for either of them, and later
          // requests get the same widgets.
          if (!m_attributesPanel)
              buildInspectorPanels();
          if (outlet == QLatin1String("attributesPanel"))
              return m_attributesPanel;
          if (outlet == QLatin1String("commentsPanel"))
              return m_commentsPanel;
          return nullptr;
      }) {
    setUserDefaultsDomain(Domain);
    // Made here and not in loadView, because budgets can be set and read before the view exists.
    m_outline = new BudgetOutline(document->managedObjectContext(), document->accountingLibrary(), this);
    m_pages.registerPageActions();
}

// The body runs before the members are destroyed, so m_pages can still be used to take the page
// breaks down.
BudgetsViewController::~BudgetsViewController() { removePageBreaks(); }

std::unique_ptr<AccountingLibraryViewController> BudgetsViewController::clone() const {
    auto copy = std::make_unique<BudgetsViewController>(document());
    // Only the budgets are carried over. The copy starts with the first named range when its own
    // view loads, whatever range is chosen here.
    copy->setBudgets(budgets());
    return copy;
}

void BudgetsViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("BudgetsViewController"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 6, 12, 6);
    auto* top = new QHBoxLayout;
    m_heading = ListPanePages::makeHeading(QString());
    top->addWidget(m_heading, 1);
    m_rangePopUp = new QComboBox;
    m_rangePopUp->setObjectName(QStringLiteral("budgetWindowPopUpButton"));
    top->addWidget(m_rangePopUp);
    layout->addLayout(top);
    auto* tree = new RowTabbingView<QTreeView>;
    tree->setObjectName(QStringLiteral("outlineView"));
    tree->setModel(m_outline);
    tree->setItemDelegate(new BudgetCellDelegate(tree));
    // A column delegate takes precedence over the view's item delegate, so frequency cells do not
    // pass through BudgetCellDelegate.
    tree->setItemDelegateForColumn(BudgetOutline::FrequencyColumn, new BudgetFrequencyDelegate(tree));
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
    tree->setAlternatingRowColors(true);
    tree->header()->setStretchLastSection(false);
    tree->setColumnWidth(BudgetOutline::LabelColumn, 190);
    for (int column = BudgetOutline::AmountColumn; column < BudgetOutline::ColumnCount; ++column)
        tree->setColumnWidth(column, column == BudgetOutline::FrequencyColumn ? 130 : 90);
    // The amounts keep their whole width; the labels give way first, down to a short name.
    OutlineViewAdditions::keepColumnsFitted(tree, BudgetOutline::LabelColumn, 120);
    m_outlineView = tree;
    auto* splitter = new QSplitter;
    splitter->addWidget(tree);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("inspectorScrollView"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(220);
    m_inspector = new StackedView;
    m_inspector->setObjectName(QStringLiteral("inspectorView"));
    m_inspector->setDataSource(&m_inspectorPanels);
    m_inspector->setDelegate(this);
    scroll->setWidget(m_inspector);
    splitter->addWidget(scroll);
    // Extra width goes to the outline; the inspector keeps its size when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({800, 240});
    layout->addWidget(splitter, 1);
    // A reset makes the tree forget which rows were expanded. This is connected after setModel, so
    // it runs once the view has handled the reset itself.
    connect(m_outline, &QAbstractItemModel::modelReset, tree, [tree] { tree->expandAll(); });
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        removePageBreaks();
        refreshInspector();
    });
    // The selection model clears itself on a reset without emitting selectionChanged, so the
    // inspector has to be refreshed from here as well.
    connect(m_outline, &QAbstractItemModel::modelReset, this, [this] {
        // A budget brought back by Undo names itself again.
        refreshAuxiliaryOutlets();
        refreshInspector();
    });
    connect(m_outline, &QAbstractItemModel::dataChanged, this, [this] { refreshInspector(); });
    // Scrolling only moves the visible part, so the breaks follow without being recalculated;
    // setColumnShown asks for a recalculation.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followPageBreaks(false); });
    setContentView(view);
    m_inspector->reloadSubviews();

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusBarCaption"));
    m_status->setAlignment(Qt::AlignCenter);
    setStatusBarView(m_status);
    applyStoredColumns();

    fillRangePopUp();
    connect(m_rangePopUp, &QComboBox::activated, this, [this](int item) {
        // An item without data gives no range at all, which the outline receives as nullopt.
        const QVariant range = m_rangePopUp->itemData(item);
        focusOnDateRange(range.isValid() ? std::optional(range.value<CalendarDateInterval>()) : std::nullopt);
    });
    // The first named range to begin with.
    if (m_rangePopUp->count() > 0 && m_rangePopUp->itemData(0).isValid())
        m_outline->setDateRange(m_rangePopUp->itemData(0).value<CalendarDateInterval>());
}

void BudgetsViewController::fillRangePopUp() {
    m_rangePopUp->clear();
    // Separators are added only after a first item and trimmed at the end. The entries separator,
    // range A, separator, non-range entry leave just A, so item 0 is a named range whenever the
    // pop-up is not empty.
    const QList<DocumentMenuEntry> entries =
        DocumentMenus::dateRangeEntries(document()->accountingLibrary()->dateRanges());
    for (const DocumentMenuEntry& entry : entries) {
        // Named ranges only: no "Show All", and the custom range needs its own sheet.
        auto* range = dynamic_cast<CalendarDateRange*>(entry.object);
        if (entry.kind == DocumentMenuEntry::Separator) {
            if (m_rangePopUp->count() > 0)
                m_rangePopUp->insertSeparator(m_rangePopUp->count());
        } else if (range) {
            m_rangePopUp->addItem(entry.title, QVariant::fromValue(range->interval()));
        }
    }
    // No trailing separators.
    while (m_rangePopUp->count() > 0 && !m_rangePopUp->itemData(m_rangePopUp->count() - 1).isValid() &&
           m_rangePopUp->itemText(m_rangePopUp->count() - 1).isEmpty())
        m_rangePopUp->removeItem(m_rangePopUp->count() - 1);
}

QTreeView* BudgetsViewController::outlineView() {
    // Called for its effect: it makes sure loadView has run, so that the pointer returned below is
    // set.
    contentView();
    return m_outlineView;
}

QComboBox* BudgetsViewController::rangePopUp() {
    contentView();
    return m_rangePopUp;
}

QLabel* BudgetsViewController::headingCaption() {
    contentView();
    return m_heading;
}

QLabel* BudgetsViewController::statusBarCaption() {
    contentView();
    return m_status;
}

// The load is synchronous and ignores its time budget: the delegate is told of the end before this
// returns true.
bool BudgetsViewController::reloadWithTimeout(double, std::weak_ptr<PaneLoadDelegate> delegate) {
    contentView();
    m_outline->reload();
    m_outlineView->expandAll();
    refreshAuxiliaryOutlets();
    sendDidEnd(delegate, this);
    return true;
}

void BudgetsViewController::focusOnDateRange(const std::optional<CalendarDateInterval>& range) {
    contentView();
    m_outline->setDateRange(range);
    // The empty delegate means that nobody is notified of this reload.
    reloadWithTimeout(UnlimitedBudget, {});
}

void BudgetsViewController::refreshAuxiliaryOutlets() {
    // The model can be used before the view is loaded, and then there is nothing to update.
    if (!m_heading)
        return;
    const QList<Budget*> shown = budgets();
    if (shown.size() == 1) {
        // A null name leaves the heading as it was, whereas an empty but non-null name is shown.
        if (!shown.first()->name().isNull())
            m_heading->setText(shown.first()->name());
    } else {
        // Reached with no budgets as well as with several.
        m_heading->setText(countText(shown.size(), tr("%1 Budget"), tr("%1 Budgets")));
    }
    const auto& range = m_outline->dateRange();
    m_status->setText(range ? range->localizedDescription(CalendarDateInterval::FullStyle, 0) : QString());
}

void BudgetsViewController::viewControllerWillBecomeHidden() {
    AccountingLibraryViewController::viewControllerWillBecomeHidden();
    removePageBreaks();
}

// ---- inspector

const InspectorPanels& BudgetsViewController::inspectorPanelInfo() {
    // Read from the resource on the first call and shared by every instance of the pane.
    static const InspectorPanels info =
        InspectorPanels::fromResource(QStringLiteral(":/library/BudgetsViewInspectorPanels.plist"));
    return info;
}

void BudgetsViewController::buildInspectorPanels() {
    auto* attributes = new QWidget;
    attributes->setObjectName(QStringLiteral("attributesPanel"));
    auto* form = new QFormLayout(attributes);
    m_amountField = new QLineEdit;
    m_amountField->setObjectName(QStringLiteral("amountField"));
    m_frequencyField = new QComboBox;
    m_frequencyField->setObjectName(QStringLiteral("frequencyField"));
    for (const auto& [code, title] : BudgetOutline::frequencies())
        m_frequencyField->addItem(title, QVariant::fromValue(quint32(code)));
    form->addRow(tr("Amount:"), m_amountField);
    form->addRow(tr("Frequency:"), m_frequencyField);
    // Writes through the model as a cell edit would. The line may be in either group: the third
    // expense line is found at row 2 and addressed as row 2 under the ExpensesGroup row. A line in
    // neither group is left alone, and a refused value leads to refreshInspector.
    const auto commit = [this](int column, const QVariant& value) {
        if (!m_inspected || !m_outline)
            return;
        for (int group : {BudgetOutline::IncomeGroup, BudgetOutline::ExpensesGroup})
            if (const int row = int(m_outline->lines(BudgetOutline::Group(group)).indexOf(m_inspected)); row >= 0)
                if (!m_outline->setData(m_outline->index(row, column, m_outline->index(group, 0)), value))
                    refreshInspector();
    };
    connect(m_amountField, &QLineEdit::editingFinished, this, [this, commit] {
        m_amountField->setModified(false);
        commit(BudgetOutline::AmountColumn, m_amountField->text());
    });
    // activated comes only from the user's choice, so an index set by refreshInspector is not
    // written back.
    connect(m_frequencyField, &QComboBox::activated, this,
            [this, commit] { commit(BudgetOutline::FrequencyColumn, m_frequencyField->currentData()); });
    attributes->resize(240, attributes->sizeHint().height());
    // refreshInspector takes this pointer as the sign that the panels exist, so the comments panel
    // has to be finished before it is next called.
    m_attributesPanel = attributes;

    m_commentsPanel =
        PaneInspectorPanels::makeCommentsPanel(QStringLiteral("commentsPanel"), 240, this, m_commentField);
    refreshInspector();
}

BudgetAmount* BudgetsViewController::selectedLine() const {
    if (!m_outlineView || !m_outline)
        return nullptr;
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    // No selection and a multiple selection both give null, which empties and disables the
    // inspector.
    return rows.size() == 1 ? m_outline->lineAt(rows.first()) : nullptr;
}

// Deals with the comment only; the amount and the frequency are committed by their own signals.
void BudgetsViewController::commitPendingEdits() {
    if (!m_inspected || !m_outline || !m_commentField)
        return;
    // The line may have left the outline since it was shown. Only pointers are compared here, so
    // m_inspected is not dereferenced before it is known to be listed.
    const bool listed = m_outline->lines(BudgetOutline::IncomeGroup).contains(m_inspected) ||
                        m_outline->lines(BudgetOutline::ExpensesGroup).contains(m_inspected);
    if (listed && m_commentField->document()->isModified()) {
        // Cleared before the write: if setComment makes the model report a change, the refresh
        // that follows finds nothing pending and does not commit again.
        m_commentField->document()->setModified(false);
        m_outline->setComment(m_inspected, m_commentField->toPlainText());
    }
}

void BudgetsViewController::refreshInspector() {
    if (!m_attributesPanel)
        return;
    BudgetAmount* line = selectedLine();
    const bool another = line != m_inspected;
    // Has to come before m_inspected changes. If a comment was typed for line A and line B is then
    // selected, the text is stored in A before the fields are filled from B.
    if (another)
        commitPendingEdits();
    // Filling the fields must not look like editing, so their signals are held back until this
    // method returns.
    const QSignalBlocker blockAmount(m_amountField), blockFrequency(m_frequencyField), blockComment(m_commentField);
    m_attributesPanel->setEnabled(line != nullptr);
    m_commentsPanel->setEnabled(line != nullptr);
    m_inspected = line;
    if (!line) {
        m_amountField->clear();
        m_frequencyField->setCurrentIndex(-1);
        m_commentField->clear();
        return;
    }
    // While the same line stays selected, an amount being typed is not overwritten by a refresh
    // that comes from elsewhere.
    if (another || !m_amountField->hasFocus())
        m_amountField->setText(Decimal::fromDouble(line->amount()).toString());
    m_frequencyField->setCurrentIndex(m_frequencyField->findData(QVariant::fromValue(quint32(line->frequency()))));
    // Unsaved comment text is kept in the same way, judged by the document's modified flag and not
    // by focus.
    if (another || !m_commentField->document()->isModified())
        m_commentField->setPlainText(line->comment());
}

bool BudgetsViewController::eventFilter(QObject* watched, QEvent* event) {
    // A plain text edit has no editingFinished signal, so losing the focus takes its place. The
    // event still goes on to the base class.
    if (watched == m_commentField && event->type() == QEvent::FocusOut)
        commitPendingEdits();
    return AccountingLibraryViewController::eventFilter(watched, event);
}

// ---- View Options

namespace {
// Every column but the lines' names.
const OptionalColumns& offeredColumns() {
    // Built once, on first use. The name column is not offered, so its identifier is unknown to
    // setColumnShown and it cannot be hidden there.
    static const OptionalColumns columns = [] {
        OptionalColumns made;
        for (int column = BudgetOutline::AmountColumn; column < BudgetOutline::ColumnCount; ++column)
            made.columns.append({BudgetOutline::columnIdentifier(column), column});
        return made;
    }();
    return columns;
}
} // namespace

bool BudgetsViewController::isColumnShown(const QString& identifier) const {
    return offeredColumns().isShown(m_outlineView, identifier);
}

void BudgetsViewController::setColumnShown(const QString& identifier, bool shown) {
    const int column = offeredColumns().column(identifier);
    // An unknown identifier is ignored. outlineView() also loads the view if needed, so
    // m_outlineView can be used below.
    if (column < 0 || !outlineView())
        return;
    m_outlineView->setColumnHidden(column, !shown);
    // The stored value is read back from the view, so the column has to be hidden or shown first.
    setUserDefaultsValue(offeredColumns().shown(m_outlineView), VisibleColumnsKey);
    followPageBreaks(true);
}

void BudgetsViewController::applyStoredColumns() {
    // loadView calls this, so it uses the pointer already set there and does not ask for the view
    // again.
    offeredColumns().apply(m_outlineView, userDefaultsValueForKey(VisibleColumnsKey));
}

QWidget* BudgetsViewController::loadViewOptionsView() {
    outlineView();
    QHash<QString, QString> titles;
    QStringList items;
    for (const auto& [id, column] : offeredColumns().columns) {
        // The per-period columns, a line, then the range's figures.
        if (column == BudgetOutline::BudgetedColumn)
            items << QStringLiteral("-");
        items << id;
        titles.insert(id, m_outline->headerData(column, Qt::Horizontal).toString());
    }
    // Both callbacks hold this controller, so the page must not call them after the controller is
    // gone.
    return ViewOptionsColumnsBox::page(
        QStringLiteral("BudgetsViewOptions"), items, titles, [this](const QString& id) { return isColumnShown(id); },
        [this](const QString& id, bool on) { setColumnShown(id, on); });
}

bool BudgetsViewController::refreshViewOptionsWindow() {
    // Brings the boxes in line with the columns as they are now, since setColumnShown can also be
    // called from outside the page.
    ViewOptionsColumnsBox::synchronise(viewOptionsContentView(),
                                       [this](const QString& id) { return isColumnShown(id); });
    return AccountingLibraryViewController::refreshViewOptionsWindow();
}

} // namespace wf
