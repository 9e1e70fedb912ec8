#pragma once

#include "model/LegGroup.h"

namespace wf {

class ScheduledTransaction;

// A group of an account's scheduled legs. Its account is stored whatever it was before and pushed to its
// sub-groups and legs from within the change; nothing is posted.
class ScheduledTransactionGroup : public LegGroup<ScheduledTransactionGroup, ScheduledTransaction,
                                                  GroupAccountChange::AlwaysPushed, Posting::None> {
    using Base =
        LegGroup<ScheduledTransactionGroup, ScheduledTransaction, GroupAccountChange::AlwaysPushed, Posting::None>;

public:
    struct Key : Base::Key {
        static inline const PropertyKey scheduledTransactionGroup{QStringLiteral("scheduledTransactionGroup")};
        static inline const PropertyKey scheduledTransactionGroups{QStringLiteral("scheduledTransactionGroups")};
        static inline const PropertyKey scheduledTransactions{QStringLiteral("scheduledTransactions")};
    };
    static inline const QString EntityName = QStringLiteral("ScheduledTransactionGroup");

    using Base::Base;

    ScheduledTransactionGroup* scheduledTransactionGroup() const { return parentGroup(); }
    void setScheduledTransactionGroup(ScheduledTransactionGroup* parent) { setParentGroup(parent); }
    QList<ScheduledTransactionGroup*> scheduledTransactionGroups() const { return groups(); }
    void setScheduledTransactionGroups(const QList<ScheduledTransactionGroup*>& groups) { setGroups(groups); }
    void addScheduledTransactionGroupsObject(ScheduledTransactionGroup* group) { addGroup(group); }
    void removeScheduledTransactionGroupsObject(ScheduledTransactionGroup* group) { removeGroup(group); }
    QList<ScheduledTransaction*> scheduledTransactions() const { return legs(); }
    void setScheduledTransactions(const QList<ScheduledTransaction*>& legs) { setLegs(legs); }
    void addScheduledTransactionsObject(ScheduledTransaction* leg) { addLeg(leg); }
    void removeScheduledTransactionsObject(ScheduledTransaction* leg) { removeLeg(leg); }

    // The base currency of the account's ledger, after a note that nothing should ask for it.
    Currency* baseCurrency() const;

private:
    friend Base;
    static const QString& parentKey() { return Key::scheduledTransactionGroup; }
    static const QString& groupsKey() { return Key::scheduledTransactionGroups; }
    static const QString& legsKey() { return Key::scheduledTransactions; }
};

} // namespace wf
