#pragma once

#include "platform/core/ModalDepth.h"

#include <QString>
#include <memory>
#include <vector>

namespace wf {

class OutlineBalanceWalk;
class OutlineController;
class OutlineControllerRunningBalanceDelegate;
class OutlineItem;

// The running balances of an outline tree: one time-sliced walk per balance key (one SliceTimer each), summing
// what the delegate gives for each item into a figure kept on the item under the key.
class OutlineRunningBalances {
public:
    // The tree walked, handed to the delegate with every question.
    explicit OutlineRunningBalances(OutlineController& tree);
    ~OutlineRunningBalances();

    OutlineControllerRunningBalanceDelegate* delegate() const { return m_delegate; }
    void setDelegate(OutlineControllerRunningBalanceDelegate* delegate) { m_delegate = delegate; }

    // A new entry for the key; a walk of it in progress stops. Starts no walk.
    void registerKey(const QString& key);
    bool isRegistered(const QString& key) const;
    bool isEmpty() const { return m_walks.empty(); }
    // Every key forgotten, its walk stopped with its timer.
    void removeAll();
    // Clears the item's figure at once and restarts the key's walk; an unknown key raises. With an item, after a
    // whole walk of only leaves that summed without a reset, the walk starts again at the item: the figures
    // before it are those a walk from the top would give. Tree changes and sorts always walk from the top.
    void invalidate(const QString& key, OutlineItem* item = nullptr);
    void invalidateAll(OutlineItem* item = nullptr);
    // The item's figures for every key cleared, restarting nothing.
    void clearFigures(OutlineItem& item);
    bool isWalking(const QString& key) const;
    // Whether the item's figure for the key is still to come from a walk restarted at a changed row above it, or
    // from a walk from the top not yet begun (its stored figure is then an old one).
    bool isPending(const QString& key, const OutlineItem& item) const;
    // One tick of the key's walk.
    void handleTimer(const QString& key);
    // While held, the walks wait with their figures pending: the rows are not in their order yet.
    void setHeld(bool held) { m_held = held; }
    bool isHeld() const { return m_held; }
    // The modal sessions the walks wait for: by default every one.
    void setModalScope(const ModalScope& scope);

private:
    OutlineBalanceWalk& walkForKey(const QString& key);
    void walkTick(OutlineBalanceWalk& walk);
    // Schedules a walk from a changed leaf when the figures before it hold; false: walk from the top.
    bool restartAt(OutlineBalanceWalk& walk, OutlineItem* item);
    // Readies a walk from its changed leaf and returns the leaf, or null for a walk from the top.
    std::shared_ptr<OutlineItem> startWalkAt(OutlineBalanceWalk& walk);

    OutlineController& m_tree;
    std::vector<std::unique_ptr<OutlineBalanceWalk>> m_walks;
    OutlineControllerRunningBalanceDelegate* m_delegate = nullptr;
    bool m_held = false;
    ModalScope m_scope;
};

} // namespace wf
