/*
 * Implements one currency of a document: its stored attributes and the rules by which amounts in
 * it are rounded and tested. The setters here hand their value to SetterOrder::set with a key and
 * a posting kind, and the getters in the header read the same keys back. The exchange rate alone
 * is checked before it is stored and has a follow-up, which carries the new rate to the ledgers
 * based on this currency. The amount tests depend on scale(), and so on the decimal places stored
 * at the moment of the call.
 */
#include "model/Currency.h"

#include "model/AccountingLibrary.h"
#include "model/Ledger.h"

#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/store/SetterOrder.h"

#include <cmath>
#include <iterator>

namespace wf {

namespace {} // namespace

Currency::Currency(const EntityDescription* entity, ObjectContext* context) : ManagedObject(entity, context) {}

// Built on the first call and shared by all currencies, with the ManagedObject table as its
// parent. The to-many accounts key has no row; its accessors in the header use the object-list
// calls instead.
const KeyValueTable& Currency::staticKeyTable() {
    constexpr KeyNotification manual = KeyNotification::Manual;
    static const KeyTable<Currency> table =
        KeyTable<Currency>(&ManagedObject::staticKeyTable())
            .property(Key::name, &Currency::name, &Currency::setName, manual)
            .property(Key::comment, &Currency::comment, &Currency::setComment, manual)
            .property(Key::currencyCode, &Currency::currencyCode, &Currency::setCurrencyCode, manual)
            .property(Key::currencySymbol, &Currency::currencySymbol, &Currency::setCurrencySymbol, manual)
            .property(Key::currencySymbolPosition, &Currency::currencySymbolPosition,
                      &Currency::setCurrencySymbolPosition, manual)
            .property(Key::decimalPlaces, &Currency::decimalPlaces, &Currency::setDecimalPlaces, manual)
            .property(Key::exchangeRate, &Currency::exchangeRate, &Currency::setExchangeRate, manual)
            .property(Key::enabled, &Currency::enabled, &Currency::setEnabled, manual)
            .property(Key::isHomeCurrency, &Currency::isHomeCurrency, &Currency::setIsHomeCurrency, manual)
            .property(Key::marked, &Currency::marked, &Currency::setMarked, manual)
            .property(Key::sortedIndex, &Currency::sortedIndex, &Currency::setSortedIndex, manual)
            .property(Key::highlightColour, &Currency::highlightColour, &Currency::setHighlightColour, manual)
            .property(Key::highlightColourData, &Currency::highlightColourData, &Currency::setHighlightColourData,
                      manual)
            .property(Key::library, &Currency::library, &Currency::setLibrary, manual);
    return table;
}

// Also built once. The nil defaults give the numeric and boolean keys a definite value when
// nothing is stored, while the text keys, the colour and the library have none.
const EntityConventions& Currency::conventions() const {
    static const EntityConventions conventions =
        EntityConventions()
            .cached({Key::currencySymbolPosition, Key::decimalPlaces, Key::enabled, Key::isHomeCurrency, Key::marked,
                     Key::sortedIndex})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::currencySymbolPosition, CurrencyInterface::SymbolLeft)
            .nilDefault(Key::decimalPlaces, 0)
            .nilDefault(Key::exchangeRate, 0.0)
            .nilDefault(Key::enabled, false)
            .nilDefault(Key::isHomeCurrency, false)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0);
    return conventions;
}

void Currency::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::Update); }

void Currency::setComment(const QString& comment) { SetterOrder::set(this, Key::comment, comment, Posting::None); }

void Currency::setCurrencyCode(const QString& code) { SetterOrder::set(this, Key::currencyCode, code, Posting::None); }

void Currency::setCurrencySymbol(const QString& symbol) {
    SetterOrder::set(this, Key::currencySymbol, symbol, Posting::None);
}

void Currency::setCurrencySymbolPosition(FourCharCode position) {
    SetterOrder::set(this, Key::currencySymbolPosition, position, Posting::None);
}

// Only stores the number. Later roundings follow it at once, because scale() reads the property on
// each call; amounts already stored elsewhere are not touched from here.
void Currency::setDecimalPlaces(int places) { SetterOrder::set(this, Key::decimalPlaces, places, Posting::None); }

// Both tests are needed: positive infinity passes "greater than zero" and is stopped by isfinite
// alone, while 0 and -2 are finite and fail the second test.
QString Currency::exchangeRateProblem(double rate) {
    // A rate of 0 would turn every amount into nothing, a negative one turn its sign, NaN and infinities poison
    // every sum they reach.
    if (std::isfinite(rate) && rate > 0)
        return {};
    return QStringLiteral("An exchange rate must be a finite number greater than zero.");
}

void Currency::setExchangeRate(double rate) {
    // 0 is the model's own "no rate" (the default, what clearing the key gives); any other unusable rate is refused.
    if (const QString problem = exchangeRateProblem(rate); rate != 0 && !problem.isEmpty()) {
        // Nothing has been stored yet, so exchangeRate() still gives the old rate. The message
        // therefore names the rate that stays, not the one refused.
        log::warning(QStringLiteral("%1 The rate %2 of %3 is kept.").arg(problem).arg(exchangeRate()).arg(name()));
        return;
    }
    // didSetExchangeRate receives the rate from before the change, which it needs to tell a real
    // change from a repeated value.
    SetterOrder::set(this, Key::exchangeRate, rate, Posting::None, nullptr, &Currency::didSetExchangeRate);
}

// Expects the new rate to be stored already, since it compares the property with the previous
// value. Setting 1.25 over 1.25 ends here without a walk over the ledgers. With no library, or one
// that is not an AccountingLibrary, the cast gives null and no ledger is told.
void Currency::didSetExchangeRate(double previous) {
    if (exchangeRate() == previous)
        return;
    // A ledger keeps its base currency's rate; it must follow an edit of that rate made here directly.
    if (auto* owner = dynamic_cast<AccountingLibrary*>(library()))
        for (Ledger* ledger : owner->ledgers())
            if (ledger->baseCurrency() == this)
                ledger->updateBaseExchangeRate();
}

void Currency::setEnabled(bool enabled) { SetterOrder::set(this, Key::enabled, enabled, Posting::Update); }

void Currency::setIsHomeCurrency(bool home) { SetterOrder::set(this, Key::isHomeCurrency, home, Posting::None); }

void Currency::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }

void Currency::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }

// An invalid colour is stored as an empty variant, so "no colour" is the absence of a value and
// not a colour object that happens to be invalid.
void Currency::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, Key::highlightColour, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}

// Only a null array clears the key; an empty array that is not null is stored as a value.
void Currency::setHighlightColourData(const QByteArray& data) {
    SetterOrder::set(this, Key::highlightColourData, data.isNull() ? QVariant() : QVariant(data), Posting::None);
}

void Currency::setLibrary(ManagedObject* library) { SetterOrder::set(this, Key::library, library, Posting::None); }

std::optional<Decimal> Currency::exceptionDuringOperation(DecimalOperation operation, DecimalFault fault,
                                                          const Decimal& left, const Decimal& right) const {
    // Made afresh for each fault, so that it carries the current decimal places. With exactness
    // off, 1 divided by 3 at two places can become 0.33 without raising.
    const DecimalHandler handler(roundingMode(), scale(), /*raiseOnExactness*/ false, /*raiseOnOverflow*/ true,
                                 /*raiseOnUnderflow*/ true, /*raiseOnDivideByZero*/ true);
    return handler.exceptionDuringOperation(operation, fault, left, right);
}

// Null, or an object that is not a Currency, counts as having an empty name: a named currency
// sorts after it, and an unnamed one equals it.
int Currency::compare(const ManagedObject* other) const {
    const auto* currency = dynamic_cast<const Currency*>(other);
    const int order = QString::compare(name(), currency ? currency->name() : QString(), Qt::CaseSensitive);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// NaN is answered first, so that it never passes for nothing. At two places 0.005 is a tie and
// goes to the even 0.00, hence negligible; 0.006 becomes 0.01 and is not.
bool Currency::isNegligibleAmount(const Decimal& amount, const Currency* currency) {
    if (amount.isNaN())
        return false;
    return currency ? amount.rounded(currency->scale(), currency->roundingMode()).isZero() : amount.isZero();
}

bool Currency::holdsAsItStands(double amount) const {
    static constexpr double Powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    const int places = scale();
    // Written as a negated "less than" so that NaN, for which every comparison is false, is turned
    // away too. The places are checked first because they index the table. At two places 1e13
    // gives 1e15 units and is refused.
    if (places < 0 || places >= int(std::size(Powers)) || !(std::fabs(amount) * Powers[places] < 1e15))
        return false;
    // Both the product's rounding and the division are exact for whole numbers below 2^53: the amount is the
    // division's result only when it is the nearest double to those units.
    return std::nearbyint(amount * Powers[places]) / Powers[places] == amount;
}

// Converts and leaves the decision to the Decimal overload, so both round alike. At two places
// 0.004 becomes 0.00 and is negligible.
bool Currency::isNegligibleAmount(double amount, const Currency* currency) {
    // Far beyond any currency's rounding, and beyond what a Decimal holds.
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e30)
        return false;
    return isNegligibleAmount(Decimal::fromDouble(amount), currency);
}

} // namespace wf
