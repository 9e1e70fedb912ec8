#pragma once

#include "model/LegGroup.h"

namespace wf {

class LedgerTransaction;

// A group of an account's entered legs. Moving it to another account moves its sub-groups and its legs
// (each leg re-derives its amounts); setting the same account again does nothing. Renaming, moving and
// re-parenting post updates.
class LedgerTransactionGroup : public LegGroup<LedgerTransactionGroup, LedgerTransaction,
                                               GroupAccountChange::PostedWhenChanged, Posting::Update> {
    using Base =
        LegGroup<LedgerTransactionGroup, LedgerTransaction, GroupAccountChange::PostedWhenChanged, Posting::Update>;

public:
    struct Key : Base::Key {
        static inline const PropertyKey transactionGroup{QStringLiteral("transactionGroup")};
        static inline const PropertyKey transactionGroups{QStringLiteral("transactionGroups")};
        static inline const PropertyKey transactions{QStringLiteral("transactions")};
    };
    static inline const QString EntityName = QStringLiteral("LedgerTransactionGroup");

    using Base::Base;

    LedgerTransactionGroup* transactionGroup() const { return parentGroup(); }
    void setTransactionGroup(LedgerTransactionGroup* parent) { setParentGroup(parent); }
    QList<LedgerTransactionGroup*> transactionGroups() const { return groups(); }
    void setTransactionGroups(const QList<LedgerTransactionGroup*>& groups) { setGroups(groups); }
    void addTransactionGroupsObject(LedgerTransactionGroup* group) { addGroup(group); }
    void removeTransactionGroupsObject(LedgerTransactionGroup* group) { removeGroup(group); }
    QList<LedgerTransaction*> transactions() const { return legs(); }
    void setTransactions(const QList<LedgerTransaction*>& legs) { setLegs(legs); }
    void addTransactionsObject(LedgerTransaction* leg) { addLeg(leg); }
    void removeTransactionsObject(LedgerTransaction* leg) { removeLeg(leg); }

    // The base currency of the account's ledger.
    Currency* baseCurrency() const { return ledgerBaseCurrency(); }

private:
    friend Base;
    static const QString& parentKey() { return Key::transactionGroup; }
    static const QString& groupsKey() { return Key::transactionGroups; }
    static const QString& legsKey() { return Key::transactions; }
};

} // namespace wf
