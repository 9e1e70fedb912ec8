#include "model/AccountingLibrary.h"

#include "model/Currency.h"
#include "model/Journal.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/StringsTable.h"
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"

namespace wf {

namespace {
const QString CurrenciesKey = QStringLiteral("currencies");
const QString JournalsKey = QStringLiteral("journals");
const QString LedgersKey = QStringLiteral("ledgers");
const QString LedgerAccountsKey = QStringLiteral("ledgerAccounts");
const QString DefaultValuesKey = QStringLiteral("defaultValues");
const QString LibraryKey = QStringLiteral("library");
const QString GeneralJournalKey = QStringLiteral("generalJournal");
const QString GeneralLedgerKey = QStringLiteral("generalLedger");
const QString HomeCurrencyKey = QStringLiteral("homeCurrency");

template <class T> QList<T*> membersAs(const QList<ManagedObject*>& objects) {
    QList<T*> out;
    out.reserve(objects.size());
    for (ManagedObject* o : objects)
        out.append(static_cast<T*>(o));
    return out;
}

template <class T> QList<ManagedObject*> asObjects(const QList<T*>& members) {
    return QList<ManagedObject*>(members.begin(), members.end());
}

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
    FourCharCode (T::*code)() const;
    void (T::*setCode)(FourCharCode);
    FourCharCode general;
    FourCharCode subsidiary;
    QString collectionKey;
    QString entityName;
};
const GeneralRole<Journal> JournalRole{
    &Journal::journalType, &Journal::setJournalType, Journal::GeneralJournal, Journal::SubsidiaryJournal,
    JournalsKey,           QStringLiteral("Journal")};
const GeneralRole<Ledger> LedgerRole{
    &Ledger::ledgerType, &Ledger::setLedgerType, Ledger::GeneralLedger, Ledger::SubsidiaryLedger,
    LedgersKey,          Ledger::EntityName};

// The held object when it still belongs to the library and still carries its mark: undo, a delete or a direct
// edit of the mark may have changed either behind the library's back.
template <class T> bool stillHeld(const T* held, const AccountingLibrary* library, const GeneralRole<T>& role) {
    return held && !held->isDeleted() && held->template primitive<AccountingLibrary*>(LibraryKey) == library &&
           (held->*role.code)() == role.general;
}

template <class T> T* findGeneral(AccountingLibrary* library, T*& held, const GeneralRole<T>& role) {
    if (stillHeld(held, library, role))
        return held;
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

template <class T> T* generalOrNew(AccountingLibrary* library, T*& held, const GeneralRole<T>& role) {
    if (T* found = findGeneral(library, held, role))
        return found;
    T* made = library->managedObjectContext()->template insert<T>(role.entityName);
    (made->*role.setCode)(role.general);
    library->addObjectForKey(role.collectionKey, made);
    held = made;
    return made;
}

template <class T>
void makeGeneral(AccountingLibrary* library, T*& held, T* given, const GeneralRole<T>& role, const QString& key) {
    library->willChangeValueForKey(key);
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

QList<Currency*> AccountingLibrary::currencies() const { return membersAs<Currency>(objectsForKey(CurrenciesKey)); }

void AccountingLibrary::setCurrencies(const QList<Currency*>& currencies) {
    Currency* previous = homeCurrency();
    setObjectsForKey(CurrenciesKey, asObjects(currencies));
    m_homeCurrency = previous;
    setHomeCurrency(nullptr);
}

void AccountingLibrary::addCurrenciesObject(Currency* currency) { addObjectForKey(CurrenciesKey, currency); }

void AccountingLibrary::removeCurrenciesObject(Currency* currency) {
    const bool wasHome = currency && homeCurrency() == currency;
    removeObjectForKey(CurrenciesKey, currency);
    if (wasHome) {
        m_homeCurrency = currency;
        setHomeCurrency(nullptr);
    }
}

QList<Journal*> AccountingLibrary::journals() const { return membersAs<Journal>(objectsForKey(JournalsKey)); }

void AccountingLibrary::setJournals(const QList<Journal*>& journals) {
    findGeneral(this, m_generalJournal, JournalRole);
    setObjectsForKey(JournalsKey, asObjects(journals));
    setGeneralJournal(nullptr);
}

void AccountingLibrary::addJournalsObject(Journal* journal) { addObjectForKey(JournalsKey, journal); }

void AccountingLibrary::removeJournalsObject(Journal* journal) {
    const bool wasGeneral = journal && findGeneral(this, m_generalJournal, JournalRole) == journal;
    removeObjectForKey(JournalsKey, journal);
    if (wasGeneral)
        setGeneralJournal(nullptr);
}

QList<Ledger*> AccountingLibrary::ledgers() const { return membersAs<Ledger>(objectsForKey(LedgersKey)); }

void AccountingLibrary::setLedgers(const QList<Ledger*>& ledgers) {
    findGeneral(this, m_generalLedger, LedgerRole);
    setObjectsForKey(LedgersKey, asObjects(ledgers));
    setGeneralLedger(nullptr);
}

void AccountingLibrary::addLedgersObject(Ledger* ledger) { addObjectForKey(LedgersKey, ledger); }

void AccountingLibrary::removeLedgersObject(Ledger* ledger) {
    const bool wasGeneral = ledger && findGeneral(this, m_generalLedger, LedgerRole) == ledger;
    removeObjectForKey(LedgersKey, ledger);
    if (wasGeneral)
        setGeneralLedger(nullptr);
}

QList<LedgerAccount*> AccountingLibrary::ledgerAccounts() const {
    return membersAs<LedgerAccount>(objectsForKey(LedgerAccountsKey));
}
void AccountingLibrary::setLedgerAccounts(const QList<LedgerAccount*>& accounts) {
    setObjectsForKey(LedgerAccountsKey, asObjects(accounts));
}
void AccountingLibrary::addLedgerAccountsObject(LedgerAccount* account) { addObjectForKey(LedgerAccountsKey, account); }
void AccountingLibrary::removeLedgerAccountsObject(LedgerAccount* account) {
    removeObjectForKey(LedgerAccountsKey, account);
}

QList<UserDefaultsValue*> AccountingLibrary::defaultValues() const {
    return membersAs<UserDefaultsValue>(objectsForKey(DefaultValuesKey));
}
void AccountingLibrary::setDefaultValues(const QList<UserDefaultsValue*>& values) {
    setObjectsForKey(DefaultValuesKey, asObjects(values));
}
void AccountingLibrary::addDefaultValuesObject(UserDefaultsValue* value) { addObjectForKey(DefaultValuesKey, value); }
void AccountingLibrary::removeDefaultValuesObject(UserDefaultsValue* value) {
    removeObjectForKey(DefaultValuesKey, value);
}

QList<LedgerAccount*> AccountingLibrary::accounts() const {
    QList<LedgerAccount*> all;
    for (Ledger* ledger : ledgers())
        all += ledger->accounts();
    return all;
}

Journal* AccountingLibrary::generalJournal() { return generalOrNew(this, m_generalJournal, JournalRole); }

void AccountingLibrary::setGeneralJournal(Journal* journal) {
    makeGeneral(this, m_generalJournal, journal, JournalRole, GeneralJournalKey);
}

Ledger* AccountingLibrary::generalLedger() { return generalOrNew(this, m_generalLedger, LedgerRole); }

void AccountingLibrary::setGeneralLedger(Ledger* ledger) {
    makeGeneral(this, m_generalLedger, ledger, LedgerRole, GeneralLedgerKey);
}

Currency* AccountingLibrary::homeCurrency() const {
    Currency* held = m_homeCurrency;
    if (held && !held->isDeleted() && held->primitive<AccountingLibrary*>(LibraryKey) == this && held->isHomeCurrency())
        return held;
    m_homeCurrency = nullptr;
    for (ManagedObject* member : objectsForKey(CurrenciesKey)) {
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
    willChangeValueForKey(HomeCurrencyKey);
    if (previous)
        previous->setIsHomeCurrency(false);
    if (currency)
        currency->setIsHomeCurrency(true);
    m_homeCurrency = currency;
    didSetHomeCurrency(previous);
    didChangeValueForKey(HomeCurrencyKey);
}

void AccountingLibrary::didSetHomeCurrency(Currency* previous) {
    convertExchangeRatesFromCurrency(previous, homeCurrency());
    // Home amounts are base amounts times the ledger's rate, so every ledger follows the new rates.
    for (Ledger* ledger : ledgers())
        ledger->updateBaseExchangeRate();
}

void AccountingLibrary::convertExchangeRatesFromCurrency(Currency* from, Currency* to) {
    if (!from || !to)
        return;
    const double toRate = to->exchangeRate();
    if (toRate == 0.0)
        return;
    const double factor = from->exchangeRate() / toRate;
    for (Currency* currency : currencies())
        if (currency != to)
            currency->setExchangeRate(currency->exchangeRate() * factor);
    to->setExchangeRate(1.0);
}

QString AccountingLibrary::localisedStringForConstantValue(qint32 value) {
    return localizedString(QString::number(value), QStringLiteral("AccountingDocumentConstants"));
}

const KeyValueTable& AccountingLibrary::staticKeyTable() {
    static const KeyTable<AccountingLibrary> table =
        KeyTable<AccountingLibrary>(&ManagedObject::staticKeyTable())
            .property(
                "generalJournal",
                [](const AccountingLibrary& self) { return const_cast<AccountingLibrary&>(self).generalJournal(); },
                &AccountingLibrary::setGeneralJournal, KeyNotification::Manual)
            .property(
                "generalLedger",
                [](const AccountingLibrary& self) { return const_cast<AccountingLibrary&>(self).generalLedger(); },
                &AccountingLibrary::setGeneralLedger, KeyNotification::Manual)
            .property("homeCurrency", &AccountingLibrary::homeCurrency, &AccountingLibrary::setHomeCurrency,
                      KeyNotification::Manual)
            .property("currencies", collectionGetter(CurrenciesKey),
                      collectionSetter<Currency>(&AccountingLibrary::setCurrencies), KeyNotification::Manual)
            .property("journals", collectionGetter(JournalsKey),
                      collectionSetter<Journal>(&AccountingLibrary::setJournals), KeyNotification::Manual)
            .property("ledgers", collectionGetter(LedgersKey), collectionSetter<Ledger>(&AccountingLibrary::setLedgers),
                      KeyNotification::Manual);
    return table;
}

} // namespace wf
