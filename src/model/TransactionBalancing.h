#pragma once

#include <QList>
#include <QString>

namespace wf {

class LedgerAccount;
class ManagedObject;

// What the register asks of any leg of a split, entered, scheduled or memorized, to list, split and balance it
// with the same code: its primary leg, the legs that balance it, whether the split balances, the amount still
// without an account, balancing, and the transfer column.
class TransactionBalancing {
public:
    virtual ~TransactionBalancing() = default;

    // The split's primary leg.
    virtual ManagedObject* primaryTransactionObject() = 0;
    // The legs that balance this one: the primary for a subordinate leg, else the split's other legs.
    virtual QList<ManagedObject*> balancingTransactionObjects() = 0;
    virtual bool balanced() = 0;
    // The sum of the split's legs that have an account, in this leg's currency.
    virtual double unassignedAmount() = 0;
    // Makes the split sum to zero.
    virtual void autobalance() = 0;
    // The account of the single balancing leg; null with none or several.
    virtual LedgerAccount* transferAccount() = 0;
    virtual void setTransferAccount(LedgerAccount* account) = 0;
    // The transfer column's text: the account's name, or the number of accounts of a split.
    virtual QString transferAccountDescription() = 0;
    virtual bool subordinate() const = 0;

protected:
    TransactionBalancing() = default;
    TransactionBalancing(const TransactionBalancing&) = default;
    TransactionBalancing& operator=(const TransactionBalancing&) = default;
};

} // namespace wf
