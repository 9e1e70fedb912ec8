/*
 * Writes the fields of a leg and works out its debit or credit side from the sign of its amount.
 * The field setters go through SetterOrder::set and post nothing. The side has no field of its
 * own: reading it looks at the amount, and setting it goes through setAmount. The key table ties
 * the getters and setters to their keys, and the shared conventions supply the colour's archive
 * and the values that stand for nil numbers.
 */
#include "model/PlannedLeg.h"

#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/core/TextFormat.h"
#include "platform/store/EntityConventions.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void PlannedLeg::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void PlannedLeg::setMemo(const QString& memo) { SetterOrder::set(this, Key::memo, memo, Posting::None); }
void PlannedLeg::setRefNum(const QString& refNum) { SetterOrder::set(this, Key::refNum, refNum, Posting::None); }
void PlannedLeg::setChequeNumber(const QString& number) {
    SetterOrder::set(this, Key::chequeNumber, number, Posting::None);
}
void PlannedLeg::setChequeAddressLines(const QString& lines) {
    SetterOrder::set(this, Key::chequeAddressLines, lines, Posting::None);
}
void PlannedLeg::setHighlightColour(const QColor& colour) {
    // An invalid QColor is stored as nil, so clearing the colour leaves no value behind.
    SetterOrder::set(this, Key::highlightColour, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}
void PlannedLeg::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void PlannedLeg::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
void PlannedLeg::setAmount(double amount) { SetterOrder::set(this, Key::amount, amount, Posting::None); }

void PlannedLeg::setOriginalAmount(double value) {
    const double current = amount();
    if ((value < 0.0 && current > 0.0) || (value > 0.0 && current < 0.0)) {
        log::warning(formatText(QStringLiteral("setOriginalAmount:%.3f should be %.3f."), {value, -value}));
        value = -value;
    }
    SetterOrder::set(this, Key::originalAmount, value, Posting::None);
}

void PlannedLeg::setSubordinateIndex(int index) { SetterOrder::set(this, Key::subordinateIndex, index, Posting::None); }

LedgerAccount* PlannedLeg::account() const { return primitive<LedgerAccount*>(Key::account); }
void PlannedLeg::setAccount(LedgerAccount* account) { SetterOrder::set(this, Key::account, account, Posting::None); }
Currency* PlannedLeg::originalCurrency() const { return primitive<Currency*>(Key::originalCurrency); }
void PlannedLeg::setOriginalCurrency(Currency* currency) {
    SetterOrder::set(this, Key::originalCurrency, currency, Posting::None);
}

FourCharCode PlannedLeg::doubleEntrySide() const {
    const double value = amount();
    return value > 0.0 ? Debit : value < 0.0 ? Credit : NoSide;
}

// Changes only the sign, and only when the amount is on the other side: -40 set to Debit becomes
// 40, set to Credit it stays -40. An amount of 0 stays 0, so the side still reads as NoSide
// afterwards.
void PlannedLeg::setDoubleEntrySide(FourCharCode side) {
    const double value = amount();
    if (side == Credit) {
        if (value > 0.0)
            setAmount(-value);
    } else if (side == Debit) {
        if (value < 0.0)
            setAmount(-value);
    } else {
        // NoSide and GenericType both end here, and the former amount is lost.
        setAmount(0.0);
    }
}

const KeyValueTable& PlannedLeg::staticKeyTable() {
    using L = PlannedLeg;
    // The stored keys are registered as Manual, in step with setters that pass Posting::None.
    // doubleEntrySide alone keeps the default mode and names amount as the key it depends on.
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<L> table =
        KeyTable<L>(&ManagedObject::staticKeyTable())
            .property(Key::name, &L::name, &L::setName, M)
            .property(Key::memo, &L::memo, &L::setMemo, M)
            .property(Key::refNum, &L::refNum, &L::setRefNum, M)
            .property(Key::chequeNumber, &L::chequeNumber, &L::setChequeNumber, M)
            .property(Key::chequeAddressLines, &L::chequeAddressLines, &L::setChequeAddressLines, M)
            .property(Key::highlightColour, &L::highlightColour, &L::setHighlightColour, M)
            .property(Key::marked, &L::marked, &L::setMarked, M)
            .property(Key::sortedIndex, &L::sortedIndex, &L::setSortedIndex, M)
            .property(Key::amount, &L::amount, &L::setAmount, M)
            .property(Key::originalAmount, &L::originalAmount, &L::setOriginalAmount, M)
            .property(Key::subordinateIndex, &L::subordinateIndex, &L::setSubordinateIndex, M)
            .property(Key::account, &L::account, &L::setAccount, M)
            .property(Key::originalCurrency, &L::originalCurrency, &L::setOriginalCurrency, M)
            .property(Key::doubleEntrySide, &L::doubleEntrySide, &L::setDoubleEntrySide)
            .dependsOn(Key::doubleEntrySide, {Key::amount});
    return table;
}

EntityConventions PlannedLeg::sharedConventions() {
    // A nil subordinate index defaults to -1, the mark of the primary leg, because 0 would already
    // mean a subordinate one. The object is returned by value, so a caller can extend its own
    // copy.
    return EntityConventions()
        .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
        .nilDefault(Key::amount, 0.0)
        .nilDefault(Key::marked, false)
        .nilDefault(Key::originalAmount, 0.0)
        .nilDefault(Key::sortedIndex, 0)
        .nilDefault(Key::subordinateIndex, -1);
}

} // namespace wf
