/*
 * Keeps a ledger's properties in ManagedObject's storage and adds the work that must follow a
 * change of base currency or of accounts. A new base currency leads to didSetBaseCurrency, which
 * refreshes the stored base rate and then invalidates the money value of each leg in the ledger's
 * accounts. Accounts are joined to the ledger first and then given the base currency if they have
 * none. The key table routes reading and writing by key through the same accessors, so these
 * follow-ups happen for values set by key too.
 */
#include "model/Ledger.h"

#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/store/Notifying.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {} // namespace

void Ledger::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void Ledger::setComment(const QString& comment) { SetterOrder::set(this, Key::comment, comment, Posting::None); }
void Ledger::setUserDescription(const QString& description) {
    SetterOrder::set(this, Key::userDescription, description, Posting::None);
}
void Ledger::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, Key::highlightColour, colour, Posting::None);
}
void Ledger::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void Ledger::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
void Ledger::setActive(bool active) { SetterOrder::set(this, Key::active, active, Posting::None); }
void Ledger::setLedgerType(FourCharCode type) { SetterOrder::set(this, Key::ledgerType, type, Posting::None); }
// Stores the rate alone; the legs' money values are invalidated in didSetBaseCurrency, not here.
void Ledger::setBaseExchangeRate(double rate) { SetterOrder::set(this, Key::baseExchangeRate, rate, Posting::None); }

Currency* Ledger::baseCurrency() const { return primitive<Currency*>(Key::baseCurrency); }
void Ledger::setBaseCurrency(Currency* currency) {
    SetterOrder::set(this, Key::baseCurrency, currency, Posting::None, nullptr, &Ledger::didSetBaseCurrency);
}

AccountingLibrary* Ledger::library() const { return primitive<AccountingLibrary*>(Key::library); }
void Ledger::setLibrary(AccountingLibrary* library) { SetterOrder::set(this, Key::library, library, Posting::None); }

QList<LedgerAccount*> Ledger::accounts() const { return membersForKey<LedgerAccount>(Key::accounts); }

void Ledger::setAccounts(const QList<LedgerAccount*>& accounts) {
    setMembersForKey(Key::accounts, accounts);
    didSetAccounts(accounts);
}

void Ledger::addAccountsObject(LedgerAccount* account) {
    addObjectForKey(Key::accounts, account);
    didAddAccountsObject(account);
}

// The account keeps whatever currency it took on joining; nothing here takes it back.
void Ledger::removeAccountsObject(LedgerAccount* account) { removeObjectForKey(Key::accounts, account); }

void Ledger::didSetAccounts(const QList<LedgerAccount*>& accounts) {
    for (LedgerAccount* account : accounts)
        didAddAccountsObject(account);
}

void Ledger::didAddAccountsObject(LedgerAccount* account) {
    // An account that already has a currency keeps it, even when it differs from the base, and
    // null entries are skipped. If the ledger has no base currency yet, the account is handed null
    // and stays without one.
    if (account && !account->currency())
        account->setCurrency(baseCurrency());
}

void Ledger::didSetBaseCurrency(Currency* previous) {
    // The rate comes first, so that a leg worked out again after its invalidation finds the new
    // base currency and its rate together. The previous currency is not consulted.
    updateBaseExchangeRate();
    for (LedgerAccount* account : accounts())
        for (LedgerTransaction* leg : account->transactions())
            leg->invalidateCurrencyAmount();
}

double Ledger::exchangeRateInBaseUnits(const Currency* currency) const {
    if (!currency)
        return 0.0;
    const Currency* base = baseCurrency();
    // Tested before any rate is read, so the base currency is worth 1.0 against itself even when
    // its stored rate is 0.
    if (currency == base)
        return 1.0;
    // The home currency is worth 1.0 by definition, whatever its stored rate says.
    const AccountingLibrary* owner = library();
    const bool baseIsHome = base && owner && owner->homeCurrency() == base;
    // The divisor falls back to 1.0, which also rules out dividing by zero. A currency at 1.5 with
    // a base at 0.75 gives 2.0; with the home currency as base it gives 1.5. A currency whose own
    // rate is 0 gives 0.0.
    const double baseRate = !base || baseIsHome || base->exchangeRate() == 0.0 ? 1.0 : base->exchangeRate();
    return currency->exchangeRate() / baseRate;
}

void Ledger::updateBaseExchangeRate() {
    const Currency* base = baseCurrency();
    // Without a base currency the last stored rate stays as it is.
    if (!base)
        return;
    const AccountingLibrary* owner = library();
    double rate = base->exchangeRate();
    if (owner && owner->homeCurrency() == base)
        rate = 1.0;
    // A rate of 0 means none is known and must not overwrite a stored one. The second test spares
    // a needless change: a base at 1.25 with 1.25 already stored sets nothing.
    if (rate != 0.0 && rate != baseExchangeRate())
        setBaseExchangeRate(rate);
}

const KeyValueTable& Ledger::staticKeyTable() {
    // Built on the first call and shared by all ledgers; ManagedObject's table is passed in as the
    // parent.
    static const KeyTable<Ledger> table =
        KeyTable<Ledger>(&ManagedObject::staticKeyTable())
            .property(Key::name, &Ledger::name, &Ledger::setName, KeyNotification::Manual)
            .property(Key::comment, &Ledger::comment, &Ledger::setComment, KeyNotification::Manual)
            .property(Key::userDescription, &Ledger::userDescription, &Ledger::setUserDescription,
                      KeyNotification::Manual)
            .property(Key::highlightColour, &Ledger::highlightColour, &Ledger::setHighlightColour,
                      KeyNotification::Manual)
            .property(Key::marked, &Ledger::marked, &Ledger::setMarked, KeyNotification::Manual)
            .property(Key::sortedIndex, &Ledger::sortedIndex, &Ledger::setSortedIndex, KeyNotification::Manual)
            .property(Key::active, &Ledger::active, &Ledger::setActive, KeyNotification::Manual)
            .property(Key::ledgerType, &Ledger::ledgerType, &Ledger::setLedgerType, KeyNotification::Manual)
            .property(Key::baseExchangeRate, &Ledger::baseExchangeRate, &Ledger::setBaseExchangeRate,
                      KeyNotification::Manual)
            .property(Key::baseCurrency, &Ledger::baseCurrency, &Ledger::setBaseCurrency, KeyNotification::Manual)
            .property(Key::library, &Ledger::library, &Ledger::setLibrary, KeyNotification::Manual)
            // Key-value setting of the accounts goes through setAccounts, so new accounts get a currency.
            .property(
                Key::accounts,
                [](const Ledger& self) { return QVariant(Notifying::objectValues(self.objectsForKey(Key::accounts))); },
                [](Ledger& self, const QVariant& value) {
                    QList<LedgerAccount*> accounts;
                    // Elements that are not ledger accounts are dropped silently. A value that
                    // does not convert to a list yields no elements, so setAccounts is called with
                    // an empty list.
                    for (const QVariant& element : value.toList())
                        if (auto* account = objectAs<LedgerAccount>(element))
                            accounts.append(account);
                    self.setAccounts(accounts);
                },
                KeyNotification::Manual);
    return table;
}

const EntityConventions& Ledger::conventions() const {
    // A ledger with no stored type reads as a subsidiary one. The 0.0 default for the base rate
    // differs from any usable rate, so the first one updateBaseExchangeRate finds is stored.
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::active, Key::ledgerType, Key::marked, Key::sortedIndex})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::active, false)
            .nilDefault(Key::ledgerType, SubsidiaryLedger)
            .nilDefault(Key::baseExchangeRate, 0.0)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0);
    return c;
}

} // namespace wf
