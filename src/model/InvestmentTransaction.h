#pragma once

#include "model/CapitalGainsObject.h"
#include "model/TransactionType.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QDateTime>

namespace wf {

class InvestmentLotAllocation;
class LedgerAccount;
class LedgerTransaction;
class Security;

// The investment details of a leg: the security traded, units, price, commission and fees, a split's figures
// and the further amounts of a brokerage statement. They set the leg's amount from the trade, take part in lot
// matching (a purchase is a lot, a sale is matched against earlier lots) and hand their group to the
// capital-gains manager on every change that can move a lot or a cost. Nothing is cached; no setter posts.
class InvestmentTransaction : public ManagedObject, public CapitalGainsObject {
public:
    static inline const QString EntityName = QStringLiteral("InvestmentTransaction");
    static constexpr FourCharCode FirstInFirstOut = fourCC("CGFF");

    using ManagedObject::ManagedObject;

    // Hook A: the leg's amount follows and the group is queued.
    double units() const;
    void setUnits(double units);
    double unitPrice() const;
    void setUnitPrice(double price);
    double commission() const;
    void setCommission(double commission);
    double fees() const;
    void setFees(double fees);
    double fractionalCash() const;
    void setFractionalCash(double cash);
    double denominator() const;
    void setDenominator(double denominator);
    FourCharCode capitalGainsMethod() const override;
    void setCapitalGainsMethod(FourCharCode method);
    // Hook B: units become 0, then as hook A.
    double oldUnits() const;
    void setOldUnits(double units);
    double newUnits() const;
    void setNewUnits(double units);
    // Hook C: the group is queued.
    double numerator() const;
    void setNumerator(double numerator);
    int investmentPositionType() const;
    void setInvestmentPositionType(int type);
    QDateTime purchaseDate() const;
    void setPurchaseDate(const QDateTime& date);
    // Null until a security is set. Setting another one queues the group it leaves and the one it joins.
    Security* security() const;
    void setSecurity(Security* security);

    // Always 0 for a split; the leg's gain leg is brought up to date whatever the value.
    double realizedGain() const override;
    void setRealizedGain(double gain) override;
    bool realizedGainNeedsUpdate() const override { return m_realizedGainNeedsUpdate; }
    void setRealizedGainNeedsUpdate(bool flag) override { m_realizedGainNeedsUpdate = flag; }

    // Further amounts, codes, flags, texts and dates of the trade: stored, nothing more.
    double doubleValue(const QString& key) const;
    void setDoubleValue(const QString& key, double value);
    int intValue(const QString& key) const;
    void setIntValue(const QString& key, int value);
    bool boolValue(const QString& key) const;
    void setBoolValue(const QString& key, bool value);
    QString text(const QString& key) const;
    void setText(const QString& key, const QString& value);
    QDateTime dateValue(const QString& key) const;
    void setDateValue(const QString& key, const QDateTime& value);

    LedgerTransaction* transaction() const;
    void setTransaction(LedgerTransaction* leg);
    ManagedObject* investment401kSource() const;
    void setInvestment401kSource(ManagedObject* source);
    // The leg's account, or null.
    LedgerAccount* account() const;
    // The leg's type; none without a leg.
    FourCharCode transactionType() const;
    bool isStockSplit() const { return transactionType() == TransactionType::StockSplit; }

    QList<InvestmentLotAllocation*> investmentLotAllocations() const;
    QList<InvestmentLotAllocation*> inverseInvestmentLotAllocations() const;

    // Derived values.
    QDateTime date() const override;
    double unitsPurchased() const override;
    void setUnitsPurchased(double units) override;
    double unitsSold() const override;
    void setUnitsSold(double units) override;
    double cashValue() const override;
    double bookValue() const override;
    void setBookValue(double value) override;
    double unitCost() override;
    bool allowsEditingUnitPrice() const;
    double availableUnits() const;
    double availableBookValue();
    double availableMarketValue() const;
    double unrealizedGain();
    // Sets the leg's amount from the cash value, keeping the leg's exchange rate, and clears the gain until the
    // lots are matched again, so that the amount and the gain leg always add up to the cash value.
    void updateTransactionAmount();

    // Lot matching.
    ManagedObject* capitalGainsManagedObject() override { return this; }
    QList<CapitalGainsLotAllocation*> lotAllocations() const override;
    QList<CapitalGainsLotAllocation*> inverseLotAllocations() const override;
    qsizetype lotAllocationCount() const override;
    QList<ManagedObject*> capitalGainsGroupObjects() const override;
    CapitalGainsGroup capitalGainsGroup() const override;
    // The group these details would be in with another account.
    CapitalGainsGroup capitalGainsGroup(LedgerAccount* account) const;
    CapitalGainsLotAllocation* newLotAllocationObject() override;
    void deleteLotAllocationObject(CapitalGainsLotAllocation* allocation) override;
    const DecimalBehavior* unitsBehaviour() const override;
    const DecimalBehavior* bookValueBehaviour() const override;
    void clearFormerSale() override;

    void prepareForDeletion() override;
    void willRestoreValueForKey(const QString& key) override;
    void didRestoreValueForKey(const QString& key) override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

private:
    // The rate at which the trade's proceeds are worth what its other legs pay or receive in other currencies;
    // the leg's own rate where none does.
    double proceedsRate(const LedgerTransaction& leg) const;
    void setTradeValue(const QString& key, double value);
    void setSplitValue(const QString& key, double value);
    void invalidate();
    double unitCost(int depth);

    bool m_realizedGainNeedsUpdate = false;
};

} // namespace wf
