#pragma once

#include <memory>

namespace wf {

class ManagedObject;

// Recomputes realised gains by lot matching, later and in slices. Legs and investment details hand
// themselves over whenever a change can move a lot or a cost; whoever needs the gains right away (saving,
// reports) finishes the queue first. One shared manager serves every open document.
class CapitalGainsManager {
public:
    virtual ~CapitalGainsManager() = default;

    // The installed manager; a CapitalGainsManagerStub until something else is installed.
    static CapitalGainsManager& sharedCapitalGainsManager();
    // Installs a manager (null puts the stub back) and answers the one it replaces.
    static std::unique_ptr<CapitalGainsManager> install(std::unique_ptr<CapitalGainsManager> manager);

    // Queues the group of a leg or of investment details for matching.
    virtual void invalidateCapitalGainsObject(ManagedObject* object) = 0;
    // Finishes all queued work before returning.
    virtual void processPendingCapitalGainsObjects() = 0;
    virtual void disableCapitalGainCalculations() = 0;
    virtual void enableCapitalGainCalculations() = 0;
    virtual bool capitalGainCalculationsEnabled() const = 0;
};

} // namespace wf
