#include "model/Ledger.h"

#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/Notifying.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {
const QString AccountsKey = QStringLiteral("accounts");
} // namespace

void Ledger::setName(const QString& name) { SetterOrder::set(this, QStringLiteral("name"), name, Posting::None); }
void Ledger::setComment(const QString& comment) {
    SetterOrder::set(this, QStringLiteral("comment"), comment, Posting::None);
}
void Ledger::setUserDescription(const QString& description) {
    SetterOrder::set(this, QStringLiteral("userDescription"), description, Posting::None);
}
void Ledger::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, QStringLiteral("highlightColour"), colour, Posting::None);
}
void Ledger::setMarked(bool marked) { SetterOrder::set(this, QStringLiteral("marked"), marked, Posting::None); }
void Ledger::setSortedIndex(int index) { SetterOrder::set(this, QStringLiteral("sortedIndex"), index, Posting::None); }
void Ledger::setActive(bool active) { SetterOrder::set(this, QStringLiteral("active"), active, Posting::None); }
void Ledger::setLedgerType(FourCharCode type) {
    SetterOrder::set(this, QStringLiteral("ledgerType"), type, Posting::None);
}
void Ledger::setBaseExchangeRate(double rate) {
    SetterOrder::set(this, QStringLiteral("baseExchangeRate"), rate, Posting::None);
}

Currency* Ledger::baseCurrency() const { return primitive<Currency*>(QStringLiteral("baseCurrency")); }
void Ledger::setBaseCurrency(Currency* currency) {
    SetterOrder::set(this, QStringLiteral("baseCurrency"), currency, Posting::None, nullptr,
                     &Ledger::didSetBaseCurrency);
}

AccountingLibrary* Ledger::library() const { return primitive<AccountingLibrary*>(QStringLiteral("library")); }
void Ledger::setLibrary(AccountingLibrary* library) {
    SetterOrder::set(this, QStringLiteral("library"), library, Posting::None);
}

QList<LedgerAccount*> Ledger::accounts() const {
    QList<LedgerAccount*> out;
    const QList<ManagedObject*> members = objectsForKey(AccountsKey);
    out.reserve(members.size());
    for (ManagedObject* member : members)
        out.append(static_cast<LedgerAccount*>(member));
    return out;
}

void Ledger::setAccounts(const QList<LedgerAccount*>& accounts) {
    setObjectsForKey(AccountsKey, QList<ManagedObject*>(accounts.begin(), accounts.end()));
    didSetAccounts(accounts);
}

void Ledger::addAccountsObject(LedgerAccount* account) {
    addObjectForKey(AccountsKey, account);
    didAddAccountsObject(account);
}

void Ledger::removeAccountsObject(LedgerAccount* account) { removeObjectForKey(AccountsKey, account); }

void Ledger::didSetAccounts(const QList<LedgerAccount*>& accounts) {
    for (LedgerAccount* account : accounts)
        didAddAccountsObject(account);
}

void Ledger::didAddAccountsObject(LedgerAccount* account) {
    if (account && !account->currency())
        account->setCurrency(baseCurrency());
}

void Ledger::didSetBaseCurrency(Currency* previous) {
    updateBaseExchangeRate();
    for (LedgerAccount* account : accounts())
        for (LedgerTransaction* leg : account->transactions())
            leg->invalidateCurrencyAmount();
}

double Ledger::exchangeRateInBaseUnits(const Currency* currency) const {
    if (!currency)
        return 0.0;
    const Currency* base = baseCurrency();
    if (currency == base)
        return 1.0;
    // The home currency is worth 1.0 by definition, whatever its stored rate says.
    const AccountingLibrary* owner = library();
    const bool baseIsHome = base && owner && owner->homeCurrency() == base;
    const double baseRate = !base || baseIsHome || base->exchangeRate() == 0.0 ? 1.0 : base->exchangeRate();
    return currency->exchangeRate() / baseRate;
}

void Ledger::updateBaseExchangeRate() {
    const Currency* base = baseCurrency();
    if (!base)
        return;
    const AccountingLibrary* owner = library();
    double rate = base->exchangeRate();
    if (owner && owner->homeCurrency() == base)
        rate = 1.0;
    if (rate != 0.0 && rate != baseExchangeRate())
        setBaseExchangeRate(rate);
}

const KeyValueTable& Ledger::staticKeyTable() {
    static const KeyTable<Ledger> table =
        KeyTable<Ledger>(&ManagedObject::staticKeyTable())
            .property("name", &Ledger::name, &Ledger::setName, KeyNotification::Manual)
            .property("comment", &Ledger::comment, &Ledger::setComment, KeyNotification::Manual)
            .property("userDescription", &Ledger::userDescription, &Ledger::setUserDescription, KeyNotification::Manual)
            .property("highlightColour", &Ledger::highlightColour, &Ledger::setHighlightColour, KeyNotification::Manual)
            .property("marked", &Ledger::marked, &Ledger::setMarked, KeyNotification::Manual)
            .property("sortedIndex", &Ledger::sortedIndex, &Ledger::setSortedIndex, KeyNotification::Manual)
            .property("active", &Ledger::active, &Ledger::setActive, KeyNotification::Manual)
            .property("ledgerType", &Ledger::ledgerType, &Ledger::setLedgerType, KeyNotification::Manual)
            .property("baseExchangeRate", &Ledger::baseExchangeRate, &Ledger::setBaseExchangeRate,
                      KeyNotification::Manual)
            .property("baseCurrency", &Ledger::baseCurrency, &Ledger::setBaseCurrency, KeyNotification::Manual)
            .property("library", &Ledger::library, &Ledger::setLibrary, KeyNotification::Manual)
            // Key-value setting of the accounts goes through setAccounts, so new accounts get a currency.
            .property(
                "accounts",
                [](const Ledger& self) { return QVariant(Notifying::objectValues(self.objectsForKey(AccountsKey))); },
                [](Ledger& self, const QVariant& value) {
                    QList<LedgerAccount*> accounts;
                    for (const QVariant& element : value.toList())
                        if (auto* account = objectAs<LedgerAccount>(element))
                            accounts.append(account);
                    self.setAccounts(accounts);
                },
                KeyNotification::Manual);
    return table;
}

const EntityConventions& Ledger::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .cached({"active", "ledgerType", "marked", "sortedIndex"})
            .companion("highlightColour", "highlightColourData", ArchivedCompanion::Kind::Colour)
            .nilDefault("active", false)
            .nilDefault("ledgerType", SubsidiaryLedger)
            .nilDefault("baseExchangeRate", 0.0)
            .nilDefault("marked", false)
            .nilDefault("sortedIndex", 0);
    return c;
}

} // namespace wf
