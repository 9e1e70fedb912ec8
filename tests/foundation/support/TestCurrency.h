#pragma once

#include "foundation/CurrencyInterface.h"

// A currency as the Currency entity behaves for arithmetic: bankers' rounding at its decimal
// places; overflow, underflow and division by zero raise, loss of precision never does.
class TestCurrency : public wf::CurrencyInterface {
public:
    explicit TestCurrency(QString code, int decimalPlaces = 2, wf::FourCharCode position = SymbolLeft)
        : m_code(std::move(code)), m_places(decimalPlaces), m_position(position),
          m_handler(wf::RoundingMode::Bankers, decimalPlaces, false, true, true, true) {}

    QString currencyCode() const override { return m_code; }
    QString currencySymbol() const override { return m_code.left(1); }
    wf::FourCharCode currencySymbolPosition() const override { return m_position; }
    int decimalPlaces() const override { return m_places; }

    wf::RoundingMode roundingMode() const override { return wf::RoundingMode::Bankers; }
    int scale() const override { return m_places; }
    std::optional<wf::Decimal> exceptionDuringOperation(wf::DecimalOperation op, wf::DecimalFault fault,
                                                        const wf::Decimal& left,
                                                        const wf::Decimal& right) const override {
        return m_handler.exceptionDuringOperation(op, fault, left, right);
    }

private:
    QString m_code;
    int m_places;
    wf::FourCharCode m_position;
    wf::DecimalHandler m_handler;
};
