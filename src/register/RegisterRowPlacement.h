#pragma once

#include "platform/core/NotificationCenter.h"
#include "uikit/OutlineItem.h"

#include <memory>
#include <optional>
#include <vector>

namespace wf {

class LedgerAccount;
class LedgerTransactionsViewController;
class ManagedObject;
class OutlineController;
class SliceTimer;

// How the register's rows follow the books. Rows come, go and move only here, once per coalesced change of the
// books, by the values they then have: every row that enters from outside the register's own editing (imports,
// undo and redo, pastes, drops, other windows, scheduled transactions entered) is placed by the one rule. A single
// value's change only redraws its row and restarts the running balances it touches.
class RegisterRowPlacement {
public:
    explicit RegisterRowPlacement(LedgerTransactionsViewController& pane);
    ~RegisterRowPlacement();
    RegisterRowPlacement(const RegisterRowPlacement&) = delete;
    RegisterRowPlacement& operator=(const RegisterRowPlacement&) = delete;

    // Follows the document's context and undo manager until stop().
    void observe();
    void stop() { m_observations.clear(); }

    // Takes the row out of its container and puts it back at its sorted place there.
    static void placeSorted(const OutlineItemPtr& item);
    // The row's typing ended: a row the date range keeps out leaves now.
    void rowEditDidEnd(ManagedObject* object);
    // Rows that came under the books' own session (an import) wait unsorted for its end, where the register is
    // sorted once: they are not drawn meanwhile. A sheet, alert or panel of any window holds none of this.
    bool isSortHeld() const;

private:
    bool isLedgerView() const;
    // A session of the books themselves (an import, a repair) is open.
    bool heldByItsBooks() const;
    void handleContextDidUpdate(const Notification& n);
    void rowDidChange(ManagedObject* object, const QString& key);
    void accountNameDidChange(LedgerAccount* account);
    void handleContextDidChange(const Notification& n);
    bool placeRow(ManagedObject* object);
    // Moves the row to its sorted place in its container when it stands out of order there.
    bool placeIfOutOfOrder(const OutlineItemPtr& item);
    // The same for the group row and each group above it.
    bool placeGroupsFrom(OutlineItem* row);
    void showGroupsEmptiedAbove(OutlineItem* row);
    // Whether rows are put in order now: sorted, reinserting, and not held unsorted.
    bool placesGroups() const;
    bool isGroupObject(ManagedObject* object) const;
    void invalidateBalancesBelow(OutlineItem* item);
    void invalidateBalancesAfter(OutlineItem* item);
    void handleUndoManagerDidChange();
    // Whether the view was reloaded.
    bool refreshAfterTreeChange(bool treeChanged);
    // Redraws the row now, or, while a large change of the books is placed, once it is placed, unless the view
    // is reloaded then anyway.
    void redraw(const OutlineItemPtr& item);
    void redrawHeld(bool reloaded);
    void invalidateLedgerBalances(const QString& key);
    // After a change of the object's value that counts in the balance.
    void invalidateBalanceForObject(const QString& key, ManagedObject* object);
    void holdSortWhileModal();
    // The held sort owes nothing more: its timer stops and the balances walk again.
    void releaseHeldSort();
    void endHeldSort();

    LedgerTransactionsViewController& m_pane;
    std::shared_ptr<OutlineController> m_tree;
    // Past a few hundred changed objects the walks start again from the top once rather than row by row.
    bool m_placingInBulk = false;
    // A leg kept out by the date range came, went or changed: the opening balance is summed again.
    bool m_openingMayChange = false;
    // The rows to redraw once the change being placed is in; held only while one is.
    std::optional<std::vector<OutlineItemPtr>> m_heldRedraws;
    // Fires once the books' own session has ended: the sort a large change under it left owed.
    std::unique_ptr<SliceTimer> m_heldSort;
    // Set while a change is placed with the sort held: no row is put in order then.
    bool m_placingUnsorted = false;
    std::vector<NotificationObservation> m_observations;
};

} // namespace wf
