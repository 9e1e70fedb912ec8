#pragma once

#include "model/TransactionBalancing.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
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
class TemplateTransaction : public ManagedObject, public TransactionBalancing {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const QString name = QStringLiteral("name");
        static inline const QString explanation = QStringLiteral("explanation");
        static inline const QString memo = QStringLiteral("memo");
        static inline const QString refNum = QStringLiteral("refNum");
        static inline const QString chequeNumber = QStringLiteral("chequeNumber");
        static inline const QString chequeAddressLines = QStringLiteral("chequeAddressLines");
        static inline const QString comments = QStringLiteral("comments");
        static inline const QString commentsData = QStringLiteral("commentsData");
        static inline const QString highlightColour = QStringLiteral("highlightColour");
        static inline const QString highlightColourData = QStringLiteral("highlightColourData");
        static inline const QString marked = QStringLiteral("marked");
        static inline const QString sortedIndex = QStringLiteral("sortedIndex");
        static inline const QString type = QStringLiteral("type");
        static inline const QString capitalGainsMethod = QStringLiteral("capitalGainsMethod");
        static inline const QString amount = QStringLiteral("amount");
        static inline const QString originalAmount = QStringLiteral("originalAmount");
        static inline const QString subordinateIndex = QStringLiteral("subordinateIndex");
        static inline const QString account = QStringLiteral("account");
        static inline const QString originalCurrency = QStringLiteral("originalCurrency");
        static inline const QString parentTransaction = QStringLiteral("parentTransaction");
        static inline const QString subordinateTransactions = QStringLiteral("subordinateTransactions");
        static inline const QString subaccount = QStringLiteral("subaccount");
        static inline const QString attachments = QStringLiteral("attachments");
        static inline const QString keywords = QStringLiteral("keywords");
        static inline const QString templateTransactionGroup = QStringLiteral("templateTransactionGroup");
        // Derived.
        static inline const QString transactionType = QStringLiteral("transactionType");
        static inline const QString doubleEntrySide = QStringLiteral("doubleEntrySide");
        static inline const QString currency = QStringLiteral("currency");
        static inline const QString balancingTransactions = QStringLiteral("balancingTransactions");
        static inline const QString journalEntry = QStringLiteral("journalEntry");
        static inline const QString date = QStringLiteral("date");
    };
    static inline const QString EntityName = QStringLiteral("TemplateTransaction");

    static constexpr FourCharCode Debit = fourCC("Dbit");
    static constexpr FourCharCode Credit = fourCC("Crdt");
    static constexpr FourCharCode NoSide = fourCC("None");
    static constexpr FourCharCode GenericType = fourCC("Gnrc");
    static constexpr FourCharCode FirstInFirstOut = fourCC("CGFF");

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QString explanation() const { return primitive<QString>(Key::explanation); }
    void setExplanation(const QString& explanation);
    QString memo() const { return primitive<QString>(Key::memo); }
    void setMemo(const QString& memo);
    QString refNum() const { return primitive<QString>(Key::refNum); }
    void setRefNum(const QString& refNum);
    QString chequeNumber() const { return primitive<QString>(Key::chequeNumber); }
    void setChequeNumber(const QString& number);
    QString chequeAddressLines() const { return primitive<QString>(Key::chequeAddressLines); }
    void setChequeAddressLines(const QString& lines);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    // The transaction type; also answered as transactionType.
    FourCharCode type() const { return primitive<FourCharCode>(Key::type); }
    void setType(FourCharCode type);
    FourCharCode transactionType() const { return type(); }
    void setTransactionType(FourCharCode type) { setType(type); }
    FourCharCode capitalGainsMethod() const { return primitive<FourCharCode>(Key::capitalGainsMethod); }
    void setCapitalGainsMethod(FourCharCode method);
    // Signed, positive debit; never rounded.
    double amount() const { return primitive<double>(Key::amount); }
    void setAmount(double amount);
    double originalAmount() const { return primitive<double>(Key::originalAmount); }
    // A value of the opposite sign to the amount is negated, with a warning.
    void setOriginalAmount(double amount);
    int subordinateIndex() const { return primitive<int>(Key::subordinateIndex); }
    void setSubordinateIndex(int index);

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);
    Currency* originalCurrency() const;
    void setOriginalCurrency(Currency* currency);
    TemplateTransaction* parentTransaction() const;
    void setParentTransaction(TemplateTransaction* parent);
    QList<TemplateTransaction*> subordinateTransactions() const;
    void setSubordinateTransactions(const QList<TemplateTransaction*>& templates);
    void addSubordinateTransactionsObject(TemplateTransaction* subordinate);
    void removeSubordinateTransactionsObject(TemplateTransaction* subordinate);

    // The currency of the template's own account.
    Currency* currency() const;
    FourCharCode doubleEntrySide() const;
    void setDoubleEntrySide(FourCharCode side);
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
