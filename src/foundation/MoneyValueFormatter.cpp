/*
 * Picks one currency and amount out of a money value, rounds the amount by that currency and
 * passes it to the inherited text building with a presentation made for this one call. Values of
 * other types go straight to the base class.
 */
#include "foundation/MoneyValueFormatter.h"

#include "foundation/MoneyValue.h"
#include "platform/core/Exception.h"

namespace wf {

QString MoneyValueFormatter::stringForObjectValue(const QVariant& value) const {
    if (value.metaType() != QMetaType::fromType<MoneyValue>())
        return MoneyFormatter::stringForObjectValue(value);
    const MoneyValue money = value.value<MoneyValue>();
    const CurrencyInterface* currency = nullptr;
    std::optional<Decimal> amount;
    // The order of these tests is the order of preference. With account 10 and home 12, the flag
    // on shows 12 and the flag off shows 10.
    if (m_showsHomeCurrencyWorth && money.homeCurrency()) {
        currency = money.homeCurrency();
        amount = money.homeCurrencyAmount();
    } else if (m_showsHomeCurrencyWorth && money.baseCurrency()) {
        currency = money.baseCurrency();
        amount = money.baseCurrencyAmount();
    } else if (money.currency()) {
        currency = money.currency();
        amount = money.amount();
    } else if (money.originalCurrency()) {
        currency = money.originalCurrency();
        amount = money.originalCurrencyAmount();
    } else if (money.baseCurrency()) {
        currency = money.baseCurrency();
        amount = money.baseCurrencyAmount();
    } else if (money.homeCurrency()) {
        currency = money.homeCurrency();
        amount = money.homeCurrencyAmount();
    }
    // A value with no pair at all gives a null string.
    if (!currency || !amount)
        return QString();

    // Negative decimal places are raised to 0 before the cast, because -1 would turn into a huge
    // unsigned count.
    const Presentation presentation{currency->currencyCode(), !currency->symbolFollowsAmount(),
                                    unsigned(std::max(0, currency->decimalPlaces())),
                                    !currency->isEqual(money.homeCurrency())};
    // Rounded by the currency itself, so that its own rounding mode is the one shown.
    Decimal shown = *amount;
    try {
        shown = amount->rounding(*currency);
    } catch (const Exception&) {
        // Rounding to a scale cannot overflow; should a currency raise anyway, show the amount as kept.
    }
    return stringForAmount(shown, presentation);
}

bool MoneyValueFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    *errorDescription = QStringLiteral("Money values cannot be typed here.");
    return false;
}

} // namespace wf
