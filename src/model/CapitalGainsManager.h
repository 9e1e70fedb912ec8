#pragma once

#include "model/CapitalGainsGroup.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/SliceTimer.h"

#include <map>
#include <memory>

namespace wf {

class LotAllocationOperation;
class ManagedObject;
class UndoManager;

// Recomputes realised gains by lot matching, later and in slices. Legs and investment details hand themselves
// over whenever a change can move a lot or a cost; the manager queues their group (one entry per group) and
// works the queue off in slices of 0.33 s on the event loop, or at once, in 30 s slices, for whoever needs the
// gains right away (saving, reports). One shared manager serves every open document.
//
// Groups are held by object serial with their context, and a context going away drops its entries first. A
// step that fails is logged with its group, the group is dropped and the work goes on with the others.
//
// Matching belongs to the undo step of the change that queued it: a group queued while its context records undo
// is finished before that step closes, its writes recorded in the step, so Undo and Redo put lots, allocations
// and gains back exactly and queue nothing. Groups queued without undo (a book opened, work paused) are matched
// without undo, in slices; they are finished before an undo or redo starts, so that never works on books whose
// gains are still owed.
class CapitalGainsManager {
public:
    static constexpr double ProcessingInterval = 0.33;
    static constexpr double DrainInterval = 30.0;
    // Times one group may be finished before the queue next runs empty.
    static constexpr int MaximumRounds = 100;

    struct Statistics {
        qint64 steps = 0;          // objects stepped
        qint64 groupsFinished = 0; // groups whose results were stored
        qint64 allocationsInserted = 0;
        qint64 allocationsDeleted = 0;
        qint64 failures = 0; // groups dropped after a failing step
    };

    CapitalGainsManager();
    virtual ~CapitalGainsManager();
    CapitalGainsManager(const CapitalGainsManager&) = delete;
    CapitalGainsManager& operator=(const CapitalGainsManager&) = delete;

    static CapitalGainsManager& sharedCapitalGainsManager();
    // Installs a manager (null: a new one) and answers the one it replaces, e.g. for a test.
    static std::unique_ptr<CapitalGainsManager> install(std::unique_ptr<CapitalGainsManager> manager);

    // Queues the object's group (a leg's or investment details'); other objects are ignored. Replaces a
    // group's operation under way, so a group that changes while it is matched is matched again from the start.
    // Nothing happens while calculations are disabled: the change is dropped, not deferred; nor while the
    // group's undo manager undoes or redoes, which restores the group's matching with the rest.
    virtual void invalidateCapitalGainsObject(ManagedObject* object);
    // Queues a group by its key, e.g. the group an object is leaving.
    virtual void invalidateCapitalGainsGroup(const CapitalGainsGroup& group);
    // Finishes all queued work before returning, in slices of 30 s.
    virtual void processPendingCapitalGainsObjects();
    // Works until the queue is empty or the budget (seconds) is spent; at least one step when anything is
    // queued. Answers whether the queue is empty.
    bool processWithInterval(double seconds);
    // One tick: a slice of 0.33 s; the timer stops when the queue is empty.
    void processTimer();
    // Works on the groups that changes recorded by the undo manager queued, into its open step, until none is
    // left or the budget (seconds) is spent: a long action in slices matches its lots in its own slices instead
    // of all at once as its step closes. Answers whether none is left.
    bool processGroupsWithUndo(const UndoManager* undo, double seconds);

    virtual void disableCapitalGainCalculations();
    // Raises when there was no disable to match.
    virtual void enableCapitalGainCalculations();
    virtual bool capitalGainCalculationsEnabled() const { return m_disabled == 0; }

    bool isTimerActive() const { return m_timer.isActive(); }
    qsizetype pendingGroupCount() const { return qsizetype(m_pending.size()); }
    bool isPending(const CapitalGainsGroup& group) const { return m_pending.count(group) != 0; }
    // Whether the group is queued to be matched within the undo step that queued it.
    bool isPendingWithUndo(const CapitalGainsGroup& group) const;
    // The operation under way for a group, or null (queued and not started, or not queued).
    const LotAllocationOperation* operationForGroup(const CapitalGainsGroup& group) const;
    const Statistics& statistics() const { return m_statistics; }
    void resetStatistics() { m_statistics = Statistics(); }

private:
    struct Pending {
        // Null until the group's first step.
        std::shared_ptr<LotAllocationOperation> operation;
        // Queued by a change that undo recorded: matched into the same step.
        bool withUndo = false;
    };
    using Queue = std::map<CapitalGainsGroup, Pending>;

    // One step of a queued group; answers whether the group is still queued.
    bool stepGroup(Queue::iterator entry);
    // Finishes the groups of an undo manager's contexts: those queued with undo, or all of them.
    void finishGroupsOf(const UndoManager* undo, bool withUndoOnly);
    // The same within a budget; answers whether none is left.
    bool finishGroupsOf(const UndoManager* undo, bool withUndoOnly, const SliceTimer::Budget* budget);
    void dropContext(const void* context);
    void dropFailedGroup(const CapitalGainsGroup& group, const QString& reason);

    Queue m_pending;
    // Groups finished since the queue was last empty.
    std::map<CapitalGainsGroup, int> m_rounds;
    SliceTimer m_timer;
    int m_disabled = 0;
    Statistics m_statistics;
    NotificationObservation m_teardown;
    NotificationObservation m_stepClosing;
    NotificationObservation m_willUndo;
    NotificationObservation m_willRedo;
};

} // namespace wf
