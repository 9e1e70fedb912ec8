/*
 * Keeps a planned allocation in plain members, so changing its units or ends touches no store and
 * queues no group. Both ends are borrowed pointers: the instruction never deletes them, and they
 * must outlive it.
 */
#pragma once

#include "model/CapitalGainsLotAllocation.h"

namespace wf {

// One allocation planned by the matching and not yet stored.
class CapitalGainsLotInstruction : public CapitalGainsLotAllocation {
public:
    // Starts with null ends and 0 units, for the setters to fill in.
    CapitalGainsLotInstruction() = default;
    CapitalGainsLotInstruction(CapitalGainsObject* buy, CapitalGainsObject* sell, double units)
        : m_buy(buy), m_sell(sell), m_units(units) {}

    double units() const override { return m_units; }
    void setUnits(double units) override { m_units = units; }
    CapitalGainsObject* buyTransaction() const override { return m_buy; }
    void setBuyTransaction(CapitalGainsObject* object) override { m_buy = object; }
    CapitalGainsObject* sellTransaction() const override { return m_sell; }
    void setSellTransaction(CapitalGainsObject* object) override { m_sell = object; }

private:
    CapitalGainsObject* m_buy = nullptr;
    CapitalGainsObject* m_sell = nullptr;
    double m_units = 0.0;
};

} // namespace wf
