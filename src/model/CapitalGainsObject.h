#pragma once

#include "model/CapitalGainsGroup.h"
#include "platform/core/FourCharCode.h"

#include <QDateTime>
#include <QList>

namespace wf {

class CapitalGainsLotAllocation;
class DecimalBehavior;
class ManagedObject;

// What lot matching needs of a holding bought in lots and sold later: investment details (units of a security)
// and foreign-currency legs (amounts of a currency). A purchase is a lot; a sale is matched against earlier lots
// and its book value and realised gain follow from the lots it took.
class CapitalGainsObject {
public:
    virtual ~CapitalGainsObject() = default;

    virtual ManagedObject* capitalGainsManagedObject() = 0;
    const ManagedObject* capitalGainsManagedObject() const {
        return const_cast<CapitalGainsObject*>(this)->capitalGainsManagedObject();
    }

    virtual QDateTime date() const = 0;
    virtual double unitsPurchased() const = 0;
    virtual void setUnitsPurchased(double units) = 0;
    virtual double unitsSold() const = 0;
    virtual void setUnitsSold(double units) = 0;
    virtual double bookValue() const = 0;
    virtual void setBookValue(double value) = 0;
    // The book value of a sale some of whose units only lots bought after it covered: those units keep the worth
    // they had when they left (the sale's book value had they stayed unmatched, valueWhenPaid), and the difference
    // is a realised gain.
    virtual void setBookValueCoveredLater(double value, double valueWhenPaid) {
        (void)valueWhenPaid;
        setBookValue(value);
    }
    virtual double cashValue() const = 0;
    // A split's cost may remove cyclic allocations on the way, hence not const.
    virtual double unitCost() = 0;
    virtual FourCharCode capitalGainsMethod() const = 0;
    virtual double realizedGain() const = 0;
    virtual void setRealizedGain(double gain) = 0;
    virtual bool realizedGainNeedsUpdate() const = 0;
    virtual void setRealizedGainNeedsUpdate(bool flag) = 0;

    // Allocations in which the object sells, and in which it is the lot bought.
    virtual QList<CapitalGainsLotAllocation*> lotAllocations() const = 0;
    virtual QList<CapitalGainsLotAllocation*> inverseLotAllocations() const = 0;
    virtual qsizetype lotAllocationCount() const = 0;

    // The objects that name the group (security and account, or the foreign-currency account), in order.
    virtual QList<ManagedObject*> capitalGainsGroupObjects() const = 0;
    virtual CapitalGainsGroup capitalGainsGroup() const = 0;
    // Every live object of the group, this one included when it belongs.
    QList<CapitalGainsObject*> fetchCapitalGainsObjects() const { return capitalGainsGroup().fetchObjects(); }

    // A new allocation in the object's context, with this object as its seller.
    virtual CapitalGainsLotAllocation* newLotAllocationObject() = 0;
    // Deletes the allocation and takes it from both its ends.
    virtual void deleteLotAllocationObject(CapitalGainsLotAllocation* allocation) = 0;

    // Units and book values are rounded at these behaviours' scales; null: no behaviour.
    virtual const DecimalBehavior* unitsBehaviour() const = 0;
    virtual const DecimalBehavior* bookValueBehaviour() const = 0;

    // The object sells nothing now but holds allocations from an earlier sale: they go and its gain is 0.
    virtual void clearFormerSale() = 0;

    // Whether the units a sale cannot match against lots are valued at the sale's own unit cost rather than at
    // nothing. Money spent beyond what an account held (an overdrawn foreign account, a card charged before it
    // is paid) has no cost of its own until money comes in; valued at nothing, its base amount would shrink and
    // move the entry's other legs, whose own lots would then move it again, without end.
    virtual bool valuesUnmatchedUnitsAtOwnCost() const { return false; }
    // The cost per unit of those unmatched units, given what the matched ones cost.
    virtual double unmatchedUnitCost(double matchedUnits, double matchedCost) {
        (void)matchedUnits;
        (void)matchedCost;
        return unitCost();
    }
};

} // namespace wf
