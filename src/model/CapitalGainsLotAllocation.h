#pragma once

namespace wf {

class CapitalGainsObject;

// How many units of one purchase (the lot) a sale took: stored allocations and the matching's planned ones.
class CapitalGainsLotAllocation {
public:
    virtual ~CapitalGainsLotAllocation() = default;

    virtual double units() const = 0;
    virtual void setUnits(double units) = 0;
    virtual CapitalGainsObject* buyTransaction() const = 0;
    virtual void setBuyTransaction(CapitalGainsObject* object) = 0;
    virtual CapitalGainsObject* sellTransaction() const = 0;
    virtual void setSellTransaction(CapitalGainsObject* object) = 0;

    // Queues the groups of both ends for matching: undo and redo restore an allocation without its hooks.
    void invalidateEnds() const;
};

} // namespace wf
