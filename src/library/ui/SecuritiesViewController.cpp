/*
 * Shows securities in an editable table beside an inspector for the one selected, with a status
 * line, page breaks and optional columns. loadView() builds the widgets and connects the table
 * model and its selection to the status line and inspector, so a change made in either place
 * reaches the other through the model. Typed inspector text is written to m_inspected, and
 * commitPendingEdits() has to run before that pointer moves or rows are added or deleted. The
 * accessors call contentView() first, whereas the helpers loadView() itself reaches read the
 * member pointers directly.
 */
#include "library/ui/SecuritiesViewController.h"

#include "document/AccountingDocument.h"
#include "foundation/CountText.h"
#include "library/ui/ViewOptionsColumnsBox.h"
#include "model/Currency.h"
#include "model/Security.h"
#include "platform/core/CommandNames.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "uikit/ui/OutlineViewAdditions.h"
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
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace wf {

// ---- currency pop-up

QWidget* SecurityCurrencyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                const QModelIndex& index) const {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("SecurityCurrencyPopUp"));
    // The index's row goes straight to the table, which holds as long as the view shows
    // SecuritiesTable without a proxy model between. Each entry carries its Currency as a void
    // pointer, the form setEditorData() searches for and setModelData() hands back.
    if (m_table)
        for (Currency* currency : m_table->currencyChoices(m_table->securityAt(index.row())))
            combo->addItem(currency->name(), QVariant::fromValue(static_cast<void*>(currency)));
    return combo;
}

void SecurityCurrencyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // findData() gives -1 when the cell's currency is not among the choices. The pop-up then shows
    // nothing chosen, and setModelData() writes nothing unless the user picks an entry.
    combo->setCurrentIndex(combo->findData(index.data(SecuritiesTable::CurrencyRole)));
}

void SecurityCurrencyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                            const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentData());
}

// ---- pane

SecuritiesViewController::SecuritiesViewController(AccountingDocument* document)
    : AccountingLibraryViewController(document),
      m_pages(
          this, [this] { return static_cast<QAbstractItemView*>(tableView()); },
          [this] { return m_heading ? m_heading->text() : tr("Securities"); }),
      m_inspectorPanels(this, inspectorPanelInfo(), [this](const QString& outlet) -> QWidget* {
          // The first request builds both panels together; later ones return the same widgets. An
          // outlet name other than these two gets no view.
          if (!m_attributesPanel)
              buildInspectorPanels();
          if (outlet == QLatin1String("attributesPanel"))
              return m_attributesPanel;
          if (outlet == QLatin1String("commentsPanel"))
              return m_commentsPanel;
          return nullptr;
      }) {
    m_table = new SecuritiesTable(document->managedObjectContext(), document->accountingLibrary(), this);
    registerActions();
}

SecuritiesViewController::~SecuritiesViewController() { removePageBreaks(); }

void SecuritiesViewController::registerActions() {
    registerAction(cmd::AddSecurity, [this](const ActionSender&) { addSecurity(); });
    // Delete stays enabled while a cell is being edited even with no row selected, because
    // deleteSelection() then applies it to the cell's text.
    registerAction(
        cmd::Delete, [this](const ActionSender&) { deleteSelection(); },
        [this](const ActionSender&) { return editingCell() || !selectedSecurities().isEmpty(); });
    // Undo and redo take back whole steps; an open cell's text keeps its own.
    registerUndoActions([this] { return editingCell(); });
    m_pages.registerPageActions();
}

void SecuritiesViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("SecuritiesViewController"));
    auto* outer = new QHBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter;
    outer->addWidget(splitter);
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(12, 6, 12, 6);
    m_heading = ListPanePages::makeHeading(tr("Securities"));
    layout->addWidget(m_heading);
    auto* tableView = new RowTabbingView<QTableView>;
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setModel(m_table);
    // The view does not take ownership of a column delegate, so the table is made its parent to
    // delete it.
    tableView->setItemDelegateForColumn(SecuritiesTable::CurrencyColumn,
                                        new SecurityCurrencyDelegate(m_table, tableView));
    // selectedSecurities() relies on whole rows being selected: selectedRows() leaves out a row of
    // which only some cells are.
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    tableView->verticalHeader()->hide();
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->setColumnWidth(SecuritiesTable::NameColumn, 260);
    tableView->setColumnWidth(SecuritiesTable::SymbolColumn, 120);
    tableView->setAlternatingRowColors(true);
    // A long name takes the room the symbols and currencies leave, and gives way first in a narrow window.
    OutlineViewAdditions::keepColumnsFitted(tableView, SecuritiesTable::NameColumn, 160);
    m_tableView = tableView;
    layout->addWidget(tableView, 1);
    // The pane's own add and remove buttons under the table.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    auto button = [&](const QString& text, const QString& name, const QString& tip, std::function<void()> act) {
        auto* b = new QToolButton;
        b->setText(text);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoRaise(false);
        b->setFixedSize(26, 22);
        connect(b, &QToolButton::clicked, this, act);
        buttons->addWidget(b);
    };
    button(QStringLiteral("+"), QStringLiteral("addSecurityButton"), tr("Add a security"), [this] { addSecurity(); });
    button(QStringLiteral("\u2212"), QStringLiteral("deleteSecurityButton"), tr("Delete the selected securities"),
           [this] { deleteSelection(); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // setModel() gives the view a new selection model, so this connection must come after it; one
    // made earlier would listen to the wrong object.
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        removePageBreaks();
        refreshStatus();
    });
    // A model reset clears the selection without emitting selectionChanged, so the status line
    // needs this connection of its own. The inspector has one below for the same reason.
    connect(m_table, &QAbstractItemModel::modelReset, this, [this] { refreshStatus(); });
    // Scrolling asks for no recalculation of the breaks, unlike a change of columns in
    // setColumnShown().
    connect(tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followPageBreaks(false); });
    splitter->addWidget(list);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("inspectorScrollView"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_inspector = new StackedView;
    m_inspector->setDelegate(this);
    m_inspector->setObjectName(QStringLiteral("inspectorView"));
    m_inspector->setDataSource(&m_inspectorPanels);
    scroll->setWidget(m_inspector);
    scroll->setMinimumWidth(220);
    splitter->addWidget(scroll);
    // Extra width goes to the table; the inspector keeps its own when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({700, 260});
    connect(m_table, &QAbstractItemModel::modelReset, this, [this] { refreshInspector(); });
    connect(m_table, &QAbstractItemModel::dataChanged, this, [this] { refreshInspector(); });
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { refreshInspector(); });
    setContentView(view);
    // Loading the segments asks m_inspectorPanels for their views, which runs
    // buildInspectorPanels(). That reads the selection through m_tableView, so the table has to be
    // set up by now.
    m_inspector->reloadSubviews();

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusBarCaption"));
    m_status->setAlignment(Qt::AlignCenter);
    setStatusBarView(m_status);
    refreshStatus();
    // Needs the model's columns and m_tableView in place, hence at the end.
    applyStoredColumns();
}

QTableView* SecuritiesViewController::tableView() {
    // Called for its effect, not its result: the view has to exist before the pointer is read.
    contentView();
    return m_tableView;
}

QLabel* SecuritiesViewController::headingCaption() {
    contentView();
    return m_heading;
}

QLabel* SecuritiesViewController::statusBarCaption() {
    contentView();
    return m_status;
}

void SecuritiesViewController::refreshStatus() {
    // The signals that lead here are connected before loadView() creates the label, so it may
    // still be null.
    if (!m_status || !m_table)
        return;
    const int count = m_table->rowCount();
    const int selected = int(selectedSecurities().size());
    // With 12 securities and 2 selected this reads "2 of 12 securities selected"; with none
    // selected, just "12 securities".
    m_status->setText(selected > 0 ? tr("%1 of %2 selected")
                                         .arg(groupedCount(selected))
                                         .arg(countText(count, tr("%1 security"), tr("%1 securities")))
                                   : countText(count, tr("%1 security"), tr("%1 securities")));
}

QList<Security*> SecuritiesViewController::selectedSecurities() const {
    QList<Security*> selected;
    if (!m_tableView || !m_table)
        return selected;
    // A row for which the table returns no security is left out, so callers get no null entries.
    for (const QModelIndex& row : m_tableView->selectionModel()->selectedRows())
        if (Security* security = m_table->securityAt(row.row()))
            selected << security;
    return selected;
}

bool SecuritiesViewController::editingCell() const {
    // An open editor is a child of the table that holds the focus.
    QWidget* focus = QApplication::focusWidget();
    return m_tableView && focus && focus != m_tableView && m_tableView->isAncestorOf(focus);
}

void SecuritiesViewController::selectSecurity(Security* security) {
    const int row = m_table->rowOf(security);
    if (!m_tableView || row < 0)
        return;
    const QModelIndex index = m_table->index(row, SecuritiesTable::NameColumn);
    // Replacing the old selection leaves exactly one row selected, which is what
    // inspectedSecurity() needs to show the security in the inspector.
    m_tableView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_tableView->setCurrentIndex(index);
    m_tableView->scrollTo(index);
}

void SecuritiesViewController::addSecurity() {
    contentView();
    // A click on the + button does not take the focus from an inspector field, so text typed there
    // has not been committed by a focus change and is written here.
    commitPendingEdits();
    // An open cell commits its text before the new row resets the table.
    if (editingCell())
        m_tableView->setFocus();
    Security* security = m_table->addSecurity();
    if (!security)
        return;
    selectSecurity(security);
    // The new name opens for typing at once, all of it selected, so that what is typed next names it and Tab
    // goes on to its symbol.
    const int row = m_table->rowOf(security);
    // selectSecurity() returns silently when the security has no row, so the row is checked again
    // here. A table that is not visible opens no editor.
    if (row >= 0 && m_tableView->isVisible())
        m_tableView->edit(m_table->index(row, SecuritiesTable::NameColumn));
}

void SecuritiesViewController::deleteSelection() {
    // A cell being edited takes the command for its text.
    if (editingCell()) {
        // del() removes the selected text, or the character after the cursor. When the focus is in
        // the currency pop-up there is no line edit and nothing happens, but the command still
        // must not go on to delete rows.
        if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            editor->del();
        return;
    }
    // Text still waiting in the inspector is written while its security is listed; after the
    // deletion commitPendingEdits() would drop it.
    commitPendingEdits();
    const QList<Security*> selected = selectedSecurities();
    if (selected.isEmpty())
        return;
    const int count = SecuritiesTable::investmentTransactionCount(selected);
    // With no investment transactions involved, the securities go at once without a question.
    if (count == 0) {
        m_table->deleteSecurities(selected);
        return;
    }
    Alert alert;
    alert.title = tr("Are you sure you want to delete the selected securities?");
    alert.message = tr("Deleting the selection will cause %1 to also be deleted.")
                        .arg(countText(count, tr("%1 investment transaction"), tr("%1 investment transactions")));
    // The order matters: the answer handler takes FirstButton for Delete, so swapping the two
    // would make Cancel delete.
    alert.buttons = {tr("Delete"), tr("Cancel")};
    SheetPresenter::current().beginAlert(alert, m_tableView ? m_tableView->window() : nullptr, this,
                                         [this, selected](SheetPresenter::Answer answer) {
                                             if (answer == SheetPresenter::FirstButton && m_table)
                                                 m_table->deleteSecurities(selected);
                                         });
}

// ---- inspector

const InspectorPanels& SecuritiesViewController::inspectorPanelInfo() {
    // Read from the resource once and kept for the life of the program. m_inspectorPanels holds a
    // reference to it, so it must not become a temporary.
    static const InspectorPanels info =
        InspectorPanels::fromResource(QStringLiteral(":/library/SecuritiesInspectorPanels.plist"));
    return info;
}

StackedView* SecuritiesViewController::inspectorView() {
    contentView();
    return m_inspector;
}

// Creates the fields and wires their commits. Name and symbol commit on editingFinished, the
// currency when an entry is picked, and the comment through eventFilter(). The final
// refreshInspector() fills in the fields, and it must come after both panels are assigned since it
// uses both.
void SecuritiesViewController::buildInspectorPanels() {
    auto* attributes = new QWidget;
    attributes->setObjectName(QStringLiteral("attributesPanel"));
    auto* form = new QFormLayout(attributes);
    m_nameField = new QLineEdit;
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_symbolField = new QLineEdit;
    m_symbolField->setObjectName(QStringLiteral("symbolField"));
    m_currencyField = new QComboBox;
    m_currencyField->setObjectName(QStringLiteral("currencyField"));
    form->addRow(tr("Name:"), m_nameField);
    form->addRow(tr("Symbol:"), m_symbolField);
    form->addRow(tr("Currency:"), m_currencyField);
    connect(m_nameField, &QLineEdit::editingFinished, this, [this] {
        // The flag is cleared before the write, because a change signal from the table can lead
        // through refreshInspector() to commitPendingEdits(), which would write a field still
        // marked modified a second time.
        m_nameField->setModified(false);
        commitAttribute(SecuritiesTable::NameColumn, m_nameField->text());
    });
    connect(m_symbolField, &QLineEdit::editingFinished, this, [this] {
        m_symbolField->setModified(false);
        commitAttribute(SecuritiesTable::SymbolColumn, m_symbolField->text());
    });
    // activated is emitted only for a choice by the user, so refilling the pop-up in
    // refreshInspector() commits nothing.
    connect(m_currencyField, &QComboBox::activated, this,
            [this] { commitAttribute(SecuritiesTable::CurrencyColumn, m_currencyField->currentData()); });
    attributes->resize(260, attributes->sizeHint().height());
    m_attributesPanel = attributes;

    m_commentsPanel =
        PaneInspectorPanels::makeCommentsPanel(QStringLiteral("commentsPanel"), 260, this, m_commentField);
    refreshInspector();
}

Security* SecuritiesViewController::inspectedSecurity() const {
    const QList<Security*> selected = selectedSecurities();
    // Several selected securities count as none, so the panels never edit more than one at a time.
    return selected.size() == 1 ? selected.first() : nullptr;
}

void SecuritiesViewController::commitAttribute(int column, const QVariant& value) {
    Security* security = m_inspected;
    // Text for a security that has left the table is dropped, since rowOf() gives a negative row
    // for it.
    if (!security || !m_table || m_table->rowOf(security) < 0)
        return;
    const QModelIndex index = m_table->index(m_table->rowOf(security), column);
    // When the table refuses the value, the fields are loaded again from the security; a name or
    // symbol field that has the focus keeps its text.
    if (!m_table->setData(index, value))
        refreshInspector();
}

void SecuritiesViewController::refreshInspector() {
    // Nothing to fill until the panels are built. Table and selection signals can arrive before
    // that.
    if (!m_attributesPanel)
        return;
    Security* security = inspectedSecurity();
    // Tells a move to another security from a change in the one shown. On a move every field is
    // replaced; otherwise a focused name or symbol field and a modified comment keep what is being
    // typed.
    const bool another = m_inspected != security;
    // Must run while m_inspected still points to the previous security. After the assignment
    // below, its pending text would go to the newly selected one.
    if (another)
        commitPendingEdits();
    // The blockers come before setEnabled(), because disabling a panel can take the focus from its
    // field and a line edit emits editingFinished when it loses the focus. They last until the
    // method returns.
    const QSignalBlocker blockName(m_nameField), blockSymbol(m_symbolField), blockCurrency(m_currencyField),
        blockComment(m_commentField);
    m_attributesPanel->setEnabled(security != nullptr);
    m_commentsPanel->setEnabled(security != nullptr);
    m_inspected = security;
    m_currencyField->clear();
    if (!security) {
        m_nameField->clear();
        m_symbolField->clear();
        m_commentField->clear();
        return;
    }
    if (another || !m_nameField->hasFocus())
        m_nameField->setText(security->name());
    if (another || !m_symbolField->hasFocus())
        m_symbolField->setText(security->symbol());
    for (Currency* currency : m_table->currencyChoices(security))
        m_currencyField->addItem(currency->name(), QVariant::fromValue(static_cast<void*>(currency)));
    // The search uses the same void pointer form the entries were added with. A currency that is
    // not among the choices gives -1 and an empty pop-up.
    m_currencyField->setCurrentIndex(
        m_currencyField->findData(QVariant::fromValue(static_cast<void*>(security->currency()))));
    // Text being typed stays until it is committed.
    if (another || !m_commentField->document()->isModified())
        m_commentField->setPlainText(security->comment());
}

void SecuritiesViewController::commitPendingEdits() {
    // Only a security still listed takes the text.
    if (!m_commentField || !m_table || !m_inspected || m_table->rowOf(m_inspected) < 0)
        return;
    // The currency is missing here because each pick is committed at once and leaves nothing
    // pending.
    for (auto [field, column] : {std::pair{m_nameField.data(), int(SecuritiesTable::NameColumn)},
                                 std::pair{m_symbolField.data(), int(SecuritiesTable::SymbolColumn)}})
        if (field && field->isModified()) {
            // Cleared before the write for the same reason as in the editingFinished handlers: a
            // nested call must find nothing left to commit in this field.
            field->setModified(false);
            commitAttribute(column, field->text());
        }
    if (m_commentField->document()->isModified()) {
        m_commentField->document()->setModified(false);
        // The comment has no table column in this pane, so it goes through setComment() rather
        // than commitAttribute().
        m_table->setComment(m_inspected, m_commentField->toPlainText());
    }
}

bool SecuritiesViewController::eventFilter(QObject* watched, QEvent* event) {
    // QPlainTextEdit has no editingFinished signal, so loss of focus stands in for it. The event
    // is only observed and still goes on to the base class.
    if (watched == m_commentField && event->type() == QEvent::FocusOut)
        commitPendingEdits();
    return AccountingLibraryViewController::eventFilter(watched, event);
}

// ---- pages

void SecuritiesViewController::viewControllerWillBecomeHidden() {
    AccountingLibraryViewController::viewControllerWillBecomeHidden();
    // The overlay does not outlast the pane's time on screen; closing the window removes it too.
    removePageBreaks();
}

void SecuritiesViewController::windowWillClose(QWidget* window) {
    removePageBreaks();
    AccountingLibraryViewController::windowWillClose(window);
}

// ---- View Options

namespace {
// The columns the page offers; the name always shows.
const OptionalColumns& offeredColumns() {
    // loadViewOptionsView() walks this list, so a column added here also gets a box on the View
    // Options page, titled with its table header.
    static const OptionalColumns columns{{{QStringLiteral("symbol"), SecuritiesTable::SymbolColumn},
                                          {QStringLiteral("currency"), SecuritiesTable::CurrencyColumn}}};
    return columns;
}
} // namespace

bool SecuritiesViewController::isColumnShown(const QString& identifier) const {
    // Reads the table's present state, not the stored setting.
    return offeredColumns().isShown(m_tableView, identifier);
}

void SecuritiesViewController::setColumnShown(const QString& identifier, bool shown) {
    const int column = offeredColumns().column(identifier);
    // An unknown identifier gives a negative column and changes nothing. The call to tableView()
    // makes sure the view is loaded before m_tableView is used below.
    if (column < 0 || !tableView())
        return;
    m_tableView->setColumnHidden(column, !shown);
    // The value stored is read back from the table, so the column has to be hidden or shown first.
    setUserDefaultsValue(offeredColumns().shown(m_tableView), VisibleColumnsKey);
    // A column coming or going changes the list's layout, so the breaks are recalculated and not
    // merely moved.
    followPageBreaks(true);
}

void SecuritiesViewController::applyStoredColumns() {
    // Uses m_tableView rather than tableView() because loadView() calls this while the view is
    // still being set up.
    offeredColumns().apply(m_tableView, userDefaultsValueForKey(VisibleColumnsKey));
}

QWidget* SecuritiesViewController::loadViewOptionsView() {
    // The boxes ask isColumnShown(), which reads m_tableView without loading it, so the view is
    // loaded first.
    tableView();
    QHash<QString, QString> titles;
    QStringList items;
    for (const auto& [id, column] : offeredColumns().columns) {
        items << id;
        titles.insert(id, m_table->headerData(column, Qt::Horizontal).toString());
    }
    return ViewOptionsColumnsBox::page(
        QStringLiteral("SecuritiesViewOptions"), items, titles, [this](const QString& id) { return isColumnShown(id); },
        [this](const QString& id, bool on) { setColumnShown(id, on); });
}

bool SecuritiesViewController::refreshViewOptionsWindow() {
    // Columns can change without the page, through setColumnShown(), so the boxes are matched to
    // the table again on each refresh.
    ViewOptionsColumnsBox::synchronise(viewOptionsContentView(),
                                       [this](const QString& id) { return isColumnShown(id); });
    return AccountingLibraryViewController::refreshViewOptionsWindow();
}

} // namespace wf
