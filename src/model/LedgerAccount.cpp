/*
 * Implements an account's stored properties, the effects of changing its type or currency, its
 * totals and its deletion. A type change can set the currency, and a currency change in turn
 * invalidates the legs' money values and, when the rate differs, re-rates them. Totals come from
 * figures the object context keeps, so no leg is read for them, and the combined money total is
 * given only when those figures are provably exact. Deleting an account first gathers the entries,
 * events and templates its legs belong to and then deletes each once. Most of this relies on the
 * account being in an object context.
 */
#include "model/LedgerAccount.h"

#include "model/ChequeTemplate.h"

#include "foundation/EnumeratedValueTransformer.h"
#include "foundation/ValueTransformerRegistry.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarEvent.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerTransaction.h"
#include "model/ScheduledTransaction.h"
#include "model/TemplateTransaction.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/Exception.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {

// The scheduled transaction a scheduled leg belongs to: its event, or its primary leg's.
ManagedObject* wholeOf(ScheduledTransaction* leg) {
    // Climbs from leg to parent until an event turns up: a subordinate without an event moves to
    // its parent in the first round and returns the parent's event in the second. A top leg
    // without an event is its own whole. A parent of another kind makes the cast null, ends the
    // loop and returns null, which the caller skips. The limit of 64 steps ends the climb if the
    // parents form a cycle.
    for (int depth = 0; leg && depth < 64; ++depth) {
        if (CalendarEvent* event = leg->calendarEvent())
            return event;
        auto* parent = leg->primitive<ManagedObject*>(PlannedLeg::Key::parentTransaction);
        if (!parent)
            return leg;
        leg = dynamic_cast<ScheduledTransaction*>(parent);
    }
    return leg;
}

// A memorized transaction is its primary template, whose subordinates go with it.
ManagedObject* wholeOf(TemplateTransaction* leg) {
    // Stops at the first template without a parent. In a cycle it gives up after 64 steps and
    // returns the template reached by then.
    for (int depth = 0; leg && leg->parentTransaction() && depth < 64; ++depth)
        leg = leg->parentTransaction();
    return leg;
}

} // namespace

void LedgerAccount::prepareForDeletion() {
    ObjectContext* context = managedObjectContext();
    // An undo taking back the account's making (or a redo) replays what was recorded: the legs it holds then
    // are being taken back with it, and their entries are not its to delete.
    if (const UndoManager* undo = context->undoManager(); undo && (undo->isUndoing() || undo->isRedoing()))
        return;
    // All wholes are gathered before anything is deleted, so that entries, events and parents are
    // looked up while the relationships are still intact. The list may hold duplicates: an entry
    // with two legs in this account is added twice.
    QList<ManagedObject*> wholes;
    // A leg outside any journal entry counts as its own whole and is deleted by itself.
    for (LedgerTransaction* leg : transactions())
        if (!leg->isDeleted())
            wholes << (leg->journalEntry() ? static_cast<ManagedObject*>(leg->journalEntry()) : leg);
    // The objects arrive as plain ManagedObject pointers, so the cast both gives the leg type and
    // drops anything else.
    for (ManagedObject* o : objectsForKey(QStringLiteral("scheduledTransactions")))
        if (auto* leg = dynamic_cast<ScheduledTransaction*>(o); leg && !leg->isDeleted())
            wholes << wholeOf(leg);
    for (ManagedObject* o : objectsForKey(QStringLiteral("templateTransactions")))
        if (auto* leg = dynamic_cast<TemplateTransaction*>(o); leg && !leg->isDeleted())
            wholes << wholeOf(leg);
    // Deleting a whole takes its parts with it; a part met again is already deleted and is passed over.
    for (ManagedObject* whole : wholes)
        if (whole && !whole->isDeleted())
            context->deleteObject(whole);
}

void LedgerAccount::initializeValueTransformers() {
    EnumeratedValueTransformer::LookupTable types;
    for (const AccountType::Info& info : AccountType::table())
        types.append({QVariant::fromValue(info.type), QString::fromLatin1(info.title)});
    // The check comes before either transformer is registered, so a changed type table stops
    // start-up here and does not leave account types without a title. Adding or removing an
    // account type means changing this number too.
    if (types.size() != 13)
        Exception::raise(ExceptionName::InternalInconsistency, QStringLiteral("Incomplete account type handler."));
    ValueTransformerRegistry::shared().setValueTransformer(std::make_shared<EnumeratedValueTransformer>(types),
                                                           QStringLiteral("AccountTypeValueTransformer"));

    EnumeratedValueTransformer::LookupTable classes;
    // Only these three classes get a title; the 0 that stands for an unknown type's class has no
    // entry.
    for (FourCharCode accountClass : {AccountType::AssetClass, AccountType::LiabilityClass, AccountType::EquityClass})
        classes.append({QVariant::fromValue(accountClass), AccountType::classTitle(accountClass)});
    ValueTransformerRegistry::shared().setValueTransformer(std::make_shared<EnumeratedValueTransformer>(classes),
                                                           QStringLiteral("AccountClassValueTransformer"));
}

void LedgerAccount::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::Update); }
void LedgerAccount::setComment(const QString& comment) { SetterOrder::set(this, Key::comment, comment, Posting::None); }
void LedgerAccount::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, Key::highlightColour, colour, Posting::None);
}
void LedgerAccount::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void LedgerAccount::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
// The follow-up runs after the type is stored, so didSetType reads the new type from the account
// and gets the old one as its argument.
void LedgerAccount::setType(FourCharCode type) {
    SetterOrder::set(this, Key::type, type, Posting::None, nullptr, &LedgerAccount::didSetType);
}
void LedgerAccount::setAccountDescription(const QString& text) {
    SetterOrder::set(this, Key::accountDescription, text, Posting::None);
}
void LedgerAccount::setAccountCode(const QString& code) {
    SetterOrder::set(this, Key::accountCode, code, Posting::None);
}
void LedgerAccount::setAccountNumber(const QString& number) {
    SetterOrder::set(this, Key::accountNumber, number, Posting::None);
}
void LedgerAccount::setOfxBankID(const QString& id) { SetterOrder::set(this, Key::ofxBankID, id, Posting::None); }
void LedgerAccount::setOfxBranchID(const QString& id) { SetterOrder::set(this, Key::ofxBranchID, id, Posting::None); }
void LedgerAccount::setOfxID(const QString& id) { SetterOrder::set(this, Key::ofxID, id, Posting::None); }

Currency* LedgerAccount::currency() const { return primitive<Currency*>(Key::currency); }
void LedgerAccount::setCurrency(Currency* currency) {
    SetterOrder::set(this, Key::currency, currency, Posting::None, nullptr, &LedgerAccount::didSetCurrency);
}
// Key has no constant for this relationship, so the getter and the setter each spell the name out
// and the two must stay identical.
ChequeTemplate* LedgerAccount::chequeTemplate() const {
    return primitive<ChequeTemplate*>(QStringLiteral("chequeTemplate"));
}
void LedgerAccount::setChequeTemplate(ChequeTemplate* chequeTemplate) {
    SetterOrder::set(this, QStringLiteral("chequeTemplate"), chequeTemplate, Posting::None);
}
Ledger* LedgerAccount::ledger() const { return primitive<Ledger*>(Key::ledger); }
// No follow-up method is named here; the step that gives an account without a currency the base
// one is Ledger::didAddAccountsObject.
void LedgerAccount::setLedger(Ledger* ledger) { SetterOrder::set(this, Key::ledger, ledger, Posting::None); }
LedgerAccount* LedgerAccount::parentAccount() const { return primitive<LedgerAccount*>(Key::parentAccount); }
void LedgerAccount::setParentAccount(LedgerAccount* parent) {
    SetterOrder::set(this, Key::parentAccount, parent, Posting::None);
}
LedgerAccount* LedgerAccount::contraAccountFor() const { return primitive<LedgerAccount*>(Key::contraAccountFor); }
void LedgerAccount::setContraAccountFor(LedgerAccount* account) {
    SetterOrder::set(this, Key::contraAccountFor, account, Posting::None);
}

QList<LedgerAccount*> LedgerAccount::childAccounts() const { return membersForKey<LedgerAccount>(Key::childAccounts); }
// The to-many relationships are changed through ManagedObject's member helpers with no further
// step here, so moving an account under another parent leaves its type and currency alone.
void LedgerAccount::setChildAccounts(const QList<LedgerAccount*>& accounts) {
    setMembersForKey(Key::childAccounts, accounts);
}
void LedgerAccount::addChildAccountsObject(LedgerAccount* account) { addObjectForKey(Key::childAccounts, account); }
void LedgerAccount::removeChildAccountsObject(LedgerAccount* account) {
    removeObjectForKey(Key::childAccounts, account);
}
QList<LedgerAccount*> LedgerAccount::contraAccounts() const {
    return membersForKey<LedgerAccount>(Key::contraAccounts);
}
void LedgerAccount::setContraAccounts(const QList<LedgerAccount*>& accounts) {
    setMembersForKey(Key::contraAccounts, accounts);
}
void LedgerAccount::addContraAccountsObject(LedgerAccount* account) { addObjectForKey(Key::contraAccounts, account); }
void LedgerAccount::removeContraAccountsObject(LedgerAccount* account) {
    removeObjectForKey(Key::contraAccounts, account);
}
QList<UserDefaultsValue*> LedgerAccount::defaultValues() const {
    return membersForKey<UserDefaultsValue>(Key::defaultValues);
}
void LedgerAccount::setDefaultValues(const QList<UserDefaultsValue*>& values) {
    setMembersForKey(Key::defaultValues, values);
}
void LedgerAccount::addDefaultValuesObject(UserDefaultsValue* value) { addObjectForKey(Key::defaultValues, value); }
void LedgerAccount::removeDefaultValuesObject(UserDefaultsValue* value) {
    removeObjectForKey(Key::defaultValues, value);
}
// The account must be in a context, which holds the sum; the same goes for the other kept figures
// below.
Decimal LedgerAccount::keptAmountTotal() const {
    return managedObjectContext()->keptSum(this, LedgerTransaction::Key::amount);
}

Decimal LedgerAccount::keptBaseCurrencyAmountTotal() const {
    return managedObjectContext()->keptSum(this, LedgerTransaction::Key::baseCurrencyAmount);
}

qint64 LedgerAccount::keptTransactionCount() const { return managedObjectContext()->keptCount(this); }

std::optional<MoneyValue> LedgerAccount::keptCurrencyAmountTotal(const AccountingLibrary* library) const {
    const ObjectContext& context = *managedObjectContext();
    const qint64 count = context.keptCount(this);
    Ledger* ledger = this->ledger();
    Currency* base = ledger ? ledger->baseCurrency() : nullptr;
    Currency* home = library ? library->homeCurrency() : nullptr;
    // A non-null base implies a ledger, so the later tests may use the ledger freely. The rate
    // must be exactly 1.0 because one base total then serves as the home total as well. The two
    // counts make sure that no leg has an original currency and that all of them lie in a journal
    // entry; a single exception sends the caller back to adding the legs one by one.
    if (count <= 0 || !base || !home || ledger->library() != library || ledger->baseExchangeRate() != 1.0 ||
        context.keptCountHolding(this, LedgerTransaction::Key::originalCurrency) != 0 ||
        context.keptCountHolding(this, LedgerTransaction::Key::journalEntry) != count)
        return std::nullopt;
    // An account without a currency of its own is totalled in the base currency.
    Currency* own = currency() ? currency() : base;
    // Adding rounds each sum to its currency: with no amount finer than that, the rounding changes nothing and
    // the exact sums kept are the report's.
    const int amountPlaces = context.keptPlaces(this, LedgerTransaction::Key::amount);
    const int basePlaces = context.keptPlaces(this, LedgerTransaction::Key::baseCurrencyAmount);
    // Places at or above MorePlaces count as too fine whatever the currency's scale. For a
    // currency with scale 2, amounts with at most 2 places pass and one with 3 places fails.
    const auto finer = [](int places, const Currency* currency) {
        return places >= ObjectContext::MorePlaces || places > currency->scale();
    };
    // The base amounts are tested against both the base and the home currency, since their sum is
    // reported in both.
    if (finer(amountPlaces, own) || finer(basePlaces, base) || finer(basePlaces, home))
        return std::nullopt;
    const Decimal baseTotal = keptBaseCurrencyAmountTotal();
    return MoneyValue(nullptr, std::nullopt, own, keptAmountTotal(), base, baseTotal, home, baseTotal);
}

QList<LedgerTransaction*> LedgerAccount::transactions() const {
    return membersForKey<LedgerTransaction>(Key::transactions);
}
void LedgerAccount::setTransactions(const QList<LedgerTransaction*>& transactions) {
    setMembersForKey(Key::transactions, transactions);
}
void LedgerAccount::addTransactionsObject(LedgerTransaction* transaction) {
    addObjectForKey(Key::transactions, transaction);
}
void LedgerAccount::removeTransactionsObject(LedgerTransaction* transaction) {
    removeObjectForKey(Key::transactions, transaction);
}

FourCharCode LedgerAccount::defaultDoubleEntrySide() const {
    // The second argument tells whether this is a contra account, which swaps the side.
    return AccountType::defaultSide(type(), contraAccountFor() != nullptr);
}

int LedgerAccount::nestingLevel() const {
    int level = 0;
    // A cycle in a damaged document must not hang the summary: no tree is deeper than its accounts.
    const qsizetype bound = managedObjectContext() ? managedObjectContext()->registeredObjectCount() : 0;
    // A top-level account has level 0 and a grandchild 2. In a cycle within a context of 3
    // registered objects the count stops at 4. Without a context the bound is 0, so the walk ends
    // after one parent.
    for (const LedgerAccount* a = parentAccount(); a && level <= bound; a = a->parentAccount())
        ++level;
    return level;
}

namespace {
// Reading and writing must agree on one record: the first whose key and domain match (a null domain matches
// records without one).
UserDefaultsValue* accountSetting(const LedgerAccount* account, const QString& key, const QString& domain) {
    for (UserDefaultsValue* record : account->defaultValues()) {
        const QString recordDomain = record->domain();
        // A null domain matches only a null one. Any other domain is compared with ==, for which
        // Qt treats null and empty strings as equal, so an empty domain also finds a record
        // without one.
        const bool sameDomain = domain.isNull() ? recordDomain.isNull() : recordDomain == domain;
        if (sameDomain && record->key() == key)
            return record;
    }
    return nullptr;
}
} // namespace

QVariant LedgerAccount::defaultValueForKey(const QString& key, const QString& domain) const {
    const UserDefaultsValue* record = accountSetting(this, key, domain);
    // When no record matches, the result is an invalid QVariant.
    return record ? record->objectValue() : QVariant();
}

void LedgerAccount::setDefaultValue(const QVariant& value, const QString& key, const QString& domain) {
    UserDefaultsValue* record = accountSetting(this, key, domain);
    // The new record gets its key and domain before it joins the account, so the next lookup finds
    // it and no second record is made for the same pair.
    if (!record) {
        record = managedObjectContext()->insert<UserDefaultsValue>(UserDefaultsValue::EntityName);
        record->setKey(key);
        record->setDomain(domain);
        addDefaultValuesObject(record);
    }
    // Reached for found and new records alike. An invalid value is stored like any other; it does
    // not remove the record.
    record->setObjectValue(value);
}

void LedgerAccount::didSetType(FourCharCode previous) {
    const FourCharCode current = type();
    if (current == previous)
        return;
    // Equity-class accounts are kept in the base currency, and setCurrency brings the legs along
    // through didSetCurrency. Without a ledger the currency becomes null, to be filled when a
    // ledger adds the account. Changing from an equity-class type to another class leaves the
    // currency as it is.
    if (AccountType::classOf(current) == AccountType::EquityClass) {
        const Ledger* owner = ledger();
        setCurrency(owner ? owner->baseCurrency() : nullptr);
    }
}

void LedgerAccount::didSetCurrency(Currency* previous) {
    Currency* current = currency();
    if (current == previous)
        return;
    const QList<LedgerTransaction*> legs = transactions();
    // Whatever happens below, no leg may keep showing its amount in the old currency.
    for (LedgerTransaction* leg : legs)
        leg->invalidateCurrencyAmount();
    // No currency counts as rate 0, which ends the work below after the invalidation, as there is
    // nothing to re-rate with.
    const double newRate = current ? current->exchangeRate() : 0.0;
    // The legs of a deleted account must not be re-rated merely because its currency is being
    // changed.
    if (isDeleted())
        return;
    const double oldRate = previous ? previous->exchangeRate() : 0.0;
    // Going from a currency at 1.25 to another at 1.25 only invalidates the legs; going to one at
    // 0.8 re-rates them too. Coming from no currency, the old rate is 0, so any rate other than 0
    // re-rates.
    if (newRate == 0.0 || newRate == oldRate)
        return;
    for (LedgerTransaction* leg : legs)
        leg->rerateForAccountCurrency();
}

const KeyValueTable& LedgerAccount::staticKeyTable() {
    using A = LedgerAccount;
    // The derived values are given a getter only, so they cannot be set by key. Their dependsOn
    // entries tie them to the stored keys they are computed from: setType stores only the type,
    // yet class, liquidity and side change with it. A new derived value needs such an entry as
    // well. The to-many relationships are not declared in this table.
    static const KeyTable<A> table =
        KeyTable<A>(&ManagedObject::staticKeyTable())
            .property(Key::name, &A::name, &A::setName, KeyNotification::Manual)
            .property(Key::comment, &A::comment, &A::setComment, KeyNotification::Manual)
            .property(Key::highlightColour, &A::highlightColour, &A::setHighlightColour, KeyNotification::Manual)
            .property(Key::marked, &A::marked, &A::setMarked, KeyNotification::Manual)
            .property(Key::sortedIndex, &A::sortedIndex, &A::setSortedIndex, KeyNotification::Manual)
            .property(Key::type, &A::type, &A::setType, KeyNotification::Manual)
            .property(Key::accountDescription, &A::accountDescription, &A::setAccountDescription,
                      KeyNotification::Manual)
            .property(Key::accountCode, &A::accountCode, &A::setAccountCode, KeyNotification::Manual)
            .property(Key::accountNumber, &A::accountNumber, &A::setAccountNumber, KeyNotification::Manual)
            .property(Key::ofxBankID, &A::ofxBankID, &A::setOfxBankID, KeyNotification::Manual)
            .property(Key::ofxBranchID, &A::ofxBranchID, &A::setOfxBranchID, KeyNotification::Manual)
            .property(Key::ofxID, &A::ofxID, &A::setOfxID, KeyNotification::Manual)
            .property(Key::currency, &A::currency, &A::setCurrency, KeyNotification::Manual)
            .property(Key::ledger, &A::ledger, &A::setLedger, KeyNotification::Manual)
            .property(Key::parentAccount, &A::parentAccount, &A::setParentAccount, KeyNotification::Manual)
            .property(Key::contraAccountFor, &A::contraAccountFor, &A::setContraAccountFor, KeyNotification::Manual)
            // The stored accountClass is kept as read; the class the program works with comes from the type.
            .property(Key::accountClass, &A::accountClass)
            .property(Key::defaultDoubleEntrySide, &A::defaultDoubleEntrySide)
            .property(Key::liquidityLevel, &A::liquidityLevel)
            .property(Key::nestingLevel, &A::nestingLevel)
            .dependsOn(Key::accountClass, {Key::type})
            .dependsOn(Key::liquidityLevel, {Key::type})
            .dependsOn(Key::defaultDoubleEntrySide, {Key::type, Key::contraAccountFor});
    return table;
}

const EntityConventions& LedgerAccount::conventions() const {
    // An account without a stored type reads as a Cash account, so code that asks for its class or
    // side gets the answer for Cash and not for an unknown type.
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::type, Key::marked, Key::sortedIndex})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::type, AccountType::Cash)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0);
    return c;
}

int LedgerAccount::compare(const ManagedObject* other) const {
    const auto* account = dynamic_cast<const LedgerAccount*>(other);
    // Null and objects of another kind fail the cast and are left to the general ordering.
    if (!account)
        return ManagedObject::compare(other);
    const int c = name().compare(account->name(), Qt::CaseSensitive);
    // Reduces Qt's result, of which only the sign matters, to -1, 0 or 1. Capitals sort before
    // small letters, so "bank" against "Cash" gives 1. Two accounts with the same name compare as
    // 0, so 0 does not mean they are the same account.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace wf
