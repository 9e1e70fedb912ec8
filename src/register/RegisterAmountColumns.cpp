/*
 * Supplies the money columns of a register: one side or the signed amount, original and
 * base-currency amounts, realized gain, exchange rate and running balance. For a row, value reads
 * the figure, moneyLook or format decides currency and decimal places, isEditable gates an edit
 * and commit writes it back. Group rows go through groupValue, where a sum of zero gives an
 * invalid QVariant and so a blank cell. Columns that show an amount without its sign have to
 * recover that sign on commit, from the column's side or from the leg's amount. Commits end by
 * autobalancing the object, once the new figure is in place.
 */
#include "foundation/MoneyFormatter.h"
#include "foundation/PatternNumberFormatter.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/InvestmentTransaction.h"
#include "model/LedgerTransaction.h"
#include "model/PlannedLeg.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionBalancing.h"
#include "model/TransactionType.h"
#include "platform/core/Log.h"
#include "register/LedgerView.h"
#include "register/RegisterColumnHelpers.h"
#include "register/RegisterColumnKinds.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineEnumerator.h"

#include <cmath>

namespace wf {

using namespace registercolumn;

namespace {

// The disabled-control text colour.
const QColor DisabledTextColour(Qt::gray);

// An object that is not a TransactionBalancing, null included, passes through untouched, so commit
// can call this for whatever kind of leg it wrote.
void autobalance(ManagedObject* object) {
    if (auto* balancing = dynamic_cast<TransactionBalancing*>(object))
        balancing->autobalance();
}

} // namespace

// --- Debit, credit and signed amount ---

AmountColumn::AmountColumn(const QString& identifier, Host& pane)
    : RegisterColumn(identifier, pane), m_part(identifier == LedgerTransaction::Key::debitAmount    ? Debit
                                               : identifier == LedgerTransaction::Key::creditAmount ? Credit
                                                                                                    : Signed) {}

// The tests run from the commonest row to the rarest: a plain leg through its getters, another
// entered leg, a memorized leg, and last the key path for whatever is left, such as a planned leg.
// The signed part takes none of these and goes to the base class.
QVariant AmountColumn::value(ManagedObject* object, OutlineItem& item) const {
    if (m_part == Signed)
        return RegisterColumn::value(object, item);
    // A plain leg's amount on its side, as its key gives it, without key-value coding: a search reads every row.
    if (LedgerTransaction* leg = plainLeg(object)) {
        if (leg->investmentTransaction())
            return {};
        const std::optional<Decimal> amount = m_part == Debit ? leg->debitAmount() : leg->creditAmount();
        return amount ? QVariant::fromValue(*amount) : QVariant();
    }
    // An entered leg that plainLeg did not accept is blanked here in the same way, before it could
    // reach the key path below.
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object); leg && leg->investmentTransaction())
        return {};
    if (auto* memorized = dynamic_cast<TemplateTransaction*>(object)) {
        // A memorized leg keeps one signed amount, positive for a debit.
        const Decimal amount = Decimal::fromDouble(memorized->amount());
        const bool debit = m_part == Debit;
        // True when the sign belongs to this column: 25 shows under Debit as 25, and -25 shows
        // under Credit as 25, while -25 under Debit stays blank. Zero leaves both sides blank.
        if (!amount.isZero() && amount.isNegative() != debit)
            return QVariant::fromValue(debit ? amount : amount.negated());
        return {};
    }
    return keyPathValue(object, identifier);
}

// The two side columns read such a leg straight through its debit and credit getters. The signed
// column leaves the reading to the base class, so it makes no such promise.
bool AmountColumn::holdsOnlyAmounts(ManagedObject* leg) const { return m_part != Signed && plainLeg(leg); }

// The two side columns show the group's net, not each side's own total: rows of 100 and -30 give
// 70 under Debit and a blank under Credit, and rows of 30 and -100 give 70 under Credit.
QVariant AmountColumn::groupValue(GenericGroup*, OutlineItem& item) const {
    const Decimal sum = sumOfRows(item, LedgerTransaction::Key::amount, false);
    if (sum.isZero())
        return {};
    switch (m_part) {
    case Signed:
        return QVariant::fromValue(sum);
    case Debit:
        return sum.isNegative() ? QVariant() : QVariant::fromValue(sum);
    case Credit:
        return sum.isNegative() ? QVariant::fromValue(sum.negated()) : QVariant();
    }
    // The constructor sets m_part to one of the three cases above and each of them returns; this
    // only gives the function a value on every path.
    return {};
}

bool AmountColumn::isEditable(ManagedObject* object) const {
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object); leg && leg->investmentTransaction())
        return false;
    // Settled before the tests below, so the realized-gain and side rules bind the Debit and
    // Credit columns alone.
    if (m_part == Signed)
        return true;
    if (FourCharCode(keyPathValue(object, LedgerTransaction::Key::transactionType).toUInt()) ==
        TransactionType::RealizedGain)
        return false;
    // A leg on one side takes no amount on the other.
    const FourCharCode side = FourCharCode(keyPathValue(object, LedgerTransaction::Key::doubleEntrySide).toUInt());
    // A leg on the Debit side refuses the Credit column and the other way round. A side that is
    // neither leaves both columns open, so the first amount may go to either.
    return !(m_part == Debit && side == PlannedLeg::Credit) && !(m_part == Credit && side == PlannedLeg::Debit);
}

void AmountColumn::commit(const QVariant& value, ManagedObject* object, OutlineItem&) const {
    // Clearing the cell leaves the old amount standing; it does not write a zero.
    if (isEmptyValue(value))
        return;
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object)) {
        // The rate stays; the amount in the base currency follows.
        const double rate = leg->exchangeRate();
        leg->setValueForKey(value, identifier);
        // Writing the amount may move the rate of a foreign leg. The rate saved above is put back
        // only if it did move, which spares a needless write.
        if (leg->isForeignCurrency() && leg->exchangeRate() != rate)
            leg->setExchangeRate(rate);
    } else if (auto* memorized = dynamic_cast<TemplateTransaction*>(object); memorized && m_part != Signed) {
        // The typed sign is dropped and the column decides it: 40 or -40 typed under Credit is
        // stored as -40, under Debit as 40.
        const double amount = std::abs(doubleOf(value));
        memorized->setAmount(m_part == Debit ? amount : -amount);
    } else {
        object->setValueForKey(value, identifier);
    }
    // Comes last, so that the balancing sees the new amount and, for a foreign leg, the rate
    // already put back.
    autobalance(object);
}

// A template's credit amount is negative, hence the change of sign: -40 on the Credit side is
// suggested as 40. The column of the other side suggests nothing.
QVariant AmountColumn::suggestedValue(TemplateTransaction* t) const {
    switch (m_part) {
    case Debit:
        return t->doubleEntrySide() == PlannedLeg::Debit ? QVariant::fromValue(Decimal::fromDouble(t->amount()))
                                                         : QVariant();
    case Credit:
        return t->doubleEntrySide() == PlannedLeg::Credit ? QVariant::fromValue(Decimal::fromDouble(-t->amount()))
                                                          : QVariant();
    case Signed:
        break;
    }
    return RegisterColumn::suggestedValue(t);
}

// --- Original and base-currency amounts ---

ForeignAmountColumn::ForeignAmountColumn(const QString& identifier, Host& pane)
    : RegisterColumn(identifier, pane), m_base(identifier == LedgerTransaction::Key::baseCurrencyAmount) {}

// An original amount loses its sign here whatever the pane displays; a base-currency amount loses
// it only where the pane does not display signs. commit has to undo exactly this, so the two must
// change together.
QVariant ForeignAmountColumn::value(ManagedObject* object, OutlineItem&) const {
    if (m_base) {
        auto* leg = dynamic_cast<LedgerTransaction*>(object);
        if (!leg)
            return {};
        Decimal d = Decimal::fromDouble(leg->baseCurrencyAmount());
        if (!m_pane.displaysSignedBaseCurrencyAmounts() && d.isNegative())
            d = d.negated();
        return QVariant::fromValue(d);
    }
    if (auto d = toDecimal(keyPathValue(object, identifier)))
        return QVariant::fromValue(d->isNegative() ? d->negated() : *d);
    return {};
}

QVariant ForeignAmountColumn::groupValue(GenericGroup* group, OutlineItem& item) const {
    if (!m_base)
        return RegisterColumn::groupValue(group, item);
    const Decimal sum = sumOfRows(item, identifier, true);
    // The total keeps the sign it was summed with: the pane's unsigned display, which value obeys,
    // is not applied to groups.
    return sum.isZero() ? QVariant() : QVariant::fromValue(sum);
}

bool ForeignAmountColumn::isEditable(ManagedObject* object) const {
    if (!m_base)
        return true;
    // Only entered legs have an amount in the base currency, and a sale's is what its lots cost.
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    return leg && !leg->baseCurrencyAmountIsBookValue();
}

void ForeignAmountColumn::commit(const QVariant& value, ManagedObject* object, OutlineItem&) const {
    // Every kind of leg has an original amount; only entered legs have a base-currency one.
    if ((m_base && !dynamic_cast<LedgerTransaction*>(object)) || isEmptyValue(value))
        return;
    double v = doubleOf(value);
    const bool signedDisplay = m_base && m_pane.displaysSignedBaseCurrencyAmounts();
    // With the sign hidden, the direction comes from the leg's own amount: 80 typed on a leg of
    // -100 is written as -80. With signs displayed, the typed value is written as it stands.
    if (!signedDisplay && object->valueForKey(LedgerTransaction::Key::amount).toDouble() < 0)
        v = -v;
    object->setValueForKey(v, identifier);
    autobalance(object);
}

RegisterColumn::MoneyLook ForeignAmountColumn::moneyLook(ManagedObject* object) const {
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    MoneyLook look;
    // Without a currency the code and its display are switched off, but the decimal places must
    // still come from somewhere, so each caller passes its own fallback.
    auto use = [&](Currency* currency, unsigned placesWithout) {
        look.displaysCurrency = currency != nullptr;
        look.currencyCode = currency ? currency->currencyCode() : QString();
        look.decimalPlaces = currency ? unsigned(currency->decimalPlaces()) : placesWithout;
    };
    if (m_base)
        use(leg ? leg->baseCurrency() : nullptr, 2);
    else if (leg || dynamic_cast<PlannedLeg*>(object)) {
        // Without its currency an original amount shows the places of the leg's own, so that a typed 7.25
        // does not read back as 7.
        const Currency* own = currencyOf(object);
        use(objectAs<Currency>(keyPathValue(object, LedgerTransaction::Key::originalCurrency)),
            own ? unsigned(own->decimalPlaces()) : 2);
    }
    return look;
}

// A gain is stated in the leg's base currency. A row that is no entered leg, or a leg without that
// currency, gets a bare number with two places.
RegisterColumn::MoneyLook RealizedGainColumn::moneyLook(ManagedObject* object) const {
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    Currency* base = leg ? leg->baseCurrency() : nullptr;
    MoneyLook look;
    look.displaysCurrency = base != nullptr;
    if (base) {
        look.currencyCode = base->currencyCode();
        look.decimalPlaces = unsigned(base->decimalPlaces());
    } else {
        look.decimalPlaces = 2;
    }
    return look;
}

// --- Exchange rate ---

QVariant ExchangeRateColumn::groupValue(GenericGroup*, OutlineItem& item) const {
    // The group's rate is the ratio of the totals, not the mean of the rows' rates: amounts of 100
    // and 300 over bases of 50 and 100 give 400 / 150, about 2.67, where the mean of 2 and 3 would
    // be 2.5.
    const Decimal amount = sumOfRows(item, LedgerTransaction::Key::amount, false);
    const Decimal base = sumOfRows(item, LedgerTransaction::Key::baseCurrencyAmount, true);
    // A zero base would divide by zero, and a zero amount would show a rate of 0, which read does
    // not accept either.
    if (amount.isZero() || base.isZero())
        return {};
    return amount.toDouble() / base.toDouble();
}

bool ExchangeRateColumn::isEditable(ManagedObject* object) const {
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    return leg && leg->allowsEditingExchangeRate();
}

RegisterColumn::Reading ExchangeRateColumn::read(const QString& text) const {
    Reading reading = RegisterColumn::read(text);
    if (!reading.error.isEmpty())
        return reading;
    // A rate of nothing or less, or no number at all, would make every amount in the base currency wrong.
    bool ok = false;
    // A Decimal is unwrapped by hand, with the comma expression setting ok, so the check does not
    // depend on QVariant knowing a conversion for it.
    const double rate = reading.value.metaType() == QMetaType::fromType<Decimal>()
                            ? (ok = true, reading.value.value<Decimal>().toDouble())
                            : reading.value.toDouble(&ok);
    // The finite test is needed beside the comparison: infinity is greater than zero, and a
    // comparison with NaN is false, so both would pass rate <= 0 unnoticed.
    if (!ok || !std::isfinite(rate) || rate <= 0)
        reading.error = tr("An exchange rate must be a number greater than zero.");
    return reading;
}

void ExchangeRateColumn::commit(const QVariant& value, ManagedObject* object, OutlineItem&) const {
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    if (!leg || isEmptyValue(value))
        return;
    leg->setExchangeRate(doubleOf(value));
    autobalance(leg);
}

// Blanks and text go to the base class. A number gets a formatter of its own, because the pattern
// depends on this leg and this rate; the column's formatter is only tested for, not changed.
QString ExchangeRateColumn::text(const QVariant& value, ManagedObject* leg, double width) const {
    if (!formatter || !value.isValid() || value.isNull() || value.typeId() == QMetaType::QString)
        return RegisterColumn::text(value, leg, width);
    PatternNumberFormatter f;
    f.setPositiveFormat(format(leg, value));
    return f.stringForObjectValue(value);
}

void ExchangeRateColumn::dress(CellContent& cell, ManagedObject* object, OutlineItem& item, double width,
                               bool selected) const {
    // The base class fills the cell first, so that it cannot overwrite the colour set below.
    RegisterColumn::dress(cell, object, item, width, selected);
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object); leg && !leg->allowsEditingExchangeRate())
        cell.textColour = DisabledTextColour;
}

// For an amount of 1250 in a currency of two places at a rate of 0.05, four characters and two
// places make 6, and the loop adds one at 0.05 and one at 0.5, giving 8 decimals. An object that
// is neither kind of leg starts from 3.
QString ExchangeRateColumn::format(ManagedObject* object, const QVariant& rate) const {
    // Room for the amount's digits, the currency's places and the zeros a small rate begins with.
    int places = 3;
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
        places = int(QString::asprintf("%.0f", leg->amount()).size());
    else if (auto* planned = dynamic_cast<PlannedLeg*>(object))
        places = int(QString::asprintf("%.0f", planned->amount()).size());
    if (Currency* currency = currencyOf(object))
        places += currency->decimalPlaces();
    bool ok = false;
    const double value = rate.toDouble(&ok);
    if (ok && value > 0) {
        for (double r = value; r < 1 && places < Decimal::MaxDigits; r *= 10)
            ++places;
    } else if (!ok || value < 0 || std::isnan(value)) {
        // Only a warning: the pattern is still built, without extra places. A rate of zero gets
        // neither the extra places nor the warning.
        log::warning(QStringLiteral("Ignoring attempt to display invalid exchange rate value \"%1\"")
                         .arg(QString::asprintf("%f", ok ? value : std::nan(""))));
    }
    // A decimal holds no more digits than this.
    places = std::min(places, int(Decimal::MaxDigits));
    return QStringLiteral("#,##0.") + QString(places, QLatin1Char('0'));
}

// --- Running balance ---

QVariant BalanceColumn::value(ManagedObject*, OutlineItem& item) const {
    // A figure a restarted walk has yet to reach is an old one: blank until then.
    if (m_pane.isRunningBalancePending(identifier, item))
        return {};
    // The balance lives on the outline item under the column's identifier, not on the managed
    // object, since it depends on where the row stands.
    return item.attributeValueForKey(identifier);
}

RegisterColumn::MoneyLook BalanceColumn::moneyLook(ManagedObject* leg) const {
    MoneyLook look = RegisterColumn::moneyLook(leg);
    // Balances across accounts of different currencies are stated in the document's home currency.
    // Only the code and the places are replaced; the rest of the look stays the leg's.
    if (accountsMixCurrencies()) {
        const Currency* home = homeCurrencyOf(m_pane.document());
        look.currencyCode = home ? home->currencyCode() : QString();
        look.decimalPlaces = home ? unsigned(home->decimalPlaces()) : 2;
    }
    return look;
}

// Must name the same currency as moneyLook. The optional may hold a null pointer, when the
// document has no home currency.
std::optional<const Currency*> BalanceColumn::lookCurrency(ManagedObject* leg, const Row* row) const {
    // The row keeps its own currency for its other cells.
    if (accountsMixCurrencies())
        return homeCurrencyOf(m_pane.document());
    return RegisterColumn::lookCurrency(leg, row);
}

// A running balance is not summed: the group shows the figure of its last transaction row in
// depth-first order, rows of nested groups included. A group without such rows gives an invalid
// value.
QVariant BalanceColumn::groupValue(GenericGroup*, OutlineItem& item) const {
    QVariant last;
    for (OutlineEnumerator e = item.depthFirstEnumerator(); OutlineItemPtr row = e.nextObject();)
        if (!isGroupRow(*row))
            last = row->attributeValueForKey(identifier);
    return last;
}

} // namespace wf
