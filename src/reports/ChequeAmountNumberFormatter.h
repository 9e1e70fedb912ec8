#pragma once

#include "foundation/MoneyFormatter.h"
#include "platform/core/Decimal.h"

namespace wf {

// The amount on a cheque: the money formatter's text, or the amount in words with its fraction
// ("one hundred twenty-three and 5/100"), padded at its start so that it fills its field. Amounts are
// taken as Decimals (doubles go through their shortest digits), so no cents are lost to binary fractions.
class ChequeAmountNumberFormatter : public MoneyFormatter {
public:
    // Longer widths are cut to this: a field wide enough for more is a fault in the template, not a wish.
    static constexpr int MaximumFormatWidth = 200;

    bool spellsOut() const { return m_spellsOut; }
    void setSpellsOut(bool spells) { m_spellsOut = spells; }

    // An empty padding text pads nothing; only its first character is used.
    const QString& paddingCharacter() const { return m_padding; }
    void setPaddingCharacter(const QString& padding) { m_padding = padding; }
    // Characters the padded text fills; 0 pads nothing.
    int formatWidth() const { return m_formatWidth; }
    void setFormatWidth(int width) { m_formatWidth = std::clamp(width, 0, MaximumFormatWidth); }

    // Sets padding so the text of `characters` characters, `textWidth` wide, plus padding fills `fieldWidth`,
    // a padding character being `paddingWidth` wide. Without room, or with no usable character, nothing pads.
    void padToFill(const QString& padding, int characters, double textWidth, double fieldWidth, double paddingWidth);

    QString stringForObjectValue(const QVariant& value) const override;
    // The words of the whole part, then (in English, our one speller) " and", a blank and N/D with D = 10^places;
    // N is rounded half-to-even, so 0.999 at two places gives "zero and 100/100". Unpadded.
    QString spellOutStringForObjectValue(const QVariant& value) const;

    static std::optional<Decimal> decimalValue(const QVariant& value);

private:
    QString padded(const QString& text) const;

    bool m_spellsOut = false;
    QString m_padding;
    int m_formatWidth = 0;
};

} // namespace wf
