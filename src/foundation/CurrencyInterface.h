#pragma once

#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"

#include <QString>

namespace wf {

// What money values and money formatters need of a currency. The Currency entity implements it;
// its attribute accessors of the same names are the overrides. A currency is also the rounding
// behaviour of every amount in it.
class CurrencyInterface : public DecimalBehavior {
public:
    static constexpr FourCharCode SymbolLeft = fourCC("Left");
    static constexpr FourCharCode SymbolRight = fourCC("Rght");

    virtual QString currencyCode() const = 0;
    virtual QString currencySymbol() const = 0;
    // 'Rght' puts the symbol after the amount; 'Left' and every other value before it.
    virtual FourCharCode currencySymbolPosition() const = 0;
    virtual int decimalPlaces() const = 0;

    // Currencies are entities: two are the same currency only when they are the same object.
    bool isEqual(const CurrencyInterface* other) const { return this == other; }
    bool symbolFollowsAmount() const { return currencySymbolPosition() == SymbolRight; }
};

} // namespace wf
