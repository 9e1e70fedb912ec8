#pragma once

#include "foundation/ArithmeticFormatter.h"
#include "foundation/CurrencyInterface.h"
#include "foundation/PatternNumberFormatter.h"

#include <QString>

namespace wf {

inline const QString MoneyFormatterUsesAccountingFormatKey = QStringLiteral("MoneyFormatter UsesAccountingFormat");

// Shows and reads amounts of money. The formats start from the user's currency format
// (NSPositiveCurrencyFormatString), where "$" stands for the currency, and are rebuilt lazily:
// a setter marks them stale and the next showing or reading rebuilds them.
//
// Shown amounts are rounded to the decimal places with bankers' rounding, which is a currency's
// own rounding at its scale. Reading evaluates arithmetic ("12.50*3") on the text without its
// currency signs and codes; "(12.00)" reads as -12, and with invertsSign every reading is
// negated, so the editing string of any amount reads back as that amount. Values read are Decimals.
class MoneyFormatter : public ArithmeticFormatter {
public:
    // Longer text is refused at once: an expression may have at most ArithmeticExpression::MaxExpressionLength
    // characters, and the codes and signs around it leave it no longer than this.
    static constexpr int MaxInputLength = 4 * ArithmeticExpression::MaxExpressionLength;

    MoneyFormatter();

    // Code, symbol, its side and decimal places from the currency; none leaves them as they are.
    void setCurrency(const CurrencyInterface* currency);
    // An amount as the windows show money outside the registers and reports: in the currency's symbol and
    // places (two without a currency), grouped, zero in the same format as any other amount ("$0.00").
    static QString amountText(const Decimal& amount, const CurrencyInterface* currency);

    const QString& currencyCode() const { return m_currencyCode; }
    void setCurrencyCode(const QString& code);
    const QString& currencySymbol() const { return m_currencySymbol; }
    void setCurrencySymbol(const QString& symbol);
    bool currencyPrecedesAmount() const { return m_currencyPrecedesAmount; }
    void setCurrencyPrecedesAmount(bool precedes);
    // Formats use at most Decimal::MaxDigits places.
    unsigned decimalPlaces() const { return m_decimalPlaces; }
    void setDecimalPlaces(unsigned places);

    // The code instead of the symbol, one blank apart from the amount.
    bool displaysCurrency() const { return m_displaysCurrency; }
    void setDisplaysCurrency(bool displays);
    // Negative amounts in parentheses rather than after a "-".
    bool usesAccountingFormat() const { return m_usesAccountingFormat; }
    void setUsesAccountingFormat(bool uses);
    // Zero shows as "-" (when not suppressed).
    bool usesNilForZero() const { return m_usesNilForZero; }
    void setUsesNilForZero(bool uses);
    // Zero shows as the empty text.
    bool zeroSuppressed() const { return m_zeroSuppressed; }
    void setZeroSuppressed(bool suppressed);
    // Positive amounts show in the negative format and the other way round; reading negates.
    bool invertsSign() const { return m_invertsSign; }
    void setInvertsSign(bool inverts);

    // Null strings when unset. Setting one marks the formats stale. A default zero symbol
    // replaces the one the zero options give.
    const QString& defaultPositiveFormat() const { return m_defaultPositiveFormat; }
    void setDefaultPositiveFormat(const QString& format);
    const QString& defaultNegativeFormat() const { return m_defaultNegativeFormat; }
    void setDefaultNegativeFormat(const QString& format);
    const QString& defaultZeroSymbol() const { return m_defaultZeroSymbol; }
    void setDefaultZeroSymbol(const QString& symbol);

    bool formatStringsNeedUpdate() const { return m_formatStringsNeedUpdate; }
    // Rebuilds from the default positive format, else the user's currency format; without either
    // the formats stay stale.
    void updateFormatStrings();
    // Sets the formats: the positive one gets the decimal places, the negative one (when given)
    // is used as it is, else derived from the positive one.
    void updateFormatWithPositiveFormat(const QString& positiveFormat, const QString& negativeFormat = QString());
    // The formats in force (after a rebuild).
    QString positiveFormat() const;
    QString negativeFormat() const;
    QString zeroSymbol() const;

    QString stringForObjectValue(const QVariant& value) const override;
    // False when no text stringForObjectValue() gives could hold the text, compared as a case-insensitive search
    // compares: the text has a character, folded, that none of its texts has. A search through many amounts
    // then formats none of them.
    bool mayShowText(const QString& text) const;
    // The shown text; with the code displayed, the code's run uses the default font at 0.9 its size.
    std::optional<AttributedText> attributedStringForObjectValue(const QVariant& value,
                                                                 const QVariantMap& defaultAttributes) const override;
    // The shown text without its currency sign or code: "(1,234.56)", "-12.00", "12.00".
    QString editingStringForObjectValue(const QVariant& value) const override;

    // The text that is read: the input without the formatter's code and symbol and without
    // currency signs ("$", "€", ...), trimmed. Everything else stays, so "1 + 2" is read whole.
    QString expressionComponentFromInputString(const QString& text) const;
    // A plain number (a sign, digits, at most one decimal separator with digits after it) read as this class's
    // own getObjectValue reads it, without a variant: a reader of thousands of amounts asks this first. None for
    // any other text, which getObjectValue must read.
    std::optional<Decimal> readPlainAmount(const QString& text) const;

protected:
    // How one currency's amounts look: what a money value's currency brings to the formatter's other settings.
    struct Presentation {
        QString code;
        bool precedes = false;
        unsigned places = 2;
        bool displays = false;
        bool operator==(const Presentation&) const = default;
    };

    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;

    void ensureFormats() const;
    // Shows an amount as this formatter would with the given presentation in place of its own, leaving its
    // settings as they are: a formatter shared by several columns shows each value in its own currency.
    QString stringForAmount(const Decimal& amount, const Presentation& presentation) const;

private:
    void markStale();
    void rebuild() const;
    QString basePositiveFormat() const;
    void setFormats(PatternNumberFormatter& into, const QString& positiveFormat, const QString& negativeFormat,
                    unsigned decimalPlaces) const;
    QString decorated(const QString& number, const QString& code, bool precedes, bool displays) const;
    std::optional<Decimal> readAmount(const QString& component, QString* errorDescription) const;
    // The amount of a plain number (a sign, digits, at most one decimal separator with digits after it), as the
    // full reading gives it; none for any other text.
    std::optional<Decimal> plainAmount(const QString& text) const;

    QString m_currencyCode;
    QString m_currencySymbol;
    bool m_currencyPrecedesAmount = false;
    unsigned m_decimalPlaces = 2;
    bool m_displaysCurrency = false;
    mutable bool m_formatStringsNeedUpdate = true;
    // Counts the setters' changes, so that the formats kept for another presentation follow them too.
    quint64 m_generation = 0;

    QString m_defaultPositiveFormat;
    QString m_defaultNegativeFormat;
    QString m_defaultZeroSymbol;
    bool m_usesAccountingFormat = true;
    bool m_usesNilForZero = true;
    bool m_zeroSuppressed = false;
    bool m_invertsSign = false;
    mutable PatternNumberFormatter m_numberFormatter;
    // The formats last built for another presentation, with the generation they were built in.
    struct OtherFormats {
        Presentation presentation;
        quint64 generation = 0;
        bool built = false;
        PatternNumberFormatter formatter;
    };
    mutable OtherFormats m_other;
    // The folded characters the shown texts may hold, made when first asked after the formats were built; the
    // last text asked about and the answer.
    mutable QString m_shownCharacters;
    mutable bool m_shownCharactersKnown = false;
    mutable QString m_lastAsked;
    mutable bool m_lastAnswer = true;
};

} // namespace wf
