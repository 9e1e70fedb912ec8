/*
 * Hands both ends of an allocation to the shared manager, which queues each end's group; an end
 * that is null is skipped.
 */
#include "model/CapitalGainsLotAllocation.h"

#include "model/CapitalGainsManager.h"
#include "model/CapitalGainsObject.h"

namespace wf {

void CapitalGainsLotAllocation::invalidateEnds() const {
    for (CapitalGainsObject* end : {buyTransaction(), sellTransaction()})
        if (end)
            CapitalGainsManager::sharedCapitalGainsManager().invalidateCapitalGainsObject(
                end->capitalGainsManagedObject());
}

} // namespace wf
