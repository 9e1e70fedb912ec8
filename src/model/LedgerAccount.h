#pragma once

#include "foundation/MoneyValue.h"
#include "model/AccountType.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QList>
#include <optional>

namespace wf {

class AccountingLibrary;
class ChequeTemplate;
class Currency;
class Ledger;
class LedgerTransaction;
class UserDefaultsValue;

// One account of a ledger. Its type decides its class, normal side, liquidity and title (AccountType).
// Changing its currency re-rates and rebalances every leg posted to it; changing its type to an equity-class
// type (equity, income, expense) moves it into its ledger's base currency. Only setName posts.
class LedgerAccount : public ManagedObject {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey comment{QStringLiteral("comment")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey type{QStringLiteral("type")};
        static inline const PropertyKey accountClass{QStringLiteral("accountClass")};
        static inline const PropertyKey accountDescription{QStringLiteral("accountDescription")};
        static inline const PropertyKey accountCode{QStringLiteral("accountCode")};
        static inline const PropertyKey accountNumber{QStringLiteral("accountNumber")};
        static inline const PropertyKey ofxBankID{QStringLiteral("ofxBankID")};
        static inline const PropertyKey ofxBranchID{QStringLiteral("ofxBranchID")};
        static inline const PropertyKey ofxID{QStringLiteral("ofxID")};
        static inline const PropertyKey currency{QStringLiteral("currency")};
        static inline const PropertyKey ledger{QStringLiteral("ledger")};
        static inline const PropertyKey parentAccount{QStringLiteral("parentAccount")};
        static inline const PropertyKey childAccounts{QStringLiteral("childAccounts")};
        static inline const PropertyKey contraAccountFor{QStringLiteral("contraAccountFor")};
        static inline const PropertyKey contraAccounts{QStringLiteral("contraAccounts")};
        static inline const PropertyKey defaultValues{QStringLiteral("defaultValues")};
        static inline const PropertyKey transactions{QStringLiteral("transactions")};
        static inline const PropertyKey defaultDoubleEntrySide{QStringLiteral("defaultDoubleEntrySide")};
        static inline const PropertyKey liquidityLevel{QStringLiteral("liquidityLevel")};
        static inline const PropertyKey nestingLevel{QStringLiteral("nestingLevel")};
    };

    using ManagedObject::ManagedObject;

    static inline const QString EntityName = QStringLiteral("LedgerAccount");
    // Registers "AccountTypeValueTransformer" and "AccountClassValueTransformer" with the shared
    // ValueTransformerRegistry; the application calls it at start-up. Safe to call again.
    static void initializeValueTransformers();

    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(Key::comment); }
    void setComment(const QString& comment);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);

    FourCharCode type() const { return primitive<FourCharCode>(Key::type); }
    void setType(FourCharCode type);
    QString accountDescription() const { return primitive<QString>(Key::accountDescription); }
    void setAccountDescription(const QString& text);
    QString accountCode() const { return primitive<QString>(Key::accountCode); }
    void setAccountCode(const QString& code);
    QString accountNumber() const { return primitive<QString>(Key::accountNumber); }
    void setAccountNumber(const QString& number);
    QString ofxBankID() const { return primitive<QString>(Key::ofxBankID); }
    void setOfxBankID(const QString& id);
    QString ofxBranchID() const { return primitive<QString>(Key::ofxBranchID); }
    void setOfxBranchID(const QString& id);
    QString ofxID() const { return primitive<QString>(Key::ofxID); }
    void setOfxID(const QString& id);

    Currency* currency() const;
    // Re-rates the legs when the new currency's rate differs from the old one's.
    void setCurrency(Currency* currency);
    // The template its cheques print with; none in files from before templates were named by accounts.
    ChequeTemplate* chequeTemplate() const;
    void setChequeTemplate(ChequeTemplate* chequeTemplate);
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
    // The sums of the amounts (in the account's currency) and base-currency amounts of the live legs posted to
    // it, kept by the context as they change: read in constant time.
    Decimal keptAmountTotal() const;
    Decimal keptBaseCurrencyAmountTotal() const;
    // The live legs posted to it, counted by the context.
    qint64 keptTransactionCount() const;
    // The sum of its live legs' currencyAmount, added one after another as a report adds them, when the kept
    // figures give it exactly: every leg in a journal entry, none with an original currency, the ledger in the
    // given library (whose home currency the legs' entries give) at rate 1, and no amount with more places than
    // its currency rounds to. None otherwise, or when no leg is posted to it.
    std::optional<MoneyValue> keptCurrencyAmountTotal(const AccountingLibrary* library) const;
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
    // What is posted to the account goes whole with it: each leg's journal entry, with its legs in other
    // accounts, each scheduled leg's event and each memorized leg's transaction, so that no entry is left
    // unbalanced and no leg without an account. Part of the same deletion, so one undo brings all back.
    void prepareForDeletion() override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
    // By name (a missing name as the empty string), plain and case-sensitive.
    int compare(const ManagedObject* other) const override;
};

} // namespace wf
