#pragma once

#include "foundation/Formatter.h"
#include "platform/core/Decimal.h"

namespace wf {

// Numbers written out in English words, as on a cheque: 1234.56 is "one thousand two hundred thirty-four
// point five six", -3 is "minus three". Whole parts beyond 38 digits
// show as digits. Display only:
// reading text always fails.
class SpelledNumberFormatter : public Formatter {
public:
    // Decimals and numbers; a null string for other values.
    QString stringForObjectValue(const QVariant& value) const override;
    static QString spelledOut(const Decimal& value);
    // The whole number in words ("zero" for 0).
    static QString spelledInteger(unsigned __int128 value);

protected:
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;
};

} // namespace wf
