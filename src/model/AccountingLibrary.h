#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QList>

namespace wf {

class Budget;
class Calendar;
class CalendarDateRange;
class Currency;
class Journal;
class Ledger;
class LedgerAccount;
class Security;
class UserDefaultsValue;

// The root of a document's books. Besides its collections it answers which journal is the general journal,
// which ledger the general ledger and which currency the home currency; these are found from the members'
// flags and codes and then held (not owned) until they leave their collection. Moving the home currency
// rebases every exchange rate of the document and keeps each ledger's base rate current.
class AccountingLibrary : public ManagedObject {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey currencies{QStringLiteral("currencies")};
        static inline const PropertyKey ledgers{QStringLiteral("ledgers")};
        static inline const PropertyKey ledgerAccounts{QStringLiteral("ledgerAccounts")};
        static inline const PropertyKey defaultValues{QStringLiteral("defaultValues")};
        static inline const PropertyKey journals{QStringLiteral("journals")};
        static inline const PropertyKey generalJournal{QStringLiteral("generalJournal")};
        static inline const PropertyKey generalLedger{QStringLiteral("generalLedger")};
        static inline const PropertyKey homeCurrency{QStringLiteral("homeCurrency")};
        static inline const PropertyKey accounts{QStringLiteral("accounts")};
        static inline const PropertyKey budgets{QStringLiteral("budgets")};
        static inline const PropertyKey calendars{QStringLiteral("calendars")};
        static inline const PropertyKey dateRanges{QStringLiteral("dateRanges")};
        static inline const PropertyKey securities{QStringLiteral("securities")};
    };

    using ManagedObject::ManagedObject;

    static inline const QString EntityName = QStringLiteral("AccountingLibrary");

    QList<Currency*> currencies() const;
    // Replacing the set clears the home currency.
    void setCurrencies(const QList<Currency*>& currencies);
    void addCurrenciesObject(Currency* currency);
    // Removing the home currency clears it.
    void removeCurrenciesObject(Currency* currency);

    QList<Journal*> journals() const;
    // Replacing the set demotes the general journal, even when it stays in the set.
    void setJournals(const QList<Journal*>& journals);
    void addJournalsObject(Journal* journal);
    void removeJournalsObject(Journal* journal);

    QList<Ledger*> ledgers() const;
    // Replacing the set demotes the general ledger, even when it stays in the set.
    void setLedgers(const QList<Ledger*>& ledgers);
    void addLedgersObject(Ledger* ledger);
    void removeLedgersObject(Ledger* ledger);

    // A direct set of accounts that the program neither fills nor reads; accounts() goes through the ledgers.
    QList<LedgerAccount*> ledgerAccounts() const;
    void setLedgerAccounts(const QList<LedgerAccount*>& accounts);
    void addLedgerAccountsObject(LedgerAccount* account);
    void removeLedgerAccountsObject(LedgerAccount* account);

    // Collections whose setters do nothing beyond storing.
    QList<Budget*> budgets() const;
    void setBudgets(const QList<Budget*>& budgets);
    void addBudgetsObject(Budget* budget);
    void removeBudgetsObject(Budget* budget);
    QList<Calendar*> calendars() const;
    void setCalendars(const QList<Calendar*>& calendars);
    void addCalendarsObject(Calendar* calendar);
    void removeCalendarsObject(Calendar* calendar);
    QList<CalendarDateRange*> dateRanges() const;
    void setDateRanges(const QList<CalendarDateRange*>& ranges);
    void addDateRangesObject(CalendarDateRange* range);
    void removeDateRangesObject(CalendarDateRange* range);
    QList<Security*> securities() const;
    void setSecurities(const QList<Security*>& securities);
    void addSecuritiesObject(Security* security);
    void removeSecuritiesObject(Security* security);

    QList<UserDefaultsValue*> defaultValues() const;
    void setDefaultValues(const QList<UserDefaultsValue*>& values);
    void addDefaultValuesObject(UserDefaultsValue* value);
    void removeDefaultValuesObject(UserDefaultsValue* value);

    // Every account of every ledger of the library.
    QList<LedgerAccount*> accounts() const;

    // Never null: a library without a general journal (ledger) gets a new one in its collection. A new
    // document calls both once when it makes its library, so that reads never need to create.
    Journal* generalJournal();
    void setGeneralJournal(Journal* journal);
    Ledger* generalLedger();
    void setGeneralLedger(Ledger* ledger);
    // The same without creating: null when there is none. Key-value reads of "generalJournal" and
    // "generalLedger" answer these, so a window reading them changes nothing.
    Journal* findGeneralJournal() const;
    Ledger* findGeneralLedger() const;
    // Null when no currency is flagged home; never creates one.
    Currency* homeCurrency() const;
    // Moves the home flag and rebases every rate by old-home rate / new-home rate.
    void setHomeCurrency(Currency* currency);

    void didSetHomeCurrency(Currency* previous);
    // Every currency's rate becomes rate * (rate(from) / rate(to)), and to's 1.0; nothing when either is null
    // or to has no rate.
    void convertExchangeRatesFromCurrency(Currency* from, Currency* to);

    // The display name of a constant from the strings table "AccountingDocumentConstants", keyed by its
    // signed decimal text; that text itself when the table has no entry.
    static QString localisedStringForConstantValue(qint32 value);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }

private:
    mutable Journal* m_generalJournal = nullptr;
    mutable Ledger* m_generalLedger = nullptr;
    mutable Currency* m_homeCurrency = nullptr;
};

} // namespace wf
