/*
 * Joins the register's controller to its widgets: it is the view the controller drives and the
 * data source the outline model asks for values, flags and drops. Columns, cell editing, printing,
 * the inspector and commands belong to helper objects, and many methods here only pass a call on
 * to them. Actions that change which rows show commit the open cell edit first, then call the
 * controller, and some then move the focus or refresh the inspector. The constructor's order
 * matters, because helpers take references to objects made before them; the destructor unties
 * these links before the child widgets go.
 */
#include "register/ui/LedgerTransactionsPane.h"

#include "document/AccountingDocument.h"
#include "platform/core/EventGuard.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ModalInput.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/desktop/WindowController.h"
#include "register/RegisterInspectorLayout.h"
#include "register/RegisterSearch.h"
#include "register/RegisterViewOptions.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/RegisterCellDelegate.h"
#include "register/ui/RegisterCellEditor.h"
#include "register/ui/RegisterColumns.h"
#include "register/ui/RegisterInspectorSplit.h"
#include "register/ui/RegisterInspectorView.h"
#include "register/ui/RegisterPaneCommands.h"
#include "register/ui/RegisterPrinting.h"
#include "register/ui/RegisterSplitWindow.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStringListModel>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace wf {

namespace {

// The window of a long command: its own events are handled, other windows take no input meanwhile. Holds the
// pane weakly, since handling the window's events may close it.
class PaneModalSession : public RegisterModalSession {
public:
    // The pane must exist here, as its window is read at once; only later may it vanish, which the
    // weak pointer notices.
    explicit PaneModalSession(QWidget* pane)
        : m_pane(pane), m_input(pane->window()), m_session(WindowController::documentOfWindow(pane)) {}

    void run() override {
        // Handles the events already waiting and returns without waiting for more, so a long
        // command has to call run() repeatedly. Once the pane is gone this does nothing.
        if (m_pane)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

private:
    QPointer<QWidget> m_pane;
    ModalInput m_input;
    ModalSession m_session;
};

QString localized(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
constexpr double VerticalIntercellSpacing = 2;
} // namespace

LedgerTransactionsPane::LedgerTransactionsPane(AccountingDocument* document, QWidget* parent)
    : QWidget(parent), m_document(document),
      m_controller(std::make_unique<LedgerTransactionsViewController>(document)) {
    setObjectName(QStringLiteral("LedgerTransactionsViewController"));
    m_heading = new QLabel(this);
    QFont headingFont = m_heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    m_heading->setFont(headingFont);
    m_view = new LedgerOutlineView(this);
    m_model = new OutlineItemModel(m_controller->outlineController(), m_view);
    // The source is set before the view gets the model, so the view's first questions about rows
    // already reach this pane.
    m_model->setDataSource(this);
    m_view->setModel(m_model);
    m_delegate = new RegisterCellDelegate(this);
    m_view->setItemDelegate(m_delegate);
    // The editor reports its errors through the callback, which puts them in the status line under
    // the rows.
    m_cellEditor = std::make_unique<RegisterCellEditor>(*m_controller, *m_document, *m_view, *m_model, *m_delegate,
                                                        [this](const QString& error) { m_status->setText(error); });
    m_view->setDrawsGroupLevels(UserDefaults::standard().boolForKey(QStringLiteral("GroupLevelsShown")));
    // The columns helper gets a way to commit the open cell edit without knowing the cell editor.
    m_columns = new RegisterColumns(*m_controller, *m_view, *m_model, *this, [this] { endEditing(true); });
    m_view->setHighlightSource([this](const QModelIndex& index) {
        OutlineItem* item = m_model->itemForIndex(index);
        return item ? m_controller->highlightColourForItem(*item) : QColor();
    });
    m_balances = new QComboBox(this);
    // Three empty entries are made now because setBalanceCaptions only renames existing entries
    // and adds none.
    m_balances->addItems({QString(), QString(), QString()});
    m_balances->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_status = new QLabel(this);

    auto* top = new QHBoxLayout;
    top->addWidget(m_heading, 1);
    top->addWidget(m_balances);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addLayout(top);
    buildTools(top, layout);
    layout->addWidget(m_status);

    // The user's expanding and collapsing is told to the controller, so its record of open groups
    // follows the view. An index without an item is passed over.
    connectGuarded(
        m_view, &QTreeView::expanded, this,
        [this](const QModelIndex& i) {
            if (OutlineItem* item = m_model->itemForIndex(i))
                m_controller->setGroupExpanded(*item, true);
        },
        "register pane");
    connectGuarded(
        m_view, &QTreeView::collapsed, this,
        [this](const QModelIndex& i) {
            if (OutlineItem* item = m_model->itemForIndex(i))
                m_controller->setGroupExpanded(*item, false);
        },
        "register pane");
    // The selection model belongs to the model set above, so this connection has to come after
    // setModel. The split window is tested because it is made further down and is gone early in
    // the destructor.
    connectGuarded(
        m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] {
            m_controller->selectionDidChange();
            if (m_splitWindow)
                m_splitWindow->selectionDidChange();
        },
        "register pane");
    connectGuarded(
        m_view, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex& i) {
            // The column number is checked against the model's columns before it is used to look
            // up the identifier.
            if (OutlineItem* item = m_model->itemForIndex(i); item && i.column() < m_model->columns().size())
                m_controller->editing().doubleClicked(item, m_model->columns()[i.column()].identifier);
        },
        "register pane");
    m_columns->startFollowing();
    m_splitWindow = new RegisterSplitWindow(this);
    ActionRouter::setResponderForWidget(this, this);
    // The editor is fetched through a callback at the moment of need, since the open cell editor
    // changes while the commands object stays.
    m_commands = std::make_unique<RegisterPaneCommands>(*m_controller, *this, *m_view, *m_splitWindow,
                                                        [this] { return m_cellEditor->editor(); });
    m_commands->registerActions(*this);
    // The controller learns of its view only now: its calls land in the columns, the cell editor
    // and the split window, which must all exist by then.
    m_controller->setView(this);
    m_columns->measureDates();
}

LedgerTransactionsPane::~LedgerTransactionsPane() {
    // The split window reads the outline view while it closes: it goes first.
    delete m_splitWindow;
    // Handlers such as the selection's test this pointer, and signals can still arrive while the
    // rest is taken down.
    m_splitWindow = nullptr;
    m_cellEditor->setEditorRegistered(false);
    // From here the controller has no view to call, so it cannot reach the outline view or model
    // while they are being untied.
    m_controller->setView(nullptr);
    // The view may still paint while it goes: it must not read the rows through a model without its source.
    m_view->setModel(nullptr);
    m_model->setDataSource(nullptr);
}

// An unchanged height returns early, which spares a new layout of all the rows.
void LedgerTransactionsPane::setRowHeight(int height) {
    if (m_delegate->rowHeight == height)
        return;
    m_delegate->rowHeight = height;
    // Laid out once, when next painted.
    emit m_delegate->sizeHintChanged(QModelIndex());
}

int LedgerTransactionsPane::rowHeight() const { return m_delegate->rowHeight; }

QString LedgerTransactionsPane::balanceCaption(int index) const { return m_balances->itemText(index); }
QString LedgerTransactionsPane::statusCaption() const { return m_status->text(); }
QString LedgerTransactionsPane::headingCaption() const { return m_heading->text(); }

// --- LedgerView ---

void LedgerTransactionsPane::setTableColumns(const QStringList& identifiers, const QString& outlineColumn) {
    m_columns->setTableColumns(identifiers, outlineColumn);
}

void LedgerTransactionsPane::setColumnWidths(const QMap<QString, double>& widths) {
    m_columns->setColumnWidths(widths);
}

double LedgerTransactionsPane::columnContentWidth(const QString& identifier) const {
    return m_columns->columnContentWidth(identifier);
}

double LedgerTransactionsPane::columnsAvailableWidth() const { return m_columns->columnsAvailableWidth(); }

void LedgerTransactionsPane::setSortIndicator(const QString& identifier, bool ascending) {
    m_columns->setSortIndicator(identifier, ascending);
}

QStringList LedgerTransactionsPane::tableColumnIdentifiers() const { return m_columns->tableColumnIdentifiers(); }

// The split window is prepared for the new leg only while it is shown; hidden, it is left alone.
void LedgerTransactionsPane::willAddTransaction(ManagedObject* leg) {
    if (m_splitWindow && m_splitWindow->isShown())
        m_splitWindow->prepareNewTransaction(leg);
}

void LedgerTransactionsPane::scrollColumnToVisible(const QString& identifier) {
    m_columns->scrollColumnToVisible(identifier);
}

void LedgerTransactionsPane::reloadData() {
    m_model->reloadData();
    m_view->viewport()->update();
}

void LedgerTransactionsPane::reloadItem(OutlineItem* item, bool children) { m_model->reloadItem(item, children); }

// Announces the row from the item's index to the last column under the same parent, so the view
// repaints it without a reload. An item the model has no index for is skipped.
void LedgerTransactionsPane::redrawItem(OutlineItem* item) {
    const QModelIndex index = m_model->indexForItem(item);
    if (index.isValid())
        emit m_model->dataChanged(index, m_model->index(index.row(), m_model->columnCount() - 1, index.parent()));
}

// The identifier is not used: the whole viewport is repainted whichever column changed, and the
// columns are asked to widen if their contents need it.
void LedgerTransactionsPane::redrawColumn(const QString&) {
    m_view->viewport()->update();
    m_columns->widenSoon();
}

// Stops the rows' painting while the document is held and starts a timer that turns it on again.
// Calls made while drawing is already held return at once, so they do not put off the timer.
void LedgerTransactionsPane::holdDrawingWhileModal() {
    // Only the books' own session (an import) holds the rows: a sheet of any window draws on.
    if (!ModalDepth::isDocumentHeld(m_document) || isDrawingHeld())
        return;
    m_view->viewport()->setUpdatesEnabled(false);
    // The timer is made at the first hold and kept for later ones; its callback stops it, so it
    // fires once for each start.
    if (!m_drawingHeld) {
        m_drawingHeld = std::make_unique<SliceTimer>(
            [this] {
                m_drawingHeld->stop();
                // Turning updates on again makes Qt repaint the viewport, so changes made during
                // the hold show without another call.
                m_view->viewport()->setUpdatesEnabled(true);
                m_columns->widenSoon();
            },
            "register drawing");
        m_drawingHeld->setModalScope(ModalScope::shownBooks(m_document));
    }
    m_drawingHeld->start();
}

void LedgerTransactionsPane::runningBalanceDidEnd(const QString&) {
    if (m_printing)
        m_printing->runningBalanceDidEnd();
}

OutlineItemList LedgerTransactionsPane::selectedItems() const { return OutlineViewAdditions::selectedItems(m_view); }

// Selections are read and set as outline items, not indexes, so callers need to know nothing of
// the model's rows and columns.
void LedgerTransactionsPane::setSelectedItems(const OutlineItemList& items) {
    OutlineViewAdditions::setSelectedItems(m_view, items);
}

KeptSelection LedgerTransactionsPane::keptSelection() const { return OutlineViewAdditions::keptSelection(m_view); }

void LedgerTransactionsPane::restoreSelection(const KeptSelection& kept) {
    OutlineViewAdditions::restoreSelection(m_view, kept);
}

bool LedgerTransactionsPane::isItemExpanded(const OutlineItem* item) const {
    return m_view->isExpanded(m_model->indexForItem(item));
}

void LedgerTransactionsPane::expandItem(OutlineItem* item) { m_view->expand(m_model->indexForItem(item)); }

OutlineItem* LedgerTransactionsPane::editedItem() const { return m_cellEditor->editedItem(); }

QString LedgerTransactionsPane::editedColumn() const { return m_cellEditor->editedColumn(); }

void LedgerTransactionsPane::editCell(OutlineItem* item, const QString& identifier) {
    m_cellEditor->editCell(item, identifier);
}

void LedgerTransactionsPane::endEditing(bool commit) { m_cellEditor->endEditing(commit); }

void LedgerTransactionsPane::resumeEditing() { m_cellEditor->resumeEditing(); }

std::unique_ptr<RegisterModalSession> LedgerTransactionsPane::beginModalSession() {
    return std::make_unique<PaneModalSession>(this);
}

// The pane's window carries the alert, while the pane itself is passed as the owner of the answer.
void LedgerTransactionsPane::beginAlert(const Alert& alert, std::function<void(int)> completion) {
    // Owned by the pane: an answer after it is gone goes nowhere.
    SheetPresenter::current().beginAlert(alert, window(), this, std::move(completion));
}

void LedgerTransactionsPane::sendAction(const QString& action) { tryToPerform(action, {}); }

void LedgerTransactionsPane::setHeadingCaption(const QString& text) { m_heading->setText(text); }
void LedgerTransactionsPane::setStatusCaption(const QString& text) { m_status->setText(text); }

// Fills at most three entries by position; a shorter list leaves the rest as they were. Renaming
// an entry does not emit currentIndexChanged, so the width is fitted here by hand.
void LedgerTransactionsPane::setBalanceCaptions(const QStringList& captions) {
    for (int i = 0; i < 3 && i < captions.size(); ++i)
        m_balances->setItemText(i, captions[i]);
    sizeBalancesPopUpToFit();
}

// --- Cells ---

QVariant LedgerTransactionsPane::objectValue(const QString& identifier, OutlineItem& item, int role) {
    // The display roles are all answered from one prepared cell, so text, colour, font, tick, tool
    // tip and image follow the same rules. The edit role takes its text from editingString
    // instead, and other roles give an empty value.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ForegroundRole:
    case Qt::FontRole:
    case Qt::CheckStateRole:
    case Qt::ToolTipRole:
    case Qt::UserRole + 1: {
        const int column = m_model->columnForIdentifier(identifier);
        // A column not in the model has no width to fit, so the text gets a width that is
        // practically unlimited.
        double width = column >= 0 ? m_view->columnWidth(column) : 1e9;
        if (column >= 0 && column == m_view->treePosition()) {
            // The outline column's text starts after the row's indentation.
            int depth = m_view->rootIsDecorated() ? 1 : 0;
            for (OutlineItem* c = item.container(); c && c != m_controller->outlineController()->virtualRoot();
                 c = c->container())
                ++depth;
            width -= double(depth * m_view->indentation());
        }
        // A missing column is -1, which would give no valid index, so column 0 stands in when the
        // selection is tested.
        const bool selected = m_view->selectionModel() &&
                              m_view->selectionModel()->isSelected(m_model->indexForItem(&item, std::max(column, 0)));
        const auto cell = m_controller->prepareCell(identifier, item, width, selected);
        // A check box cell gives no text, so nothing is written beside the box.
        if (role == Qt::DisplayRole)
            return cell.checkBox ? QVariant() : QVariant(cell.text);
        if (role == Qt::ForegroundRole)
            return cell.textColour.isValid() ? QVariant(cell.textColour) : QVariant();
        // Only bold cells give a font, built from the view's own so that it follows the text size;
        // for others the empty value leaves the view's font in force.
        if (role == Qt::FontRole) {
            if (!cell.bold)
                return {};
            QFont f = m_view->font();
            f.setBold(true);
            return f;
        }
        // Qt draws a box only for a valid check state, so a disabled check box leaves its cell
        // blank.
        if (role == Qt::CheckStateRole)
            return cell.checkBox && cell.enabled ? QVariant(cell.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
        if (role == Qt::ToolTipRole)
            return cell.toolTip.isEmpty() ? QVariant() : QVariant(cell.toolTip);
        return cell.image;
    }
    case Qt::EditRole:
        return m_controller->editingString(identifier, item);
    default:
        return {};
    }
}

// Each row can be selected, dragged and dropped on. A cell the controller lets the user edit is
// also tickable in a check box column or editable in another, but not both.
Qt::ItemFlags LedgerTransactionsPane::flags(const QString& identifier, OutlineItem& item) {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    const auto* column = m_controller->tableColumnWithIdentifier(identifier);
    if (column && m_controller->shouldEditColumn(column, item))
        f |= column->isCheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool LedgerTransactionsPane::setObjectValue(const QVariant& value, const QString& identifier, OutlineItem& item) {
    // Only check boxes come this way (text goes through the editor): the commit with its warning and undo name.
    const auto* column = m_controller->tableColumnWithIdentifier(identifier);
    // While a sheet is open the tick is refused, as are columns that are unknown or hold no check
    // box; false tells the model nothing changed.
    if (!column || !column->isCheckBox || m_controller->editing().isSheetOpen())
        return false;
    // Committing the open edit can rebuild the rows and release this item, so a counted pointer
    // keeps it alive until its value is set.
    const OutlineItemPtr keep = item.pointer();
    endEditing(true);
    m_controller->editing().setObjectValue(value, identifier, *keep);
    return true;
}

QStringList LedgerTransactionsPane::dropTypes() const { return m_commands->dropTypes(); }

QMimeData* LedgerTransactionsPane::writeItems(const QList<OutlineItem*>& items) {
    return m_commands->writeItems(items);
}

Qt::DropAction LedgerTransactionsPane::validateDrop(OutlineDrop& drop) { return m_commands->validateDrop(drop); }

bool LedgerTransactionsPane::acceptDrop(const OutlineDrop& drop) { return m_commands->acceptDrop(drop); }

void LedgerTransactionsPane::collapseItem(OutlineItem* item) { m_view->collapse(m_model->indexForItem(item)); }

bool LedgerTransactionsPane::drawsGroupLevels() const { return m_view->drawsGroupLevels(); }

void LedgerTransactionsPane::setDrawsGroupLevels(bool draws) { m_view->setDrawsGroupLevels(draws); }

// Scrolls to the first selected item; with nothing selected the view stays where it is.
void LedgerTransactionsPane::scrollToSelection() {
    const OutlineItemList selected = selectedItems();
    if (!selected.isEmpty())
        m_view->scrollTo(m_model->indexForItem(selected.first().get()));
}

// Takes the same path as the painting, so the text is what the cell shows; a check box cell gives
// an empty string.
QString LedgerTransactionsPane::cellText(OutlineItem* item, const QString& identifier) {
    return objectValue(identifier, *item, Qt::DisplayRole).toString();
}

// Walks down from the first row with indexBelow, which enters expanded groups and passes over the
// rows of collapsed ones. Rows scrolled out of sight are included; an empty model gives an empty
// list.
QList<OutlineItem*> LedgerTransactionsPane::visibleRows() const {
    QList<OutlineItem*> rows;
    for (QModelIndex i = m_model->index(0, 0); i.isValid(); i = m_view->indexBelow(i))
        rows << m_model->itemForIndex(i);
    return rows;
}
// Called from the constructor once the view, model and columns exist. It puts the Done button in
// the heading row and the inspector's splitter in the main layout, then makes the printing helper
// and hooks up the search fields.
void LedgerTransactionsPane::buildTools(QBoxLayout* top, QBoxLayout* main) {
    m_doneButton = new QPushButton(localized("Done"), this);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    // The button stays hidden in the ledger view; switchViewType shows it for the other types.
    m_doneButton->hide();
    top->addWidget(m_doneButton);
    connectGuarded(
        m_doneButton, &QPushButton::clicked, this,
        [this] {
            switchViewType(LedgerTransactionsViewController::LedgerViewType);
            // The button hides under the keyboard: the rows take it, not whatever follows the button.
            m_view->setFocus(Qt::OtherFocusReason);
        },
        "register pane");

    // The callback lets the inspector split have the horizontal scroller checked again through the
    // columns helper.
    m_inspectorSplit = new RegisterInspectorSplit(*this, *m_controller, *m_view, *m_model,
                                                  [this] { enableHorizontalScrollerIfNeeded(); });
    main->addWidget(m_inspectorSplit->splitView(), 1);

    m_balances->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connectGuarded(
        m_balances, &QComboBox::currentIndexChanged, this, [this] { sizeBalancesPopUpToFit(); }, "register pane");
    m_printing = new RegisterPrinting(*this);
    // Page breaks and the split window never show together: showing either removes the other.
    m_printing->setSplitWindowCloser([this] {
        if (m_splitWindow && m_splitWindow->isShown())
            m_splitWindow->toggle();
    });
    // The search fields are looked for in the whole window by object name, each time they are to
    // be cleared, so the pane keeps no pointers to them.
    m_controller->search().setSearchFieldsClearer([this] {
        if (QWidget* w = window())
            for (QLineEdit* field : w->findChildren<QLineEdit*>(QStringLiteral("search")))
                field->clear();
    });
}

// ---- search

void LedgerTransactionsPane::performSearch(const QString& text) {
    // A new row nothing was typed into goes as Escape takes it, with no step left: found or hidden, it is empty.
    m_controller->commands().cancelUntouchedNewTransaction();
    // The open edit is committed before the search, which may take the edited row out of sight. It
    // comes after the untouched new row is cancelled, so that row is not committed as an entry.
    endEditing(true);
    m_controller->search().performSearch(text);
    // An empty text ends the search, so the keyboard goes back to the rows; while there is text
    // the focus stays where the user types.
    if (text.isEmpty())
        m_view->setFocus(Qt::OtherFocusReason);
}

// The open edit is committed first, because the edited row may be among those that are hidden.
void LedgerTransactionsPane::hideSelection() {
    endEditing(true);
    m_controller->search().hideSelection();
}

void LedgerTransactionsPane::focusOnSelection() {
    endEditing(true);
    m_controller->search().focusOnSelection();
}

// Works like an empty search: the edit is committed, the rows come back and the keyboard goes to
// them.
void LedgerTransactionsPane::showAll() {
    endEditing(true);
    m_controller->search().showAll();
    m_view->setFocus(Qt::OtherFocusReason);
}

// ---- inspector

RegisterInspectorView* LedgerTransactionsPane::inspectorView() const { return m_inspectorSplit->inspector(); }

QSplitter* LedgerTransactionsPane::mainSplitView() const { return m_inspectorSplit->splitView(); }

// The split is tested because the controller and the helpers can ask before buildTools has made
// it; until then the inspector counts as not visible.
bool LedgerTransactionsPane::isInspectorVisible() const {
    return m_inspectorSplit && m_inspectorSplit->isInspectorVisible();
}

void LedgerTransactionsPane::toggleInspectorShown() {
    endEditing(true);
    m_inspectorSplit->toggleShown();
}

void LedgerTransactionsPane::restoreInspectorDefaults() { m_inspectorSplit->restoreDefaults(); }

void LedgerTransactionsPane::refreshInspector() {
    if (m_inspectorSplit)
        m_inspectorSplit->refresh();
}

// ---- view switching

void LedgerTransactionsPane::switchViewType(int type) {
    // A new row nothing was typed into goes with the view it was made in, as Escape takes it: a scheduled one left
    // behind would be entered empty when it falls due.
    m_controller->commands().cancelUntouchedNewTransaction();
    // The edit is committed and the page breaks are removed while the old type still holds, since
    // both belong to the rows now on show.
    endEditing(true);
    m_printing->removePageBreaks();
    m_controller->setLedgerViewType(type);
    const bool ledger = type == LedgerTransactionsViewController::LedgerViewType;
    // The two controls take turns in the heading row: the balances pop-up shows in the ledger
    // view, the Done button in the others.
    m_doneButton->setVisible(!ledger);
    m_balances->setVisible(ledger);
    // The rows of the other view go first: new columns over 100,000 old rows would lay them all out again.
    OutlineController& tree = *m_controller->outlineController();
    tree.removeAllItems();
    // The model is told at once that the tree is empty, so the view keeps no indexes to the
    // removed items while the columns change.
    m_model->reloadData();
    // The settings are read after the type has changed, so that the new view's own apply. The sort
    // column follows, and the rows are loaded last, into columns that are already in place.
    m_controller->reloadUserDefaults();
    m_controller->synchroniseSortColumnForOutlineView();
    m_controller->reloadWithTimeout(86400);
    // The inspector is refreshed at the end, when it can read the new view's rows and selection.
    refreshInspector();
}

// Fits the pop-up to the caption it shows now, not to its longest entry, so it runs on each change
// of entry or caption. A caption 80.6 pixels wide is cut to 80, and the 30 added for the frame and
// arrow makes 110.
void LedgerTransactionsPane::sizeBalancesPopUpToFit() {
    const int width = int(QFontMetricsF(m_balances->font()).horizontalAdvance(m_balances->currentText())) + 30;
    // The layout keeps the pop-up at the heading's right edge.
    m_balances->setFixedWidth(width);
}

// ---- text size and scroller

void LedgerTransactionsPane::changeTextSize(double size) {
    // A size that is not a number, infinite, zero or negative becomes the default before it is
    // applied or stored, so such a value does not reach the settings.
    if (!std::isfinite(size) || size <= 0)
        size = RegisterViewOptions::DefaultFontSize;
    applyTextSize(size);
    RegisterViewOptions::storeFontSize(*m_controller, size);
}

// Applies the stored size without storing it again, unlike changeTextSize.
void LedgerTransactionsPane::applyStoredTextSize() { applyTextSize(RegisterViewOptions::fontSize(*m_controller)); }

// The font is set only when its size differs, but the row height, date widths and column widths
// are worked out each time. The order matters: the row height and the dates are measured in the
// new font, and the columns widen after that. The height starts from pixels: 12 points on a 96 dpi
// screen are 16 pixels.
void LedgerTransactionsPane::applyTextSize(double size) {
    QFont font = m_view->font();
    if (font.pointSizeF() != size) {
        font.setPointSizeF(size);
        m_view->setFont(font);
    }
    // The text size is in points, the rows in pixels: the rule takes the size as the screen draws it, so a row
    // holds its text's descenders whatever the screen's resolution.
    setRowHeight(RegisterViewOptions::rowHeight(QFontInfo(m_view->font()).pixelSize(), VerticalIntercellSpacing));
    // Dates are measured in the font they show in; a new font can widen the date column's least width.
    m_columns->measureDates();
    // A larger text widens the columns it no longer fits.
    m_controller->columnLayout().widenToContents();
}

void LedgerTransactionsPane::setColumnShown(const QString& identifier, bool shown) {
    m_columns->setColumnShown(identifier, shown);
}

// Passed to the columns helper, which also decides in enableHorizontalScrollerIfNeeded whether the
// scroller is needed.
void LedgerTransactionsPane::setAutohidesHorizontalScroller(bool autohides) {
    m_columns->setAutohidesHorizontalScroller(autohides);
}

void LedgerTransactionsPane::enableHorizontalScrollerIfNeeded() { m_columns->enableHorizontalScrollerIfNeeded(); }

void LedgerTransactionsPane::userDefaultsDidReload() {
    // The text size was applied before the controller laid out its columns (applyStoredTextSize).
    restoreInspectorDefaults();
    // Checked after the inspector is restored, because its width changes the room left for the
    // columns.
    enableHorizontalScrollerIfNeeded();
}

} // namespace wf
