#pragma once

#include "foundation/NumberFormatter.h"

#include <optional>

namespace wf {

// Shows values scaled by a multiplier and reads them back divided by it; without a multiplier
// values pass as they are.
class MultiplierNumberFormatter : public NumberFormatter {
public:
    std::optional<double> multiplier() const { return m_multiplier; }
    void setMultiplier(std::optional<double> multiplier) { m_multiplier = multiplier; }

    QString stringForObjectValue(const QVariant& value) const override;

protected:
    // A multiplier of 0 fails the reading with "Illegal attempt to divide by zero."
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;

private:
    std::optional<double> m_multiplier;
};

} // namespace wf
