/*
 * Keeps the member collections of a document's books and the three special members among them: the
 * general journal, the general ledger and the home currency. Which member is special is recorded
 * on the member itself, by its code or flag, and the library's pointers only cache the answer, so
 * each read checks the cached object and searches the collection again if it no longer fits.
 * Journals and ledgers share one set of templates, driven by a GeneralRole. Setters that replace
 * or remove members look up the special one first, change the collection, then take its mark away.
 * A change of home currency also rebases the exchange rates and updates the ledgers.
 */
#include "model/AccountingLibrary.h"

#include "model/Budget.h"
#include "model/Calendar.h"
#include "model/CalendarDateRange.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/Security.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/StringsTable.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"

namespace wf {

namespace {
// Elements that are not a T are dropped, and a value that cannot be read as a list gives an empty
// one, so writing such a value through a collection key empties the collection.
template <class T> QList<T*> fromObjectValues(const QVariant& value) {
    QList<T*> out;
    for (const QVariant& element : value.toList())
        if (T* member = objectAs<T>(element))
            out.append(member);
    return out;
}

// Key-value setting of a collection goes through the library's own setter, so its side effects run.
template <class T, class Setter> auto collectionSetter(Setter setter) {
    return [setter](AccountingLibrary& self, const QVariant& value) { (self.*setter)(fromObjectValues<T>(value)); };
}

auto collectionGetter(const QString& key) {
    return [key](const AccountingLibrary& self) { return QVariant(Notifying::objectValues(self.objectsForKey(key))); };
}

// What the general journal and the general ledger have in common.
template <class T> struct GeneralRole {
    // Member pointers, because Journal and Ledger name their code accessors differently; the
    // templates below reach the code only through these.
    FourCharCode (T::*code)() const;
    void (T::*setCode)(FourCharCode);
    FourCharCode general;
    FourCharCode subsidiary;
    QString collectionKey;
    QString entityName;
};
const GeneralRole<Journal> JournalRole{
    &Journal::journalType,      &Journal::setJournalType,         Journal::GeneralJournal,
    Journal::SubsidiaryJournal, AccountingLibrary::Key::journals, Journal::EntityName};
const GeneralRole<Ledger> LedgerRole{&Ledger::ledgerType,      &Ledger::setLedgerType,          Ledger::GeneralLedger,
                                     Ledger::SubsidiaryLedger, AccountingLibrary::Key::ledgers, Ledger::EntityName};

// The held object when it still belongs to the library and still carries its mark: undo, a delete or a direct
// edit of the mark may have changed either behind the library's back.
template <class T> bool stillHeld(const T* held, const AccountingLibrary* library, const GeneralRole<T>& role) {
    return held && !held->isDeleted() && held->template primitive<AccountingLibrary*>(T::Key::library) == library &&
           (held->*role.code)() == role.general;
}

// Besides returning the object, this refreshes the holder, which some callers use it for alone.
// When several members carry the general code, the first in collection order wins.
template <class T> T* findGeneral(const AccountingLibrary* library, T*& held, const GeneralRole<T>& role) {
    if (stillHeld(held, library, role))
        return held;
    // Cleared before the search, so a failed search does not leave a stale pointer behind.
    held = nullptr;
    for (ManagedObject* member : library->objectsForKey(role.collectionKey)) {
        T* candidate = static_cast<T*>(member);
        if ((candidate->*role.code)() == role.general) {
            held = candidate;
            return held;
        }
    }
    return nullptr;
}

// Creates an object only after the search has failed, so repeated calls return the same one as
// long as it keeps its place and code.
template <class T> T* generalOrNew(AccountingLibrary* library, T*& held, const GeneralRole<T>& role) {
    if (T* found = findGeneral(library, held, role))
        return found;
    T* made = library->managedObjectContext()->template insert<T>(role.entityName);
    (made->*role.setCode)(role.general);
    // The code is already set here, so whoever reacts to the new member sees it as general.
    library->addObjectForKey(role.collectionKey, made);
    held = made;
    return made;
}

// Demotes the old general object and promotes the given one, between the two change notices. With
// null, only the held object is demoted and the collection is not searched, so callers that clear
// the role must fill the holder first.
template <class T>
void makeGeneral(AccountingLibrary* library, T*& held, T* given, const GeneralRole<T>& role, const QString& key) {
    library->willChangeValueForKey(key);
    // Membership is not checked here, so an object that has just left the collection still loses
    // its general code.
    if (held && held != given && !held->isDeleted())
        (held->*role.setCode)(role.subsidiary);
    if (given) {
        // A general one found in the collection but never held (as after opening) must not stay general too.
        for (ManagedObject* member : library->objectsForKey(role.collectionKey)) {
            T* other = static_cast<T*>(member);
            if (other != given && (other->*role.code)() == role.general)
                (other->*role.setCode)(role.subsidiary);
        }
        (given->*role.setCode)(role.general);
    }
    held = given;
    library->didChangeValueForKey(key);
}
} // namespace

QList<Currency*> AccountingLibrary::currencies() const { return membersForKey<Currency>(Key::currencies); }

void AccountingLibrary::setCurrencies(const QList<Currency*>& currencies) {
    // Looked up before the members change, because a search of the new set could miss a home
    // currency that is no longer in it.
    Currency* previous = homeCurrency();
    setMembersForKey(Key::currencies, currencies);
    // Put back in the holder because a lookup during the replacement may have dropped it;
    // setHomeCurrency() then clears its flag even if it has left the set.
    m_homeCurrency = previous;
    setHomeCurrency(nullptr);
}

// Adding never moves the home currency: a newcomer that is already flagged becomes home only when
// homeCurrency() has no valid one held and its search reaches this one first.
void AccountingLibrary::addCurrenciesObject(Currency* currency) { addObjectForKey(Key::currencies, currency); }

void AccountingLibrary::removeCurrenciesObject(Currency* currency) {
    // Must be asked before the removal, since homeCurrency() accepts only a currency that still
    // belongs to the library.
    const bool wasHome = currency && homeCurrency() == currency;
    removeObjectForKey(Key::currencies, currency);
    if (wasHome) {
        // The currency is no longer a member, so setHomeCurrency() can reach it only through the
        // holder.
        m_homeCurrency = currency;
        setHomeCurrency(nullptr);
    }
}

QList<Journal*> AccountingLibrary::journals() const { return membersForKey<Journal>(Key::journals); }

void AccountingLibrary::setJournals(const QList<Journal*>& journals) {
    // Called to fill the holder, not for its result: a general journal that was never looked up,
    // as after opening, would otherwise keep its code when the set is replaced.
    findGeneral(this, m_generalJournal, JournalRole);
    setMembersForKey(Key::journals, journals);
    setGeneralJournal(nullptr);
}

void AccountingLibrary::addJournalsObject(Journal* journal) { addObjectForKey(Key::journals, journal); }

void AccountingLibrary::removeJournalsObject(Journal* journal) {
    // The lookup also fills the holder, through which setGeneralJournal(nullptr) then demotes the
    // removed journal.
    const bool wasGeneral = journal && findGeneral(this, m_generalJournal, JournalRole) == journal;
    removeObjectForKey(Key::journals, journal);
    if (wasGeneral)
        setGeneralJournal(nullptr);
}

QList<Ledger*> AccountingLibrary::ledgers() const { return membersForKey<Ledger>(Key::ledgers); }

void AccountingLibrary::setLedgers(const QList<Ledger*>& ledgers) {
    // Fills the holder for the demotion below, as in setJournals().
    findGeneral(this, m_generalLedger, LedgerRole);
    setMembersForKey(Key::ledgers, ledgers);
    setGeneralLedger(nullptr);
}

void AccountingLibrary::addLedgersObject(Ledger* ledger) { addObjectForKey(Key::ledgers, ledger); }

void AccountingLibrary::removeLedgersObject(Ledger* ledger) {
    // Asked while the ledger is still a member; afterwards the lookup would reject it.
    const bool wasGeneral = ledger && findGeneral(this, m_generalLedger, LedgerRole) == ledger;
    removeObjectForKey(Key::ledgers, ledger);
    if (wasGeneral)
        setGeneralLedger(nullptr);
}

QList<LedgerAccount*> AccountingLibrary::ledgerAccounts() const {
    return membersForKey<LedgerAccount>(Key::ledgerAccounts);
}
void AccountingLibrary::setLedgerAccounts(const QList<LedgerAccount*>& accounts) {
    setMembersForKey(Key::ledgerAccounts, accounts);
}
void AccountingLibrary::addLedgerAccountsObject(LedgerAccount* account) {
    addObjectForKey(Key::ledgerAccounts, account);
}
void AccountingLibrary::removeLedgerAccountsObject(LedgerAccount* account) {
    removeObjectForKey(Key::ledgerAccounts, account);
}

QList<Budget*> AccountingLibrary::budgets() const { return membersForKey<Budget>(Key::budgets); }
void AccountingLibrary::setBudgets(const QList<Budget*>& members) { setMembersForKey(Key::budgets, members); }
void AccountingLibrary::addBudgetsObject(Budget* budget) { addObjectForKey(Key::budgets, budget); }
void AccountingLibrary::removeBudgetsObject(Budget* budget) { removeObjectForKey(Key::budgets, budget); }

QList<Calendar*> AccountingLibrary::calendars() const { return membersForKey<Calendar>(Key::calendars); }
void AccountingLibrary::setCalendars(const QList<Calendar*>& members) { setMembersForKey(Key::calendars, members); }
void AccountingLibrary::addCalendarsObject(Calendar* calendar) { addObjectForKey(Key::calendars, calendar); }
void AccountingLibrary::removeCalendarsObject(Calendar* calendar) { removeObjectForKey(Key::calendars, calendar); }

QList<CalendarDateRange*> AccountingLibrary::dateRanges() const {
    return membersForKey<CalendarDateRange>(Key::dateRanges);
}
void AccountingLibrary::setDateRanges(const QList<CalendarDateRange*>& members) {
    setMembersForKey(Key::dateRanges, members);
}
void AccountingLibrary::addDateRangesObject(CalendarDateRange* range) { addObjectForKey(Key::dateRanges, range); }
void AccountingLibrary::removeDateRangesObject(CalendarDateRange* range) { removeObjectForKey(Key::dateRanges, range); }

QList<Security*> AccountingLibrary::securities() const { return membersForKey<Security>(Key::securities); }
void AccountingLibrary::setSecurities(const QList<Security*>& members) { setMembersForKey(Key::securities, members); }
void AccountingLibrary::addSecuritiesObject(Security* security) { addObjectForKey(Key::securities, security); }
void AccountingLibrary::removeSecuritiesObject(Security* security) { removeObjectForKey(Key::securities, security); }

QList<UserDefaultsValue*> AccountingLibrary::defaultValues() const {
    return membersForKey<UserDefaultsValue>(Key::defaultValues);
}
void AccountingLibrary::setDefaultValues(const QList<UserDefaultsValue*>& values) {
    setMembersForKey(Key::defaultValues, values);
}
void AccountingLibrary::addDefaultValuesObject(UserDefaultsValue* value) { addObjectForKey(Key::defaultValues, value); }
void AccountingLibrary::removeDefaultValuesObject(UserDefaultsValue* value) {
    removeObjectForKey(Key::defaultValues, value);
}

// Gathered afresh on each call, ledger by ledger in collection order.
QList<LedgerAccount*> AccountingLibrary::accounts() const {
    QList<LedgerAccount*> all;
    for (Ledger* ledger : ledgers())
        all += ledger->accounts();
    return all;
}

Journal* AccountingLibrary::generalJournal() { return generalOrNew(this, m_generalJournal, JournalRole); }

Journal* AccountingLibrary::findGeneralJournal() const { return findGeneral(this, m_generalJournal, JournalRole); }

void AccountingLibrary::setGeneralJournal(Journal* journal) {
    makeGeneral(this, m_generalJournal, journal, JournalRole, Key::generalJournal);
}

Ledger* AccountingLibrary::generalLedger() { return generalOrNew(this, m_generalLedger, LedgerRole); }

Ledger* AccountingLibrary::findGeneralLedger() const { return findGeneral(this, m_generalLedger, LedgerRole); }

void AccountingLibrary::setGeneralLedger(Ledger* ledger) {
    makeGeneral(this, m_generalLedger, ledger, LedgerRole, Key::generalLedger);
}

// Works like findGeneral(), with the home flag in place of a code. The holder is mutable so that
// this const read can refresh it.
Currency* AccountingLibrary::homeCurrency() const {
    Currency* held = m_homeCurrency;
    if (held && !held->isDeleted() && held->primitive<AccountingLibrary*>(Currency::Key::library) == this &&
        held->isHomeCurrency())
        return held;
    m_homeCurrency = nullptr;
    for (ManagedObject* member : objectsForKey(Key::currencies)) {
        auto* currency = static_cast<Currency*>(member);
        if (currency->isHomeCurrency()) {
            m_homeCurrency = currency;
            break;
        }
    }
    return m_homeCurrency;
}

void AccountingLibrary::setHomeCurrency(Currency* currency) {
    // The collection setters leave the leaving home currency in the holder so that it loses its flag here.
    Currency* previous = m_homeCurrency && !m_homeCurrency->isDeleted() && m_homeCurrency->isHomeCurrency()
                             ? m_homeCurrency
                             : homeCurrency();
    willChangeValueForKey(Key::homeCurrency);
    // The old flag goes before the new one is set, so passing the current home currency again
    // leaves it flagged.
    if (previous)
        previous->setIsHomeCurrency(false);
    if (currency)
        currency->setIsHomeCurrency(true);
    m_homeCurrency = currency;
    // Runs before the change is announced, so observers of the home currency already read the
    // rebased rates.
    didSetHomeCurrency(previous);
    didChangeValueForKey(Key::homeCurrency);
}

void AccountingLibrary::didSetHomeCurrency(Currency* previous) {
    // The new home is looked up again and not passed in. After a clear with no other flagged
    // member it is null, so the rates stay as they are, though the ledgers are still updated.
    convertExchangeRatesFromCurrency(previous, homeCurrency());
    // Home amounts are base amounts times the ledger's rate, so every ledger follows the new rates.
    for (Ledger* ledger : ledgers())
        ledger->updateBaseExchangeRate();
}

void AccountingLibrary::convertExchangeRatesFromCurrency(Currency* from, Currency* to) {
    if (!from || !to)
        return;
    const double toRate = to->exchangeRate();
    // Guards the division below; a zero rate leaves all rates untouched.
    if (toRate == 0.0)
        return;
    // Worked out before the loop, which may overwrite the rate of from. With from at 1.0 and to at
    // 1.25 the factor is 0.8: from becomes 0.8, and a third currency at 2.5 becomes 2.0.
    const double factor = from->exchangeRate() / toRate;
    // Covers members only, so a from that has left the collection still supplies the factor but
    // keeps its own rate.
    for (Currency* currency : currencies())
        if (currency != to)
            currency->setExchangeRate(currency->exchangeRate() * factor);
    // Set directly, because multiplying by the factor would give the old rate of from, which need
    // not be 1.0.
    to->setExchangeRate(1.0);
}

QString AccountingLibrary::localisedStringForConstantValue(qint32 value) {
    return localizedString(QString::number(value), QStringLiteral("AccountingDocumentConstants"));
}

// Built once, on the first call, on top of the table of ManagedObject. The keys listed are those
// whose setters do more than store members. The three special members use manual notification
// because makeGeneral() and setHomeCurrency() announce the change themselves.
const KeyValueTable& AccountingLibrary::staticKeyTable() {
    static const KeyTable<AccountingLibrary> table =
        KeyTable<AccountingLibrary>(&ManagedObject::staticKeyTable())
            .property(Key::generalJournal, &AccountingLibrary::findGeneralJournal,
                      &AccountingLibrary::setGeneralJournal, KeyNotification::Manual)
            .property(Key::generalLedger, &AccountingLibrary::findGeneralLedger, &AccountingLibrary::setGeneralLedger,
                      KeyNotification::Manual)
            .property(Key::homeCurrency, &AccountingLibrary::homeCurrency, &AccountingLibrary::setHomeCurrency,
                      KeyNotification::Manual)
            .property(Key::currencies, collectionGetter(Key::currencies),
                      collectionSetter<Currency>(&AccountingLibrary::setCurrencies), KeyNotification::Manual)
            .property(Key::journals, collectionGetter(Key::journals),
                      collectionSetter<Journal>(&AccountingLibrary::setJournals), KeyNotification::Manual)
            .property(Key::ledgers, collectionGetter(Key::ledgers),
                      collectionSetter<Ledger>(&AccountingLibrary::setLedgers), KeyNotification::Manual);
    return table;
}

} // namespace wf
