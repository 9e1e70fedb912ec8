#pragma once

#include "model/GenericGroup.h"

#include <QList>

namespace wf {

class Currency;
class LedgerAccount;
class ScheduledTransaction;

// A group of an account's scheduled legs. Its account is stored whatever it was before and pushed to its
// sub-groups and legs from within the change; nothing is posted.
class ScheduledTransactionGroup : public GenericGroup {
public:
    struct Key : GenericGroup::Key {
        static inline const QString account = QStringLiteral("account");
        static inline const QString scheduledTransactionGroup = QStringLiteral("scheduledTransactionGroup");
        static inline const QString scheduledTransactionGroups = QStringLiteral("scheduledTransactionGroups");
        static inline const QString scheduledTransactions = QStringLiteral("scheduledTransactions");
        static inline const QString currency = QStringLiteral("currency");
        static inline const QString baseCurrency = QStringLiteral("baseCurrency");
    };
    static inline const QString EntityName = QStringLiteral("ScheduledTransactionGroup");

    using GenericGroup::GenericGroup;

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);
    void didSetAccount(LedgerAccount* oldAccount);

    ScheduledTransactionGroup* scheduledTransactionGroup() const;
    void setScheduledTransactionGroup(ScheduledTransactionGroup* parent);
    QList<ScheduledTransactionGroup*> scheduledTransactionGroups() const;
    void setScheduledTransactionGroups(const QList<ScheduledTransactionGroup*>& groups);
    void addScheduledTransactionGroupsObject(ScheduledTransactionGroup* group);
    void removeScheduledTransactionGroupsObject(ScheduledTransactionGroup* group);
    QList<ScheduledTransaction*> scheduledTransactions() const;
    void setScheduledTransactions(const QList<ScheduledTransaction*>& legs);
    void addScheduledTransactionsObject(ScheduledTransaction* leg);
    void removeScheduledTransactionsObject(ScheduledTransaction* leg);

    // The account's currency.
    Currency* currency() const;
    // The base currency of the account's ledger, after a note that nothing should ask for it.
    Currency* baseCurrency() const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

} // namespace wf
