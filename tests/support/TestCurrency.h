#pragma once

#include "foundation/CurrencyInterface.h"

namespace wf::test {

// A currency as the Currency entity behaves for arithmetic: bankers' rounding at its decimal
// places; overflow, underflow and division by zero raise, loss of precision never does.
class TestCurrency : public CurrencyInterface {
public:
    // The symbol is the code's first letter unless one is given.
    explicit TestCurrency(QString code, int decimalPlaces = 2, FourCharCode position = SymbolLeft,
                          QString symbol = QString())
        : m_code(std::move(code)), m_symbol(symbol.isNull() ? m_code.left(1) : std::move(symbol)),
          m_places(decimalPlaces), m_position(position),
          m_handler(RoundingMode::Bankers, decimalPlaces, false, true, true, true) {}

    QString currencyCode() const override { return m_code; }
    QString currencySymbol() const override { return m_symbol; }
    FourCharCode currencySymbolPosition() const override { return m_position; }
    int decimalPlaces() const override { return m_places; }

    RoundingMode roundingMode() const override { return RoundingMode::Bankers; }
    int scale() const override { return m_places; }
    std::optional<Decimal> exceptionDuringOperation(DecimalOperation op, DecimalFault fault, const Decimal& left,
                                                    const Decimal& right) const override {
        return m_handler.exceptionDuringOperation(op, fault, left, right);
    }

private:
    QString m_code;
    QString m_symbol;
    int m_places;
    FourCharCode m_position;
    DecimalHandler m_handler;
};

} // namespace wf::test
