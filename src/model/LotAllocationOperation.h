#pragma once

#include "model/CapitalGainsAvailableLot.h"
#include "model/CapitalGainsLotInstruction.h"
#include "model/CapitalGainsOperation.h"
#include "platform/core/FourCharCode.h"

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

namespace wf {

class DecimalBehavior;

// Matches the sales of one group against its lots, one object per step, in the group's processing order: a
// purchase becomes a lot (and waiting sales are retried), a sale is allocated by its method. Nothing is stored
// before the last step, which replaces the sellers' allocations where the plan differs and sets their book
// values. The group's objects stay valid while the operation lives: the manager drops it before their
// context goes away, and objects deleted meanwhile are skipped.
class LotAllocationOperation : public CapitalGainsOperation {
public:
    static constexpr FourCharCode FirstInFirstOut = fourCC("CGFF");
    static constexpr FourCharCode LastInFirstOut = fourCC("CGLF");
    static constexpr FourCharCode LowestCostFirst = fourCC("CGmG");
    static constexpr FourCharCode HighestCostFirst = fourCC("CGMG");
    // The scale of units and book values without a behaviour.
    static constexpr int DefaultScale = 7;
    // Posted by a sale's context at each match that leaves units of the sale without a lot, where the sale values
    // them at its own cost: "object" the sale's object, "units" the units unmatched (a double), "group" its
    // group's description.
    static inline const QString UnmatchedUnitsNotification = QStringLiteral("LotAllocationUnmatchedUnitsNotification");

    explicit LotAllocationOperation(const QList<CapitalGainsObject*>& objects);

    // Whether sales by the method are matched; a sale by any other keeps its allocations and book value.
    static bool isKnownMethod(FourCharCode method);

    bool processNextObject() override;
    // True when the sale's units are fully allocated, or its method is unknown.
    bool allocateObject(CapitalGainsObject* sale);
    // Nothing for an unknown method.
    std::optional<std::vector<CapitalGainsLotInstruction>>
    allocationInstructionsForObject(CapitalGainsObject* sale, double unitsNeeded, FourCharCode method);
    void processPendingInstructions();

    static bool shouldReplaceLotAllocations(const QList<CapitalGainsLotAllocation*>& stored,
                                            const std::vector<CapitalGainsLotInstruction>& instructions);
    // Units times each buyer's current unit cost; rounded at the behaviour's scale, halves away from zero.
    static double bookValueForLotAllocations(const QList<CapitalGainsLotAllocation*>& allocations,
                                             const DecimalBehavior* behavior);
    // What a sale's allocations as they stand give: its book value, and the worth its units had when they left.
    // The two differ where the sale values unmatched units at its own cost and lots bought after it (laterLots)
    // covered some of them: those units left at the sale's own cost, and came to cost what the later lots did.
    // Units no lot covers count at the sale's own cost and are told through UnmatchedUnitsNotification.
    struct SaleValue {
        double book = 0.0;
        double whenPaid = 0.0;
    };
    static SaleValue valueOfSale(CapitalGainsObject* sale, const std::vector<CapitalGainsObject*>& laterLots);
    // Earlier day first; on one day a purchase before a sale and the smaller of two sales first (a split
    // counts as a sale); the rest the same.
    static int compareCapitalGainsObjects(const CapitalGainsObject* a, const CapitalGainsObject* b);
    // Rounded at the scale, halves away from zero, in extended precision.
    static double roundAtScale(long double value, int scale);
    static int scaleOf(const DecimalBehavior* behavior);

    // For tests and benchmarks.
    const std::vector<CapitalGainsObject*>& objects() const { return m_objects; }
    const std::vector<CapitalGainsAvailableLot*>& availableLotsByDate() const { return m_lotsByDate; }
    const std::vector<CapitalGainsAvailableLot*>& availableLotsByPrice() const { return m_lotsByPrice; }
    const std::vector<CapitalGainsObject*>& unallocatedObjects() const { return m_unallocated; }
    const std::vector<CapitalGainsLotInstruction>* plannedInstructions(CapitalGainsObject* sale) const;
    // Objects stepped, and allocations written by the last step.
    qint64 steps() const { return m_steps; }
    qint64 allocationsInserted() const { return m_inserted; }
    qint64 allocationsDeleted() const { return m_deleted; }

private:
    void addLot(CapitalGainsObject* object);
    void retryWaitingSales();
    void removeLot(CapitalGainsAvailableLot* lot);

    std::vector<CapitalGainsObject*> m_objects;
    size_t m_next = 0;
    std::deque<CapitalGainsAvailableLot> m_lots;
    std::vector<CapitalGainsAvailableLot*> m_lotsByDate;
    std::vector<CapitalGainsAvailableLot*> m_lotsByPrice;
    std::unordered_map<CapitalGainsObject*, std::vector<CapitalGainsLotInstruction>> m_instructions;
    std::vector<CapitalGainsObject*> m_planOrder;
    std::vector<CapitalGainsObject*> m_unallocated;
    // For each sale that waited, the lots bought after it that it took units from.
    std::unordered_map<CapitalGainsObject*, std::vector<CapitalGainsObject*>> m_laterLots;
    qint64 m_steps = 0;
    qint64 m_inserted = 0;
    qint64 m_deleted = 0;
};

} // namespace wf
