#pragma once

#include "foundation/NumberFormatter.h"

namespace wf {

// Fractions shown as percentages: 0.07 shows as 7, and 7 reads as 0.07. In double precision, so
// a percentage typed reads back as the fraction written in decimal.
class PercentFormatter : public NumberFormatter {
public:
    QString stringForObjectValue(const QVariant& value) const override;

protected:
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;
};

} // namespace wf
