// The import assistant's matching pages: the import account, the accounts and transactions outlines with their
// candidates, and the controller's notifications that keep them current.
#include "translators/ui/ImportWindowController.h"

#include "foundation/CalendarDateFormatter.h"
#include "foundation/CountText.h"
#include "foundation/MoneyFormatter.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Exception.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "translators/ImportController.h"
#include "translators/ui/ImportWindowModels.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineItem.h"
#include "uikit/ui/GroupedMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

namespace wf {

namespace {

// Key of the mark that an item's candidates must be fetched before they are shown. Only the
// validity of the value counts: setting 1 raises the mark, and an invalid QVariant clears it.
const QString NeedsUpdate = QStringLiteral("needsUpdate");

// Null when the item holds no object or one that is not a ManagedObject, so callers test the
// result before using it.
ManagedObject* rowObject(const OutlineItem& item) {
    return dynamic_cast<ManagedObject*>(item.object().value<Object*>());
}

// The columns whose values objectValue formats as money in the currency of the row's account.
bool isAmountColumn(const QString& identifier) {
    return identifier == QLatin1String("debitAmount") || identifier == QLatin1String("creditAmount");
}

// Searches depth first: a child is compared before its own subtree is entered, so the first hit
// from the top down wins. Items below a container that is not expandable are not found.
OutlineItem* findItem(OutlineItem* container, const ManagedObject* object) {
    if (!container || !container->expandable())
        return nullptr;
    for (const OutlineItemPtr& child : container->items()) {
        if (rowObject(*child) == object)
            return child.get();
        if (OutlineItem* found = findItem(child.get(), object))
            return found;
    }
    return nullptr;
}

} // namespace

// The model does not know how candidates are found. It calls the fetch callback from rowCount, and
// an empty callback leaves marked items as they are.
MatchingOutlineModel::MatchingOutlineModel(std::shared_ptr<OutlineController> controller, Fetch fetch, QObject* parent)
    : OutlineItemModel(std::move(controller), parent), m_fetch(std::move(fetch)) {}

// The mark alone is not enough. A row switched away from Merge keeps its mark but stops being
// expandable, and the expandable test keeps such a row from fetching.
bool MatchingOutlineModel::needsUpdate(const OutlineItem* item) {
    return item && item->expandable() && item->attributeValueForKey(NeedsUpdate).isValid();
}

// Fetches candidates on demand, when the view asks how many children a marked row has. The
// callback must clear the mark, as fetchCandidates does, or each later count would fetch again.
int MatchingOutlineModel::rowCount(const QModelIndex& parent) const {
    // Children hang under column 0 only, as Qt's tree views expect, so an index in another column
    // never starts a fetch.
    if (parent.isValid() && parent.column() == 0) {
        OutlineItem* item = itemForIndex(parent);
        if (needsUpdate(item) && m_fetch)
            m_fetch(item);
    }
    return OutlineItemModel::rowCount(parent);
}

// Promises children for a marked row without fetching them. The view can then draw the expander
// while the cost of matching waits until the row is opened. Once the mark is cleared the base
// class answers from the real items.
bool MatchingOutlineModel::hasChildren(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() == 0 && needsUpdate(itemForIndex(parent)))
        return true;
    return OutlineItemModel::hasChildren(parent);
}

// Null when no provider was set, and also when the provider has no account to propose.
LedgerAccount* ImportWindowController::suggestedImportAccount() const {
    return m_suggestedAccount ? m_suggestedAccount() : nullptr;
}

// --- Page 3 ---

void ImportWindowController::fillImportAccountsMenu() {
    // With the box ticked only asset and liability accounts are offered, so an expense account is
    // left out; unticked, every account of the document is listed.
    const bool recommended = m_recommendedImportAccounts->isChecked();
    QVariantList objects;
    if (m_document) {
        QList<LedgerAccount*> accounts;
        for (ManagedObject* object : ImportController::objectsForRelation(QStringLiteral("accounts"), m_document))
            if (auto* account = dynamic_cast<LedgerAccount*>(object))
                if (!recommended || account->accountClass() == AccountType::AssetClass ||
                    account->accountClass() == AccountType::LiabilityClass)
                    accounts << account;
        // Sorted by name; the stable sort keeps accounts of equal name in the order the relation
        // gave them.
        std::stable_sort(accounts.begin(), accounts.end(),
                         [](const LedgerAccount* a, const LedgerAccount* b) { return a->name() < b->name(); });
        for (LedgerAccount* account : accounts)
            objects << wf::objectValue(account);
    }
    // The account items must exist before the next steps, which place "New Account" relative to
    // the first of them.
    m_importAccountsMenu->setObjects(objects, [this](QAction* item) { chooseImportAccount(item); });
    // This action carries no data, so chooseImportAccount reads a null account from it and passes
    // that null on to the controller.
    auto* newAccount = new QAction(tr("New Account"), m_importAccountsMenu);
    connect(newAccount, &QAction::triggered, this, [this, newAccount] { chooseImportAccount(newAccount); });
    // A copy of the list from before the insertions, so first() below still means the first
    // account item. "New Account" goes in front of it and then the separator goes in front of it
    // too, which gives "New Account", separator, accounts.
    const QList<QAction*> items = m_importAccountsMenu->actions();
    if (items.isEmpty()) {
        m_importAccountsMenu->addAction(newAccount);
    } else {
        m_importAccountsMenu->insertAction(items.first(), newAccount);
        m_importAccountsMenu->insertSeparator(items.first());
    }
}

void ImportWindowController::chooseImportAccount(QAction* item) {
    if (!item || !m_importController || !m_importDocument)
        return;
    // Null for "New Account", whose action has no object.
    auto* account = dynamic_cast<LedgerAccount*>(item->data().value<Object*>());
    m_importAccountButton->setText(item->text());
    m_importAccountButton->setProperty("account", item->data());
    // The controller gets the import document before its first import account; later choices find
    // it set and leave it alone.
    if (!m_importController->importedDocument())
        m_importController->setImportedDocument(m_importDocument.get());
    try {
        m_importController->setImportAccount(account);
    } catch (const Exception& error) {
        // The error ends here in an alert, because this runs from a menu action's signal and Qt
        // does not support exceptions passing through its signal delivery.
        SheetPresenter::current().runAlert({error.reason(), {}, {}, Alert::Warning});
    }
}

// --- Outlines ---

void ImportWindowController::showOutline(QTreeView* outline, std::shared_ptr<OutlineController> controller) {
    // Kept as a copy before the pointer is moved into the model, since itemForObject, the account
    // switch and the recommendation toggle all work on the controller of the outline shown last.
    m_outlineController = controller;
    // The model belongs to the outline and not to this object, so its callback checks a guarded
    // pointer instead of relying on this being alive.
    QPointer<ImportWindowController> self(this);
    auto* model = new MatchingOutlineModel(
        std::move(controller),
        [self](OutlineItem* item) {
            if (self)
                self->fetchCandidates(item);
        },
        outline);
    model->setDataSource(this);
    // The action column has to stay first: setActionOfRow writes to column 0. Apart from it, the
    // identifiers are key paths that objectValue evaluates on the row's object.
    QList<OutlineItemModel::Column> columns{{QStringLiteral("action"), tr("Action"), true}};
    if (outline == m_accountsOutline) {
        columns << OutlineItemModel::Column{QStringLiteral("name"), tr("Account")}
                << OutlineItemModel::Column{QStringLiteral("accountNumber"), tr("Number")};
    } else {
        const auto right = Qt::AlignRight | Qt::AlignVCenter;
        // The date is reached through the transaction's journal entry, hence a path of two keys.
        columns << OutlineItemModel::Column{QStringLiteral("journalEntry.date"), tr("Date")}
                << OutlineItemModel::Column{QStringLiteral("name"), tr("Description")}
                << OutlineItemModel::Column{QStringLiteral("memo"), tr("Memo")}
                << OutlineItemModel::Column{QStringLiteral("debitAmount"), tr("Debit"), false, right, right}
                << OutlineItemModel::Column{QStringLiteral("creditAmount"), tr("Credit"), false, right, right};
    }
    model->setColumns(columns);
    QAbstractItemModel* old = outline->model();
    // setModel does not delete the model it replaces. One parented to this outline, as those made
    // here are, is released below; a model with another owner is left to that owner.
    outline->setModel(model);
    if (old && old->parent() == outline)
        old->deleteLater();
    QHeaderView* header = outline->header();
    // Otherwise the last column would grow as well and take space from the column meant to
    // stretch.
    header->setStretchLastSection(false);
    // One width per column in the order set above, with 0 for the column that takes the remaining
    // space. For transactions that is 110 for the action, 100 for the date, the description
    // stretching, 120 for the memo and 90 for each amount.
    const QList<int> widths =
        outline == m_accountsOutline ? QList<int>{110, 0, 140} : QList<int>{110, 100, 0, 120, 90, 90};
    for (int column = 0; column < widths.size(); ++column) {
        if (widths[column] > 0) {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            header->resizeSection(column, widths[column]);
        } else {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        }
    }
}

void ImportWindowController::fetchCandidates(OutlineItem* item) {
    if (!m_importController)
        return;
    // Cleared before the children are built, so a row count asked for meanwhile does not start a
    // second fetch.
    item->setAttributeValue(QVariant(), NeedsUpdate);
    ManagedObject* object = rowObject(*item);
    QList<ManagedObject*> matches = object ? m_importController->matchesForObject(object) : QList<ManagedObject*>();
    // Candidates for an account are listed by name, while those for a transaction keep the
    // controller's order. The casts in the comparison rely on the matches of an account being
    // accounts themselves.
    if (dynamic_cast<LedgerAccount*>(object))
        std::stable_sort(matches.begin(), matches.end(), [](ManagedObject* a, ManagedObject* b) {
            return static_cast<LedgerAccount*>(a)->name() < static_cast<LedgerAccount*>(b)->name();
        });
    OutlineItemList children;
    for (ManagedObject* match : matches)
        children << OutlineItem::create(wf::objectValue(match));
    // Set even when there are no matches, so candidates from an earlier fetch do not remain.
    item->setItems(children);
}

OutlineItem* ImportWindowController::itemForObject(ManagedObject* object) const {
    // The search starts at the controller, not at its virtual root, so it can also reach rows
    // under an account that is not being shown. Null until an outline has been shown.
    return m_outlineController ? findItem(m_outlineController.get(), object) : nullptr;
}

QTreeView* ImportWindowController::currentOutlineView() const {
    // Null on pages other than the two matching pages; callers take that as having no outline to
    // refresh.
    if (currentPage() == int(ImportPage::Accounts))
        return m_accountsOutline;
    if (currentPage() == int(ImportPage::Transactions))
        return m_transactionsOutline;
    return nullptr;
}

void ImportWindowController::reloadRow(OutlineItem* item, bool children) {
    QTreeView* outline = currentOutlineView();
    auto* model = outline ? dynamic_cast<MatchingOutlineModel*>(outline->model()) : nullptr;
    if (!model)
        return;
    const QModelIndex index = model->indexForItem(item);
    // Children are reloaded only under an expanded row. A collapsed row's candidates are not on
    // screen, and a marked row fetches them when it is opened.
    model->reloadItem(item, children && index.isValid() && outline->isExpanded(index));
}

void ImportWindowController::showTransactionsForAccount(QAction* item) {
    if (!item || !m_outlineController)
        return;
    ManagedObject* account = dynamic_cast<ManagedObject*>(item->data().value<Object*>());
    m_transactionAccountButton->setText(item->text());
    OutlineItemPtr accountItem;
    // The account's transactions hang under its own top-level item, which becomes the root of the
    // outline.
    for (const OutlineItemPtr& child : m_outlineController->items())
        if (rowObject(*child) == account)
            accountItem = child;
    // An account without an item gets an empty one to serve as root. It is not added to the
    // controller's items, so choosing such an account shows an empty outline.
    if (!accountItem) {
        accountItem = OutlineItem::create(wf::objectValue(account));
        accountItem->setExpandable(true);
    }
    // The root is switched first, then showOutline builds a new model over the same controller.
    m_outlineController->setVirtualRoot(accountItem);
    showOutline(m_transactionsOutline, m_outlineController);
    const qsizetype count = accountItem->numberOfItems();
    m_transactionsCaption->setText(countText(count, tr("%1 transaction"), tr("%1 transactions")));
}

// --- Choosing ---

void ImportWindowController::selectMatchingRow(QTreeView* outline, const QModelIndex& index) {
    auto* model = outline ? dynamic_cast<MatchingOutlineModel*>(outline->model()) : nullptr;
    OutlineItem* item = model ? model->itemForIndex(index) : nullptr;
    ManagedObject* candidate = item ? rowObject(*item) : nullptr;
    // Only candidates, the user's own objects, answer a double click.
    if (!candidate || isImported(candidate) || !item->container() || !m_importController)
        return;
    // The match is stored for the imported row above the candidate, so a candidate whose parent is
    // not an imported object is ignored.
    ManagedObject* object = rowObject(*item->container());
    if (!isImported(object))
        return;
    // Three outcomes: the candidate already chosen here is released, one chosen for another row
    // needs a confirmation, and a free one is taken at once.
    if (m_importController->selectedMatchForObject(object) == candidate)
        m_importController->selectMatch(nullptr, object);
    else if (m_importController->isSelectedObject(candidate))
        confirmReservedMatch(candidate, object, outline == m_accountsOutline);
    else
        m_importController->selectMatch(candidate, object);
}

void ImportWindowController::confirmReservedMatch(ManagedObject* candidate, ManagedObject* object, bool account) {
    Alert alert;
    if (account) {
        QString holder;
        // Only the name is needed for the question; if several accounts hold the candidate, the
        // last one is named.
        for (ManagedObject* other : m_importController->objectsForSelectedMatch(candidate))
            if (auto* imported = dynamic_cast<LedgerAccount*>(other))
                holder = imported->name();
        alert.title =
            tr("The specified match is assigned to the \"%1\" account. Do you wish to choose it anyway?").arg(holder);
        alert.message = tr("Choosing a match that is already assigned to another account will cause the other "
                           "account to become unmatched.");
    } else {
        alert.title = tr("The specified match is assigned to another transaction. Do you wish to choose it anyway?");
        alert.message = tr("Choosing a match that is already assigned to another transaction will cause the other "
                           "transaction to become unmatched.");
    }
    alert.buttons = {tr("OK"), tr("Cancel")};
    // The ids are captured instead of pointers, which could dangle by the time the sheet is
    // answered. The candidate is looked up in the user's document and the imported object in the
    // import document, as each id belongs to its own context.
    const ObjectId candidateId = candidate->objectId();
    const ObjectId objectId = object->objectId();
    SheetPresenter::current().beginAlert(
        alert, window(), this, [this, candidateId, objectId](SheetPresenter::Answer code) {
            // The first button is OK; any other answer leaves the matches unchanged.
            if (code != SheetPresenter::FirstButton || !m_importController || !m_importDocument || !m_document)
                return;
            // The objects may have gone while the sheet was open.
            ManagedObject* candidate = m_document->managedObjectContext()->objectWithId(candidateId);
            ManagedObject* object = m_importDocument->managedObjectContext()->objectWithId(objectId);
            if (!candidate || !object)
                return;
            // Every present holder gives the candidate up before it is chosen here. Otherwise two
            // rows would share one match, which objectValue marks as a conflict.
            for (ManagedObject* other : m_importController->objectsForSelectedMatch(candidate))
                m_importController->setSelectedMatch(nullptr, other);
            m_importController->selectMatch(candidate, object);
        });
}

void ImportWindowController::setActionOfRow(QTreeView* outline, const QModelIndex& index, FourCharCode action) {
    auto* model = outline ? dynamic_cast<MatchingOutlineModel*>(outline->model()) : nullptr;
    // Any cell of the row may be passed: the index is moved to column 0 of the same row, where the
    // action is edited.
    if (model)
        model->setData(model->index(index.row(), 0, index.parent()), int(action), Qt::EditRole);
}

void ImportWindowController::toggleRecommendedShown(bool accounts) {
    if (!m_importController || !m_outlineController)
        return;
    // The setting goes to the controller first, because the rows refreshed below ask it for their
    // matches again.
    if (accounts)
        m_importController->setRecommendsAccountMatches(m_recommendedAccounts->isChecked());
    else
        m_importController->setRecommendsTransactionMatches(m_recommendedTransactions->isChecked());
    QTreeView* outline = accounts ? m_accountsOutline : m_transactionsOutline;
    auto* model = dynamic_cast<MatchingOutlineModel*>(outline->model());
    if (!model)
        return;
    for (const OutlineItemPtr& item : m_outlineController->virtualRoot()->visibleItems()) {
        ManagedObject* object = rowObject(*item);
        // Only rows set to Merge have candidates, so the others need no refresh.
        if (!object || m_importController->actionForObject(object) != ImportController::Merge || !item->expandable())
            continue;
        const QModelIndex index = model->indexForItem(item.get());
        if (!index.isValid())
            continue;
        // Open rows are refetched at once, as their candidates are on screen. Closed ones drop
        // theirs and are marked, so the matching is done only if they are opened.
        if (outline->isExpanded(index)) {
            fetchCandidates(item.get());
            model->reloadItem(item.get(), true);
        } else {
            item->removeAllItems();
            item->setAttributeValue(1, NeedsUpdate);
            model->reloadItem(item.get(), false);
        }
    }
}

// --- The outlines' cells ---

QVariant ImportWindowController::objectValue(const QString& identifier, OutlineItem& item, int role) {
    ManagedObject* object = rowObject(item);
    if (!object || !m_importController)
        return {};
    // Imported rows and candidate rows share the columns but not the meaning of the action cell. A
    // candidate has no action, so its code is 0.
    const bool imported = isImported(object);
    const FourCharCode action = imported ? m_importController->actionForObject(object) : 0;
    if (identifier == QLatin1String("action")) {
        if (!imported) {
            // In a candidate's action cell a tick shows that it is the match chosen for the
            // imported row above it.
            ManagedObject* parent = item.container() ? rowObject(*item.container()) : nullptr;
            const bool chosen = parent && m_importController->selectedMatchForObject(parent) == object;
            if (role == Qt::DisplayRole)
                return chosen ? QString(QChar(0x2713)) : QString();
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter);
            return {};
        }
        // The editor gets the raw code, the same form setObjectValue takes back.
        if (role == Qt::EditRole)
            return int(action);
        // A code that is neither Merge nor Ignore reads as "Create".
        if (role == Qt::DisplayRole)
            return action == ImportController::Merge    ? tr("Match")
                   : action == ImportController::Ignore ? tr("Ignore")
                                                        : tr("Create");
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: {
        QVariant value;
        try {
            value = object->valueForKeyPath(identifier);
        } catch (const Exception&) {
            return {}; // a key the row's object does not have shows nothing
        }
        // An account without a number shows its ofxID instead.
        if (identifier == QLatin1String("accountNumber") && value.toString().isEmpty())
            if (auto* account = dynamic_cast<LedgerAccount*>(object))
                return account->ofxID();
        if (value.metaType() == QMetaType::fromType<QDateTime>())
            return CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(value);
        if (isAmountColumn(identifier)) {
            if (!value.isValid() || value.isNull())
                return {};
            // The currency comes from the transaction's account and stays null when there is none.
            auto* leg = dynamic_cast<LedgerTransaction*>(object);
            const Currency* currency = leg && leg->account() ? leg->account()->currency() : nullptr;
            // A Decimal is used as it is, and only other number types are converted through
            // double.
            const Decimal amount = value.metaType() == QMetaType::fromType<Decimal>()
                                       ? value.value<Decimal>()
                                       : Decimal::fromDouble(value.toDouble());
            return MoneyFormatter::amountText(amount, currency);
        }
        // A path that ends at an object has no text to show, so the cell stays empty.
        return value.metaType() == QMetaType::fromType<Object*>() ? QVariant() : value;
    }
    case Qt::ForegroundRole:
        if (imported) {
            // Red marks a Merge row that still needs a decision: it has no match, or its match is
            // not held by exactly one row. If two imported rows hold the same candidate the count
            // is 2 and both turn red; once one lets go, the other loses the colour.
            ManagedObject* match = m_importController->selectedMatchForObject(object);
            if (action == ImportController::Merge &&
                (!match || m_importController->numberOfObjectsForSelectedMatch(match) != 1))
                return QBrush(Qt::red);
        } else if (item.container() && m_importController->isSelectedObject(object) &&
                   m_importController->selectedMatchForObject(rowObject(*item.container())) != object) {
            // Greyed when the candidate is taken by another imported row. The one chosen for this
            // parent keeps the normal colour.
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        }
        return {};
    case Qt::FontRole:
        // Only imported rows can be struck out, since a candidate has no action to ignore.
        if (imported && action == ImportController::Ignore) {
            QFont font = QApplication::font();
            font.setStrikeOut(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

bool ImportWindowController::setObjectValue(const QVariant& value, const QString& identifier, OutlineItem& item) {
    ManagedObject* object = rowObject(item);
    // Only the action of an imported row can be edited; candidates are chosen through
    // selectMatchingRow.
    if (identifier != QLatin1String("action") || !isImported(object) || !m_importController)
        return false;
    const FourCharCode code = FourCharCode(value.toUInt());
    QTreeView* outline = currentOutlineView();
    auto* model = outline ? dynamic_cast<MatchingOutlineModel*>(outline->model()) : nullptr;
    // Closed before the action changes, because handleDidSetAction then makes the row no longer
    // expandable.
    if (code != ImportController::Merge && model)
        outline->collapse(model->indexForItem(&item));
    if (!value.isValid() || code == 0)
        return false;
    // The action comes before the match: its notification makes a Merge row expandable and marks
    // it for a fetch, which the expansion below depends on.
    m_importController->setAction(code, object);
    if (code == ImportController::Merge) {
        // Starts with the controller's preferred candidate. If there is none the match stays null,
        // and the row shows red until the user picks one.
        m_importController->selectMatch(m_importController->preferredMatchForObject(object), object);
        if (model)
            outline->expand(model->indexForItem(&item));
    } else {
        // Create and Ignore hold no match, so the candidate becomes free for other rows.
        m_importController->selectMatch(nullptr, object);
    }
    return true;
}

Qt::ItemFlags ImportWindowController::flags(const QString& identifier, OutlineItem& item) {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editable only where setObjectValue accepts a change.
    if (identifier == QLatin1String("action") && isImported(rowObject(item)))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// --- The controller's notifications ---

void ImportWindowController::handleDidSetAction(const Notification& notification) {
    ManagedObject* object =
        dynamic_cast<ManagedObject*>(notification.userInfo.value(QStringLiteral("object")).value<Object*>());
    // Rows that are not in the outline need no update here.
    OutlineItem* item = itemForObject(object);
    if (!item)
        return;
    const FourCharCode code = FourCharCode(notification.userInfo.value(QStringLiteral("newValue")).toUInt());
    // Switching to Merge drops old candidates and marks the row, so they are fetched anew when it
    // opens. Other actions only take away the expander.
    if (code == ImportController::Merge) {
        item->setExpandable(true);
        item->removeAllItems();
        item->setAttributeValue(1, NeedsUpdate);
    } else {
        item->setExpandable(false);
    }
    // During a matching run the item is updated but not redrawn; handleDidFinishMatching reloads
    // the whole outline once at the end.
    if (!m_importController->isBusyMatchingObjects())
        reloadRow(item, true);
}

void ImportWindowController::handleDidSetSelectedMatch(const Notification&) {
    // Skipped during a matching run, which ends with a reload of its own.
    if (m_importController->isBusyMatchingObjects())
        return;
    QTreeView* outline = currentOutlineView();
    // The whole outline is reloaded, not one row, because a changed match can also alter the red
    // or grey of other rows that share the candidate.
    if (auto* model = outline ? dynamic_cast<MatchingOutlineModel*>(outline->model()) : nullptr)
        model->reloadData();
}

void ImportWindowController::handleDidFinishMatching(const Notification&) {
    m_matchingIndicator->hide();
    QTreeView* outline = currentOutlineView();
    // Shows at once what the two handlers above held back while matching was running.
    if (auto* model = outline ? dynamic_cast<MatchingOutlineModel*>(outline->model()) : nullptr)
        model->reloadData();
    // Matching may finish while another page is shown; the Next button is then left as that page
    // set it.
    if (outline)
        setNextPageButtonEnabled(true);
}

} // namespace wf
