#pragma once

#include "foundation/Formatter.h"
#include "platform/core/Decimal.h"

#include <QString>
#include <optional>

namespace wf {

// Numbers shown and read through format patterns. In a pattern "#" and "0" are digit places ("0"
// always shows a digit), "," groups the integer digits (in groups as long as the run after the
// last ","), "." marks the decimal point, and everything else is copied. The number part is the
// run of these characters that begins at the first "#" or "0" (or at a "." just before it when
// the number has no other point), so "$#,##0.00" shows 1234.5 as "$1,234.50".
//
// Shown digits use the formatter's separators, which start as the user's (NSThousandsSeparator,
// NSDecimalSeparator). Values are rounded to the pattern's fraction digits with the rounding mode
// (bankers' by default); a value that rounds to zero shows the zero symbol when one is set.
// Negative values show their magnitude in the negative pattern, which carries its own sign
// ("-$#,##0.00", "($#,##0.00)"). Reading accepts what showing gives and gives a Decimal.
// A new formatter shows "#,##0.###".
class PatternNumberFormatter : public Formatter {
public:
    PatternNumberFormatter();

    const QString& positiveFormat() const { return m_positiveFormat; }
    void setPositiveFormat(const QString& format);
    // Without a negative format, negative values show as "-" and the positive pattern.
    const QString& negativeFormat() const { return m_negativeFormat; }
    void setNegativeFormat(const QString& format);
    // Literal text shown for zero; a null string shows zero through the positive pattern.
    const QString& zeroSymbol() const { return m_zeroSymbol; }
    void setZeroSymbol(const QString& symbol) { m_zeroSymbol = symbol; }

    const QString& decimalSeparator() const { return m_decimalSeparator; }
    void setDecimalSeparator(const QString& separator);
    const QString& thousandSeparator() const { return m_thousandSeparator; }
    void setThousandSeparator(const QString& separator);

    RoundingMode roundingMode() const { return m_roundingMode; }
    void setRoundingMode(RoundingMode mode) { m_roundingMode = mode; }

    // Decimals and numbers; a null string for other values (texts and booleans included).
    QString stringForObjectValue(const QVariant& value) const override;
    QString stringForDecimal(const Decimal& value) const;
    // Every character a text it shows may hold (some perhaps more than once): digits, signs, separators, the
    // patterns' own text, the zero symbol and "NaN".
    QString shownCharacters() const;

    // The value of a Decimal or a number; nullopt for other values.
    static std::optional<Decimal> decimalValue(const QVariant& value);

    // The number a text holds by the patterns: the zero symbol, a number in the negative pattern
    // (negated) or in the positive one, or a plain number with an optional leading "-"; blanks
    // around it are ignored. nullopt when the text is none of these.
    std::optional<Decimal> decimalFromString(const QString& text) const;

protected:
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;

private:
    struct Pattern {
        QString prefix;
        QString suffix;
        int minimumIntegerDigits = 0;
        int groupingSize = 0; // 0: no grouping
        int minimumFractionDigits = 0;
        int maximumFractionDigits = 0;
        bool hasPoint = false;
    };
    static Pattern parsePattern(const QString& format);
    void appendNumber(QString& out, const Decimal& magnitude, const Pattern& pattern) const;
    std::optional<Decimal> readNumber(QStringView text) const;

    QString m_positiveFormat;
    QString m_negativeFormat;
    QString m_zeroSymbol;
    Pattern m_positive;
    Pattern m_negative;
    bool m_hasNegativeFormat = false;
    QString m_decimalSeparator;
    QString m_thousandSeparator;
    RoundingMode m_roundingMode = RoundingMode::Bankers;
};

} // namespace wf
