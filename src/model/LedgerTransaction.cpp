/*
 * Implements one leg of a journal entry: a signed amount on an account, positive for a debit and
 * negative for a credit. Plain fields go through SetterOrder, while a change of account, type or
 * date runs a hook that queues the affected groups with CapitalGainsManager and, for an account,
 * reworks the currency values. Date and explanation live in the journal entry, so its legs share
 * them. Balancing questions go to short-lived AutobalanceCommand objects. One extra leg per entry
 * carries the summed gains, and the key table and conventions describe the fields to code that
 * works by key.
 */
#include "model/LedgerTransaction.h"

#include "model/AccountType.h"
#include "model/AutobalanceCommand.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/InvestmentTransaction.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransactionGroup.h"
#include "platform/core/Clock.h"
#include "platform/core/StringsTable.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"
#include "platform/store/Validation.h"

#include <QScopeGuard>
#include <cmath>
#include <limits>

namespace wf {

namespace {

// Fields set this way post an update along with the change; setQuietly() below is the same call
// without the post. Neither takes hooks, so a field that needs them calls SetterOrder itself, as
// setAccount() does.
template <class T> void setPosting(LedgerTransaction* self, const PropertyKey& key, const T& value) {
    SetterOrder::set(self, key, value, Posting::Update);
}
template <class T> void setQuietly(LedgerTransaction* self, const PropertyKey& key, const T& value) {
    SetterOrder::set(self, key, value, Posting::None);
}
} // namespace

LedgerTransaction::LedgerTransaction(const EntityDescription* entity, ObjectContext* context)
    : ManagedObject(entity, context) {}

LedgerTransaction::~LedgerTransaction() = default;

void LedgerTransaction::setName(const QString& name) { setPosting(this, Key::name, name); }
void LedgerTransaction::setMemo(const QString& memo) { setPosting(this, Key::memo, memo); }
void LedgerTransaction::setRefNum(const QString& refNum) { setPosting(this, Key::refNum, refNum); }
void LedgerTransaction::setComment(const QString& comment) { setQuietly(this, Key::comment, comment); }
void LedgerTransaction::setFitID(const QString& id) { setQuietly(this, Key::fitID, id); }
void LedgerTransaction::setOfxID(const QString& id) { setQuietly(this, Key::ofxID, id); }
void LedgerTransaction::setSubordinateIndex(int index) { setQuietly(this, Key::subordinateIndex, index); }
void LedgerTransaction::setSortedIndex(int index) { setQuietly(this, Key::sortedIndex, index); }
void LedgerTransaction::setMarked(bool marked) { setPosting(this, Key::marked, marked); }
void LedgerTransaction::setHighlightColour(const QColor& colour) { setPosting(this, Key::highlightColour, colour); }
void LedgerTransaction::setChequeNumber(const QString& number) { setPosting(this, Key::chequeNumber, number); }
void LedgerTransaction::setChequeAddressLines(const QString& lines) {
    setPosting(this, Key::chequeAddressLines, lines);
}
// An invalid date is stored as an empty QVariant, because a QVariant built from an invalid
// QDateTime still reports itself as valid. The void and cleared dates do the same, and the setters
// that take a flag rely on it to clear a date.
void LedgerTransaction::setChequePrintDate(const QDateTime& date) {
    setPosting(this, Key::chequePrintDate, date.isValid() ? QVariant(date) : QVariant());
}
void LedgerTransaction::setChequeVoidDate(const QDateTime& date) {
    setPosting(this, Key::chequeVoidDate, date.isValid() ? QVariant(date) : QVariant());
}
void LedgerTransaction::setClearedDate(const QDateTime& date) {
    setPosting(this, Key::clearedDate, date.isValid() ? QVariant(date) : QVariant());
}

// Returns the type to store in place of the one asked for. A leg that already is the realized gain
// leg stays one, whatever type is requested.
FourCharCode LedgerTransaction::willSetTransactionType(FourCharCode type) const {
    return isRealizedGainTransaction() ? TransactionType::RealizedGain : type;
}

// The first hook can replace the type before it is stored; the second gets the old type once the
// new one is in place.
void LedgerTransaction::setTransactionType(FourCharCode type) {
    SetterOrder::set(this, Key::transactionType, type, Posting::Update, &LedgerTransaction::willSetTransactionType,
                     &LedgerTransaction::didSetTransactionType);
}

// Keeps the investment details in step with the type: an investment type gets an
// InvestmentTransaction if the leg has none, and any other type drops the one it has. A change
// from one investment type to another keeps the existing details.
void LedgerTransaction::didSetTransactionType(FourCharCode oldType) {
    const FourCharCode type = transactionType();
    if (type == oldType)
        return;
    if (TransactionType::isInvestmentType(type)) {
        if (!investmentTransaction())
            setPrimitiveValueForKey(
                objectValue(managedObjectContext()->insert<InvestmentTransaction>(InvestmentTransaction::EntityName)),
                Key::investmentTransaction);
    } else if (InvestmentTransaction* details = investmentTransaction()) {
        // Nothing can reach unlinked details: they go, and the group they leave is matched again.
        handToCapitalGainsManager(details);
        // The link is cleared after the hand-over, which gets the details while they are still
        // linked, and before the delete, so that the leg does not point at deleted details.
        setPrimitiveValueForKey(QVariant(), Key::investmentTransaction);
        managedObjectContext()->deleteObject(details);
    }
}

InvestmentTransaction* LedgerTransaction::investmentTransaction() const {
    return primitive<InvestmentTransaction*>(Key::investmentTransaction);
}

LedgerAccount* LedgerTransaction::account() const { return primitive<LedgerAccount*>(Key::account); }

void LedgerTransaction::setAccount(LedgerAccount* account) {
    // No account never counts as the same account: clearing an empty one still runs and posts.
    if (account && account == this->account())
        return;
    SetterOrder::set(this, Key::account, account, Posting::Update, nullptr, &LedgerTransaction::didSetAccount);
}

// Runs once the new account is stored, so account(), currency() and isForeignCurrency() already
// answer for it and only oldAccount tells where the leg was. The capital gains groups are queued
// first, then the money value is dropped, then the amounts are adapted to the new currency. A
// deleted leg is left as it is.
void LedgerTransaction::didSetAccount(LedgerAccount* oldAccount) {
    if (isDeleted())
        return;
    // Last of the hook's steps: a leg moved away from its group's account leaves the group.
    const auto leaveForeignGroup = qScopeGuard([this] {
        // The guard fires on each return below it, including the early one for equal currencies. A
        // group that has no account of its own keeps the leg wherever it moves.
        LedgerTransactionGroup* group = transactionGroup();
        if (group && group->account() && group->account() != account())
            setTransactionGroup(nullptr);
    });
    // The groups left are queued by their keys; the new ones as the leg and its details now stand.
    if (oldAccount != account()) {
        // The leg can no longer name the groups it left, so the old account is passed along. The
        // leg itself is queued only if its new account makes it a foreign-currency leg.
        invalidateGroupsOfAccount(oldAccount);
        if (isForeignCurrency())
            handToCapitalGainsManager(this);
    }
    // A new account may sit in another ledger: the money value is rebuilt whatever the currencies.
    invalidateCurrencyAmount();
    // No old account, or one without a currency, counts as the base currency. A leg that gets its
    // first account in the base currency therefore has nothing to convert.
    Currency* oldCurrency = oldAccount && oldAccount->currency() ? oldAccount->currency() : baseCurrency();
    Currency* newCurrency = currency();
    if (oldCurrency == newCurrency)
        return;
    // A move into the base currency needs only a rate of 1. A move into the leg's original
    // currency makes that separate record pointless, so it is cleared. In any other case the
    // amount is worked back from the base value: 110 base units at a rate of 1.1 become 100 in the
    // new currency.
    if (newCurrency == baseCurrency()) {
        setExchangeRate(1.0);
    } else if (newCurrency == originalCurrency()) {
        setOriginalCurrency(nullptr);
    } else {
        // A rate of 0 cannot be divided by; the amount then keeps its number and is simply read in
        // the new currency.
        const double rate = exchangeRateInBaseUnits(newCurrency);
        if (rate != 0.0)
            setAmount(
                Decimal::fromDouble(baseCurrencyAmount()).dividing(Decimal::fromDouble(rate), newCurrency).toDouble());
    }
    // Needed a second time, because the rate, the original currency or the amount may have changed
    // since the first call.
    invalidateCurrencyAmount();
}

// Queues what the leg's departure from oldAccount affects: the group its investment details had
// there, the details as they stand now, and the currency group of the old account. With no old
// account only the details' part applies.
void LedgerTransaction::invalidateGroupsOfAccount(LedgerAccount* oldAccount) {
    CapitalGainsManager& manager = CapitalGainsManager::sharedCapitalGainsManager();
    InvestmentTransaction* details = investmentTransaction();
    if (details) {
        // For a trade moved from account A to account B, this line queues the group under A and
        // the next one hands over the details, which by now belong to B.
        manager.invalidateCapitalGainsGroup(details->capitalGainsGroup(oldAccount));
        manager.invalidateCapitalGainsObject(details);
    }
    if (!oldAccount)
        return;
    // Whether the old account had a currency group depends on its own ledger's base currency, not
    // on that of the ledger the leg has moved to. An account without a ledger or a currency is
    // passed over.
    const Ledger* ledger = oldAccount->ledger();
    const Currency* held = oldAccount->currency();
    if (held && ledger && held != ledger->baseCurrency())
        manager.invalidateCapitalGainsGroup(
            CapitalGainsGroup(managedObjectContext(), CapitalGainsGroup::Kind::Currency, {oldAccount}));
}

// Queues the leg's currency group and its details' group as both stand at the moment of the call.
// Callers must therefore pick the moment: before a change for the groups being left, after it for
// the groups being joined.
void LedgerTransaction::invalidateCapitalGainsGroups() {
    // Without an account a leg is in no currency group (and its base currency would cost a search).
    if (account() && isForeignCurrency())
        handToCapitalGainsManager(this);
    if (InvestmentTransaction* details = investmentTransaction())
        handToCapitalGainsManager(details);
}

// Has to run while the account and the details can still be read, since the groups are worked out
// from them.
void LedgerTransaction::prepareForDeletion() { invalidateCapitalGainsGroups(); }

// The key is ignored, as a restored value of whatever kind may move the leg to other groups. This
// call covers the groups before the restore, didRestoreValueForKey() those after it.
void LedgerTransaction::willRestoreValueForKey(const QString&) { invalidateCapitalGainsGroups(); }

void LedgerTransaction::didRestoreValueForKey(const QString&) { invalidateCapitalGainsGroups(); }

JournalEntry* LedgerTransaction::journalEntry() const { return primitive<JournalEntry*>(Key::journalEntry); }

void LedgerTransaction::setJournalEntry(JournalEntry* entry) {
    SetterOrder::set(this, Key::journalEntry, entry, Posting::None);
}

// The side is not stored but read off the sign of the amount: 25 is a debit, -25 a credit, and 0
// or NaN has no side.
FourCharCode LedgerTransaction::doubleEntrySide() const {
    const double a = amount();
    return a > 0 ? Debit : (a < 0 ? Credit : NoSide);
}

// Changes sides by flipping the sign and keeps the size: 25 set to Credit becomes -25, while a leg
// already on that side is not written again. An amount of 0 stays 0. A side that is neither Credit
// nor Debit clears the amount.
void LedgerTransaction::setDoubleEntrySide(FourCharCode side) {
    const double a = amount();
    if (side == Credit) {
        if (a > 0)
            setAmount(-a);
    } else if (side == Debit) {
        if (a < 0)
            setAmount(-a);
    } else {
        setAmount(0.0);
    }
}

// The amount is read once: a register reads the side of every row it sorts, searches or shows.
std::optional<Decimal> LedgerTransaction::debitAmount() const {
    const double a = amount();
    if (!(a > 0)) // the side is no debit
        return std::nullopt;
    const Decimal value = Decimal::fromDouble(a);
    // With a currency the stored double is rounded to that currency's units; a leg that has none
    // returns the value as it is.
    const Currency* c = currency();
    return c ? value.rounding(*c) : value;
}

// The second write decides the result: the value is stored with its own sign, so 5 is a debit of
// 5, while -5 is stored as -5 and reads back as a credit of 5.
void LedgerTransaction::setDebitAmount(const Decimal& value) {
    setDoubleEntrySide(Debit);
    setAmount(value.toDouble());
}

// Amounts on this side are stored negative and returned positive: -25 gives 25, and an amount of 0
// or more gives no value at all.
std::optional<Decimal> LedgerTransaction::creditAmount() const {
    const double a = amount();
    if (!(a < 0)) // the side is no credit
        return std::nullopt;
    const Decimal value = Decimal::fromDouble(a).negated();
    const Currency* c = currency();
    return c ? value.rounding(*c) : value;
}

// The sign is turned on the way in, so a credit of 25 is stored as -25, the form creditAmount()
// expects.
void LedgerTransaction::setCreditAmount(const Decimal& value) {
    setDoubleEntrySide(Credit);
    setAmount(-value.toDouble());
}

// Gives the amount as the account itself counts it. On an account whose default side is Credit a
// stored -100 comes out as 100; with another default side, or no account, the signed amount is
// returned unchanged.
Decimal LedgerTransaction::defaultSideAmount() const {
    const LedgerAccount* a = account();
    if (a && a->defaultDoubleEntrySide() == Credit)
        return amountValue().negated();
    return amountValue();
}

// Each call makes a new command for this leg and the caller owns it. The forwarding methods below
// drop theirs before they return, so no balancing result is cached here, and asking several
// questions in a row repeats the work.
std::unique_ptr<AutobalanceCommand> LedgerTransaction::autobalanceCommand() {
    return std::make_unique<AutobalanceCommand>(this);
}
bool LedgerTransaction::balanced() { return autobalanceCommand()->isBalanced(); }
double LedgerTransaction::unassignedAmount() { return autobalanceCommand()->unassignedAmount().toDouble(); }
Decimal LedgerTransaction::unbalancedAmount() { return autobalanceCommand()->unbalancedAmount(); }
LedgerTransaction* LedgerTransaction::primaryTransaction() { return autobalanceCommand()->primaryTransaction(); }
QList<LedgerTransaction*> LedgerTransaction::balancingTransactions() {
    return autobalanceCommand()->balancingCandidates();
}
void LedgerTransaction::autobalance() { autobalanceCommand()->performDefaultImplementation(); }
LedgerAccount* LedgerTransaction::transferAccount() { return AutobalanceCommand(this).transferAccount(); }
void LedgerTransaction::setTransferAccount(LedgerAccount* account) {
    autobalanceCommand()->setTransferAccount(account);
}
QString LedgerTransaction::transferAccountDescription() {
    return AutobalanceCommand(this).transferAccountDescription();
}

ManagedObject* LedgerTransaction::primaryTransactionObject() { return primaryTransaction(); }

// A list of legs does not convert to a list of their base class, so the pointers are copied. The
// local variable matters: both iterators must come from the same list, and each call of
// balancingTransactions() returns a new one.
QList<ManagedObject*> LedgerTransaction::balancingTransactionObjects() {
    const QList<LedgerTransaction*> legs = balancingTransactions();
    return QList<ManagedObject*>(legs.begin(), legs.end());
}

LedgerTransactionGroup* LedgerTransaction::transactionGroup() const {
    return primitive<LedgerTransactionGroup*>(Key::transactionGroup);
}

// Does not compare the group's account with the leg's; didSetAccount() is what takes a leg out of
// its group when the leg moves to another account.
void LedgerTransaction::setTransactionGroup(LedgerTransactionGroup* group) {
    SetterOrder::set(this, Key::transactionGroup, group, Posting::Update);
}

// The flag has no storage of its own here: setting it fills the print date with the current time,
// and clearing it empties that date. The surrounding pair announces the flag's own key.
void LedgerTransaction::setChequePrinted(bool printed) {
    const QString key = Key::chequePrinted;
    willChangeValueForKey(key);
    setChequePrintDate(printed ? Clock::current().currentDateTime() : QDateTime());
    didChangeValueForKey(key);
}

void LedgerTransaction::setChequeVoided(bool voided) {
    const QString key = Key::chequeVoided;
    willChangeValueForKey(key);
    setChequeVoidDate(voided ? Clock::current().currentDateTime() : QDateTime());
    didChangeValueForKey(key);
}

// Unlike the cheque flags, this takes the entry's date and not the clock's, so a leg from last
// month marked as cleared today gets last month's date. A leg without an entry has no date to
// give, and the stored value is then empty.
void LedgerTransaction::setCleared(bool cleared) {
    const QString key = Key::cleared;
    willChangeValueForKey(key);
    setClearedDate(cleared ? date() : QDateTime());
    didChangeValueForKey(key);
}

// The flag is a plain member and does not pass through SetterOrder, so announcing, storing and
// posting are done by hand. The old value must be read before the store, because the post reports
// both.
void LedgerTransaction::setSelectedForPrint(bool selected) {
    const QString key = Key::selectedForPrint;
    const bool old = m_selectedForPrint;
    willChangeValueForKey(key);
    m_selectedForPrint = selected;
    postUpdateForKey(key, old, selected);
    didChangeValueForKey(key);
}

// The leg keeps no date itself; without a journal entry the result is an invalid QDateTime.
QDateTime LedgerTransaction::date() const {
    const JournalEntry* entry = journalEntry();
    return entry ? entry->date() : QDateTime();
}

// Writes through to the entry, so its other legs get the new date as well. Without an entry
// nothing is written and nothing is announced.
void LedgerTransaction::setDate(const QDateTime& date) {
    JournalEntry* entry = journalEntry();
    if (!entry)
        return;
    willChangeValueForKey(Key::date);
    entry->setDate(date);
    didChangeValueForKey(Key::date);
}

// Makes the same write as setDate() but announces it under entryDate, for observers of that key.
void LedgerTransaction::setEntryDate(const QDateTime& date) {
    JournalEntry* entry = journalEntry();
    if (!entry)
        return;
    willChangeValueForKey(Key::entryDate);
    entry->setDate(date);
    didChangeValueForKey(Key::entryDate);
}

QString LedgerTransaction::explanation() const {
    const JournalEntry* entry = journalEntry();
    return entry ? entry->explanation() : QString();
}

// The text belongs to the entry, so a change made through one leg shows on the others. As with the
// date, a leg without an entry ignores the call.
void LedgerTransaction::setExplanation(const QString& explanation) {
    JournalEntry* entry = journalEntry();
    if (!entry)
        return;
    willChangeValueForKey(Key::explanation);
    entry->setExplanation(explanation);
    didChangeValueForKey(Key::explanation);
}

// Expects the entry to hold the new date already and compares it with oldDate; equal dates queue
// nothing. A foreign-currency leg is handed over itself, otherwise its investment details are, if
// it has some.
void LedgerTransaction::didSetDate(const QDateTime& oldDate) {
    const JournalEntry* entry = journalEntry();
    if (!entry || entry->date() == oldDate)
        return;
    if (isForeignCurrency())
        handToCapitalGainsManager(this);
    else if (InvestmentTransaction* details = investmentTransaction())
        handToCapitalGainsManager(details);
}

// Scans the whole entry, this leg included, so each leg of an entry gets the same answer. The
// result is null without an entry or when the entry has no gain leg.
LedgerTransaction* LedgerTransaction::realizedGainTransaction() const {
    const JournalEntry* entry = journalEntry();
    if (!entry)
        return nullptr;
    for (LedgerTransaction* leg : entry->transactions())
        if (leg->isRealizedGainTransaction())
            return leg;
    return nullptr;
}

// Returns the ledger's income account flagged for realized gains, and creates one if the search
// finds none. The flag identifies the account, not its name, so it is still found after a rename.
// A leg without an account gets null and nothing is created.
LedgerAccount* LedgerTransaction::realizedGainAccount() {
    LedgerAccount* own = account();
    if (!own)
        return nullptr;
    Ledger* ledger = own->ledger();
    if (ledger) {
        for (LedgerAccount* candidate : ledger->accounts()) {
            if (candidate->type() != AccountType::Income)
                continue;
            const QVariant flag = candidate->defaultValueForKey(RealizedGainAccountKey, SystemDomain);
            if (flag.isValid() && flag.toBool())
                return candidate;
        }
    }
    auto* gains = managedObjectContext()->insert<LedgerAccount>(LedgerAccount::EntityName);
    gains->setName(localizedString(QStringLiteral("Realized Gains and Losses")));
    gains->setType(AccountType::Income);
    // Whole before the ledger lists it: its observers place an account by its type when it arrives.
    if (ledger)
        ledger->addAccountsObject(gains);
    // This is the flag the search above looks for; without it the next call would pass over this
    // account and create another.
    gains->setDefaultValue(true, RealizedGainAccountKey, SystemDomain);
    return gains;
}

// Gives the realized gain of the leg's investment trade in the requested currency, where null asks
// for the base currency. Zero can mean that there are no details, that there is no gain or that
// the target has no rate; the caller cannot tell these apart.
Decimal LedgerTransaction::tradeGainRelativeToCurrency(const Currency* currency) const {
    const InvestmentTransaction* details = investmentTransaction();
    if (!details || details->realizedGain() == 0.0)
        return Decimal::zero();
    Decimal gain = Decimal::fromDouble(details->realizedGain());
    const Currency* own = this->currency();
    const Currency* base = baseCurrency();
    if (!isForeignCurrency() || !own) {
        if (!currency || currency == base)
            return gain;
        // On this path the gain is in base units, and the rate says how many of them one unit of
        // the target is worth: 110 at 1.1 gives 100. A rate of 0 gives zero instead of a division.
        const Decimal rate = exchangeRateForCurrency(currency);
        return rate.isZero() ? Decimal::zero() : gain.dividing(rate, currency);
    }
    // The trade's legs hold whole units of their currency (a sale of 6,801.6 yen is 6,802), so its gain counts in
    // those units before it is converted.
    gain = gain.rounding(*own);
    if (currency == own)
        return gain;
    // From the leg's currency to the base currency the rate multiplies: a gain of 100 at 1.1 is
    // 110.
    const Decimal rate = Decimal::fromDouble(exchangeRate());
    if (!currency || currency == base)
        return gain.multiplying(rate, base);
    // A third currency is reached through the base currency. If the leg's unit is worth 1.1 base
    // units and the target's 0.55, the cross rate is 2 and a gain of 100 becomes 200.
    const Decimal other = exchangeRateForCurrency(currency);
    return other.isZero() ? Decimal::zero() : gain.multiplying(rate.dividing(other), currency);
}

// Brings the entry's gain leg into line with its other legs, adding, rewriting or removing it as
// the sum requires. A gain of 50 on one leg and a loss of 20 on another sum to 30, and the gain
// leg then carries -30. Without an entry there is nothing to do.
void LedgerTransaction::updateRealizedGainTransaction() {
    JournalEntry* entry = journalEntry();
    if (!entry)
        return;
    // The gain leg carries the gains of all the other legs together, so one leg's gain going to zero leaves
    // the others' in place. A leg's own gain is in the base currency; its trade's gain is in the leg's currency
    // and counts at the leg's rate.
    const Currency* base = baseCurrency();
    Decimal sum;
    for (const LedgerTransaction* leg : entry->transactions()) {
        // The gain leg holds the result and is not one of its sources, so it stays out of the sum.
        if (leg->isRealizedGainTransaction())
            continue;
        sum = sum.adding(Decimal::fromDouble(leg->realizedGain()));
        // Passing null asks for the base currency, the only unit in which gains from legs in
        // different currencies can be added up.
        sum = sum.adding(leg->tradeGainRelativeToCurrency(nullptr));
    }
    const double gain = sum.toDouble();
    LedgerTransaction* gainLeg = realizedGainTransaction();
    // The sum is judged by the base currency's measure, so a tiny remainder neither creates a gain
    // leg nor keeps one alive.
    if (!Currency::isNegligibleAmount(sum, base)) {
        if (!gainLeg) {
            // The new leg uses this leg's own entity name. Type, entry and account are set only
            // here, on creation; an existing gain leg keeps the account it has and only its amount
            // is rewritten.
            gainLeg = managedObjectContext()->insert<LedgerTransaction>(entity()->name());
            gainLeg->setTransactionType(TransactionType::RealizedGain);
            gainLeg->setJournalEntry(entry);
            gainLeg->setAccount(realizedGainAccount());
        }
        // A gain is a credit to the income account, a loss a debit.
        gainLeg->setAmount(-gain);
    } else if (gainLeg) {
        // Unlinked before the delete, because didSetAccount() returns at once for a deleted leg
        // and would then skip queueing the groups of the account it leaves.
        gainLeg->setAccount(nullptr);
        gainLeg->setJournalEntry(nullptr);
        managedObjectContext()->deleteObject(gainLeg);
    }
}

// Fails for a leg that belongs to no journal entry. The error carries the leg as a mutable object,
// hence the const_cast.
bool LedgerTransaction::validateJournalEntry(Error* error) const {
    if (journalEntry())
        return true;
    // The %@ marks the place of the leg's name. A nameless leg gets the text without it and an
    // empty argument list, so text and arguments have to change together.
    const QString legName = name();
    setError(error, Validation::unusableObject(const_cast<LedgerTransaction*>(this), JournalEntry::Key::transactions,
                                               legName.isEmpty() ? QStringLiteral("Inaccessible transaction")
                                                                 : QStringLiteral("Inaccessible transaction \"%@\""),
                                               legName.isEmpty() ? QStringList() : QStringList{legName},
                                               QStringLiteral("The transaction is missing a journal entry.")));
    return false;
}

// For the journal entry the offered value is not looked at; the check concerns the entry the leg
// has now. For the rates, a null value pointer is passed on as an empty QVariant, which does not
// count as a number.
bool LedgerTransaction::validateValue(const QString& key, QVariant* value, Error* error) {
    if (key == Key::journalEntry)
        return validateJournalEntry(error);
    if (key == Key::exchangeRate || key == Key::originalExchangeRate)
        return validateExchangeRate(this, key, value ? *value : QVariant(), error);
    return ManagedObject::validateValue(key, value, error);
}

// Accepts a rate given as a Decimal or as something QVariant can turn into a double, and leaves
// the judgement to Currency::exchangeRateProblem(), where an empty answer means the rate is fine.
bool LedgerTransaction::validateExchangeRate(LedgerTransaction* leg, const QString& key, const QVariant& rate,
                                             Error* error) {
    bool number = false;
    const double value =
        rate.metaType() == QMetaType::fromType<Decimal>() ? rate.value<Decimal>().toDouble() : rate.toDouble(&number);
    if (rate.metaType() == QMetaType::fromType<Decimal>())
        number = !rate.value<Decimal>().isNaN();
    // Input that is no number is put to the same check as NaN, so the wording of a problem comes
    // from one place.
    const QString problem = number ? Currency::exchangeRateProblem(value) : Currency::exchangeRateProblem(qQNaN());
    if (problem.isEmpty())
        return true;
    // A rejected 0 or -1 is reported as NumberTooSmall. Other rejected rates, including input that
    // is no number, are reported as NumberTooLarge.
    setError(error,
             Error(ErrorDomain::Cocoa, number && value <= 0 ? Validation::NumberTooSmall : Validation::NumberTooLarge,
                   {{ErrorKey::ValidationObject, objectValue(leg)},
                    {ErrorKey::ValidationKey, key},
                    {ErrorKey::ValidationValue, rate},
                    {ErrorKey::LocalizedDescription, problem}}));
    return false;
}

// Only subordinate is handled. A write to another undefined key is dropped without an error and
// does not reach the base class.
void LedgerTransaction::setValueForUndefinedKey(const QVariant& value, const QString& key) {
    if (key == Key::subordinate)
        setSubordinate(value.toBool());
}

// Legs of different entries sort as their entries do, and if one of them has no entry, by
// identity. Within one entry a debit of 30 comes before a credit of 30. An object that is not a
// leg is left to ManagedObject's comparison.
int LedgerTransaction::compare(const ManagedObject* other) const {
    const auto* leg = dynamic_cast<const LedgerTransaction*>(other);
    if (!leg)
        return ManagedObject::compare(other);
    const JournalEntry* a = journalEntry();
    const JournalEntry* b = leg->journalEntry();
    if (a != b)
        return a && b ? a->compare(b) : compareByIdentity(this, other);
    const FourCharCode mine = doubleEntrySide(), theirs = leg->doubleEntrySide();
    if (mine == Debit && theirs == Credit)
        return -1;
    if (mine == Credit && theirs == Debit)
        return 1;
    return 0;
}

// The highlight colour is listed under two keys, since conventions() pairs the colour with an
// archived companion.
QStringList LedgerTransaction::seldomKeys() {
    return {Key::comment,
            Key::chequeAddressLines,
            Key::chequePrintDate,
            Key::chequeVoidDate,
            Key::highlightColour,
            Key::highlightColourData,
            Key::realisedGainTransaction,
            Key::subaccount,
            Key::investmentTransaction,
            Key::transactionGroup,
            Key::templateTransaction,
            Key::attachments,
            Key::keywords,
            Key::lotAllocations,
            Key::inverseLotAllocations};
}

// Built once and shared by all legs, so nothing in it may depend on a particular leg. The nil
// rules differ by field: a nil sortedIndex stands for 0 but a nil subordinateIndex for -1, while a
// nil rate or side is ignored. The UnusableObject entry uses the same key as the error from
// validateJournalEntry(), and the two must stay in step.
const EntityConventions& LedgerTransaction::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::amount, 0.0)
            .nilDefault(Key::baseCurrencyAmount, 0.0)
            .nilDefault(Key::capitalGainsMethod, FirstInFirstOut)
            .nilIgnored(Key::doubleEntrySide)
            .nilIgnored(Key::exchangeRate)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::originalAmount, 0.0)
            .nilIgnored(Key::originalExchangeRate)
            .nilDefault(Key::realizedGain, 0.0)
            .nilDefault(Key::sortedIndex, 0)
            .nilDefault(Key::subordinateIndex, -1)
            .nilDefault(Key::transactionType, TransactionType::General)
            .keepsSums(Key::account, {Key::amount, Key::baseCurrencyAmount}, {Key::originalCurrency, Key::journalEntry})
            .recovers(Validation::UnusableObject, JournalEntry::Key::transactions)
            .recovers(Validation::MissingMandatoryProperty, Key::journalEntry)
            .missingKeyAssertion(QStringLiteral("NSError mandatory property key missing for error: %@"));
    return c;
}

const KeyValueTable& LedgerTransaction::staticKeyTable() {
    using L = LedgerTransaction;
    // Turns an absent amount into an invalid QVariant, so a debit leg has an empty credit and not
    // a credit of 0. The getter is captured by value because the lambda lives on in the static
    // table after this call.
    const auto optionalDecimal = [](std::optional<Decimal> (L::*getter)() const) {
        return [getter](const L& leg) -> QVariant {
            const std::optional<Decimal> v = (leg.*getter)();
            return v ? QVariant::fromValue(*v) : QVariant();
        };
    };
    // A nil value in a debit or credit cell is an amount of 0.
    const auto decimalSetter = [](void (L::*setter)(const Decimal&)) {
        return [setter](L& leg, const QVariant& value) {
            if (!value.isValid())
                (leg.*setter)(Decimal::zero());
            else if (value.metaType() == QMetaType::fromType<Decimal>())
                (leg.*setter)(value.value<Decimal>());
            else
                (leg.*setter)(Decimal::fromDouble(value.toDouble()));
        };
    };
    // Marks the keys whose setters announce the change themselves, as setCleared() and setDate()
    // do. Setters that make no announcement of their own, such as setDebitAmount(), are registered
    // without it.
    constexpr auto M = KeyNotification::Manual;
    // Extends ManagedObject's table, so inherited keys stay reachable. The dependsOn entries at
    // the end tie computed keys to stored ones: a change of amount also counts as a change of
    // doubleEntrySide, and a change of clearedDate as one of cleared.
    static const KeyTable<L> table =
        KeyTable<L>(&ManagedObject::staticKeyTable())
            .property(Key::amount, &L::amount, qOverload<double>(&L::setAmount), M)
            .property(Key::baseCurrencyAmount, &L::baseCurrencyAmount, &L::setBaseCurrencyAmount, M)
            .property(Key::originalAmount, &L::originalAmount, &L::setOriginalAmount, M)
            .property(Key::realizedGain, &L::realizedGain, &L::setRealizedGain, M)
            .property(Key::originalCurrency, &L::originalCurrency, &L::setOriginalCurrency, M)
            .property(Key::capitalGainsMethod, &L::capitalGainsMethod, &L::setCapitalGainsMethod, M)
            .property(Key::currency, &L::currency)
            .property(Key::baseCurrency, &L::baseCurrency)
            .property(Key::exchangeRate, &L::exchangeRate, &L::setExchangeRate)
            .property(Key::originalExchangeRate, &L::originalExchangeRate, &L::setOriginalExchangeRate)
            .property(Key::currencyAmount, [](const L& leg) { return QVariant::fromValue(leg.currencyAmount()); })
            .property(Key::foreignCurrencyAmount,
                      [](const L& leg) {
                          // A leg with no foreign amount gives an invalid QVariant, which keeps it
                          // apart from a foreign amount of 0.
                          const std::optional<MoneyValue> v = leg.foreignCurrencyAmount();
                          return v ? QVariant::fromValue(*v) : QVariant();
                      })
            .property(Key::allowsEditingExchangeRate, &L::allowsEditingExchangeRate)
            .property(Key::cashValue, &L::cashValue, &L::setCashValue)
            .property(Key::amountValue, &L::amountValue)
            .property(Key::name, &L::name, &L::setName, M)
            .property(Key::memo, &L::memo, &L::setMemo, M)
            .property(Key::refNum, &L::refNum, &L::setRefNum, M)
            .property(Key::comment, &L::comment, &L::setComment, M)
            .property(Key::fitID, &L::fitID, &L::setFitID, M)
            .property(Key::ofxID, &L::ofxID, &L::setOfxID, M)
            .property(Key::subordinateIndex, &L::subordinateIndex, &L::setSubordinateIndex, M)
            .property(Key::sortedIndex, &L::sortedIndex, &L::setSortedIndex, M)
            .property(Key::marked, &L::marked, &L::setMarked, M)
            .property(Key::highlightColour, &L::highlightColour, &L::setHighlightColour, M)
            .property(Key::chequeNumber, &L::chequeNumber, &L::setChequeNumber, M)
            .property(Key::chequeAddressLines, &L::chequeAddressLines, &L::setChequeAddressLines, M)
            .property(Key::chequePrintDate, &L::chequePrintDate, &L::setChequePrintDate, M)
            .property(Key::chequeVoidDate, &L::chequeVoidDate, &L::setChequeVoidDate, M)
            .property(Key::clearedDate, &L::clearedDate, &L::setClearedDate, M)
            .property(Key::transactionType, &L::transactionType, &L::setTransactionType, M)
            .property(Key::type, &L::type, &L::setType)
            .property(Key::account, &L::account, &L::setAccount, M)
            // The other side's account, read-only: the export's columns offer it as they offer the account.
            .property(QStringLiteral("transferAccount"),
                      [](const L& leg) { return const_cast<L&>(leg).transferAccount(); })
            .property(Key::transactionGroup, &L::transactionGroup, &L::setTransactionGroup, M)
            .property(Key::journalEntry, &L::journalEntry, &L::setJournalEntry, M)
            .property(Key::doubleEntrySide, &L::doubleEntrySide, &L::setDoubleEntrySide)
            .property(Key::debitAmount, optionalDecimal(&L::debitAmount), decimalSetter(&L::setDebitAmount))
            .property(Key::creditAmount, optionalDecimal(&L::creditAmount), decimalSetter(&L::setCreditAmount))
            .property(Key::defaultSideAmount, &L::defaultSideAmount)
            .property(Key::subordinate, &L::subordinate, &L::setSubordinate)
            .property(Key::chequePrinted, &L::chequePrinted, &L::setChequePrinted, M)
            .property(Key::chequeVoided, &L::chequeVoided, &L::setChequeVoided, M)
            .property(Key::cleared, &L::cleared, &L::setCleared, M)
            .property(Key::selectedForPrint, &L::selectedForPrint, &L::setSelectedForPrint, M)
            .property(Key::date, &L::date, &L::setDate, M)
            .property(Key::entryDate, &L::entryDate, &L::setEntryDate, M)
            .property(Key::explanation, &L::explanation, &L::setExplanation, M)
            .dependsOn(Key::doubleEntrySide, {Key::amount})
            .dependsOn(Key::originalExchangeRate, {Key::originalAmount, Key::amount})
            .dependsOn(Key::exchangeRate, {Key::amount, Key::baseCurrencyAmount})
            .dependsOn(Key::chequePrinted, {Key::chequePrintDate})
            .dependsOn(Key::chequeVoided, {Key::chequeVoidDate})
            .dependsOn(Key::cleared, {Key::clearedDate})
            .dependsOn(Key::type, {Key::transactionType});
    return table;
}

} // namespace wf
