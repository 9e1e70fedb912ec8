/*
 * Reads, edits and balances the legs that share one calendar event. Date and explanation pass
 * through to that event, while account and amount belong to the leg. The leg with a negative
 * subordinate index is the primary one, and the currency of its account sets the rounding of the
 * split's sums. Balancing builds on splitTransactions, primaryTransaction and
 * balancingTransactions in turn: autobalance moves the leftover onto one leg, and
 * setTransferAccount first cuts the balancing legs down to one. The key table and the
 * undefined-key handlers at the end let code that works by key treat these legs much like entered
 * ones.
 */
#include "model/ScheduledTransaction.h"

#include "foundation/CountText.h"
#include "model/CalendarEvent.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/core/TextFormat.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

#include <cfloat>
#include <cmath>

namespace wf {

namespace {

// Rounds every partial sum at the currency's places, or at 10 without one.
class SplitRounding {
public:
    explicit SplitRounding(Currency* currency)
        : m_currency(currency), m_plain(RoundingMode::Bankers, ScheduledTransaction::PlacesWithoutCurrency) {}
    // Points either at the currency or at this object's own handler, so the result must not
    // outlive this object.
    const DecimalBehavior* behaviour() const {
        // The cast gives both branches one common pointer type, which the conditional needs.
        return m_currency ? static_cast<const DecimalBehavior*>(m_currency) : &m_plain;
    }

private:
    // Borrowed, may be null.
    Currency* m_currency;
    DecimalHandler m_plain;
};
} // namespace

const QStringList& ScheduledTransaction::ledgerOnlyKeys() {
    static const QStringList keys = {QStringLiteral("baseCurrencyAmount"),
                                     QStringLiteral("realizedGain"),
                                     QStringLiteral("cleared"),
                                     QStringLiteral("clearedDate"),
                                     QStringLiteral("investmentTransaction.realizedGain"),
                                     QStringLiteral("investmentTransaction.units"),
                                     QStringLiteral("investmentTransaction.unitPrice"),
                                     QStringLiteral("investmentTransaction.commission")};
    return keys;
}

void ScheduledTransaction::setTransactionType(FourCharCode type) {
    SetterOrder::set(this, Key::transactionType, type, Posting::None);
}
CalendarEvent* ScheduledTransaction::calendarEvent() const { return primitive<CalendarEvent*>(Key::calendarEvent); }
void ScheduledTransaction::setCalendarEvent(CalendarEvent* event) {
    SetterOrder::set(this, Key::calendarEvent, event, Posting::None);
}

QDateTime ScheduledTransaction::date() const {
    const CalendarEvent* event = calendarEvent();
    return event ? event->date() : QDateTime();
}

void ScheduledTransaction::setDate(const QDateTime& date) {
    CalendarEvent* event = calendarEvent();
    if (!event)
        return;
    // The date lives in the event, so the leg has to announce the change of its own key around the
    // event's setter. Other legs of the event read the new date too, but this method announces it
    // for this leg alone.
    willChangeValueForKey(Key::date);
    event->setDate(date);
    didChangeValueForKey(Key::date);
}

QString ScheduledTransaction::explanation() const {
    const CalendarEvent* event = calendarEvent();
    return event ? event->userDescription() : QString();
}

void ScheduledTransaction::setExplanation(const QString& explanation) {
    CalendarEvent* event = calendarEvent();
    if (!event)
        return;
    willChangeValueForKey(Key::explanation);
    event->setUserDescription(explanation);
    didChangeValueForKey(Key::explanation);
}

// Null when the primary leg has no account. Not const, because looking for the primary leg can
// change this leg's index.
Currency* ScheduledTransaction::currency() {
    const LedgerAccount* primaryAccount = primaryTransaction()->account();
    return primaryAccount ? primaryAccount->currency() : nullptr;
}

std::optional<Decimal> ScheduledTransaction::debitAmount() const {
    if (doubleEntrySide() != Debit)
        return std::nullopt;
    return Decimal::fromDouble(amount());
}

void ScheduledTransaction::setDebitAmount(const Decimal& value) {
    setDoubleEntrySide(Debit);
    setAmount(value.toDouble());
}

// The stored amount is negative on the credit side, so the sign is turned both here and in the
// setter: a credit of 25 is kept as -25 and read back as 25.
std::optional<Decimal> ScheduledTransaction::creditAmount() const {
    if (doubleEntrySide() != Credit)
        return std::nullopt;
    return Decimal::fromDouble(-amount());
}

void ScheduledTransaction::setCreditAmount(const Decimal& value) {
    setDoubleEntrySide(Credit);
    setAmount(-value.toDouble());
}

QList<ScheduledTransaction*> ScheduledTransaction::splitTransactions() const {
    const CalendarEvent* event = calendarEvent();
    // A leg without an event forms a list of one, so the callers that sum or search the split need
    // no case of their own for it. The cast is there because the list holds mutable legs.
    if (!event)
        return {const_cast<ScheduledTransaction*>(this)};
    return event->scheduledTransactions();
}

// Takes the first leg of the event whose index is negative. This is a lookup that can write: with
// no event, or no such leg, it gives this leg the index -1 and logs a warning.
ScheduledTransaction* ScheduledTransaction::primaryTransaction() {
    if (calendarEvent())
        for (ScheduledTransaction* leg : splitTransactions())
            if (leg->subordinateIndex() < 0)
                return leg;
    // With the index stored, a later call finds this leg in the loop above, as long as the event
    // lists it.
    setSubordinateIndex(-1);
    log::warningDebug(
        QStringLiteral("a request for a primary transaction is returning nil, which suggests an inconsistent state."));
    return this;
}

// The answer depends on which leg is asked. In a split of primary A with B and C, A gets B and C,
// while B gets just A.
QList<ScheduledTransaction*> ScheduledTransaction::balancingTransactions() {
    ScheduledTransaction* primary = primaryTransaction();
    if (primary != this)
        return {primary};
    QList<ScheduledTransaction*> others = splitTransactions();
    others.removeAll(this);
    return others;
}

Decimal ScheduledTransaction::splitSum() {
    const SplitRounding rounding(currency());
    Decimal sum;
    for (const ScheduledTransaction* leg : splitTransactions())
        sum = sum.adding(Decimal::fromDouble(leg->amount()), rounding.behaviour());
    return sum;
}

ManagedObject* ScheduledTransaction::primaryTransactionObject() { return primaryTransaction(); }

// A list of derived pointers is a different type from a list of base pointers, so the elements are
// copied one by one into a new list.
QList<ManagedObject*> ScheduledTransaction::balancingTransactionObjects() {
    const QList<ScheduledTransaction*> legs = balancingTransactions();
    return QList<ManagedObject*>(legs.begin(), legs.end());
}

bool ScheduledTransaction::balanced() { return splitSum().isZero(); }

// Legs without an account are left out, so the result is what the accounted legs leave open. Legs
// of 100 and -60 with accounts and one of -40 without give 40, even though the whole split
// balances.
double ScheduledTransaction::unassignedAmount() {
    const SplitRounding rounding(currency());
    Decimal sum;
    for (const ScheduledTransaction* leg : splitTransactions())
        if (leg->account())
            sum = sum.adding(Decimal::fromDouble(leg->amount()), rounding.behaviour());
    return sum.toDouble();
}

ScheduledTransaction* ScheduledTransaction::newBalancingLeg() {
    CalendarEvent* event = calendarEvent();
    if (!event)
        return nullptr;
    // The new leg has the same entity as this one, which is what makes the cast valid.
    auto* leg = static_cast<ScheduledTransaction*>(managedObjectContext()->insert(entity()->name()));
    leg->setCalendarEvent(event);
    // Gives index 0, so that primaryTransaction does not take the new leg for the primary one.
    leg->setSubordinate(true);
    return leg;
}

void ScheduledTransaction::detachAndDelete(ScheduledTransaction* leg) {
    // Both links are cleared before the deletion, so a leg handed to the context for deletion no
    // longer names an event or an account.
    leg->setCalendarEvent(nullptr);
    leg->setAccount(nullptr);
    leg->managedObjectContext()->deleteObject(leg);
}

// Picks one leg to absorb the split's leftover, makes one if none is suitable, then removes spare
// empty legs. Called on a subordinate leg it adjusts the primary one, since that is the single leg
// balancingTransactions returns there.
void ScheduledTransaction::autobalance() {
    const QList<ScheduledTransaction*> found = balancingTransactions();
    ScheduledTransaction* candidate = nullptr;
    // A single counterpart takes the leftover whatever its account or amount.
    if (found.size() == 1) {
        candidate = found.first();
    } else {
        // The first leg without an account wins at once. Failing that, the last leg with a
        // negligible amount is used, so a leg with both an account and a real amount is left as it
        // was entered.
        for (ScheduledTransaction* leg : found) {
            if (!leg->account()) {
                candidate = leg;
                break;
            }
            if (Currency::isNegligibleAmount(leg->amount(), leg->currency()))
                candidate = leg;
        }
    }
    if (!candidate)
        candidate = newBalancingLeg();
    if (!candidate)
        return; // a leg without an event has no split to balance

    const SplitRounding rounding(currency());
    const Decimal sum = splitSum();
    // The sum already includes the candidate, so it is taken off the candidate's present amount.
    // With 100, -60 and a candidate of -30 the sum is 10, and the candidate becomes -40.
    candidate->setAmount(Decimal::fromDouble(candidate->amount()).subtracting(sum, rounding.behaviour()).toDouble());

    // Counts the legs found before a new one was made, and stops at one so that a lone counterpart
    // survives even when empty. If two or more accounted legs already balanced with the primary,
    // the leg made above ends at zero and is removed again here.
    qsizetype remaining = found.size();
    for (ScheduledTransaction* leg : balancingTransactions()) {
        if (remaining <= 1)
            break;
        if (leg->subordinate() && !leg->account() && Currency::isNegligibleAmount(leg->amount(), leg->currency())) {
            detachAndDelete(leg);
            --remaining;
        }
    }
}

// Null has two meanings here: the split doesn't have exactly one counterpart, or that counterpart
// has no account.
LedgerAccount* ScheduledTransaction::transferAccount() {
    const QList<ScheduledTransaction*> legs = balancingTransactions();
    return legs.size() == 1 ? legs.first()->account() : nullptr;
}

void ScheduledTransaction::setTransferAccount(LedgerAccount* account) {
    // On a subordinate leg the account goes to the leg itself and amounts stay as they are,
    // whereas transferAccount on such a leg reads the primary's account.
    if (subordinate()) {
        setAccount(account);
        return;
    }
    // The first balancing leg is kept and the rest go. From 100, -60 and -40 the -60 leg stays,
    // and autobalance then brings it to -100.
    const QList<ScheduledTransaction*> legs = balancingTransactions();
    ScheduledTransaction* kept = legs.isEmpty() ? nullptr : legs.first();
    for (qsizetype i = 1; i < legs.size(); ++i)
        detachAndDelete(legs[i]);
    if (!kept)
        kept = newBalancingLeg();
    // Reached by a leg that has neither counterparts nor an event to put one in.
    if (!kept)
        return;
    kept->setAccount(account);
    autobalance();
}

QString ScheduledTransaction::transferAccountDescription() {
    const QList<ScheduledTransaction*> legs = balancingTransactions();
    if (legs.size() == 1) {
        const LedgerAccount* transfer = legs.first()->account();
        return transfer ? transfer->name() : QString();
    }
    const QString one = localizedString(QStringLiteral("[%1 account]")),
                  many = localizedString(QStringLiteral("[%1 accounts]"));
    // Legs are counted, not distinct accounts: two legs on the same account count as two.
    if (legs.size() > 1)
        return countText(legs.size(), one, many);
    if (const qsizetype count = splitTransactions().size(); count >= 2)
        return countText(count - 1, one, many);
    return {};
}

void ScheduledTransaction::setNilValueForKey(const QString& key) {
    if (key == Key::doubleEntrySide)
        return setDoubleEntrySide(NoSide);
    // Clearing a key that exists just on entered legs is dropped quietly; other keys go on to the
    // base class.
    if (ledgerOnlyKeys().contains(key))
        return;
    ManagedObject::setNilValueForKey(key);
}

QVariant ScheduledTransaction::valueForUndefinedKey(const QString& key) const {
    if (ledgerOnlyKeys().contains(key))
        return {};
    return ManagedObject::valueForUndefinedKey(key);
}

// Setting a key the leg lacks is ignored, except "subordinate".
void ScheduledTransaction::setValueForUndefinedKey(const QVariant& value, const QString& key) {
    // An empty value converts to false, which sets the index to -1, the mark of a primary leg.
    if (key == Key::subordinate)
        setSubordinate(value.toBool());
}

const KeyValueTable& ScheduledTransaction::staticKeyTable() {
    using S = ScheduledTransaction;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Turns a missing amount into an empty variant, so a reader by key can tell "not on this side"
    // from zero.
    const auto optionalDecimal = [](std::optional<Decimal> (S::*getter)() const) {
        return [getter](const S& leg) -> QVariant {
            const std::optional<Decimal> v = (leg.*getter)();
            return v ? QVariant::fromValue(*v) : QVariant();
        };
    };
    // An empty value is written as zero through the normal setter, so clearing debitAmount still
    // puts the leg on the debit side. Values that aren't decimals go through a double.
    const auto decimalSetter = [](void (S::*setter)(const Decimal&)) {
        return [setter](S& leg, const QVariant& value) {
            if (!value.isValid())
                (leg.*setter)(Decimal::zero());
            else if (value.metaType() == QMetaType::fromType<Decimal>())
                (leg.*setter)(value.value<Decimal>());
            else
                (leg.*setter)(Decimal::fromDouble(value.toDouble()));
        };
    };
    // Extends the table of PlannedLeg. journalEntry is served by the calendar event, and
    // investmentTransaction reads as empty and swallows writes, so both keys of entered legs can
    // be used here. setDate and setExplanation make their own change calls, and their keys are
    // marked manual. The dependencies tie the amount's derived keys to amount, and subordinate to
    // its index.
    static const KeyTable<S> table =
        KeyTable<S>(&PlannedLeg::staticKeyTable())
            .property(Key::transactionType, &S::transactionType, &S::setTransactionType, M)
            .property(Key::calendarEvent, &S::calendarEvent, &S::setCalendarEvent, M)
            .property(Key::date, &S::date, &S::setDate, M)
            .property(Key::explanation, &S::explanation, &S::setExplanation, M)
            .property(Key::journalEntry, &S::calendarEvent, &S::setCalendarEvent, M)
            .property(
                Key::investmentTransaction, [](const S&) { return QVariant(); }, [](S&, const QVariant&) {})
            .property(Key::subordinate, &S::subordinate, &S::setSubordinate)
            .property(Key::currency, [](const S& leg) { return const_cast<S&>(leg).currency(); })
            .property(Key::amountValue, &S::amountValue)
            .property(Key::debitAmount, optionalDecimal(&S::debitAmount), decimalSetter(&S::setDebitAmount))
            .property(Key::creditAmount, optionalDecimal(&S::creditAmount), decimalSetter(&S::setCreditAmount))
            .dependsOn(Key::amountValue, {Key::amount})
            .dependsOn(Key::debitAmount, {Key::amount})
            .dependsOn(Key::creditAmount, {Key::amount})
            .dependsOn(Key::subordinate, {Key::subordinateIndex})
            .dependsOn(Key::journalEntry, {Key::calendarEvent});
    return table;
}

const EntityConventions& ScheduledTransaction::conventions() const {
    // Builds on the shared conventions and adds GenericType as the default for a missing
    // transaction type.
    static const EntityConventions c = sharedConventions()
                                           .cached({Key::amount, Key::originalAmount, Key::marked, Key::sortedIndex})
                                           .nilDefault(Key::transactionType, GenericType);
    return c;
}

} // namespace wf
