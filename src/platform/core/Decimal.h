#pragma once

#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

class QDebug;

namespace wf {

class Decimal;

enum class RoundingMode { Plain, Down, Up, Bankers };

enum class DecimalOperation { Add, Subtract, Multiply, Divide, Power, MultiplyByPowerOf10, Round };

enum class DecimalFault { None, LossOfPrecision, Underflow, Overflow, DivideByZero };

// The rounding and fault handling of a calculation. Currencies implement it too.
class DecimalBehavior {
public:
    static constexpr int NoScale = 32767;
    virtual ~DecimalBehavior() = default;
    virtual RoundingMode roundingMode() const = 0;
    // Digits kept after the decimal point, or NoScale.
    virtual int scale() const = 0;
    // Called on a fault. Raises, or answers the value to use instead (nullopt: NaN, except for
    // LossOfPrecision where nullopt keeps the rounded result).
    virtual std::optional<Decimal> exceptionDuringOperation(DecimalOperation op, DecimalFault fault,
                                                            const Decimal& left, const Decimal& right) const = 0;
};

// A behaviour from plain settings: which faults raise, and the rest answer NaN
// (overflow, divide by zero), zero (underflow) or the rounded value (loss of precision).
class DecimalHandler : public DecimalBehavior {
public:
    DecimalHandler(RoundingMode mode = RoundingMode::Plain, int scale = NoScale, bool raiseOnExactness = false,
                   bool raiseOnOverflow = true, bool raiseOnUnderflow = true, bool raiseOnDivideByZero = true);
    RoundingMode roundingMode() const override { return m_mode; }
    int scale() const override { return m_scale; }
    std::optional<Decimal> exceptionDuringOperation(DecimalOperation op, DecimalFault fault, const Decimal& left,
                                                    const Decimal& right) const override;
    // Plain rounding, no scale, raises on everything but loss of precision.
    static const DecimalHandler& defaultHandler();

private:
    RoundingMode m_mode;
    int m_scale;
    bool m_raiseOnExactness, m_raiseOnOverflow, m_raiseOnUnderflow, m_raiseOnDivideByZero;
};

// Exact base-10 number: sign, up to 38 significant digits, exponent -128..127, or NaN.
class Decimal {
public:
    static constexpr int MaxDigits = 38;
    static constexpr int MinExponent = -128;
    static constexpr int MaxExponent = 127;

    Decimal() = default; // zero
    Decimal(int v) : Decimal(int64_t(v)) {}
    Decimal(int64_t v);
    // mantissa * 10^exponent; outside the range NaN when too large, rounded (plain) or zero when too small.
    Decimal(uint64_t mantissa, int exponent, bool negative);

    static Decimal zero() { return Decimal(); }
    static Decimal one() { return Decimal(1); }
    static Decimal notANumber();
    // Through the shortest round-trip digits, so 2.675 stays 2.675. NaN and infinities give NaN.
    static Decimal fromDouble(double v);
    // "-12.345", "1e-3", ".5"; the separator is '.' unless given. nullopt when the text is not a number
    // or lies outside the range; more than 38 significant digits are rounded (plain).
    static std::optional<Decimal> fromString(std::string_view text, char decimalSeparator = '.');
    static std::optional<Decimal> fromString(const QString& text, QChar decimalSeparator = QLatin1Char('.'));

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && (m_mantissa.lo | m_mantissa.hi) == 0; }
    bool isNegative() const { return !m_nan && m_negative && (m_mantissa.lo | m_mantissa.hi) != 0; }
    unsigned __int128 mantissa() const { return m_mantissa; }
    int exponent() const { return m_exponent; }

    double toDouble() const; // through strtod of the digits
    int64_t toInt64() const; // truncates toward zero; saturates
    // Plain notation in minimal form, no exponent: "1.5", "100", "0.001", "-2", "0"; "NaN" for NaN.
    QString toString(QChar decimalSeparator = QLatin1Char('.')) const;

    // Arithmetic under a behaviour (the default handler when null). The result is rounded to the
    // behaviour's scale; faults go to the behaviour.
    Decimal adding(const Decimal& other, const DecimalBehavior* behavior = nullptr) const;
    Decimal subtracting(const Decimal& other, const DecimalBehavior* behavior = nullptr) const;
    Decimal multiplying(const Decimal& other, const DecimalBehavior* behavior = nullptr) const;
    Decimal dividing(const Decimal& other, const DecimalBehavior* behavior = nullptr) const;
    Decimal raisingToPower(unsigned power, const DecimalBehavior* behavior = nullptr) const;
    Decimal multiplyingByPowerOf10(int power, const DecimalBehavior* behavior = nullptr) const;
    Decimal rounding(const DecimalBehavior& behavior) const;
    Decimal rounded(int scale, RoundingMode mode) const;
    Decimal negated() const;
    Decimal abs() const;

    // Numeric ordering; NaN sorts before every number and equals only NaN.
    int compare(const Decimal& other) const; // -1, 0, 1
    bool operator==(const Decimal& o) const { return compare(o) == 0; }
    std::strong_ordering operator<=>(const Decimal& o) const { return compare(o) <=> 0; }

    Decimal operator+(const Decimal& o) const { return adding(o); }
    Decimal operator-(const Decimal& o) const { return subtracting(o); }
    Decimal operator*(const Decimal& o) const { return multiplying(o); }
    Decimal operator/(const Decimal& o) const { return dividing(o); }
    Decimal operator-() const { return negated(); }

private:
    friend struct DecimalImpl;
    // Two halves rather than one __int128, so the value is 8-byte aligned and a QVariant holds it inline
    // instead of allocating for every decimal.
    struct Mantissa {
        uint64_t lo = 0, hi = 0;
        Mantissa() = default;
        Mantissa(unsigned __int128 v) : lo(uint64_t(v)), hi(uint64_t(v >> 64)) {}
        operator unsigned __int128() const { return (static_cast<unsigned __int128>(hi) << 64) | lo; }
    };
    Mantissa m_mantissa;
    int16_t m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;
};

size_t qHash(const Decimal& d, size_t seed = 0);
QDebug operator<<(QDebug debug, const Decimal& d);

} // namespace wf

Q_DECLARE_METATYPE(wf::Decimal)

static_assert(alignof(wf::Decimal) <= alignof(double) && sizeof(wf::Decimal) <= 3 * sizeof(void*),
              "a QVariant must hold a Decimal inline");
