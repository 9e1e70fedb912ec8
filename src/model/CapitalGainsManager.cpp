#include "model/CapitalGainsManager.h"

#include "model/CapitalGainsObject.h"
#include "model/LotAllocationOperation.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoGroupClosing.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>
#include <optional>

namespace wf {

namespace {

std::unique_ptr<CapitalGainsManager>& installed() {
    static std::unique_ptr<CapitalGainsManager> manager = std::make_unique<CapitalGainsManager>();
    return manager;
}

QString reasonOf(const std::exception& e) {
    if (const auto* raised = dynamic_cast<const Exception*>(&e))
        return raised->reason();
    return QString::fromUtf8(e.what());
}

} // namespace

CapitalGainsManager::CapitalGainsManager()
    : m_timer([this] { processTimer(); }, "CapitalGainsManager::processTimer"),
      m_teardown(ObjectContext::WillGoAwayNotification, nullptr,
                 [this](const Notification& n) { dropContext(n.sender); }),
      m_stepClosing(UndoManagerWillCloseUndoGroupNotification, nullptr,
                    [this](const Notification& n) {
                        const auto* undo = static_cast<const UndoManager*>(n.sender);
                        // Only a whole step: a nested group closing leaves the work to its outermost group.
                        if (!m_pending.empty() && undo->groupingLevel() == 1)
                            finishGroupsOf(undo, true);
                    }),
      m_willUndo(UndoManager::WillUndoChangeNotification, nullptr,
                 [this](const Notification& n) {
                     if (!m_pending.empty())
                         finishGroupsOf(static_cast<const UndoManager*>(n.sender), false);
                 }),
      m_willRedo(UndoManager::WillRedoChangeNotification, nullptr, [this](const Notification& n) {
          if (!m_pending.empty())
              finishGroupsOf(static_cast<const UndoManager*>(n.sender), false);
      }) {}

CapitalGainsManager::~CapitalGainsManager() { m_timer.stop(); }

CapitalGainsManager& CapitalGainsManager::sharedCapitalGainsManager() { return *installed(); }

std::unique_ptr<CapitalGainsManager> CapitalGainsManager::install(std::unique_ptr<CapitalGainsManager> manager) {
    if (!manager)
        manager = std::make_unique<CapitalGainsManager>();
    std::swap(installed(), manager);
    return manager;
}

void CapitalGainsManager::invalidateCapitalGainsObject(ManagedObject* object) {
    if (m_disabled > 0 || !object)
        return;
    if (const auto* gains = dynamic_cast<const CapitalGainsObject*>(object))
        invalidateCapitalGainsGroup(gains->capitalGainsGroup());
}

void CapitalGainsManager::invalidateCapitalGainsGroup(const CapitalGainsGroup& group) {
    if (m_disabled > 0 || !group.context())
        return;
    const UndoManager* undo = group.context()->undoManager();
    // An undo or redo puts back what the step's matching wrote, with the rest of the step.
    if (undo && (undo->isUndoing() || undo->isRedoing()))
        return;
    // A group that did not settle waits until the queue has run empty: groups that keep queueing each other
    // (through the balanced entries they share) must not keep the work from ever ending.
    if (auto rounds = m_rounds.find(group); rounds != m_rounds.end() && rounds->second > MaximumRounds)
        return;
    Pending& pending = m_pending[group];
    // An operation under way is dropped: the group starts over from the books as they are then.
    pending.operation = nullptr;
    pending.withUndo = pending.withUndo || (undo && undo->isUndoRegistrationEnabled());
    m_timer.start();
}

bool CapitalGainsManager::isPendingWithUndo(const CapitalGainsGroup& group) const {
    auto it = m_pending.find(group);
    return it != m_pending.end() && it->second.withUndo;
}

const LotAllocationOperation* CapitalGainsManager::operationForGroup(const CapitalGainsGroup& group) const {
    auto it = m_pending.find(group);
    return it == m_pending.end() ? nullptr : it->second.operation.get();
}

bool CapitalGainsManager::stepGroup(Queue::iterator entry) {
    const CapitalGainsGroup group = entry->first;
    // Held here as well: a step may queue its own group again, which drops the queue's reference.
    std::shared_ptr<LotAllocationOperation> operation = entry->second.operation;
    UndoManager* undo = group.context() ? group.context()->undoManager() : nullptr;
    // Written into the step that queued the group while that step is open; otherwise past undo's reach.
    const bool recorded =
        entry->second.withUndo && undo && undo->groupingLevel() > 0 && undo->isUndoRegistrationEnabled();
    bool done = false;
    try {
        std::optional<UndoManager::Paused> paused;
        if (!recorded)
            paused.emplace(undo);
        if (!operation) {
            operation = std::make_shared<LotAllocationOperation>(group.fetchObjects());
            entry->second.operation = operation;
        }
        done = operation->processNextObject();
    } catch (const std::exception& e) {
        dropFailedGroup(group, reasonOf(e));
        return false;
    } catch (...) {
        dropFailedGroup(group, QStringLiteral("not a std::exception"));
        return false;
    }
    if (!done) {
        ++m_statistics.steps;
        return true;
    }
    ++m_statistics.groupsFinished;
    m_statistics.allocationsInserted += operation->allocationsInserted();
    m_statistics.allocationsDeleted += operation->allocationsDeleted();
    // Storing a group's results does not leave the group queued, even when the storing queued it.
    m_pending.erase(group);
    // Groups whose results keep queueing each other (through balanced entries) must not keep a save or a step
    // from ever finishing: past the bound the group is not queued again until the queue has run empty.
    if (++m_rounds[group] == MaximumRounds + 1) {
        m_pending.erase(group);
        log::warning(QStringLiteral("The capital gains of %1 do not settle; matching stops after %2 rounds.")
                         .arg(group.description())
                         .arg(MaximumRounds));
    }
    return false;
}

bool CapitalGainsManager::processWithInterval(double seconds) {
    const SliceTimer::Budget budget(seconds);
    while (!m_pending.empty()) {
        stepGroup(std::prev(m_pending.end()));
        if (m_pending.empty() || budget.isSpent())
            break;
    }
    if (m_pending.empty())
        m_rounds.clear();
    return m_pending.empty();
}

void CapitalGainsManager::finishGroupsOf(const UndoManager* undo, bool withUndoOnly) {
    finishGroupsOf(undo, withUndoOnly, nullptr);
}

bool CapitalGainsManager::processGroupsWithUndo(const UndoManager* undo, double seconds) {
    const SliceTimer::Budget budget(seconds);
    return finishGroupsOf(undo, true, &budget);
}

bool CapitalGainsManager::finishGroupsOf(const UndoManager* undo, bool withUndoOnly, const SliceTimer::Budget* budget) {
    auto belongs = [undo, withUndoOnly](const Queue::value_type& e) {
        return e.first.context() && e.first.context()->undoManager() == undo && (e.second.withUndo || !withUndoOnly);
    };
    bool done = false;
    for (;;) {
        auto found = std::find_if(m_pending.rbegin(), m_pending.rend(), belongs);
        if (found == m_pending.rend()) {
            done = true;
            break;
        }
        const CapitalGainsGroup group = found->first;
        // One group to its end before the next, as the slices do.
        bool spent = false;
        for (auto entry = std::prev(found.base()); stepGroup(entry);) {
            if (budget && budget->isSpent()) {
                spent = true;
                break;
            }
            entry = m_pending.find(group);
            if (entry == m_pending.end() || !belongs(*entry))
                break;
        }
        if (spent || (budget && budget->isSpent()))
            break;
    }
    if (m_pending.empty())
        m_rounds.clear();
    return done;
}

void CapitalGainsManager::dropFailedGroup(const CapitalGainsGroup& group, const QString& reason) {
    ++m_statistics.failures;
    log::error(QStringLiteral("Capital gains of %1 could not be matched; the group is dropped: %2")
                   .arg(group.description(), reason));
    m_pending.erase(group);
}

void CapitalGainsManager::processTimer() {
    if (m_pending.empty() || processWithInterval(SliceTimer::turnShare(ProcessingInterval)))
        m_timer.stop();
}

void CapitalGainsManager::processPendingCapitalGainsObjects() {
    while (!processWithInterval(DrainInterval)) {
    }
}

void CapitalGainsManager::disableCapitalGainCalculations() { ++m_disabled; }

void CapitalGainsManager::enableCapitalGainCalculations() {
    if (m_disabled < 1)
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Error: Illegal attempt to enable a CapitalGainsManager without a previous "
                                        "disable request."));
    --m_disabled;
}

void CapitalGainsManager::dropContext(const void* context) {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->first.context() == context)
            it = m_pending.erase(it);
        else
            ++it;
    }
    std::erase_if(m_rounds, [context](const auto& entry) { return entry.first.context() == context; });
    if (m_pending.empty())
        m_timer.stop();
}

} // namespace wf
