#pragma once

#include "model/CapitalGainsLotAllocation.h"
#include "model/InvestmentTransaction.h"
#include "platform/store/ManagedObject.h"

namespace wf {

// A stored allocation between two InvestmentTransactions: units of the buyer's lot taken by the seller. Plain
// accessors, no notifications, nothing cached.
class InvestmentLotAllocation : public ManagedObject, public CapitalGainsLotAllocation {
public:
    static inline const QString EntityName = QStringLiteral("InvestmentLotAllocation");

    using ManagedObject::ManagedObject;

    double units() const override;
    void setUnits(double units) override;
    InvestmentTransaction* buyTransaction() const override;
    void setBuyTransaction(CapitalGainsObject* object) override;
    InvestmentTransaction* sellTransaction() const override;
    void setSellTransaction(CapitalGainsObject* object) override;

    // Undo and redo restore an allocation without hooks: its group is matched again.
    void willRestoreValueForKey(const QString& key) override;
    void didRestoreValueForKey(const QString& key) override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
