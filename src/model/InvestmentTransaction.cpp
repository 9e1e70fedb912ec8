/*
 * Keeps the figures of a security trade in step with the ledger leg that carries its money and
 * with the lot matching that gives a sale its cost. A changed price, unit or split figure rewrites
 * the leg's amount from cashValue, clears the gain and queues the group with the capital-gains
 * manager. The matched cost then comes back through setBookValue, which puts it on the leg and
 * books the difference as realized gain. Stock splits take their own branch in these calculations,
 * since they give up old units and receive new ones; unitCost follows them back, lot by lot, to
 * the purchases.
 */
#include "model/InvestmentTransaction.h"

#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/InvestmentLotAllocation.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "platform/core/Decimal.h"
#include "platform/core/Log.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>

namespace wf {

namespace {
// Names of the stored values and relationships. staticKeyTable spells the names of the stored
// values out again, so a rename has to be made in both places.
const QString UnitsKey = QStringLiteral("units");
const QString UnitPriceKey = QStringLiteral("unitPrice");
const QString CommissionKey = QStringLiteral("commission");
const QString FeesKey = QStringLiteral("fees");
const QString FractionalCashKey = QStringLiteral("fractionalCash");
const QString DenominatorKey = QStringLiteral("denominator");
const QString NumeratorKey = QStringLiteral("numerator");
const QString OldUnitsKey = QStringLiteral("oldUnits");
const QString NewUnitsKey = QStringLiteral("newUnits");
const QString MethodKey = QStringLiteral("capitalGainsMethod");
const QString PositionTypeKey = QStringLiteral("investmentPositionType");
const QString PurchaseDateKey = QStringLiteral("purchaseDate");
const QString RealizedGainKey = QStringLiteral("realizedGain");
const QString SecurityKey = QStringLiteral("security");
const QString TransactionKey = QStringLiteral("transaction");
const QString SourceKey = QStringLiteral("investment401kSource");
const QString LotAllocationsKey = QStringLiteral("lotAllocations");
const QString InverseLotAllocationsKey = QStringLiteral("inverseLotAllocations");

// The names in these five lists serve both as store keys and as property names: staticKeyTable
// loops over them and registers a plain getter and setter for each. A new name needs a stored
// value of the same name and the list that fits its type.
const QStringList FurtherAmountKeys = {"accruedInterest",
                                       "load",
                                       "markup",
                                       "markdown",
                                       "penalty",
                                       "taxes",
                                       "federalTaxesWithheld",
                                       "stateTaxesWithheld",
                                       "loanInterest",
                                       "loanPrincipal",
                                       "sharesPerContract"};
const QStringList FurtherCodeKeys = {"relatedOptionType", "securedOptionType"};
const QStringList FurtherFlagKeys = {"taxExempt", "contributesToPriorYear"};
const QStringList FurtherTextKeys = {"notes", "loanID", "serverTID", "relatedTradeFitID", "reversalFitID"};
const QStringList FurtherDateKeys = {"payrollDate", "settlementDate"};

// An invalid date is stored as nil, not as an invalid QDateTime, so a cleared date and one that
// was never set compare equal.
QVariant dateVariant(const QDateTime& d) { return d.isValid() ? QVariant(d) : QVariant(); }

// Splits whose cost is being worked out right now: an allocation chain that comes back to one of them is a
// cycle through several splits, which would never end.
thread_local std::vector<const InvestmentTransaction*> splitsBeingCosted;
} // namespace

void InvestmentTransaction::invalidate() {
    CapitalGainsManager::sharedCapitalGainsManager().invalidateCapitalGainsObject(this);
}

// The hook runs once the value is stored, so cashValue already sees the new figure. An equal value
// ends there and keeps the matched cost and gain. The hook holds key by reference and therefore
// has to run before set returns.
void InvestmentTransaction::setTradeValue(const QString& key, double value) {
    SetterOrder::set(this, key, value, Posting::None, nullptr, [this, &key](double old) {
        if (primitive<double>(key) == old)
            return;
        updateTransactionAmount();
        invalidate();
    });
}

// A split is described by its old and new units, so the plain units are reset to 0. If they were
// not 0 before, setUnits already rewrites the amount; the explicit update covers the case where
// they were 0 and its hook stops early.
void InvestmentTransaction::setSplitValue(const QString& key, double value) {
    SetterOrder::set(this, key, value, Posting::None, nullptr, [this, &key](double old) {
        if (primitive<double>(key) == old)
            return;
        setUnits(0.0);
        updateTransactionAmount();
        invalidate();
    });
}

double InvestmentTransaction::units() const { return primitive<double>(UnitsKey); }
void InvestmentTransaction::setUnits(double units) { setTradeValue(UnitsKey, units); }
double InvestmentTransaction::unitPrice() const { return primitive<double>(UnitPriceKey); }
void InvestmentTransaction::setUnitPrice(double price) { setTradeValue(UnitPriceKey, price); }
double InvestmentTransaction::commission() const { return primitive<double>(CommissionKey); }
void InvestmentTransaction::setCommission(double commission) { setTradeValue(CommissionKey, commission); }
double InvestmentTransaction::fees() const { return primitive<double>(FeesKey); }
void InvestmentTransaction::setFees(double fees) { setTradeValue(FeesKey, fees); }
double InvestmentTransaction::fractionalCash() const { return primitive<double>(FractionalCashKey); }
void InvestmentTransaction::setFractionalCash(double cash) { setTradeValue(FractionalCashKey, cash); }
double InvestmentTransaction::denominator() const { return primitive<double>(DenominatorKey); }
void InvestmentTransaction::setDenominator(double denominator) { setTradeValue(DenominatorKey, denominator); }
double InvestmentTransaction::oldUnits() const { return primitive<double>(OldUnitsKey); }
void InvestmentTransaction::setOldUnits(double units) { setSplitValue(OldUnitsKey, units); }
double InvestmentTransaction::newUnits() const { return primitive<double>(NewUnitsKey); }
void InvestmentTransaction::setNewUnits(double units) { setSplitValue(NewUnitsKey, units); }

FourCharCode InvestmentTransaction::capitalGainsMethod() const { return primitive<FourCharCode>(MethodKey); }
void InvestmentTransaction::setCapitalGainsMethod(FourCharCode method) {
    SetterOrder::set(this, MethodKey, method, Posting::None, nullptr, [this](FourCharCode old) {
        // The method moves no cash: the amount and the gain stay until the matching gives new ones, and stay
        // whole when it cannot (an unknown method).
        if (capitalGainsMethod() != old)
            invalidate();
    });
}

double InvestmentTransaction::numerator() const { return primitive<double>(NumeratorKey); }
// Unlike the trade figures, a new numerator leaves the amount and the gain standing until the next
// matching; cashValue does not read it.
void InvestmentTransaction::setNumerator(double numerator) {
    SetterOrder::set(this, NumeratorKey, numerator, Posting::None, nullptr, [this](double old) {
        if (this->numerator() != old)
            invalidate();
    });
}

int InvestmentTransaction::investmentPositionType() const { return primitive<int>(PositionTypeKey); }
void InvestmentTransaction::setInvestmentPositionType(int type) {
    SetterOrder::set(this, PositionTypeKey, type, Posting::None, nullptr, [this](int old) {
        if (investmentPositionType() != old)
            invalidate();
    });
}

QDateTime InvestmentTransaction::purchaseDate() const { return primitive<QDateTime>(PurchaseDateKey); }
void InvestmentTransaction::setPurchaseDate(const QDateTime& date) {
    // The old and new values are compared as variants, so going from nil to a date or back counts
    // as a change, while clearing an empty date does not.
    SetterOrder::set(this, PurchaseDateKey, dateVariant(date), Posting::None, nullptr, [this](const QVariant& old) {
        if (primitiveValueForKey(PurchaseDateKey) != old)
            invalidate();
    });
}

Security* InvestmentTransaction::security() const { return primitive<Security*>(SecurityKey); }

void InvestmentTransaction::setSecurity(Security* security) {
    Security* old = this->security();
    // The group the details leave is queued while they are still in it.
    if (old != security && old)
        invalidate();
    // The second half of the move: by now security() gives the new one, so this call queues the
    // group that is joined.
    SetterOrder::set(this, SecurityKey, security, Posting::None, nullptr, [this](Security* previous) {
        if (this->security() != previous)
            invalidate();
    });
}

double InvestmentTransaction::realizedGain() const { return primitive<double>(RealizedGainKey); }
void InvestmentTransaction::setRealizedGain(double gain) {
    SetterOrder::set(
        this, RealizedGainKey, gain, Posting::None, [this](double proposed) { return isStockSplit() ? 0.0 : proposed; },
        [this](double) {
            if (LedgerTransaction* leg = transaction())
                leg->updateRealizedGainTransaction();
        });
}

// These keyed accessors store without a hook. Writing a trade figure such as units through
// setDoubleValue would leave the leg's amount and the lot matching behind, so use the named
// setters for those.
double InvestmentTransaction::doubleValue(const QString& key) const { return primitive<double>(key); }
void InvestmentTransaction::setDoubleValue(const QString& key, double value) {
    SetterOrder::set(this, key, value, Posting::None);
}
int InvestmentTransaction::intValue(const QString& key) const { return primitive<int>(key); }
void InvestmentTransaction::setIntValue(const QString& key, int value) {
    SetterOrder::set(this, key, value, Posting::None);
}
bool InvestmentTransaction::boolValue(const QString& key) const { return primitive<bool>(key); }
void InvestmentTransaction::setBoolValue(const QString& key, bool value) {
    SetterOrder::set(this, key, value, Posting::None);
}
QString InvestmentTransaction::text(const QString& key) const { return primitive<QString>(key); }
void InvestmentTransaction::setText(const QString& key, const QString& value) {
    SetterOrder::set(this, key, value, Posting::None);
}
QDateTime InvestmentTransaction::dateValue(const QString& key) const { return primitive<QDateTime>(key); }
void InvestmentTransaction::setDateValue(const QString& key, const QDateTime& value) {
    SetterOrder::set(this, key, dateVariant(value), Posting::None);
}

LedgerTransaction* InvestmentTransaction::transaction() const { return primitive<LedgerTransaction*>(TransactionKey); }
// Account, date, type and book value are all read through this link. Setting it neither rewrites
// the leg's amount nor queues the group.
void InvestmentTransaction::setTransaction(LedgerTransaction* leg) {
    SetterOrder::set(this, TransactionKey, leg, Posting::None);
}
ManagedObject* InvestmentTransaction::investment401kSource() const { return primitive<ManagedObject*>(SourceKey); }
void InvestmentTransaction::setInvestment401kSource(ManagedObject* source) {
    SetterOrder::set(this, SourceKey, source, Posting::None);
}

LedgerAccount* InvestmentTransaction::account() const {
    const LedgerTransaction* leg = transaction();
    return leg ? leg->account() : nullptr;
}

// Without a leg the type is 0, so isStockSplit is false and the details are read as a plain trade.
FourCharCode InvestmentTransaction::transactionType() const {
    const LedgerTransaction* leg = transaction();
    return leg ? leg->transactionType() : 0;
}

// The allocations in which this transaction is the seller; the inverse list holds those in which
// it is the buyer. The casts are unchecked, so both relationships must hold nothing but
// InvestmentLotAllocation objects.
QList<InvestmentLotAllocation*> InvestmentTransaction::investmentLotAllocations() const {
    QList<InvestmentLotAllocation*> out;
    for (ManagedObject* o : objectsForKey(LotAllocationsKey))
        out.append(static_cast<InvestmentLotAllocation*>(o));
    return out;
}

QList<InvestmentLotAllocation*> InvestmentTransaction::inverseInvestmentLotAllocations() const {
    QList<InvestmentLotAllocation*> out;
    for (ManagedObject* o : objectsForKey(InverseLotAllocationsKey))
        out.append(static_cast<InvestmentLotAllocation*>(o));
    return out;
}

QDateTime InvestmentTransaction::date() const {
    const LedgerTransaction* leg = transaction();
    return leg ? leg->date() : QDateTime();
}

// In a plain trade the sign of units tells a purchase from a sale. A split is both at once:
// turning 100 shares into 200, it sells 100 old units and purchases 200 new ones.
double InvestmentTransaction::unitsPurchased() const {
    if (isStockSplit())
        return newUnits();
    const double u = units();
    return u > 0 ? u : 0.0;
}

// A negative count is a sale: -5 goes to setUnitsSold as 5, which stores units as -5. The negated
// value is positive, so the two setters cannot call each other endlessly.
void InvestmentTransaction::setUnitsPurchased(double units) {
    if (units < 0) {
        setUnitsSold(-units);
        return;
    }
    if (isStockSplit())
        setNewUnits(units);
    else
        setUnits(units);
}

double InvestmentTransaction::unitsSold() const {
    if (isStockSplit())
        return oldUnits();
    const double u = units();
    return u < 0 ? -u : 0.0;
}

void InvestmentTransaction::setUnitsSold(double units) {
    if (units < 0) {
        setUnitsPurchased(-units);
        return;
    }
    // For 0 the plain branch stores -0.0, which compares equal to 0 and so counts neither as
    // purchased nor as sold.
    if (isStockSplit())
        setOldUnits(units);
    else
        setUnits(-units);
}

// Positive for money paid, negative for money received; costs are added in both cases. Buying 10
// at 20 with a commission of 5 gives 205, selling 10 at 25 with the same commission gives -250 + 5
// = -245. A split moves just its fractional cash.
double InvestmentTransaction::cashValue() const {
    if (isStockSplit())
        return fractionalCash();
    return units() * unitPrice() + fees() + commission();
}

// The leg's amount has two meanings over time: the cash value after updateTransactionAmount, and
// the matched cost once setBookValue has run.
double InvestmentTransaction::bookValue() const {
    const LedgerTransaction* leg = transaction();
    return leg ? leg->amount() : 0.0;
}

// Takes the cost with the sign of the cash value. A sale with a cash value of -245 whose lots cost
// 205 gets -205, and its gain is -205 - (-245) = 40. A split is left out because its amount is its
// fractional cash and its gain is held at 0.
void InvestmentTransaction::setBookValue(double value) {
    if (isStockSplit())
        return;
    if (LedgerTransaction* leg = transaction()) {
        // In a foreign-currency account the cost keeps the rate the proceeds had: what the lots gained is the
        // trade's gain, not a gain of the currency.
        const double rate = leg->isForeignCurrency() ? proceedsRate(*leg) : leg->exchangeRate();
        // The rate has to be worked out before this line, since it may come from the leg itself,
        // and is written back after it. In an account that is not in a foreign currency the rate
        // stays as setAmount leaves it.
        leg->setAmount(value);
        if (leg->isForeignCurrency())
            leg->setExchangeRate(rate);
    }
    // A transaction that sells nothing has no gain: a stale one would post a phantom gain.
    setRealizedGain(unitsSold() > 0 ? value - cashValue() : 0.0);
    // The cost and the gain leg are each rounded to the cent: the cash leg takes up what that leaves over,
    // whichever matching sets them last.
    if (LedgerTransaction* leg = transaction(); leg && leg->journalEntry() && !leg->balanced())
        leg->autobalance();
}

// Divides what the other legs moved by the proceeds in the leg's own currency. If the proceeds are
// -245 and the other leg received 269.50 in another currency, the rate is 269.50 / 245 = 1.1,
// whatever cost the leg holds at the moment.
double InvestmentTransaction::proceedsRate(const LedgerTransaction& leg) const {
    // Read from the leg's own figures, the rate would carry the rounding of each earlier cost, and a sale
    // matched again as lots come in would drift from the same sale matched once.
    const JournalEntry* entry = leg.journalEntry();
    const Currency* own = leg.currency();
    if (!entry || !own || unitsSold() <= 0)
        return leg.exchangeRate();
    Decimal paid;
    for (const LedgerTransaction* other : entry->transactions()) {
        // The leg itself may already hold a cost, and the gain leg only mirrors the gain; neither
        // is money paid or received for the trade.
        if (other == &leg || other->isRealizedGainTransaction())
            continue;
        // One other leg in the same currency is enough to fall back to the leg's own rate: the
        // remaining legs then no longer stand for the whole proceeds.
        if (other->currency() == own)
            return leg.exchangeRate();
        paid = paid.adding(Decimal::fromDouble(other->cashValue()));
    }
    // Rounding comes before the zero test, so proceeds that vanish in the rounding cannot become a
    // divisor. A paid sum of zero is turned away as well, as it would give a rate of 0.
    const Decimal proceeds = Decimal::fromDouble(cashValue()).rounding(*own);
    if (paid.isZero() || proceeds.isZero())
        return leg.exchangeRate();
    return std::fabs(paid.dividing(proceeds).toDouble());
}

// For a plain trade this is the cash value per unit, costs included: 205 for 10 units gives 20.5.
// For a split it is the average cost of the allocated lots, spread over the new units. The
// recursion runs through each buyer and ends at plain trades, which need no allocations.
double InvestmentTransaction::unitCost() {
    if (!isStockSplit()) {
        const double u = units();
        return u == 0.0 ? 0.0 : std::fabs(cashValue() / u);
    }
    // Finding this split on the stack means that a buyer further down led back to it. The 0
    // returned ends the recursion; the caller still counts the units, so its average comes out
    // lower.
    if (std::find(splitsBeingCosted.begin(), splitsBeingCosted.end(), this) != splitsBeingCosted.end()) {
        log::warning(QStringLiteral("Cyclic lot allocations through several stock splits of the security \"%1\"; "
                                    "the cost of the cycle is left out.")
                         .arg(security() ? security()->symbol() : QString()));
        return 0.0;
    }
    // Pushed after the check, or the split would find itself. The destructor of pop takes it off
    // on each way out, the early return and an exception included, so a later call does not
    // mistake it for a cycle.
    splitsBeingCosted.push_back(this);
    struct Pop {
        ~Pop() { splitsBeingCosted.pop_back(); }
    } pop;
    double allocated = 0.0, cost = 0.0;
    // The list is a copy made by investmentLotAllocations, so deleting an allocation inside the
    // loop does not disturb the iteration.
    for (InvestmentLotAllocation* allocation : investmentLotAllocations()) {
        InvestmentTransaction* buyer = allocation->buyTransaction();
        // A split that is its own buyer is repaired on the spot. This is why unitCost is not
        // const: asking for a cost can delete an allocation and queue the group. The deleted units
        // count neither in allocated nor in cost.
        if (buyer == this) {
            const LedgerAccount* a = account();
            const Security* s = security();
            log::warning(QStringLiteral("Deleting cyclic lot allocation for stock split transaction (Account: %1, "
                                        "Security: %2, Transaction Date: %3, Units: %4).")
                             .arg(a ? a->name() : QString(), s ? s->symbol() : QString(),
                                  date().toLocalTime().date().toString(Qt::ISODate))
                             .arg(int(allocation->units())));
            managedObjectContext()->deleteObject(allocation);
            allocation->setBuyTransaction(nullptr);
            allocation->setSellTransaction(nullptr);
            invalidate();
            continue;
        }
        const double units = allocation->units();
        // Units are counted even when the allocation has no buyer. With 60 units bought at 10 and
        // 40 without a buyer, the average is 600 / 100 = 6.
        allocated += units;
        if (buyer)
            cost += units * buyer->unitCost();
    }
    // Both values are divisors below. A split without allocated lots or without new units has a
    // cost of 0.
    const double received = newUnits();
    if (allocated == 0.0 || received == 0.0)
        return 0.0;
    // If 100 old units cost 20.5 each and become 200, the result is 2050 / 100 * (100 / 200) =
    // 10.25: the total cost stays 2050.
    return std::fabs(cost / allocated * (oldUnits() / received));
}

// The listed types keep their unit price locked. The default covers the rest, including details
// without a leg, whose type is 0.
bool InvestmentTransaction::allowsEditingUnitPrice() const {
    switch (transactionType()) {
    case fourCC("InIn"):
    case fourCC("ClOp"):
    case fourCC("InEx"):
    case fourCC("RtCp"):
    case fourCC("TnSh"):
    case fourCC("JrFn"):
        return false;
    default:
        return true;
    }
}

// What is left of the lot after the sales matched to it: 100 purchased with 30 and 20 taken leaves
// 50. The negated test also turns away a count that is not a number. Nothing holds the result at 0
// if more has been allocated than was purchased.
double InvestmentTransaction::availableUnits() const {
    const double purchased = unitsPurchased();
    if (!(purchased > 0))
        return 0.0;
    double available = purchased;
    for (ManagedObject* o : objectsForKey(InverseLotAllocationsKey))
        available -= static_cast<InvestmentLotAllocation*>(o)->units();
    return available;
}

// Not const because unitCost may delete a cyclic allocation. unrealizedGain inherits this.
double InvestmentTransaction::availableBookValue() { return availableUnits() * unitCost(); }

// Without a security there is no quote and the value is 0, so unrealizedGain then shows the whole
// remaining cost as a loss. With 50 units left at a cost of 20.5 and a quote of 25, it is 1250 -
// 1025 = 225.
double InvestmentTransaction::availableMarketValue() const {
    const Security* s = security();
    return s ? availableUnits() * s->lastQuotePrice() : 0.0;
}

double InvestmentTransaction::unrealizedGain() { return availableMarketValue() - availableBookValue(); }

void InvestmentTransaction::updateTransactionAmount() {
    LedgerTransaction* leg = transaction();
    if (!leg)
        return;
    const double cash = cashValue();
    // Units or a price that are not numbers (a damaged import) must not reach the books.
    if (!std::isfinite(cash)) {
        log::warning(QStringLiteral("The investment amount of \"%1\" is not a finite number; the amount is left as it "
                                    "was.")
                         .arg(leg->name()));
        // Leaving here also skips the reset of the gain, so the old amount and the old gain still
        // belong together.
        return;
    }
    // Read before the amount is set and written back after it, so the rate survives whatever
    // setAmount does to it.
    const double rate = leg->exchangeRate();
    leg->setAmount(cash);
    leg->setExchangeRate(rate);
    // The amount is the cash value again until the lots are matched: a gain kept from the old figures would
    // leave the gain leg out of step with it, and balancing the entry meanwhile would put the difference on the
    // cash leg.
    if (realizedGain() != 0.0)
        setRealizedGain(0.0);
}

QList<CapitalGainsLotAllocation*> InvestmentTransaction::lotAllocations() const {
    QList<CapitalGainsLotAllocation*> out;
    for (ManagedObject* o : objectsForKey(LotAllocationsKey))
        out.append(static_cast<InvestmentLotAllocation*>(o));
    return out;
}

QList<CapitalGainsLotAllocation*> InvestmentTransaction::inverseLotAllocations() const {
    QList<CapitalGainsLotAllocation*> out;
    for (ManagedObject* o : objectsForKey(InverseLotAllocationsKey))
        out.append(static_cast<InvestmentLotAllocation*>(o));
    return out;
}

qsizetype InvestmentTransaction::lotAllocationCount() const { return countForKey(LotAllocationsKey); }

// The security comes first, then the account if there is one; without a security the list is
// empty. capitalGainsGroup(LedgerAccount*) builds its list in the same order, so a change here has
// to be made there too.
QList<ManagedObject*> InvestmentTransaction::capitalGainsGroupObjects() const {
    QList<ManagedObject*> objects;
    Security* s = security();
    if (!s)
        return objects;
    objects.append(s);
    if (LedgerAccount* a = account())
        objects.append(a);
    return objects;
}

CapitalGainsGroup InvestmentTransaction::capitalGainsGroup() const {
    return CapitalGainsGroup(managedObjectContext(), CapitalGainsGroup::Kind::Investment, capitalGainsGroupObjects());
}

// Takes the account from the caller instead of the leg, so a group can be named without moving the
// leg. A null account leaves the security alone in the list.
CapitalGainsGroup InvestmentTransaction::capitalGainsGroup(LedgerAccount* account) const {
    QList<ManagedObject*> objects;
    if (Security* s = security()) {
        objects.append(s);
        if (account)
            objects.append(account);
    }
    return CapitalGainsGroup(managedObjectContext(), CapitalGainsGroup::Kind::Investment, objects);
}

// The new allocation has its seller but no buyer and no units yet; the caller fills those in.
CapitalGainsLotAllocation* InvestmentTransaction::newLotAllocationObject() {
    auto* allocation = managedObjectContext()->insert<InvestmentLotAllocation>(InvestmentLotAllocation::EntityName);
    allocation->setSellTransaction(this);
    return allocation;
}

// Null or an allocation of another type is ignored, since dynamic_cast gives null for both.
void InvestmentTransaction::deleteLotAllocationObject(CapitalGainsLotAllocation* allocation) {
    // The allocation's nullify rules take it from both ends: our lotAllocations and the buyer's
    // inverseLotAllocations.
    if (auto* object = dynamic_cast<InvestmentLotAllocation*>(allocation))
        managedObjectContext()->deleteObject(object);
}

// Ties go to the even digit, so halves do not all push the units upward. The handler is one static
// object shared by all transactions: the caller must not delete it.
const DecimalBehavior* InvestmentTransaction::unitsBehaviour() const {
    static const DecimalHandler units(RoundingMode::Bankers, 5, false, true, true, true);
    return &units;
}

// The leg's currency does the rounding. The result is null without a leg, so callers have to allow
// for that.
const DecimalBehavior* InvestmentTransaction::bookValueBehaviour() const {
    const LedgerTransaction* leg = transaction();
    return leg ? leg->currency() : nullptr;
}

// Undoes the matching of a sale. lotAllocations returns a copy, so the deletions do not disturb
// the loop. The leg's amount is not touched here; setting the gain to 0 lets the leg bring its
// gain leg up to date.
void InvestmentTransaction::clearFormerSale() {
    for (CapitalGainsLotAllocation* allocation : lotAllocations())
        deleteLotAllocationObject(allocation);
    if (realizedGain() != 0.0)
        setRealizedGain(0.0);
}

void InvestmentTransaction::prepareForDeletion() { invalidate(); }

// Restoring writes the value without the setter hooks. Queuing before and after it reaches both
// groups when the restored value is the security: the one left and the one returned to.
void InvestmentTransaction::willRestoreValueForKey(const QString&) { invalidate(); }

void InvestmentTransaction::didRestoreValueForKey(const QString&) { invalidate(); }

const EntityConventions& InvestmentTransaction::conventions() const {
    static const EntityConventions c = [] {
        EntityConventions c;
        // These are the figures the calculations above read as plain numbers. purchaseDate is not
        // among them: nil is a proper value for it, meaning that no date is set.
        for (const QString& key : {UnitsKey, UnitPriceKey, CommissionKey, FeesKey, FractionalCashKey, DenominatorKey,
                                   NumeratorKey, OldUnitsKey, NewUnitsKey, RealizedGainKey})
            c.nilDefault(key, 0.0);
        // A transaction with no stored method is matched first in, first out.
        c.nilDefault(MethodKey, FirstInFirstOut);
        c.nilDefault(PositionTypeKey, 0);
        return c;
    }();
    return c;
}

// Maps property names to the accessors above, so a write by name runs the same hooks as a direct
// call. The entries for unitCost, availableBookValue and unrealizedGain cast const away because
// these getters can repair a cyclic allocation; reading them by name may therefore change the
// store.
const KeyValueTable& InvestmentTransaction::staticKeyTable() {
    using I = InvestmentTransaction;
    constexpr auto M = KeyNotification::Manual;
    static const KeyTable<I> table = [] {
        // Starts from the table of ManagedObject, so its keys stay reachable. The dependsOn
        // entries further down have to follow the getters: unitsPurchased names both units and
        // newUnits because it reads one or the other, depending on isStockSplit.
        KeyTable<I> t(&ManagedObject::staticKeyTable());
        t.property("units", &I::units, &I::setUnits, M)
            .property("unitPrice", &I::unitPrice, &I::setUnitPrice, M)
            .property("commission", &I::commission, &I::setCommission, M)
            .property("fees", &I::fees, &I::setFees, M)
            .property("fractionalCash", &I::fractionalCash, &I::setFractionalCash, M)
            .property("denominator", &I::denominator, &I::setDenominator, M)
            .property("numerator", &I::numerator, &I::setNumerator, M)
            .property("oldUnits", &I::oldUnits, &I::setOldUnits, M)
            .property("newUnits", &I::newUnits, &I::setNewUnits, M)
            .property("capitalGainsMethod", &I::capitalGainsMethod, &I::setCapitalGainsMethod, M)
            .property("investmentPositionType", &I::investmentPositionType, &I::setInvestmentPositionType, M)
            .property(
                "purchaseDate", &I::purchaseDate, [](I& i, const QVariant& v) { i.setPurchaseDate(v.toDateTime()); }, M)
            .property("realizedGain", &I::realizedGain, &I::setRealizedGain, M)
            .property(
                "security", &I::security, [](I& i, const QVariant& v) { i.setSecurity(objectAs<Security>(v)); }, M)
            .property(
                "transaction", &I::transaction,
                [](I& i, const QVariant& v) { i.setTransaction(objectAs<LedgerTransaction>(v)); }, M)
            .property(
                "investment401kSource", &I::investment401kSource,
                [](I& i, const QVariant& v) { i.setInvestment401kSource(objectAs<ManagedObject>(v)); }, M)
            .property("date", &I::date)
            .property("unitsPurchased", &I::unitsPurchased, &I::setUnitsPurchased)
            .property("unitsSold", &I::unitsSold, &I::setUnitsSold)
            .property("cashValue", &I::cashValue)
            .property("bookValue", &I::bookValue, &I::setBookValue)
            .property("unitCost", [](const I& i) { return const_cast<I&>(i).unitCost(); })
            .property("allowsEditingUnitPrice", &I::allowsEditingUnitPrice)
            .property("availableUnits", &I::availableUnits)
            .property("availableBookValue", [](const I& i) { return const_cast<I&>(i).availableBookValue(); })
            .property("availableMarketValue", &I::availableMarketValue)
            .property("unrealizedGain", [](const I& i) { return const_cast<I&>(i).unrealizedGain(); })
            .dependsOn("unitsPurchased", {"units", "newUnits"})
            .dependsOn("unitsSold", {"units", "oldUnits"})
            .dependsOn("cashValue", {"units", "unitPrice", "fees", "commission", "fractionalCash"});
        // A cleared further value becomes 0, NO or nothing through the same setter.
        for (const QString& key : FurtherAmountKeys)
            t.property(
                key, [key](const I& i) { return i.doubleValue(key); },
                [key](I& i, const QVariant& v) { i.setDoubleValue(key, v.toDouble()); }, M);
        // The lambdas in these loops capture key by value: they live as long as the static table,
        // while the loop's reference ends with each pass.
        for (const QString& key : FurtherCodeKeys)
            t.property(
                key, [key](const I& i) { return i.intValue(key); },
                [key](I& i, const QVariant& v) { i.setIntValue(key, v.toInt()); }, M);
        for (const QString& key : FurtherFlagKeys)
            t.property(
                key, [key](const I& i) { return i.boolValue(key); },
                [key](I& i, const QVariant& v) { i.setBoolValue(key, v.toBool()); }, M);
        for (const QString& key : FurtherTextKeys)
            t.property(
                key, [key](const I& i) { return i.text(key); },
                [key](I& i, const QVariant& v) { i.setText(key, v.toString()); }, M);
        // A cleared date arrives as an empty variant, becomes an invalid QDateTime and is stored
        // as nil by setDateValue.
        for (const QString& key : FurtherDateKeys)
            t.property(
                key, [key](const I& i) { return i.dateValue(key); },
                [key](I& i, const QVariant& v) { i.setDateValue(key, v.toDateTime()); }, M);
        return t;
    }();
    return table;
}

} // namespace wf
