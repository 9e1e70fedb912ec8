#pragma once

#include "foundation/Formatter.h"
#include "platform/core/Decimal.h"

#include <QString>
#include <optional>

namespace wf {

// Plain decimal numbers: an optional minus sign, grouped integer digits and at most
// maximumFractionDigits after the decimal separator (halves to even). The separators start as
// the user's (NSDecimalSeparator, NSThousandsSeparator). Reads numbers as doubles.
class NumberFormatter : public Formatter {
public:
    NumberFormatter();

    int minimumFractionDigits() const { return m_minimumFractionDigits; }
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const { return m_maximumFractionDigits; }
    void setMaximumFractionDigits(int digits);
    bool usesGroupingSeparator() const { return m_usesGroupingSeparator; }
    void setUsesGroupingSeparator(bool uses) { m_usesGroupingSeparator = uses; }
    const QString& decimalSeparator() const { return m_decimalSeparator; }
    void setDecimalSeparator(const QString& separator) { m_decimalSeparator = separator; }
    const QString& groupingSeparator() const { return m_groupingSeparator; }
    void setGroupingSeparator(const QString& separator) { m_groupingSeparator = separator; }

    // Numbers and decimals; a null string for other values.
    QString stringForObjectValue(const QVariant& value) const override;

    // The value of a number or decimal as a double; nullopt for other values.
    static std::optional<double> doubleValue(const QVariant& value);

protected:
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;
    // The number formatter's own text, whatever a subclass shows for values.
    QString stringForDouble(double value) const;
    QString stringForDecimal(const Decimal& value) const;

private:
    int m_minimumFractionDigits = 0;
    int m_maximumFractionDigits = 3;
    bool m_usesGroupingSeparator = false;
    QString m_decimalSeparator;
    QString m_groupingSeparator;
};

} // namespace wf
