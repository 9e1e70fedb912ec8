#include "register/RegisterRowPlacement.h"

#include "model/CalendarEvent.h"
#include "model/GenericGroup.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ScheduledTransaction.h"
#include "model/TemplateTransaction.h"
#include "platform/core/EventGuard.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/SliceTimer.h"
#include "platform/core/UndoManager.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterColumnHelpers.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace wf {

namespace {

const QString& BalanceKey = RegisterColumnHost::BalanceKey;
const QString& ClearedBalanceKey = RegisterColumnHost::ClearedBalanceKey;
const QString& CurrentBalanceKey = RegisterColumnHost::CurrentBalanceKey;

// Rows are nearly always plain legs, known by their exact class without a search of the class tree.
ManagedObject* managed(const QVariant& value) {
    Object* object = toObject(value);
    if (object && typeid(*object) == typeid(LedgerTransaction))
        return static_cast<LedgerTransaction*>(object);
    return objectAs<ManagedObject>(value);
}

// While a change is placed in rows sorted by balance: the figures the rows had, and, for a large change, a bulk
// insertion that leaves the rows unsorted for the one sort after it.
class ResortHold {
public:
    ResortHold(LedgerTransactionsViewController& pane, OutlineController& tree, bool held, bool bulk)
        : m_pane(pane), m_tree(tree), m_held(held), m_bulk(bulk) {
        if (m_held)
            m_pane.holdOwnOrderBalances(true);
        if (m_bulk)
            m_tree.beginInsertingInBulk();
    }
    ~ResortHold() {
        // Left by an exception: the rows that went in unsorted find their places all the same.
        if (release())
            guarded([this] { m_tree.sort(); }, "register placement");
    }
    // Whether rows went in unsorted, so that the tree must be sorted.
    bool release() {
        if (std::exchange(m_held, false))
            m_pane.holdOwnOrderBalances(false);
        if (!std::exchange(m_bulk, false))
            return false;
        m_tree.endInsertingInBulkUnsorted();
        return true;
    }

private:
    LedgerTransactionsViewController& m_pane;
    OutlineController& m_tree;
    bool m_held;
    bool m_bulk;
};

} // namespace

RegisterRowPlacement::RegisterRowPlacement(LedgerTransactionsViewController& pane)
    : m_pane(pane), m_tree(pane.outlineController()) {}

RegisterRowPlacement::~RegisterRowPlacement() = default;

bool RegisterRowPlacement::heldByItsBooks() const { return ModalDepth::isDocumentHeld(m_pane.document()); }

bool RegisterRowPlacement::isSortHeld() const { return m_heldSort && m_heldSort->isActive(); }

void RegisterRowPlacement::holdSortWhileModal() {
    if (!m_heldSort) {
        m_heldSort = std::make_unique<SliceTimer>([this] { endHeldSort(); }, "register sort");
        m_heldSort->setModalScope(ModalScope::shownBooks(m_pane.document()));
    }
    m_heldSort->start();
    // Balances walked in rows out of order would be walked again after the sort.
    m_tree->runningBalances().setHeld(true);
}

void RegisterRowPlacement::releaseHeldSort() {
    if (m_heldSort)
        m_heldSort->stop();
    m_tree->runningBalances().setHeld(false);
}

void RegisterRowPlacement::endHeldSort() {
    // A change still pending goes in with the rows before it, and is sorted with them.
    if (ObjectContext* ctx = m_pane.context())
        ctx->processPendingChanges();
    if (!isSortHeld())
        return;
    releaseHeldSort();
    // Sorted on by the user meanwhile, or emptied by a reload: the rows stand as the register has them.
    if (m_tree->sortKeyPaths().isEmpty() || !m_pane.shouldReinsertObjects())
        return;
    const KeptSelection selected = m_pane.view() ? m_pane.view()->keptSelection() : KeptSelection();
    m_tree->sort();
    if (refreshAfterTreeChange(true) && m_pane.view())
        m_pane.view()->restoreSelection(selected);
}

void RegisterRowPlacement::observe() {
    ObjectContext* ctx = m_pane.context();
    if (!ctx)
        return;
    auto& center = NotificationCenter::defaultCenter();
    m_observations.emplace_back(
        Notifying::DidUpdateNotification, ctx, [this](const Notification& n) { handleContextDidUpdate(n); }, center);
    m_observations.emplace_back(
        ObjectContext::ObjectsDidChangeNotification, ctx, [this](const Notification& n) { handleContextDidChange(n); },
        center);
    if (UndoManager* um = m_pane.undoManager()) {
        m_observations.emplace_back(
            UndoManager::DidUndoChangeNotification, um, [this](const Notification&) { handleUndoManagerDidChange(); },
            center);
        m_observations.emplace_back(
            UndoManager::DidRedoChangeNotification, um, [this](const Notification&) { handleUndoManagerDidChange(); },
            center);
    }
}

bool RegisterRowPlacement::isLedgerView() const {
    return m_pane.ledgerViewType() == RegisterColumnHost::LedgerViewType;
}

void RegisterRowPlacement::placeSorted(const OutlineItemPtr& item) {
    if (OutlineItem* container = item->container()) {
        container->removeFromItems(item.get());
        container->insertInItems(item);
    }
}

void RegisterRowPlacement::invalidateLedgerBalances(const QString& key) {
    if (isLedgerView())
        m_tree->invalidateRunningBalance(key);
}

void RegisterRowPlacement::invalidateBalanceForObject(const QString& key, ManagedObject* object) {
    // The walk starts again at the row, the figures before it being the same. Without a row the object counts
    // in no figure, unless it is a leg of a shown account left out by the date range: the opening sums those.
    OutlineItem* item = m_pane.itemFor(object);
    if (!item && !m_pane.isShownAccount(managed(RegisterColumn::keyPathValue(object, LedgerTransaction::Key::account))))
        return;
    m_tree->invalidateRunningBalance(key, item);
}

void RegisterRowPlacement::handleContextDidUpdate(const Notification& n) {
    // A single change only redraws and restarts the figures it touches: where a row stands is settled once the
    // change that made it is complete, by the coalesced notice, when every value it sorts and groups by is in.
    auto* object = managed(n.userInfo.value(Notifying::ObjectKey));
    const QString key = n.userInfo.value(Notifying::KeyKey).toString();
    const QVariant oldValue = n.userInfo.value(Notifying::OldValueKey);
    const QVariant newValue = n.userInfo.value(Notifying::NewValueKey);
    if (!object || oldValue == newValue)
        return;
    if (m_pane.isTransactionRowObject(object))
        rowDidChange(object, key);
    else if (auto* group = dynamic_cast<GenericGroup*>(object))
        m_pane.redraw(m_pane.itemFor(group));
    else if (auto* account = dynamic_cast<LedgerAccount*>(object); account && key == LedgerAccount::Key::name)
        accountNameDidChange(account);
    else if (auto* entry = dynamic_cast<JournalEntry*>(object); entry && key == JournalEntry::Key::date)
        invalidateLedgerBalances(CurrentBalanceKey);
}

void RegisterRowPlacement::rowDidChange(ManagedObject* object, const QString& key) {
    m_pane.redraw(m_pane.itemFor(object));
    const bool amount = key == LedgerTransaction::Key::amount;
    if (amount)
        invalidateBalanceForObject(BalanceKey, object);
    if (isLedgerView() && (amount || key == LedgerTransaction::Key::clearedDate))
        invalidateBalanceForObject(ClearedBalanceKey, object);
    if (isLedgerView() && amount)
        invalidateBalanceForObject(CurrentBalanceKey, object);
    if (key == LedgerTransaction::Key::date)
        invalidateLedgerBalances(CurrentBalanceKey);
}

void RegisterRowPlacement::accountNameDidChange(LedgerAccount* account) {
    if (m_pane.isShownAccount(account))
        m_pane.captions().refreshStatusBarCaption();
    // Rows sorted by an account's name move with it.
    const QStringList sorts = m_tree->sortKeyPaths();
    if (sorts.contains(LedgerTransaction::Key::account) || sorts.contains(QStringLiteral("transferAccount"))) {
        const KeptSelection selected = m_pane.view() ? m_pane.view()->keptSelection() : KeptSelection();
        m_tree->sort();
        if (m_pane.notificationsShouldReloadViews() && m_pane.view()) {
            m_pane.reloadOutlineView();
            m_pane.view()->restoreSelection(selected);
        }
    }
}

void RegisterRowPlacement::handleContextDidChange(const Notification& n) {
    const QVariantList inserted = n.userInfo.value(ObjectContext::InsertedObjectsKey).toList();
    const QVariantList updated = n.userInfo.value(ObjectContext::UpdatedObjectsKey).toList();
    const QVariantList deleted = n.userInfo.value(ObjectContext::DeletedObjectsKey).toList();
    // Past a few hundred objects the walks start again from the top once rather than row by row.
    m_placingInBulk = inserted.size() + updated.size() + deleted.size() > 256;
    bool treeChanged = false;
    // The objects whose rows may now stand elsewhere: every changed row, group and leg of a changed entry.
    QList<ManagedObject*> changed;
    bool groups = false;
    auto noteChanged = [&](ManagedObject* o) {
        if (m_pane.isTransactionRowObject(o)) {
            changed.append(o);
        } else if (isGroupObject(o)) {
            changed.append(o);
            groups = true;
        } else if (auto* entry = dynamic_cast<JournalEntry*>(o)) {
            // Only legs that are rows of this view: the scheduled and memorized views show no ledger leg.
            for (LedgerTransaction* leg : entry->transactions())
                if (m_pane.isTransactionRowObject(leg))
                    changed.append(leg);
        } else if (auto* event = dynamic_cast<CalendarEvent*>(o)) {
            // A scheduled leg shows its event's series.
            for (ScheduledTransaction* leg : event->scheduledTransactions())
                if (m_pane.isTransactionRowObject(leg))
                    changed.append(leg);
        }
    };
    for (const QVariant& v : inserted) {
        ManagedObject* o = managed(v);
        if (!o)
            continue;
        noteChanged(o);
        if (auto* leg = dynamic_cast<LedgerTransaction*>(o); leg && leg->cleared())
            invalidateLedgerBalances(ClearedBalanceKey);
    }
    for (const QVariant& v : updated)
        if (ManagedObject* o = managed(v))
            noteChanged(o);
    const KeptSelection selected = m_pane.view() ? m_pane.view()->keptSelection() : KeptSelection();
    // Groups first, so that the rows find the containers they belong in; the live rows leave a deleted group's
    // row before it goes.
    if (groups)
        std::stable_partition(changed.begin(), changed.end(), [this](ManagedObject* o) { return isGroupObject(o); });
    // Sorted by balance, every row's figure changes with each row placed: the rows go in by the figures they had,
    // and the whole sort below puts them where the new figures say, once for the change.
    const bool resorts = m_pane.sortsByBalance() && m_pane.shouldReinsertObjects();
    // Under the books' own session (an import) a large change, and every change after it until the sort it owes
    // is done, goes in unsorted under any sort: the rows are not drawn until the session ends, and one sort then
    // places them all.
    const bool unsorted = !m_tree->sortKeyPaths().isEmpty() && m_pane.shouldReinsertObjects() && m_pane.view() &&
                          ((heldByItsBooks() && m_placingInBulk) || isSortHeld());
    struct Unsorted {
        bool& flag;
        Unsorted(bool& f, bool on) : flag(f) { flag = on; }
        ~Unsorted() { flag = false; }
    } placingUnsorted(m_placingUnsorted, unsorted);
    // Many rows of such a change go in at the ends of their containers, unsearched.
    ResortHold hold(m_pane, *m_tree, resorts,
                    ((resorts && m_placingInBulk) || unsorted) && !m_tree->isInsertingInBulk());
    // Past a few hundred objects the rows' redraws wait for the end of the change, where a reload makes them moot;
    // under a modal session (an import) the rows draw once it ends.
    if (m_placingInBulk)
        m_heldRedraws.emplace();
    if ((m_placingInBulk || unsorted) && m_pane.view() && heldByItsBooks())
        m_pane.view()->holdDrawingWhileModal();
    struct ForgetRedraws {
        std::optional<std::vector<OutlineItemPtr>>& held;
        ~ForgetRedraws() { held.reset(); }
    } forget{m_heldRedraws};
    QSet<ManagedObject*> placed;
    bool followed = false;
    auto place = [&](ManagedObject* o) {
        if (!o->isDeleted() && !placed.contains(o)) {
            placed.insert(o);
            followed = placeRow(o) || followed;
        }
    };
    for (ManagedObject* o : std::as_const(changed))
        place(o);
    // Past a few hundred objects the rows that stand alone go together at the end, each list rebuilt once (an
    // undone import takes thousands of rows away).
    QVariantList leaving;
    for (const QVariant& v : deleted) {
        ManagedObject* o = managed(v);
        if (!o)
            continue;
        OutlineItem* item =
            m_pane.isTransactionRowObject(o) || dynamic_cast<GenericGroup*>(o) ? m_pane.itemFor(o) : nullptr;
        if (item && m_placingInBulk && item->numberOfItems() == 0 && item->container() == m_tree->virtualRoot()) {
            leaving.append(v);
            treeChanged = true;
        } else if (item) {
            // Rows still in the books that stood under it are placed anew by their own values.
            QList<ManagedObject*> stayed;
            for (const OutlineItemPtr& child : item->items())
                if (ManagedObject* c = managed(child->object()); c && !c->isDeleted())
                    stayed.append(c);
            invalidateBalancesAfter(item);
            const OutlineItemPtr container = item->container() ? item->container()->pointer() : nullptr;
            m_tree->removeObject(v);
            treeChanged = true;
            for (ManagedObject* c : std::as_const(stayed)) {
                placed.remove(c);
                place(c);
            }
            if (container && container->rootContainer() && m_pane.shouldReinsertObjects() && !m_placingUnsorted &&
                !m_tree->sortKeyPaths().isEmpty())
                followed = placeGroupsFrom(container.get()) || followed;
        } else if (m_pane.dateRange() && m_pane.isTransactionRowObject(o))
            m_openingMayChange = true; // a leg kept out by the range may have counted in the opening balance
        if (o == m_pane.memorizer().suggestion())
            m_pane.memorizer().setSuggestion(nullptr);
        if (auto* leg = dynamic_cast<LedgerTransaction*>(o); leg && leg->clearedDate().isValid())
            invalidateLedgerBalances(ClearedBalanceKey);
    }
    if (!leaving.isEmpty())
        m_tree->removeObjects(leaving);
    const bool openingChanged = std::exchange(m_openingMayChange, false);
    if ((std::exchange(m_placingInBulk, false) && (followed || treeChanged)) || openingChanged)
        m_tree->invalidateAllRunningBalances(nullptr);
    // Sorted by balance, a changed row moves the balances of the rows after it in date order, and those rows with
    // them.
    if (unsorted && heldByItsBooks()) {
        hold.release();
        holdSortWhileModal();
    } else if (unsorted) {
        // The session has ended: the rows need not wait for the next turn.
        hold.release();
        releaseHeldSort();
        m_tree->sort();
        followed = true;
    } else if (hold.release() || (resorts && (!placed.isEmpty() || treeChanged))) {
        m_tree->sort();
        followed = true;
    }
    // Rows placed unsorted are drawn by the reload after the sort they wait for.
    redrawHeld(refreshAfterTreeChange(treeChanged || followed) || unsorted);
    // Rows that came, went or moved leave the selection with its rows' items, not with the row numbers they had.
    if (m_pane.view() && (followed || (treeChanged && m_pane.notificationsShouldReloadViews())))
        m_pane.view()->restoreSelection(selected);
}

bool RegisterRowPlacement::isGroupObject(ManagedObject* object) const {
    static const QString entities[] = {QStringLiteral("LedgerTransactionGroup"),
                                       QStringLiteral("TemplateTransactionGroup"),
                                       QStringLiteral("ScheduledTransactionGroup")};
    return dynamic_cast<GenericGroup*>(object) && object->entity()->name() == entities[m_pane.ledgerViewType()];
}

void RegisterRowPlacement::invalidateBalancesAfter(OutlineItem* item) {
    // The row that takes its place in the walk when the item leaves.
    for (OutlineItem* i = item; i && i != m_tree.get(); i = i->container()) {
        OutlineItem* container = i->container();
        const qsizetype index = container ? container->indexOfItem(i) : -1;
        if (index >= 0 && index + 1 < container->numberOfItems()) {
            invalidateBalancesBelow(container->itemAtIndex(index + 1).get());
            return;
        }
    }
    // The last row: only the sums of the groups above it change.
    if (item->container() != m_tree->virtualRoot() && !m_placingInBulk)
        m_tree->invalidateAllRunningBalances(nullptr);
}

void RegisterRowPlacement::invalidateBalancesBelow(OutlineItem* item) {
    // The figures from the row on change when a row comes, goes or moves there.
    if (m_placingInBulk)
        return;
    for (const QString& key : {BalanceKey, ClearedBalanceKey, CurrentBalanceKey})
        if (isLedgerView() || key == BalanceKey)
            m_tree->invalidateRunningBalance(key, item);
}

bool RegisterRowPlacement::placeRow(ManagedObject* object) {
    const QVariant value = objectValue(object);
    const bool group = isGroupObject(object);
    OutlineItemPtr item = m_tree->itemForObject(value);
    const bool ofShownAccount =
        m_pane.isShownAccount(managed(RegisterColumn::keyPathValue(object, LedgerTransaction::Key::account)));
    // The date range keeps out the rows dated outside it, whatever brought them; groups are never kept out, and
    // the row being typed stays until its typing is done.
    const bool shown = ofShownAccount && (group || m_pane.admitsByDate(object) || m_pane.isRowBeingEntered(object));
    // Kept out by the range, a leg of a shown account may count in the opening balance.
    if (ofShownAccount && !shown)
        m_openingMayChange = true;
    if (!item) {
        if (!shown)
            return false;
        item = m_tree->addObject(value, group);
        if (!item)
            return false;
        if (!group)
            invalidateBalancesBelow(item.get());
        showGroupsEmptiedAbove(item.get());
        // A group sorts by its members' values: a member coming back may move the groups above it.
        if (placesGroups())
            placeGroupsFrom(item->container());
        return true;
    }
    if (!shown) {
        const OutlineItemPtr left = item->container() ? item->container()->pointer() : nullptr;
        invalidateBalancesAfter(item.get());
        m_tree->removeObject(value);
        if (left && left->rootContainer() && placesGroups())
            placeGroupsFrom(left.get());
        return true;
    }
    redraw(item);
    bool moved = false;
    // Its group: the group's row, or the root when the group has none.
    const QVariant parent = RegisterColumn::keyPathValue(object, m_pane.currentGroupKeyPath());
    OutlineItem* target = m_tree->virtualRoot();
    if (ManagedObject* g = managed(parent))
        if (OutlineItem* groupItem = m_pane.itemFor(g))
            target = groupItem;
    OutlineItemPtr left;
    if (item->container() != target && target != item.get() && !item->containsItem(target)) {
        if (item->container())
            left = item->container()->pointer();
        invalidateBalancesAfter(item.get());
        item->moveToContainer(target);
        invalidateBalancesBelow(item.get());
        moved = true;
    }
    // The changed keys are not known: the row moves when it is out of its sorted place. Commands that place
    // their rows themselves (drops, grouping) turn this off while they run.
    if (!item->container() || !m_pane.shouldReinsertObjects() || m_tree->sortKeyPaths().isEmpty() || m_placingUnsorted)
        return moved;
    moved = placeIfOutOfOrder(item) || moved;
    // A group sorts by its members' values: the groups the row left and stands in may stand elsewhere now.
    if (left)
        moved = placeGroupsFrom(left.get()) || moved;
    return placeGroupsFrom(item->container()) || moved;
}

void RegisterRowPlacement::showGroupsEmptiedAbove(OutlineItem* row) {
    // A group the date range left without rows was hidden for that: the first row to come back shows it again.
    for (OutlineItem* group = row->container();
         group && group != m_tree->virtualRoot() && registercolumn::isGroupRow(*group) && group->hidden() &&
         group->numberOfItems() == 1;
         group = group->container()) {
        group->setHidden(false);
        if (auto* g = objectAs<GenericGroup>(group->object()); g && g->expanded() && m_pane.view())
            m_pane.view()->expandItem(group);
    }
}

bool RegisterRowPlacement::placesGroups() const {
    return m_pane.shouldReinsertObjects() && !m_tree->sortKeyPaths().isEmpty() && !m_placingUnsorted;
}

bool RegisterRowPlacement::placeIfOutOfOrder(const OutlineItemPtr& item) {
    OutlineItem* container = item->container();
    if (!container)
        return false;
    const qsizetype index = container->indexOfItem(item.get());
    const OutlineItemPtr before = index > 0 ? container->itemAtIndex(index - 1) : nullptr;
    const OutlineItemPtr after = index + 1 < container->numberOfItems() ? container->itemAtIndex(index + 1) : nullptr;
    m_tree->discardCachedSortValues();
    if ((before && before->compare(*item) > 0) || (after && item->compare(*after) > 0)) {
        invalidateBalancesAfter(item.get());
        placeSorted(item);
        invalidateBalancesBelow(item.get());
        return true;
    }
    return false;
}

bool RegisterRowPlacement::placeGroupsFrom(OutlineItem* row) {
    bool moved = false;
    for (OutlineItem* group = row; group && group->container() && group != m_tree->virtualRoot();
         group = group->container()) {
        if (!registercolumn::isGroupRow(*group))
            break;
        moved = placeIfOutOfOrder(group->pointer()) || moved;
    }
    return moved;
}

void RegisterRowPlacement::rowEditDidEnd(ManagedObject* object) {
    // A row typed outside the date range leaves once its typing is done.
    if (!object || object->isDeleted() || !m_pane.isTransactionRowObject(object) || m_pane.admitsByDate(object) ||
        m_pane.isRowBeingEntered(object))
        return;
    const KeptSelection selected = m_pane.view() ? m_pane.view()->keptSelection() : KeptSelection();
    const bool changed = placeRow(object);
    if (std::exchange(m_openingMayChange, false) || changed)
        m_tree->invalidateAllRunningBalances(nullptr);
    refreshAfterTreeChange(changed);
    if (changed && m_pane.view())
        m_pane.view()->restoreSelection(selected);
}

bool RegisterRowPlacement::refreshAfterTreeChange(bool treeChanged) {
    if (!m_pane.notificationsShouldReloadViews() || !m_pane.view() || !treeChanged)
        return false;
    m_pane.reloadOutlineView();
    m_pane.captions().refreshStatusBarCaption();
    return true;
}

void RegisterRowPlacement::redraw(const OutlineItemPtr& item) {
    if (m_heldRedraws)
        m_heldRedraws->push_back(item);
    else
        m_pane.redraw(item.get());
}

void RegisterRowPlacement::redrawHeld(bool reloaded) {
    // A reload draws every row: an import's slice would otherwise ask for each of its rows to be drawn again.
    std::optional<std::vector<OutlineItemPtr>> held = std::exchange(m_heldRedraws, std::nullopt);
    if (!held || reloaded)
        return;
    for (const OutlineItemPtr& item : *held)
        if (item->rootContainer())
            m_pane.redraw(item.get());
}

void RegisterRowPlacement::handleUndoManagerDidChange() {
    // An undo or redo may have taken the new row away: it is no longer the one addTransaction made.
    m_pane.commands().forgetNewRow();
    // The undo or redo is whole now: its rows are placed before the view shows them.
    if (ObjectContext* ctx = m_pane.context())
        ctx->processPendingChanges();
    if (m_pane.view())
        m_pane.view()->setSelectedItems({});
    m_tree->invalidateRunningBalance(BalanceKey);
    m_tree->invalidateRunningBalance(ClearedBalanceKey);
    m_tree->invalidateRunningBalance(CurrentBalanceKey);
    // Whatever the reload switch says; an edit the reload ends opens again.
    m_pane.reloadOutlineView();
}

} // namespace wf
