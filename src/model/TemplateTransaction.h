#pragma once

#include "model/PlannedLeg.h"

#include <QList>
#include <QString>
#include <memory>

namespace wf {

class AutobalanceCommand;
class Currency;
class LedgerAccount;

// One leg of a memorized transaction: a primary template holding the name and explanation, and its subordinate
// templates (parentTransaction) standing for the other legs. A primary is its own journal entry. Amounts are
// kept unrounded; balancing goes through AutobalanceCommand over the primary and its subordinates. Setters post
// no notifications.
class TemplateTransaction : public PlannedLeg {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key : PlannedLeg::Key {
        static inline const PropertyKey explanation{QStringLiteral("explanation")};
        static inline const PropertyKey type{QStringLiteral("type")};
        static inline const PropertyKey capitalGainsMethod{QStringLiteral("capitalGainsMethod")};
        static inline const PropertyKey subordinateTransactions{QStringLiteral("subordinateTransactions")};
        static inline const PropertyKey templateTransactionGroup{QStringLiteral("templateTransactionGroup")};
        // Derived.
        static inline const PropertyKey transactionType{QStringLiteral("transactionType")};
        static inline const PropertyKey balancingTransactions{QStringLiteral("balancingTransactions")};
    };
    static inline const QString EntityName = QStringLiteral("TemplateTransaction");

    static constexpr FourCharCode FirstInFirstOut = fourCC("CGFF");

    using PlannedLeg::PlannedLeg;

    QString explanation() const { return primitive<QString>(Key::explanation); }
    void setExplanation(const QString& explanation);
    // The transaction type; also answered as transactionType.
    FourCharCode type() const { return primitive<FourCharCode>(Key::type); }
    void setType(FourCharCode type);
    FourCharCode transactionType() const { return type(); }
    void setTransactionType(FourCharCode type) { setType(type); }
    FourCharCode capitalGainsMethod() const { return primitive<FourCharCode>(Key::capitalGainsMethod); }
    void setCapitalGainsMethod(FourCharCode method);
    TemplateTransaction* parentTransaction() const;
    void setParentTransaction(TemplateTransaction* parent);
    QList<TemplateTransaction*> subordinateTransactions() const;
    void setSubordinateTransactions(const QList<TemplateTransaction*>& templates);
    void addSubordinateTransactionsObject(TemplateTransaction* subordinate);
    void removeSubordinateTransactionsObject(TemplateTransaction* subordinate);

    // The currency of the template's own account.
    Currency* currency() const;
    // The primary: the parent, or the template itself.
    TemplateTransaction* journalEntry() const;
    // The subordinate templates.
    QList<TemplateTransaction*> balancingTransactions() const { return subordinateTransactions(); }

    std::unique_ptr<AutobalanceCommand> autobalanceCommand();
    TemplateTransaction* primaryTransaction();
    ManagedObject* primaryTransactionObject() override;
    QList<ManagedObject*> balancingTransactionObjects() override;
    bool balanced() override;
    double unassignedAmount() override;
    void autobalance() override;
    LedgerAccount* transferAccount() override;
    void setTransferAccount(LedgerAccount* account) override;
    QString transferAccountDescription() override;
    // A template with a parent is subordinate.
    bool subordinate() const override { return parentTransaction() != nullptr; }

    // Keys an entered leg has and a template does not: "date" and the ledger-only keys read as nothing and
    // setting them is ignored; any other unknown key raises.
    static const QStringList& ignoredKeys();
    void setNilValueForKey(const QString& key) override;
    QVariant valueForUndefinedKey(const QString& key) const override;
    void setValueForUndefinedKey(const QVariant& value, const QString& key) override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
