#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QList>

namespace wf {

class AccountingLibrary;
class Currency;
class LedgerAccount;

// A set of accounts kept in one base currency: the library's general ledger or a subsidiary one. An account
// added without a currency takes the base currency; changing the base currency makes every leg of the ledger
// recompute its money value. Nothing it sets posts.
class Ledger : public ManagedObject {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey comment{QStringLiteral("comment")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey userDescription{QStringLiteral("userDescription")};
        static inline const PropertyKey active{QStringLiteral("active")};
        static inline const PropertyKey ledgerType{QStringLiteral("ledgerType")};
        static inline const PropertyKey baseExchangeRate{QStringLiteral("baseExchangeRate")};
        static inline const PropertyKey baseCurrency{QStringLiteral("baseCurrency")};
        static inline const PropertyKey library{QStringLiteral("library")};
        static inline const PropertyKey accounts{QStringLiteral("accounts")};
    };

    static constexpr FourCharCode GeneralLedger = fourCC("GnLd");
    static constexpr FourCharCode SubsidiaryLedger = fourCC("SbLd");

    using ManagedObject::ManagedObject;

    static inline const QString EntityName = QStringLiteral("Ledger");

    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(Key::comment); }
    void setComment(const QString& comment);
    QString userDescription() const { return primitive<QString>(Key::userDescription); }
    void setUserDescription(const QString& description);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    bool active() const { return primitive<bool>(Key::active); }
    void setActive(bool active);
    FourCharCode ledgerType() const { return primitive<FourCharCode>(Key::ledgerType); }
    void setLedgerType(FourCharCode type);

    // Value of one unit of the base currency in the home currency.
    double baseExchangeRate() const { return primitive<double>(Key::baseExchangeRate); }
    void setBaseExchangeRate(double rate);
    Currency* baseCurrency() const;
    // Also brings baseExchangeRate up to date.
    void setBaseCurrency(Currency* currency);
    AccountingLibrary* library() const;
    void setLibrary(AccountingLibrary* library);

    QList<LedgerAccount*> accounts() const;
    void setAccounts(const QList<LedgerAccount*>& accounts);
    void addAccountsObject(LedgerAccount* account);
    void removeAccountsObject(LedgerAccount* account);

    void didSetAccounts(const QList<LedgerAccount*>& accounts);
    // An account without a currency gets the base currency.
    void didAddAccountsObject(LedgerAccount* account);
    void didSetBaseCurrency(Currency* previous);

    // A currency's exchange rate (in home units) expressed in units of this ledger's base currency:
    // rate(currency) / rate(base currency). The base currency counts 1.0 when it is the home currency, when
    // there is none, or when it has no rate; 0.0 for a null currency.
    double exchangeRateInBaseUnits(const Currency* currency) const;
    // Sets baseExchangeRate from the base currency: 1.0 for the home currency, else its rate when it has one.
    void updateBaseExchangeRate();

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
