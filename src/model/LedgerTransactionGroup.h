#pragma once

#include "model/GenericGroup.h"

#include <QList>

namespace wf {

class Currency;
class LedgerAccount;
class LedgerTransaction;

// A group of an account's entered legs. Moving it to another account moves its sub-groups and its legs
// (each leg re-derives its amounts); setting the same account again does nothing. Renaming, moving and
// re-parenting post updates.
class LedgerTransactionGroup : public GenericGroup {
public:
    struct Key : GenericGroup::Key {
        static inline const QString account = QStringLiteral("account");
        static inline const QString transactionGroup = QStringLiteral("transactionGroup");
        static inline const QString transactionGroups = QStringLiteral("transactionGroups");
        static inline const QString transactions = QStringLiteral("transactions");
        static inline const QString currency = QStringLiteral("currency");
        static inline const QString baseCurrency = QStringLiteral("baseCurrency");
    };
    static inline const QString EntityName = QStringLiteral("LedgerTransactionGroup");

    using GenericGroup::GenericGroup;

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);
    void didSetAccount(LedgerAccount* oldAccount);

    LedgerTransactionGroup* transactionGroup() const;
    void setTransactionGroup(LedgerTransactionGroup* parent);
    QList<LedgerTransactionGroup*> transactionGroups() const;
    void setTransactionGroups(const QList<LedgerTransactionGroup*>& groups);
    void addTransactionGroupsObject(LedgerTransactionGroup* group);
    void removeTransactionGroupsObject(LedgerTransactionGroup* group);
    QList<LedgerTransaction*> transactions() const;
    void setTransactions(const QList<LedgerTransaction*>& legs);
    void addTransactionsObject(LedgerTransaction* leg);
    void removeTransactionsObject(LedgerTransaction* leg);

    // The account's currency.
    Currency* currency() const;
    // The base currency of the account's ledger.
    Currency* baseCurrency() const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

} // namespace wf
