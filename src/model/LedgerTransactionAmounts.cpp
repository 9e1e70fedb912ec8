// The amounts of a leg in its account, base and original currencies, its rates and its money value.
#include "foundation/CalendarDateFormatter.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/CurrencyLotAllocation.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LotAllocationOperation.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

#include <QSet>
#include <cmath>
#include <limits>

namespace wf {

namespace {
const QString LotAllocationsKey = QStringLiteral("lotAllocations");
const QString InverseLotAllocationsKey = QStringLiteral("inverseLotAllocations");

bool oppositeSigns(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// Not a number counts as the same as itself: the amount and the base amount would otherwise hand it back and
// forth for ever.
bool sameAmount(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

Decimal dec(double v) { return Decimal::fromDouble(v); }

// A foreign leg given only its worth in the base currency (the far side of a transfer balanced from a
// home-currency leg, a scheduled or memorized leg entered, a trade's cash leg) holds that worth in its own
// currency at the entry's rate; the base amount stays as given, so the entry still balances to the cent.
void takeAmountFromBaseAmount(LedgerTransaction& leg) {
    const Currency* own = leg.currency();
    const Decimal rate = leg.exchangeRateForCurrency(own);
    if (!rate.isZero())
        leg.setAmount(dec(leg.baseCurrencyAmount()).dividing(rate, own).toDouble());
}
} // namespace

double LedgerTransaction::roundedBy(const Currency* currency, double value) const {
    if (!currency)
        return value;
    // A value at the currency's places (as nearly every amount set is) rounds to itself: no decimal needs to be
    // made of it. Zero goes the long way, which drops its sign.
    if (value != 0.0 && currency->holdsAsItStands(value))
        return value;
    return dec(value).rounding(*currency).toDouble();
}

void LedgerTransaction::handToCapitalGainsManager(ManagedObject* object) {
    CapitalGainsManager::sharedCapitalGainsManager().invalidateCapitalGainsObject(object);
}

Currency* LedgerTransaction::originalCurrency() const { return primitive<Currency*>(Key::originalCurrency); }

Currency* LedgerTransaction::currency() const {
    if (LedgerAccount* a = account())
        if (Currency* c = a->currency())
            return c;
    return baseCurrency();
}

Currency* LedgerTransaction::baseCurrency() const {
    if (LedgerAccount* a = account())
        if (Ledger* ledger = a->ledger())
            if (Currency* c = ledger->baseCurrency())
                return c;
    if (JournalEntry* entry = journalEntry())
        if (Journal* journal = entry->journal())
            if (AccountingLibrary* library = journal->library())
                if (Currency* c = library->homeCurrency())
                    return c;
    if (ObjectContext* context = managedObjectContext()) {
        const QList<ManagedObject*> libraries = context->executeFetch(FetchRequest(AccountingLibrary::EntityName));
        if (!libraries.isEmpty())
            return static_cast<AccountingLibrary*>(libraries.last())->homeCurrency();
    }
    return nullptr;
}

bool LedgerTransaction::isForeignCurrency() const {
    // currency() != baseCurrency(), reading the account and its ledger once where the ledger names its base.
    if (LedgerAccount* a = account())
        if (Ledger* ledger = a->ledger())
            if (Currency* base = ledger->baseCurrency()) {
                Currency* own = a->currency();
                return own && own != base;
            }
    return currency() != baseCurrency();
}

double LedgerTransaction::exchangeRateInBaseUnits(const Currency* currency) const {
    if (!currency)
        return 0.0;
    if (LedgerAccount* a = account())
        if (Ledger* ledger = a->ledger())
            return ledger->exchangeRateInBaseUnits(currency);
    const Currency* base = baseCurrency();
    if (currency == base)
        return 1.0;
    const double baseRate = base && !base->isHomeCurrency() && base->exchangeRate() != 0.0 ? base->exchangeRate() : 1.0;
    return currency->exchangeRate() / baseRate;
}

double LedgerTransaction::willSetAmount(double amount) const { return roundedBy(currency(), amount); }

void LedgerTransaction::setAmount(double amount) {
    SetterOrder::set(this, Key::amount, amount, Posting::Update, &LedgerTransaction::willSetAmount,
                     &LedgerTransaction::didSetAmount);
}

void LedgerTransaction::didSetAmount(double oldAmount) {
    const double newAmount = amount();
    if (sameAmount(newAmount, oldAmount))
        return;
    if (oppositeSigns(originalAmount(), newAmount))
        setOriginalAmount(-originalAmount());
    if (!isForeignCurrency()) {
        // Rounded already by the leg's currency, which is the base one: the base amount takes it as it stands.
        if (!sameAmount(baseCurrencyAmount(), newAmount))
            SetterOrder::set(this, Key::baseCurrencyAmount, newAmount, Posting::Update, nullptr,
                             &LedgerTransaction::didSetBaseCurrencyAmount);
    } else {
        const double cash = cashValue();
        if (Currency::isNegligibleAmount(newAmount, currency()))
            setCashValue(0.0);
        else if (Currency::isNegligibleAmount(cash, baseCurrency()))
            setCashValue(dec(newAmount).multiplying(exchangeRateForCurrency(currency())).toDouble());
        else if (oppositeSigns(cash, newAmount))
            setCashValue(-cash);
        handToCapitalGainsManager(this);
    }
    invalidateCurrencyAmount();
}

double LedgerTransaction::willSetBaseCurrencyAmount(double amount) const { return roundedBy(baseCurrency(), amount); }

void LedgerTransaction::setBaseCurrencyAmount(double amount) {
    SetterOrder::set(this, Key::baseCurrencyAmount, amount, Posting::Update,
                     &LedgerTransaction::willSetBaseCurrencyAmount, &LedgerTransaction::didSetBaseCurrencyAmount);
}

void LedgerTransaction::didSetBaseCurrencyAmount(double oldAmount) {
    const double base = baseCurrencyAmount();
    if (sameAmount(base, oldAmount))
        return;
    if (!isForeignCurrency()) {
        // Rounded already by the base currency, which is the leg's own: the amount takes it as it stands.
        if (!sameAmount(amount(), base))
            SetterOrder::set(this, Key::amount, base, Posting::Update, nullptr, &LedgerTransaction::didSetAmount);
    } else {
        if (Currency::isNegligibleAmount(amount(), currency()) && !Currency::isNegligibleAmount(base, baseCurrency()))
            takeAmountFromBaseAmount(*this);
        handToCapitalGainsManager(this);
    }
    if (oppositeSigns(amount(), base))
        setAmount(-amount());
    invalidateCurrencyAmount();
}

double LedgerTransaction::willSetOriginalAmount(double proposed) const {
    double value = roundedBy(originalCurrency(), proposed);
    if (oppositeSigns(amount(), value)) {
        const double given = proposed;
        value = -value;
        log::warning(
            QString::asprintf("Incorrect sign for original currency amount: %.2f. Using %.2f instead.", given, value));
    }
    return value;
}

void LedgerTransaction::setOriginalAmount(double amount) {
    SetterOrder::set(this, Key::originalAmount, amount, Posting::Update, &LedgerTransaction::willSetOriginalAmount,
                     &LedgerTransaction::didSetOriginalAmount);
}

void LedgerTransaction::didSetOriginalAmount(double oldAmount) {
    if (originalAmount() != oldAmount)
        invalidateCurrencyAmount();
}

double LedgerTransaction::willSetRealizedGain(double gain) const { return roundedBy(baseCurrency(), gain); }

void LedgerTransaction::setRealizedGain(double gain) {
    // The did-hook runs after the did-change here, before the notification.
    const double oldGain = realizedGain();
    const double stored =
        SetterOrder::set(this, Key::realizedGain, gain, Posting::None, &LedgerTransaction::willSetRealizedGain);
    didSetRealizedGain(oldGain);
    postUpdateForKey(Key::realizedGain, oldGain, stored);
}

void LedgerTransaction::didSetRealizedGain(double oldGain) {
    if (realizedGain() != oldGain)
        updateRealizedGainTransaction();
}

void LedgerTransaction::setOriginalCurrency(Currency* currency) {
    SetterOrder::set(this, Key::originalCurrency, currency, Posting::Update, nullptr,
                     &LedgerTransaction::didSetOriginalCurrency);
}

void LedgerTransaction::didSetOriginalCurrency(Currency* oldCurrency) {
    Currency* now = originalCurrency();
    if (now == oldCurrency)
        return;
    setOriginalAmount(0.0);
    if (now)
        setOriginalAmount(amountRelativeToCurrency(now).toDouble());
    invalidateCurrencyAmount();
}

void LedgerTransaction::setCapitalGainsMethod(FourCharCode method) {
    SetterOrder::set(this, Key::capitalGainsMethod, method, Posting::Update, nullptr,
                     &LedgerTransaction::didSetCapitalGainsMethod);
}

void LedgerTransaction::didSetCapitalGainsMethod(FourCharCode oldMethod) {
    if (capitalGainsMethod() != oldMethod)
        handToCapitalGainsManager(this);
}

void LedgerTransaction::setCashValue(double value) {
    if (value == cashValue())
        return;
    setBaseCurrencyAmount(value);
    setRealizedGain(0.0);
}

double LedgerTransaction::exchangeRate() const {
    const Currency* own = currency();
    if (own == baseCurrency())
        return 1.0;
    const double a = amount();
    const double cash = cashValue();
    if (a != 0.0 && cash != 0.0)
        return std::fabs(cash / a);
    return std::fabs(exchangeRateInBaseUnits(own));
}

void LedgerTransaction::setExchangeRate(double rate) {
    if (const QString problem = Currency::exchangeRateProblem(rate); !problem.isEmpty()) {
        log::warning(problem);
        return;
    }
    const Currency* base = baseCurrency();
    setCashValue(dec(amount()).multiplying(dec(rate), base).toDouble());
}

Decimal LedgerTransaction::exchangeRateForCurrency(const Currency* currency) const {
    const Currency* base = baseCurrency();
    if (!currency || !base || currency == base)
        return Decimal::one();
    std::optional<double> rate;
    const QList<LedgerTransaction*> legs = journalEntry()
                                               ? journalEntry()->transactions()
                                               : QList<LedgerTransaction*>{const_cast<LedgerTransaction*>(this)};
    for (const LedgerTransaction* leg : legs) {
        if (leg->currency() != currency)
            continue;
        const double r = leg->exchangeRate();
        if (r == 0.0)
            continue;
        rate = r;
        // A leg that sells the currency fixes the rate for the whole entry.
        if (leg->unitsSold() > 0)
            break;
    }
    return dec(rate ? *rate : exchangeRateInBaseUnits(currency));
}

double LedgerTransaction::originalExchangeRate() const {
    const Currency* original = originalCurrency();
    const Currency* own = currency();
    if (original == own)
        return 1.0;
    const double oa = originalAmount();
    const double a = amount();
    if (oa != 0.0 && a != 0.0) {
        double r = a / oa;
        if (r < 0) {
            r = -r;
            const LedgerAccount* acct = account();
            log::warning(QStringLiteral("Exchange rate for transaction \"%1\" in \"%2\" on \"%3\" needs correction "
                                        "(1 %4 = %5 %6).")
                             .arg(name(), acct ? acct->name() : QString(),
                                  CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(date()),
                                  original ? original->currencyCode() : QString(), QString::number(r, 'f', 6),
                                  own ? own->currencyCode() : QString()));
        }
        return r;
    }
    if (original) {
        // The original currency's rate is in home units; expressed in units of the leg's own currency.
        const double ownRate = own ? own->exchangeRate() : 0.0;
        return ownRate != 0.0 ? original->exchangeRate() / ownRate : original->exchangeRate();
    }
    return 1.0;
}

void LedgerTransaction::setOriginalExchangeRate(double rate) {
    if (const QString problem = Currency::exchangeRateProblem(rate); !problem.isEmpty()) {
        log::warning(problem);
        return;
    }
    const double oa = originalAmount();
    if (oa == 0.0)
        return;
    setAmount(dec(oa).multiplying(dec(rate), originalCurrency()).toDouble());
}

Decimal LedgerTransaction::amountRelativeToCurrency(const Currency* currency) const {
    return amountRelativeToCurrency(currency, exchangeRateForCurrency(currency));
}

Decimal LedgerTransaction::amountRelativeToCurrency(const Currency* currency, const Decimal& rate) const {
    if (!currency || currency == baseCurrency())
        return dec(baseCurrencyAmount());
    if (currency == this->currency())
        return dec(amount());
    if (currency == originalCurrency() && originalAmount() != 0.0)
        return dec(originalAmount());
    if (rate.isZero())
        return Decimal::zero();
    return dec(amount()).multiplying(dec(exchangeRate()).dividing(rate), currency);
}

void LedgerTransaction::setAmount(const Decimal& value, const Currency* currency) {
    setAmount(value, currency, exchangeRateForCurrency(currency));
}

void LedgerTransaction::setAmount(const Decimal& value, const Currency* currency, const Decimal& rate) {
    if (!currency || currency == baseCurrency()) {
        setBaseCurrencyAmount(value.toDouble());
    } else if (currency == this->currency()) {
        setAmount(value.toDouble());
    } else if (currency == originalCurrency()) {
        setOriginalAmount(value.toDouble());
    } else {
        const double e = exchangeRate();
        if (e == 0.0)
            setAmount(0.0);
        else
            setAmount(value.multiplying(rate.dividing(dec(e)), this->currency()).toDouble());
    }
}

LedgerTransaction::CurrencyAmountInputs LedgerTransaction::currencyAmountInputs() const {
    CurrencyAmountInputs in;
    in.original = originalCurrency();
    in.own = currency();
    in.base = baseCurrency();
    if (JournalEntry* entry = journalEntry())
        if (Journal* journal = entry->journal())
            if (AccountingLibrary* library = journal->library())
                in.home = library->homeCurrency();
    in.originalAmount = originalAmount();
    in.amount = amount();
    in.baseAmount = baseCurrencyAmount();
    in.homeAmount = in.baseAmount;
    if (LedgerAccount* a = account())
        if (Ledger* ledger = a->ledger())
            in.homeAmount = in.baseAmount * ledger->baseExchangeRate();
    return in;
}

const MoneyValue& LedgerTransaction::currencyAmount() const {
    // Undo restores amounts, accounts and currencies without the setters' hooks, and a currency or ledger may
    // change under the leg, so the kept value is checked against what it was built from. Rebuilding it is a
    // cache refill, invisible to observers, who follow the keys it depends on.
    // Nothing written anywhere since the inputs were last compared: they are the same.
    const ObjectContext* context = managedObjectContext();
    const quint64 writes = context ? context->valueWrites() : 0;
    if (m_currencyAmount && context && m_currencyAmount->checkedAt == writes)
        return m_currencyAmount->value;
    CurrencyAmountInputs in = currencyAmountInputs();
    if (!m_currencyAmount || !(m_currencyAmount->inputs == in))
        m_currencyAmount = std::make_unique<KeptCurrencyAmount>(
            KeptCurrencyAmount{MoneyValue(in.original, dec(in.originalAmount), in.own, dec(in.amount), in.base,
                                          dec(in.baseAmount), in.home, dec(in.homeAmount)),
                               in, writes});
    m_currencyAmount->checkedAt = writes;
    return m_currencyAmount->value;
}

MoneyValue LedgerTransaction::freshCurrencyAmount() const {
    const ObjectContext* context = managedObjectContext();
    if (m_currencyAmount && context && m_currencyAmount->checkedAt == context->valueWrites())
        return m_currencyAmount->value;
    const CurrencyAmountInputs in = currencyAmountInputs();
    if (m_currencyAmount && m_currencyAmount->inputs == in)
        return m_currencyAmount->value;
    return MoneyValue(in.original, dec(in.originalAmount), in.own, dec(in.amount), in.base, dec(in.baseAmount), in.home,
                      dec(in.homeAmount));
}

std::optional<MoneyValue> LedgerTransaction::foreignCurrencyAmount() const {
    const Currency* own = currency();
    if (!own || own == baseCurrency())
        return std::nullopt;
    return currencyAmount();
}

void LedgerTransaction::invalidateCurrencyAmount() {
    willChangeValueForKey(Key::currencyAmount);
    m_currencyAmount.reset();
    didChangeValueForKey(Key::currencyAmount);
}

bool LedgerTransaction::allowsEditingExchangeRate() const {
    const Currency* base = baseCurrency();
    if (currency() == base)
        return false;
    QSet<const Currency*> currencies;
    if (JournalEntry* entry = journalEntry()) {
        for (const LedgerTransaction* leg : entry->transactions()) {
            if (leg->isRealizedGainTransaction())
                continue;
            const Currency* c = leg->currency();
            currencies.insert(c ? c : base);
        }
    }
    if (currencies.size() > 1)
        return true;
    return !const_cast<LedgerTransaction*>(this)->balanced();
}

void LedgerTransaction::rerateForAccountCurrency() {
    invalidateCurrencyAmount();
    setExchangeRate(exchangeRateInBaseUnits(currency()));
    autobalance();
}

double LedgerTransaction::unitsPurchased() const {
    const double a = amount();
    return a > 0 && isForeignCurrency() ? a : 0.0;
}

double LedgerTransaction::unitsSold() const {
    const double a = amount();
    return a < 0 && isForeignCurrency() ? -a : 0.0;
}

void LedgerTransaction::setUnitsPurchased(double) {
    Exception::raise(ExceptionName::InternalInconsistency,
                     QStringLiteral("-[LedgerTransaction setUnitsPurchased:] not yet implemented."));
}

void LedgerTransaction::setUnitsSold(double) {
    Exception::raise(ExceptionName::InternalInconsistency,
                     QStringLiteral("-[LedgerTransaction setUnitsSold:] not yet implemented."));
}

bool LedgerTransaction::bookValueSetsCashValue() const {
    // Decided by the entry's currencies alone: whether the entry happens to balance while its groups are being
    // matched must not choose between the two answers, or the figures would depend on the order of matching.
    if (!isForeignCurrency())
        return true;
    if (entryHasAnotherSaleOfItsCurrency())
        return false;
    if (const JournalEntry* entry = journalEntry())
        for (const LedgerTransaction* leg : entry->transactions())
            if (!leg->isRealizedGainTransaction() && leg->currency() != currency())
                return false;
    return true;
}

double LedgerTransaction::unmatchedUnitCost(double matchedUnits, double matchedCost) {
    // Where the book value becomes the cash value, the leg's own rate is the last matching's answer: valued at
    // it, the unmatched units would move toward the matched ones' cost a little at each matching, and the
    // figures would depend on how often the group was matched. They take the cost that this approach ends at.
    if (matchedUnits > 0 && bookValueSetsCashValue())
        return matchedCost / matchedUnits;
    return unitCost();
}

void LedgerTransaction::setBookValue(double value) {
    if (bookValueSetsCashValue()) {
        const double previousBase = baseCurrencyAmount(), previousGain = realizedGain();
        setBaseCurrencyAmount(value);
        setRealizedGain(0.0);
        // A trade's gain is posted at the leg's rate, which the new book value moved.
        if (!sameAmount(baseCurrencyAmount(), previousBase) && !tradeGainRelativeToCurrency(nullptr).isZero())
            updateRealizedGainTransaction();
        // Balancing an entry that did not change would only move its other legs by rounding, and those legs'
        // groups would be matched again, and so on for ever.
        if (!sameAmount(baseCurrencyAmount(), previousBase) || !sameAmount(realizedGain(), previousGain))
            autobalance();
        return;
    }
    // The cash value stays as it was; the difference is a realised gain.
    const double previous = baseCurrencyAmount();
    setBaseCurrencyAmount(value);
    setRealizedGain(realizedGain() + (baseCurrencyAmount() - previous));
}

void LedgerTransaction::setBookValueCoveredLater(double value, double valueWhenPaid) {
    if (!bookValueSetsCashValue())
        return setBookValue(value);
    // The cash value is what the units were worth when they left; the money that came in later to cover them
    // cost more or less, which is a realised gain. Set so that a match that finds the same changes nothing.
    const double previousCash = cashValue();
    setBaseCurrencyAmount(value);
    setRealizedGain(dec(baseCurrencyAmount()).subtracting(dec(roundedBy(baseCurrency(), valueWhenPaid))).toDouble());
    if (sameAmount(cashValue(), previousCash))
        return;
    if (!tradeGainRelativeToCurrency(nullptr).isZero())
        updateRealizedGainTransaction();
    autobalance();
}

bool LedgerTransaction::baseCurrencyAmountIsBookValue() const {
    return unitsSold() > 0 && LotAllocationOperation::isKnownMethod(capitalGainsMethod());
}

bool LedgerTransaction::entryHasAnotherSaleOfItsCurrency() const {
    const JournalEntry* entry = journalEntry();
    if (!entry)
        return false;
    const Currency* own = currency();
    for (const LedgerTransaction* leg : entry->transactions())
        if (leg != this && leg->currency() == own && leg->unitsSold() > 0)
            return true;
    return false;
}

const DecimalBehavior* LedgerTransaction::unitsBehaviour() const { return currency(); }

const DecimalBehavior* LedgerTransaction::bookValueBehaviour() const {
    if (LedgerAccount* a = account())
        if (Ledger* ledger = a->ledger())
            return ledger->baseCurrency();
    return nullptr;
}

QList<ManagedObject*> LedgerTransaction::capitalGainsGroupObjects() const {
    if (LedgerAccount* a = account())
        return {a};
    return {};
}

CapitalGainsGroup LedgerTransaction::capitalGainsGroup() const {
    return CapitalGainsGroup(managedObjectContext(), CapitalGainsGroup::Kind::Currency, capitalGainsGroupObjects());
}

QList<CapitalGainsLotAllocation*> LedgerTransaction::lotAllocations() const {
    QList<CapitalGainsLotAllocation*> out;
    for (ManagedObject* o : objectsForKey(LotAllocationsKey))
        out.append(static_cast<CurrencyLotAllocation*>(o));
    return out;
}

QList<CapitalGainsLotAllocation*> LedgerTransaction::inverseLotAllocations() const {
    QList<CapitalGainsLotAllocation*> out;
    for (ManagedObject* o : objectsForKey(InverseLotAllocationsKey))
        out.append(static_cast<CurrencyLotAllocation*>(o));
    return out;
}

qsizetype LedgerTransaction::lotAllocationCount() const { return countForKey(LotAllocationsKey); }

CapitalGainsLotAllocation* LedgerTransaction::newLotAllocationObject() {
    auto* allocation = managedObjectContext()->insert<CurrencyLotAllocation>(CurrencyLotAllocation::EntityName);
    allocation->setSellTransaction(this);
    return allocation;
}

void LedgerTransaction::deleteLotAllocationObject(CapitalGainsLotAllocation* allocation) {
    // The allocation's nullify rules take it from both ends: our lotAllocations and the buying leg's
    // inverseLotAllocations.
    if (auto* object = dynamic_cast<CurrencyLotAllocation*>(allocation))
        managedObjectContext()->deleteObject(object);
}

void LedgerTransaction::clearFormerSale() {
    for (CapitalGainsLotAllocation* allocation : lotAllocations())
        deleteLotAllocationObject(allocation);
    // The cash value stays; the base amount follows it.
    if (realizedGain() != 0.0) {
        setBaseCurrencyAmount(cashValue());
        setRealizedGain(0.0);
    }
}

} // namespace wf
