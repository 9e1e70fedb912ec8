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
    static constexpr FourCharCode GeneralLedger = fourCC("GnLd");
    static constexpr FourCharCode SubsidiaryLedger = fourCC("SbLd");

    using ManagedObject::ManagedObject;

    static inline const QString EntityName = QStringLiteral("Ledger");

    QString name() const { return primitive<QString>(QStringLiteral("name")); }
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(QStringLiteral("comment")); }
    void setComment(const QString& comment);
    QString userDescription() const { return primitive<QString>(QStringLiteral("userDescription")); }
    void setUserDescription(const QString& description);
    QColor highlightColour() const { return primitive<QColor>(QStringLiteral("highlightColour")); }
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(QStringLiteral("marked")); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index);
    bool active() const { return primitive<bool>(QStringLiteral("active")); }
    void setActive(bool active);
    FourCharCode ledgerType() const { return primitive<FourCharCode>(QStringLiteral("ledgerType")); }
    void setLedgerType(FourCharCode type);

    // Value of one unit of the base currency in the home currency.
    double baseExchangeRate() const { return primitive<double>(QStringLiteral("baseExchangeRate")); }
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
