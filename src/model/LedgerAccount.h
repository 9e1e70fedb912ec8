#pragma once

#include "model/AccountType.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QList>

namespace wf {

class Currency;
class Ledger;
class LedgerTransaction;
class UserDefaultsValue;

// One account of a ledger. Its type decides its class, normal side, liquidity and title (AccountType).
// Changing its currency re-rates and rebalances every leg posted to it; changing its type to an equity-class
// type (equity, income, expense) moves it into its ledger's base currency. Only setName posts.
class LedgerAccount : public ManagedObject {
public:
    using ManagedObject::ManagedObject;

    static inline const QString EntityName = QStringLiteral("LedgerAccount");
    // Registers "AccountTypeValueTransformer" and "AccountClassValueTransformer" with the shared
    // ValueTransformerRegistry; the application calls it at start-up. Safe to call again.
    static void initializeValueTransformers();

    QString name() const { return primitive<QString>(QStringLiteral("name")); }
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(QStringLiteral("comment")); }
    void setComment(const QString& comment);
    QColor highlightColour() const { return primitive<QColor>(QStringLiteral("highlightColour")); }
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(QStringLiteral("marked")); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index);

    FourCharCode type() const { return primitive<FourCharCode>(QStringLiteral("type")); }
    void setType(FourCharCode type);
    QString accountDescription() const { return primitive<QString>(QStringLiteral("accountDescription")); }
    void setAccountDescription(const QString& text);
    QString accountCode() const { return primitive<QString>(QStringLiteral("accountCode")); }
    void setAccountCode(const QString& code);
    QString accountNumber() const { return primitive<QString>(QStringLiteral("accountNumber")); }
    void setAccountNumber(const QString& number);
    QString ofxBankID() const { return primitive<QString>(QStringLiteral("ofxBankID")); }
    void setOfxBankID(const QString& id);
    QString ofxBranchID() const { return primitive<QString>(QStringLiteral("ofxBranchID")); }
    void setOfxBranchID(const QString& id);
    QString ofxID() const { return primitive<QString>(QStringLiteral("ofxID")); }
    void setOfxID(const QString& id);

    Currency* currency() const;
    // Re-rates the legs when the new currency's rate differs from the old one's.
    void setCurrency(Currency* currency);
    Ledger* ledger() const;
    void setLedger(Ledger* ledger);
    LedgerAccount* parentAccount() const;
    void setParentAccount(LedgerAccount* parent);
    LedgerAccount* contraAccountFor() const;
    void setContraAccountFor(LedgerAccount* account);

    QList<LedgerAccount*> childAccounts() const;
    void setChildAccounts(const QList<LedgerAccount*>& accounts);
    void addChildAccountsObject(LedgerAccount* account);
    void removeChildAccountsObject(LedgerAccount* account);
    QList<LedgerAccount*> contraAccounts() const;
    void setContraAccounts(const QList<LedgerAccount*>& accounts);
    void addContraAccountsObject(LedgerAccount* account);
    void removeContraAccountsObject(LedgerAccount* account);
    QList<UserDefaultsValue*> defaultValues() const;
    void setDefaultValues(const QList<UserDefaultsValue*>& values);
    void addDefaultValuesObject(UserDefaultsValue* value);
    void removeDefaultValuesObject(UserDefaultsValue* value);
    // The legs posted to the account (inverse of the leg's "account").
    QList<LedgerTransaction*> transactions() const;
    void setTransactions(const QList<LedgerTransaction*>& transactions);
    void addTransactionsObject(LedgerTransaction* transaction);
    void removeTransactionsObject(LedgerTransaction* transaction);

    // Derived from type: AccountType::AssetClass, LiabilityClass, EquityClass, or 0 for an unknown type.
    FourCharCode accountClass() const { return AccountType::classOf(type()); }
    // Debit or Credit by class (expense accounts debit), swapped for a contra account; NoSide otherwise.
    FourCharCode defaultDoubleEntrySide() const;
    // 1 to 5 within the class; 0 for an unknown type.
    int liquidityLevel() const { return AccountType::liquidityLevel(type()); }
    // The number of ancestors.
    int nestingLevel() const;

    // Settings stored on the account, encoded by kind (UserDefaultsValue::objectValue). A null domain matches
    // records without a domain, as the settings of other objects do. Reading and writing use the same record.
    QVariant defaultValueForKey(const QString& key, const QString& domain) const;
    void setDefaultValue(const QVariant& value, const QString& key, const QString& domain);

    void didSetType(FourCharCode previous);
    void didSetCurrency(Currency* previous);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
    // By name (a missing name as the empty string), plain and case-sensitive.
    int compare(const ManagedObject* other) const override;
};

} // namespace wf
