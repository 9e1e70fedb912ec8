#include "model/CapitalGainsManager.h"

#include "model/CapitalGainsObject.h"
#include "model/LotAllocationOperation.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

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
                 [this](const Notification& n) { dropContext(n.sender); }) {}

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
    // An operation under way is dropped: the group starts over from the books as they are then.
    m_pending[group] = nullptr;
    m_timer.start();
}

const LotAllocationOperation* CapitalGainsManager::operationForGroup(const CapitalGainsGroup& group) const {
    auto it = m_pending.find(group);
    return it == m_pending.end() ? nullptr : it->second.get();
}

bool CapitalGainsManager::processWithInterval(double seconds) {
    const SliceTimer::Budget budget(seconds);
    while (!m_pending.empty()) {
        auto entry = std::prev(m_pending.end());
        const CapitalGainsGroup group = entry->first;
        // Held here as well: a step may queue its own group again, which drops the queue's reference.
        std::shared_ptr<LotAllocationOperation> operation = entry->second;
        bool done = false;
        try {
            // Matching writes derived data: nothing of it goes on the undo stack.
            const UndoManager::Paused paused(group.context() ? group.context()->undoManager() : nullptr);
            if (!operation) {
                operation = std::make_shared<LotAllocationOperation>(group.fetchObjects());
                entry->second = operation;
            }
            done = operation->processNextObject();
        } catch (const std::exception& e) {
            dropFailedGroup(group, reasonOf(e));
            continue;
        } catch (...) {
            dropFailedGroup(group, QStringLiteral("not a std::exception"));
            continue;
        }
        if (!done) {
            ++m_statistics.steps;
        } else {
            ++m_statistics.groupsFinished;
            m_statistics.allocationsInserted += operation->allocationsInserted();
            m_statistics.allocationsDeleted += operation->allocationsDeleted();
            // Storing a group's results does not leave the group queued, even when the storing queued it.
            m_pending.erase(group);
            // Groups whose results keep queueing each other (through balanced entries) must not keep a save
            // from ever finishing.
            if (++m_rounds[group] > MaximumRounds && m_pending.erase(group)) {
                log::warning(QStringLiteral("The capital gains of %1 do not settle; matching stops after %2 rounds.")
                                 .arg(group.description())
                                 .arg(MaximumRounds));
            }
        }
        if (m_pending.empty() || budget.isSpent())
            break;
    }
    if (m_pending.empty())
        m_rounds.clear();
    return m_pending.empty();
}

void CapitalGainsManager::dropFailedGroup(const CapitalGainsGroup& group, const QString& reason) {
    ++m_statistics.failures;
    log::error(QStringLiteral("Capital gains of %1 could not be matched; the group is dropped: %2")
                   .arg(group.description(), reason));
    m_pending.erase(group);
}

void CapitalGainsManager::processTimer() {
    if (m_pending.empty() || processWithInterval(ProcessingInterval))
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
