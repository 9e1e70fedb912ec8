/*
 * Runs the library window's source list: shows its rows in an outline, turns selections into pane
 * choices, and turns buttons, commands and drops into changes to the model. LibrarySourceList owns
 * the tree and reports changes back here, where the Qt model is refreshed and the selection put
 * back. Selection flows both ways: a user's choice is emitted as choiceSelected, while
 * synchroniseBrowserSelection finds the rows for a pane, and m_synchronisingSelection stops the
 * second from setting off the first. Sheets and deletions each run inside an undo step. makeView
 * must come before windowDidLoad, which builds the first model.
 */
#include "library/ui/LibrarySourceListController.h"

#include "document/AccountingDocument.h"
#include "document/ui/AccountingLibraryViewController.h"
#include "foundation/CountText.h"
#include "library/LibraryWindowSettings.h"
#include "library/ui/LibraryIcons.h"
#include "library/ui/LibraryPanes.h"
#include "library/ui/LibrarySheetControllers.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PointerMimeData.h"
#include "platform/desktop/Responder.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/GradientView.h"
#include "uikit/ui/OutlineItemDataSource.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace wf {

// The source list's cells: titles and icons.
class LibrarySourceListController::SourceListData : public OutlineItemDataSource {
public:
    // The outline has a single column, so the column name is not looked at. Rows at nesting level
    // 1 or above it get a title but no icon.
    QVariant objectValue(const QString& column, OutlineItem& item, int role) override {
        if (role == Qt::DisplayRole)
            return LibrarySourceList::title(item);
        if (role == Qt::DecorationRole && item.nestingLevel() > 1)
            return libraryIcon(iconName(item));
        return {};
    }
    // Looks at the row's object first and falls back to its tag. A row without an object fails
    // every cast, since a dynamic_cast of null gives null, and so reaches the switch.
    static QString iconName(const OutlineItem& item) {
        Object* object = toObject(item.object());
        if (auto* account = dynamic_cast<LedgerAccount*>(object)) {
            if (account->type() == AccountType::Income)
                return QStringLiteral("IncomeIconSmall");
            if (account->type() == AccountType::Expense)
                return QStringLiteral("ExpenseIconSmall");
            return QStringLiteral("LedgerPageSmall");
        }
        if (dynamic_cast<Budget*>(object) || dynamic_cast<Report*>(object))
            return QStringLiteral("SmallTextReportIcon");
        switch (LibrarySourceList::tag(&item)) {
        case SourceListTag::MyAccounts:
            return QStringLiteral("MiniLedgerIcon");
        case SourceListTag::Securities:
            return QStringLiteral("SmallSecuritiesIcon");
        case SourceListTag::Currencies:
            return QStringLiteral("SmallCurrenciesIcon");
        default:
            return QStringLiteral("BlueFolderSmall");
        }
    }
};

LibrarySourceListController::LibrarySourceListController(AccountingDocument* document, LibraryWindowSettings& settings,
                                                         AccountingLibrary* library)
    : m_document(document), m_settings(settings),
      m_sourceList(std::make_unique<LibrarySourceList>(library, m_settings)),
      m_sourceListData(std::make_unique<SourceListData>()) {
    // From here on the list's changes arrive at the sourceList... methods below. A list made
    // later, as in reset, has to be given the listener again.
    m_sourceList->setListener(this);
}

// Defined here because destroying m_sourceListData needs the complete SourceListData class, which
// exists only in this source file.
LibrarySourceListController::~LibrarySourceListController() = default;

// The commands call the same three methods as the buttons under the list. The handlers hold this
// controller's address, so it must live as long as the window can still send them.
void LibrarySourceListController::registerActions(Responder& window) {
    window.registerAction(cmd::NewBrowserObject, [this](const ActionSender&) { newBrowserObject(); });
    window.registerAction(cmd::EditBrowserSelection, [this](const ActionSender&) { editBrowserSelection(); });
    window.registerAction(cmd::DeleteBrowserSelection, [this](const ActionSender&) { deleteBrowserSelection(); });
}

// Only builds the widgets and returns them without a parent, for the caller to place. The outline
// has no model until windowDidLoad.
QWidget* LibrarySourceListController::makeView() {
    m_browserView = new QWidget;
    m_browserView->setObjectName(QStringLiteral("browserView"));
    auto* browserLayout = new QVBoxLayout(m_browserView);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    browserLayout->setSpacing(0);
    m_browserOutlineView = new LibraryOutlineView(m_browserView);
    browserLayout->addWidget(m_browserOutlineView, 1);
    m_browserGradientView = new GradientView(m_browserView);
    m_browserGradientView->setObjectName(QStringLiteral("browserGradientView"));
    m_browserGradientView->setFixedHeight(24);
    auto* buttons = new QHBoxLayout(m_browserGradientView);
    buttons->setContentsMargins(4, 1, 4, 1);
    buttons->setSpacing(2);
    auto makeButton = [&](const char* name, const QString& text, const QString& tip,
                          void (LibrarySourceListController::*slot)()) {
        auto* button = new QToolButton(m_browserGradientView);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        // Clicking a button leaves the keyboard focus where it was, for instance in the outline.
        button->setFocusPolicy(Qt::NoFocus);
        // This handler outlives makeView, so it copies the member pointer instead of referring to
        // the local parameter.
        QObject::connect(button, &QToolButton::clicked, this, [this, slot] {
            guarded([&] { (this->*slot)(); }, "LibrarySourceListController::browserButton");
        });
        buttons->addWidget(button);
        return button;
    };
    m_browserAddButton = makeButton("browserAddButton", QStringLiteral("+"), tr("New Account or Budget"),
                                    &LibrarySourceListController::newBrowserObject);
    m_browserEditButton = makeButton("browserEditButton", tr("Edit"), tr("Edit the selection"),
                                     &LibrarySourceListController::editBrowserSelection);
    // U+2212 is the real minus sign, which matches the width of the plus better than a hyphen
    // does.
    m_browserRemoveButton = makeButton("browserRemoveButton", QStringLiteral("\u2212"), tr("Delete the selection"),
                                       &LibrarySourceListController::deleteBrowserSelection);
    buttons->addStretch(1);
    browserLayout->addWidget(m_browserGradientView);
    m_browserGradientView->setBordered(true);
    return m_browserView;
}

void LibrarySourceListController::windowDidLoad(QWidget* window) {
    m_window = window;
    // Runs before the expansion signals are connected, so the groups opened by this first load are
    // not written back to the settings.
    reloadBrowser();
    // Works on the selection, not on the row under the pointer; rows that hold neither an account
    // nor a budget do nothing.
    QObject::connect(m_browserOutlineView, &QTreeView::doubleClicked, this, [this] {
        guarded([this] { editBrowserSelection(); }, "LibrarySourceListController::doubleClicked");
    });
    QObject::connect(m_browserOutlineView, &QTreeView::expanded, this,
                     [this](const QModelIndex& index) { handleBrowserExpansion(index, true); });
    QObject::connect(m_browserOutlineView, &QTreeView::collapsed, this,
                     [this](const QModelIndex& index) { handleBrowserExpansion(index, false); });
    // The first handler answers while a drag hovers, the second carries the drop out. Both read
    // m_browserModel when called, so they go on working after reloadBrowser has replaced the
    // model.
    m_browserOutlineView->setDropHandlers(
        [this](const LibraryOutlineView::DropRequest& request) {
            switch (LibraryDrops::validate(dragOf(request), m_browserModel->itemForIndex(request.row),
                                           *m_document->managedObjectContext(), m_document->documentIdentifier())) {
            case LibraryDrops::Operation::Move:
                return Qt::MoveAction;
            case LibraryDrops::Operation::Copy:
                return Qt::CopyAction;
            default:
                return Qt::IgnoreAction;
            }
        },
        [this](const LibraryOutlineView::DropRequest& request) {
            // The row is looked up again at drop time. Validation is expected to have refused rows
            // without an account, so meeting one here is raised as an internal error.
            OutlineItem* item = m_browserModel->itemForIndex(request.row);
            auto* account = item ? objectAs<LedgerAccount>(item->object()) : nullptr;
            if (!account)
                Exception::raise(ExceptionName::InternalInconsistency,
                                 QStringLiteral("-[AccountingLibraryWindowController outlineView:validateDrop:"
                                                "proposedItem:proposedChildIndex:] incorrectly allowing drops onto "
                                                "non-account objects. "));
            LibraryDrops::drop(dragOf(request), account, *m_document->managedObjectContext(),
                               m_document->documentIdentifier());
            return true;
        });
}

// Switches to another library. The view is rebuilt at once because the model it shows was made
// from the previous list's tree.
void LibrarySourceListController::reset(AccountingLibrary* library) {
    m_sourceList = std::make_unique<LibrarySourceList>(library, m_settings);
    m_sourceList->setListener(this);
    reloadBrowser();
}

void LibrarySourceListController::restoreFromSettings() {
    // Opening rows emits expanded; the flag makes handleBrowserExpansion ignore it, so reading the
    // settings does not also write them.
    m_restoring = true;
    expandBrowserItemsFromUserDefaults();
    applyBrowserFontSize();
    m_restoring = false;
}

// Gathers what LibraryDrops needs from the mime data. The two formats are read independently, so a
// drag may fill both parts, one or neither; a part that is not present keeps its default values.
LibraryDrops::Drag LibrarySourceListController::dragOf(const LibraryOutlineView::DropRequest& request) {
    LibraryDrops::Drag drag;
    drag.fromThisProgram = request.fromThisProgram;
    drag.copyModifier = request.copyModifier;
    if (const auto pointers = PointerMimeData::pointers(request.data, LibraryDrops::PointersType)) {
        drag.pointersDocument = pointers->documentIdentifier;
        drag.pointers = pointers->archive;
    }
    if (const auto archive = Pasteboard::contents(request.data, LibraryDrops::TransactionsType)) {
        drag.archiveDocument = archive->documentIdentifier;
        drag.archive = archive->archive;
    }
    return drag;
}

void LibrarySourceListController::reloadBrowser() {
    // A remembered selection belongs to the rows about to be replaced, so it is dropped instead of
    // being restored into the new tree.
    m_selectionBeforeChange.reset();
    m_sourceList->reload();
    OutlineItemModel* old = m_browserModel;
    m_browserModel = new OutlineItemModel(m_sourceList->tree(), m_browserOutlineView);
    m_browserModel->setDataSource(m_sourceListData.get());
    m_browserModel->setColumns({OutlineItemModel::Column{QStringLiteral("name"), tr("Name")}});
    m_browserOutlineView->setModel(m_browserModel);
    // Deleted only after the view has taken the new model, so the view never points at a destroyed
    // one.
    delete old;
    // setModel gives the view a new selection model, so this connection has to be made again on
    // each reload. Changes made by the controller itself are skipped through the flag.
    QObject::connect(m_browserOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_synchronisingSelection)
            guarded([this] { handleBrowserViewSelectionChanged(); }, "LibrarySourceListController::selectionChanged");
    });
    // Groups stand open; type groups open as the settings say.
    for (int row = 0; row < m_browserModel->rowCount(); ++row)
        m_browserOutlineView->expand(m_browserModel->index(row, 0));
    expandBrowserItemsFromUserDefaults();
    // Nothing is selected in a fresh model, so Edit and Delete go off while Add stays on.
    updateBrowserButtons(false, false);
}

OutlineItemList LibrarySourceListController::selectedBrowserItems() const {
    return OutlineViewAdditions::selectedItems(m_browserOutlineView);
}

// Opens the containing rows first, so the rows are in sight once selected.
void LibrarySourceListController::selectBrowserItems(const OutlineItemList& items) {
    showBrowserItems(items);
    OutlineViewAdditions::setSelectedItems(m_browserOutlineView, items);
}

// Climbs from each row's container and stops before the root, which has no container and no row in
// the view. For a row in A, in B, in the root, it opens A and then B; the row itself is not
// opened.
void LibrarySourceListController::showBrowserItems(const OutlineItemList& items) {
    for (const OutlineItemPtr& item : items)
        for (OutlineItem* container = item->container(); container && container->container();
             container = container->container())
            m_browserOutlineView->expand(m_browserModel->indexForItem(container));
}

// With several rows selected, the first one decides which pane is chosen. The local list keeps its
// items while receivers of the signal run.
void LibrarySourceListController::handleBrowserViewSelectionChanged() {
    const OutlineItemList selected = selectedBrowserItems();
    if (selected.isEmpty()) {
        updateBrowserButtons(false, false);
        return;
    }
    OutlineItem* item = selected.first().get();
    m_sourceList->tree()->selectItem(item);
    const SourceListChoice choice = m_sourceList->choiceForItem(item);
    // Worked out before the signal goes out, so what its receivers do to the list cannot affect
    // the answer.
    const bool objectRow = toObject(item->object()) != nullptr;
    // A row without a supported choice emits nothing, but the buttons are still brought up to
    // date.
    if (choice.supported)
        emit choiceSelected(choice);
    updateBrowserButtons(selected.size() == 1, objectRow);
}

// Add is on for one row or for none, and off for several, because the selected row decides what
// kind of object is made. Edit and Delete depend only on whether the row stands for an object.
void LibrarySourceListController::updateBrowserButtons(bool single, bool objectRow) {
    m_browserAddButton->setEnabled(single || !m_browserOutlineView->selectionModel() ||
                                   !m_browserOutlineView->selectionModel()->hasSelection());
    m_browserEditButton->setEnabled(objectRow);
    m_browserRemoveButton->setEnabled(objectRow);
}

// Goes from pane to list: finds the rows that match what the pane shows and selects them without
// emitting a choice. If no row matches, or the right ones are already selected, the user's
// selection is left alone.
void LibrarySourceListController::synchroniseBrowserSelection(AccountingLibraryViewController* pane) {
    if (!pane || !m_browserModel)
        return;
    const OutlineItemList selected = selectedBrowserItems();
    const OutlineItemList wanted = rowsForPane(*pane, selected);
    if (wanted.isEmpty() || wanted == selected)
        return;
    // The old value is put back at the end instead of false, so a call made during another
    // synchronisation does not end that one early.
    const bool was = m_synchronisingSelection;
    m_synchronisingSelection = true;
    selectBrowserItems(wanted);
    m_synchronisingSelection = was;
    // The selection handler was held back by the flag, so the buttons must be set here.
    updateBrowserButtons(wanted.size() == 1, true);
}

// Answers an empty list for panes that have no row of their own, which the caller takes as "leave
// the selection as it is".
OutlineItemList LibrarySourceListController::rowsForPane(AccountingLibraryViewController& pane,
                                                         const OutlineItemList& selected) const {
    // A report opened from elsewhere (a thumbnail, the page history) shows as its own row.
    if (auto* reportPane = dynamic_cast<ReportPane*>(&pane))
        return reportPane->report() ? m_sourceList->itemsForReport(*reportPane->report()) : OutlineItemList();
    // Just a starting value; it is never passed on unless the loop below replaces it and sets
    // known.
    PaneKind kind = PaneKind::Ledgers;
    bool known = false;
    for (PaneKind k : {PaneKind::Accounts, PaneKind::Securities, PaneKind::Currencies})
        if (pane.paneClassName() == paneClassName(k)) {
            kind = k;
            known = true;
        }
    if (!known)
        return {};
    // Null for panes without the accounts interface, which then pass an empty set and no current
    // account.
    auto* register_ = dynamic_cast<AccountsPane*>(&pane);
    return m_sourceList->itemsForPane(kind, register_ ? register_->accounts() : QSet<LedgerAccount*>(),
                                      register_ ? register_->currentAccount() : nullptr,
                                      selected.isEmpty() ? nullptr : selected.first().get());
}

// Walks the whole tree and opens the type groups marked as open in the settings. It never closes a
// row, so groups that are already open stay so.
void LibrarySourceListController::expandBrowserItemsFromUserDefaults() {
    // A std::function because the lambda has to call itself for the children.
    std::function<void(OutlineItem*)> walk = [&](OutlineItem* item) {
        FourCharCode type = 0;
        // The type is only meaningful once isTypeGroup has answered true, so the settings must be
        // asked second.
        if (LibrarySourceList::isTypeGroup(*item, &type) && m_settings.isTypeGroupExpanded(type)) {
            // Prepending puts the outermost container first: for group G in A in the root, the
            // chain is A, G. The root is left out because it has no container.
            QList<OutlineItem*> chain;
            for (OutlineItem* c = item; c && c->container(); c = c->container())
                chain.prepend(c);
            for (OutlineItem* c : chain)
                m_browserOutlineView->expand(m_browserModel->indexForItem(c));
        }
        if (item->expandable())
            for (const OutlineItemPtr& child : item->items())
                walk(child.get());
    };
    walk(m_sourceList->tree().get());
}

// Only type groups are remembered; opening or closing other rows changes no setting.
void LibrarySourceListController::handleBrowserExpansion(const QModelIndex& index, bool expanded) {
    if (m_restoring)
        return;
    OutlineItem* item = m_browserModel->itemForIndex(index);
    FourCharCode type = 0;
    if (item && LibrarySourceList::isTypeGroup(*item, &type))
        m_settings.setTypeGroupExpanded(type, expanded);
}

void LibrarySourceListController::applyBrowserFontSize() {
    // Without a stored size the outline keeps the one it has.
    if (std::optional<double> size = m_settings.browserFontSize())
        m_browserOutlineView->setRowFontSize(*size);
}

void LibrarySourceListController::sourceListWillChange() {
    // Several changes may be announced before one reload. Only the first is captured, since by the
    // second the view may no longer show what the user had selected.
    if (!m_selectionBeforeChange)
        m_selectionBeforeChange = OutlineViewAdditions::keptSelection(m_browserOutlineView);
}

// Refreshes the model and puts the selection back with the flag on, so the user's pane is not
// chosen anew on each change to the list.
void LibrarySourceListController::reloadKeepingSelection() {
    const bool was = m_synchronisingSelection;
    m_synchronisingSelection = true;
    m_browserModel->reloadData();
    if (m_selectionBeforeChange) {
        // Taking the value also empties the member, which lets the next sourceListWillChange
        // capture again.
        const KeptSelection kept = *std::exchange(m_selectionBeforeChange, std::nullopt);
        showBrowserItems(kept.items());
        OutlineViewAdditions::restoreSelection(m_browserOutlineView, kept);
        // The restored selection can be smaller than before, or empty after a removal, so the
        // buttons follow what is selected now. The emptiness test must come before first().
        const OutlineItemList selected = selectedBrowserItems();
        updateBrowserButtons(selected.size() == 1, !selected.isEmpty() && toObject(selected.first()->object()));
    }
    m_synchronisingSelection = was;
}

void LibrarySourceListController::sourceListDidInsert(const OutlineItemList& itemsOfLastObject) {
    reloadKeepingSelection();
    // The flag is on only while an object is being made through newBrowserObject. This runs after
    // the quiet reload, so selecting the new rows reaches the selection handler and can open their
    // pane.
    if (m_browserSelectsInsertedItems && !itemsOfLastObject.isEmpty())
        selectBrowserItems(itemsOfLastObject);
}

void LibrarySourceListController::sourceListDidRemove(Object* object) {
    // The list is refreshed before accountRemoved goes out, so receivers find the account's row
    // already gone.
    reloadKeepingSelection();
    if (auto* account = dynamic_cast<LedgerAccount*>(object))
        emit accountRemoved(account);
}

void LibrarySourceListController::sourceListDidModify(LedgerAccount* account) {
    Q_UNUSED(account);
    // Which account changed makes no difference, as the whole model is reloaded.
    reloadKeepingSelection();
}
// ---- objects made, edited and deleted, each a named undo step

void LibrarySourceListController::newBrowserObject() {
    // Stays on until the sheet ends; the callback in runSheet clears it for OK and Cancel alike.
    m_browserSelectsInsertedItems = true;
    const OutlineItemList selected = selectedBrowserItems();
    OutlineItem* item = selected.isEmpty() ? nullptr : selected.first().get();
    const int tag = LibrarySourceList::tag(item);
    Object* object = item ? toObject(item->object()) : nullptr;
    // A budget or the Budgets row leads to the budget sheet; any other selection, or none, leads
    // to the account sheet.
    if (dynamic_cast<Budget*>(object) || tag == SourceListTag::Budgets) {
        runBudgetSheet(nullptr);
        return;
    }
    auto* account = dynamic_cast<LedgerAccount*>(object);
    // The new account follows the selected one: with an Expense account selected this is true,
    // with a different type false. Without an account, only the TempAccounts row gives true.
    const bool temp = account ? (account->type() == AccountType::Income || account->type() == AccountType::Expense)
                              : tag == SourceListTag::TempAccounts;
    runAccountSheet(nullptr, temp);
}

void LibrarySourceListController::editBrowserSelection() {
    const OutlineItemList selected = selectedBrowserItems();
    if (selected.isEmpty())
        return;
    Object* object = toObject(selected.first()->object());
    // Only the first selected row is edited. The false does not matter, because the sheet works
    // the flag out from the account's own type.
    if (auto* account = dynamic_cast<LedgerAccount*>(object))
        runAccountSheet(account, false);
    else if (auto* budget = dynamic_cast<Budget*>(object))
        runBudgetSheet(budget);
}

// Decides only whether to ask first; deleteSelectedObjects does the work.
void LibrarySourceListController::deleteBrowserSelection() {
    const OutlineItemList selected = selectedBrowserItems();
    if (selected.isEmpty())
        return;
    // The warning looks at the whole selection: accounts with transactions first, then budgets.
    qsizetype transactions = 0;
    bool budgets = false;
    for (const OutlineItemPtr& item : selected) {
        Object* object = toObject(item->object());
        // Adds up over the selection: accounts with 3 and 0 transactions give 3, which is enough
        // for the warning. Accounts with no transactions, selected without budgets, are deleted
        // without a question.
        if (auto* account = dynamic_cast<LedgerAccount*>(object))
            transactions += account->transactions().size();
        if (dynamic_cast<Budget*>(object))
            budgets = true;
    }
    // The answer may come after this method has returned, so the lambda keeps no local variables;
    // the selection is read again when deletion starts.
    auto end = [this](int code) {
        if (code == Alert::FirstButton)
            deleteSelectedObjects();
    };
    // Delete must stay first, since end treats the first button as consent.
    const QStringList buttons{localizedString(QStringLiteral("Delete")), localizedString(QStringLiteral("Cancel"))};
    if (transactions > 0) {
        Alert alert{localizedString(QStringLiteral("Are you sure you want to delete the selected account?")),
                    countText(transactions,
                              localizedString(QStringLiteral("There is %1 transaction associated with the selected "
                                                             "accounts that will be deleted. This will also delete "
                                                             "any related transactions in other accounts such as "
                                                             "transfers or expense assignments.")),
                              localizedString(QStringLiteral("There are %1 transactions associated with the selected "
                                                             "accounts that will be deleted. This will also delete "
                                                             "any related transactions in other accounts such as "
                                                             "transfers or expense assignments."))),
                    buttons};
        SheetPresenter::current().beginAlert(alert, m_window, end);
    } else if (budgets) {
        Alert alert{localizedString(QStringLiteral("Delete Budgets")),
                    localizedString(QStringLiteral("Are you sure you want to delete the selected budget?")), buttons};
        SheetPresenter::current().beginAlert(alert, m_window, end);
    } else {
        deleteSelectedObjects();
    }
}

// Deletes each selected object as one undo step. The local list holds on to the rows while the
// deletions change the tree under them.
void LibrarySourceListController::deleteSelectedObjects() {
    const OutlineItemList selected = selectedBrowserItems();
    const bool accounts = std::any_of(selected.begin(), selected.end(), [](const OutlineItemPtr& item) {
        return dynamic_cast<LedgerAccount*>(toObject(item->object())) != nullptr;
    });
    ObjectContext* documentContext = m_document->managedObjectContext();
    {
        // One account among the rows is enough for the name "Delete Account", even if budgets go
        // with it. The enclosing block ends the step before the selection is cleared.
        const UndoManager::Step step(
            documentContext->undoManager(),
            localizedString(accounts ? QStringLiteral("Delete Account") : QStringLiteral("Delete Budgets")),
            UndoManager::Step::Separate);
        // Rows without a managed object, and objects without a context, are passed over. Each
        // object is deleted through its own context.
        for (const OutlineItemPtr& item : selected)
            if (auto* object = dynamic_cast<ManagedObject*>(toObject(item->object())))
                if (ObjectContext* context = object->managedObjectContext())
                    context->deleteObject(object);
        // Done while the step is still open, so that what the pending changes record belongs to
        // it.
        documentContext->processPendingChanges();
    }
    // Clearing a selection that still exists reaches the selection handler, which turns Edit and
    // Delete off.
    m_browserOutlineView->clearSelection();
}

// Shared by both sheets. Everything the callback needs is copied into it, because the sheet may be
// answered after this method returns. Cancel opens no undo step and applies nothing, but still
// resets the flag and disposes of the sheet.
void LibrarySourceListController::runSheet(QDialog* sheet, const QString& stepName,
                                           const std::function<void()>& apply) {
    SheetPresenter::current().beginSheet(
        sheet, m_window, this, [this, sheet, stepName, apply](SheetPresenter::Answer code) {
            if (code == SheetPresenter::Accepted) {
                ObjectContext* context = m_document->managedObjectContext();
                const UndoManager::Step step(context->undoManager(), stepName, UndoManager::Step::Separate);
                apply();
                context->processPendingChanges();
            }
            // Must follow processPendingChanges: an insertion reported there still finds the flag
            // on and gets its rows selected.
            m_browserSelectsInsertedItems = false;
            // Deleted later, not at once, because the callback may be running inside one of the
            // sheet's own signals.
            sheet->deleteLater();
        });
}

void LibrarySourceListController::runAccountSheet(LedgerAccount* edited, bool tempAccount) {
    // An edited account stays with its own ledger; a new one goes into the general ledger of the
    // document's library.
    Ledger* target = edited ? edited->ledger() : m_document->accountingLibrary()->generalLedger();
    auto* sheet = new NewAccountWindowController(target, edited, tempAccount, m_window);
    // The raw pointer is good for as long as it is used: runSheet calls apply before it lets the
    // sheet go.
    runSheet(sheet, edited ? QString() : localizedString(QStringLiteral("New Account")), [sheet] { sheet->apply(); });
}

void LibrarySourceListController::runBudgetSheet(Budget* edited) {
    // A budget is made in the library itself, so no ledger is looked up here.
    auto* sheet = new NewBudgetWindowController(m_document->accountingLibrary(), edited, m_window);
    runSheet(sheet, edited ? QString() : localizedString(QStringLiteral("New Budget")), [sheet] { sheet->apply(); });
}

} // namespace wf
