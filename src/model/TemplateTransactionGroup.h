#pragma once

#include "model/GenericGroup.h"

#include <QList>

namespace wf {

class Currency;
class LedgerAccount;
class TemplateTransaction;

// A group of an account's memorized transactions. Moving it to another account moves its sub-groups and its
// templates; setting the same account again does nothing; the move is posted.
class TemplateTransactionGroup : public GenericGroup {
public:
    struct Key : GenericGroup::Key {
        static inline const QString account = QStringLiteral("account");
        static inline const QString templateTransactionGroup = QStringLiteral("templateTransactionGroup");
        static inline const QString templateTransactionGroups = QStringLiteral("templateTransactionGroups");
        static inline const QString templateTransactions = QStringLiteral("templateTransactions");
        static inline const QString currency = QStringLiteral("currency");
        static inline const QString baseCurrency = QStringLiteral("baseCurrency");
    };
    static inline const QString EntityName = QStringLiteral("TemplateTransactionGroup");

    using GenericGroup::GenericGroup;

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);
    void didSetAccount(LedgerAccount* oldAccount);

    TemplateTransactionGroup* templateTransactionGroup() const;
    void setTemplateTransactionGroup(TemplateTransactionGroup* parent);
    QList<TemplateTransactionGroup*> templateTransactionGroups() const;
    void setTemplateTransactionGroups(const QList<TemplateTransactionGroup*>& groups);
    void addTemplateTransactionGroupsObject(TemplateTransactionGroup* group);
    void removeTemplateTransactionGroupsObject(TemplateTransactionGroup* group);
    QList<TemplateTransaction*> templateTransactions() const;
    void setTemplateTransactions(const QList<TemplateTransaction*>& legs);
    void addTemplateTransactionsObject(TemplateTransaction* leg);
    void removeTemplateTransactionsObject(TemplateTransaction* leg);

    // The account's currency.
    Currency* currency() const;
    // None: memorized transactions have no base amounts.
    Currency* baseCurrency() const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

} // namespace wf
