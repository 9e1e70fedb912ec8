/*
 * Checks how decimal amounts become money text and how typed text becomes amounts again. Settings
 * such as decimal places and accounting style feed format strings that are rebuilt when next asked
 * for. Showing rounds the amount, while reading strips currency marks and evaluates what is left
 * as a number or an expression. The round-trip test joins both directions. The last test covers a
 * formatter that picks one currency pair out of a MoneyValue and only shows it.
 */
#include "foundation/MoneyFormatter.h"
#include "foundation/MoneyValue.h"
#include "foundation/MoneyValueFormatter.h"
#include "platform/core/UserDefaults.h"
#include "support/FormatterReading.h"
#include "support/TestCurrency.h"
#include "support/Values.h"

#include <QFont>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// Builds the amount from decimal text, so 2.345 arrives as an exact tie for rounding and not as a
// nearby binary double.
QVariant amount(const char* text) { return QVariant::fromValue(dec(text)); }

TEST(MoneyFormatter, DerivesFormatsFromTheSystemCurrencyFormat) {
    MoneyFormatter formatter;
    // The format strings are built lazily: a new formatter is marked stale, and reading the
    // formats clears the mark.
    EXPECT_TRUE(formatter.formatStringsNeedUpdate());
    EXPECT_EQ(formatter.positiveFormat(), QStringLiteral("$#,##0.00"));
    EXPECT_EQ(formatter.negativeFormat(), QStringLiteral("($#,##0.00)"));
    EXPECT_EQ(formatter.zeroSymbol(), QStringLiteral("-"));
    EXPECT_FALSE(formatter.formatStringsNeedUpdate());

    // A setter marks the formats stale again, and the next getter rebuilds them. Without the mark,
    // the old parentheses would still be returned here.
    formatter.setUsesAccountingFormat(false);
    EXPECT_TRUE(formatter.formatStringsNeedUpdate());
    EXPECT_EQ(formatter.negativeFormat(), QStringLiteral("-$#,##0.00"));

    formatter.setDecimalPlaces(0);
    // With nil for zero turned off, the zero symbol is a written zero that follows the decimal
    // places: 0 here, 0.000 once three places are set below.
    formatter.setUsesNilForZero(false);
    EXPECT_EQ(formatter.positiveFormat(), QStringLiteral("$#,##0"));
    EXPECT_EQ(formatter.zeroSymbol(), QStringLiteral("0"));
    EXPECT_EQ(formatter.stringForObjectValue(amount("1234.5")), QStringLiteral("1,234")); // halves to even
    EXPECT_EQ(formatter.stringForObjectValue(amount("1235.5")), QStringLiteral("1,236"));

    formatter.setDecimalPlaces(3);
    EXPECT_EQ(formatter.zeroSymbol(), QStringLiteral("0.000"));
    // Suppression wins over the zero symbol, so the text is empty where 0.000 would stand.
    formatter.setZeroSuppressed(true);
    EXPECT_EQ(formatter.stringForObjectValue(0), QString(""));
}

TEST(MoneyFormatter, UserDefaultChoosesAccountingFormat) {
    // The default is read at construction: plain is built while the key is false and keeps that
    // answer after the key is gone. Removing the key also keeps the shared store from affecting
    // later tests.
    UserDefaults::standard().setBool(false, MoneyFormatterUsesAccountingFormatKey);
    MoneyFormatter plain;
    UserDefaults::standard().removeObject(MoneyFormatterUsesAccountingFormatKey);
    MoneyFormatter accounting;
    EXPECT_FALSE(plain.usesAccountingFormat());
    EXPECT_TRUE(accounting.usesAccountingFormat());
}

TEST(MoneyFormatter, DefaultFormatsAndZeroSymbol) {
    MoneyFormatter formatter;
    // The optional digits of the positive format are still filled to two places, so 1234.5 gives
    // 1,234.50. The negative format keeps the single place it asks for, rounding 1234.56 to
    // 1,234.6, and its CR marks the sign with no minus or parentheses.
    formatter.setDefaultPositiveFormat(QStringLiteral("#,##0.## USD"));
    formatter.setDefaultNegativeFormat(QStringLiteral("#,##0.0 USD CR"));
    formatter.setDefaultZeroSymbol(QStringLiteral("nil"));
    EXPECT_EQ(formatter.stringForObjectValue(amount("1234.5")), QStringLiteral("1,234.50 USD"));
    EXPECT_EQ(formatter.stringForObjectValue(amount("-1234.56")), QStringLiteral("1,234.6 USD CR"));
    EXPECT_EQ(formatter.stringForObjectValue(0), QStringLiteral("nil"));
    EXPECT_EQ(read(formatter, QStringLiteral("nil")).value.value<Decimal>(), Decimal());
}

// A format without a point must not cut this currency's cents: an edited 1234.56 would become 1235.
TEST(MoneyFormatter, FormatWithoutPointStillShowsTheCurrencysPlaces) {
    MoneyFormatter formatter;
    formatter.setDefaultPositiveFormat(QStringLiteral("$#,##0"));
    EXPECT_EQ(formatter.positiveFormat(), QStringLiteral("$#,##0.00"));
    const QVariant value = amount("1234.56");
    EXPECT_EQ(read(formatter, formatter.editingStringForObjectValue(value)).value.value<Decimal>(), dec("1234.56"));
}

// The code is set off by a space, while the symbol touches the amount. The minus or the
// parentheses stay with the number: -12 is $(12.00), not ($12.00). With an empty code, displaying
// the currency adds nothing, neither the space nor the symbol.
TEST(MoneyFormatter, ShowsSymbolOrCode) {
    struct Case {
        const char* symbol;
        const char* code;
        bool precedes;
        bool displaysCurrency;
        bool accounting;
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {"€", "EUR", false, false, true, "12", "12.00€"},
        {"€", "EUR", true, true, true, "12", "EUR 12.00"},
        {"$", "USD", true, false, true, "-12", "$(12.00)"},
        {"$", "USD", true, false, false, "-12", "$-12.00"},
        {"$", "USD", true, true, true, "-1234.5", "USD (1,234.50)"},
        {"$", "USD", false, true, true, "-12", "(12.00) USD"},
        {"", "", true, false, true, "12", "12.00"},
        {"$", "", true, true, true, "12", "12.00"},
        // Zero shows its symbol alone.
        {"$", "USD", true, true, true, "0", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        MoneyFormatter formatter;
        formatter.setCurrencySymbol(QString::fromUtf8(c.symbol));
        formatter.setCurrencyCode(QString::fromUtf8(c.code));
        formatter.setCurrencyPrecedesAmount(c.precedes);
        formatter.setDisplaysCurrency(c.displaysCurrency);
        formatter.setUsesAccountingFormat(c.accounting);
        EXPECT_EQ(formatter.stringForObjectValue(amount(c.value)), QString::fromUtf8(c.shown));
    }
}

TEST(MoneyFormatter, InvertsSign) {
    MoneyFormatter formatter;
    // Inversion applies in both directions. Typed 12 becomes -12, and (12.00), which stands for
    // -12, is flipped to 12, so a shown amount reads back to the value it came from.
    formatter.setInvertsSign(true);
    EXPECT_EQ(formatter.stringForObjectValue(12), QStringLiteral("(12.00)"));
    EXPECT_EQ(formatter.stringForObjectValue(-12), QStringLiteral("12.00"));
    EXPECT_EQ(read(formatter, QStringLiteral("12")).value.value<Decimal>(), Decimal(-12));
    EXPECT_EQ(read(formatter, QStringLiteral("(12.00)")).value.value<Decimal>(), Decimal(12));
    formatter.setInvertsSign(false);
    EXPECT_EQ(formatter.stringForObjectValue(12), QStringLiteral("12.00"));
}

TEST(MoneyFormatter, RoundsShownAmountsByTheCurrency) {
    MoneyFormatter formatter;
    formatter.setCurrencySymbol(QStringLiteral("$"));
    formatter.setCurrencyPrecedesAmount(true);
    // Ties go to the even digit: 2.345 gives 2.34 but 2.355 gives 2.36. Zero is judged after
    // rounding, so -0.004 shows the bare zero symbol and not $(0.00).
    const std::pair<const char*, const char*> cases[] = {
        {"2.345", "$2.34"}, {"2.355", "$2.36"}, {"2.349", "$2.35"},
        {"0.999", "$1.00"}, {"-0.004", "-"},    {"-2.345", "$(2.34)"},
    };
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(formatter.stringForObjectValue(amount(value)), QString::fromUtf8(shown)) << value;
    // The nearest double to 2.675 lies slightly below it. Rounding that binary value would give
    // 2.67; taking its short decimal form keeps the tie, which goes to the even 8.
    EXPECT_EQ(formatter.stringForObjectValue(2.675), QStringLiteral("$2.68")); // the double as typed
}

TEST(MoneyFormatter, ReadsTheWholeText) {
    struct Case {
        const char* text;
        const char* value; // nullptr: the reading fails with a description
    };
    // Parentheses negate a lone number but only group an expression, so (12.00) is -12 and (40-5)
    // is 35. A percentage after a plus is taken of the left side: 200+10% is 200 + 20. The
    // formatter's own code is dropped at the ends, in upper or lower case, but not in the middle,
    // so 12USD3 fails. CAD is refused as a foreign code, though the foreign symbol € is accepted.
    // The comma groups digits here, so 1,5 is refused.
    const Case cases[] = {
        {"USD 12*3", "36"},
        {"1 + 2", "3"},
        {"$1,234.56", "1234.56"},
        {"(12.00)", "-12"},
        {"$(1,234.56)", "-1234.56"},
        {"USD (12.00)", "-12"},
        {"(12.00) USD", "-12"},
        {"-$12.00", "-12"},
        {"$-12.00", "-12"},
        {"-USD 12", "-12"},
        {"usd 5", "5"},
        {"12.00€", "12"},
        {"(40-5)/2", "17.5"},
        {"(40-5)", "35"},
        {"200+10%", "220"},
        {"-", "0"},
        {"abc", nullptr},
        {"12abc", nullptr},
        {"12USD3", nullptr},
        {"CAD 12", nullptr},
        {"1,5", nullptr},
        {"5/0", nullptr},
        {"5+", nullptr},
        {"$", nullptr},
        {"(12.00", nullptr},
    };
    MoneyFormatter formatter;
    formatter.setCurrencySymbol(QStringLiteral("$"));
    formatter.setCurrencyCode(QStringLiteral("USD"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Reading r = read(formatter, QString::fromUtf8(c.text));
        if (c.value) {
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(r.value.value<Decimal>(), dec(c.value));
        } else {
            // A failed reading must do all three: report failure, leave no value behind and say
            // why. A leftover value could be taken for a real amount.
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.value.isValid());
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
    // Null and blank text read successfully as no value, which is different from zero and from an
    // error.
    for (const QString& empty : {QString(), QStringLiteral("  ")}) {
        const Reading r = read(formatter, empty);
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.value.isValid());
    }
    EXPECT_EQ(read(formatter, QStringLiteral("5/0")).error, QStringLiteral("Decimal number divide by zero exception"));
    EXPECT_FALSE(read(formatter, QString(5000, QLatin1Char('1')) + QStringLiteral("+1")).ok);
    // Over-long text is refused as such before any stripping, even when stripping would leave nothing.
    for (const QString& longText : {QStringLiteral("USD").repeated(350'000), QStringLiteral("usd 1 ").repeated(700)}) {
        const Reading r = read(formatter, longText);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("Arithmetic expression longer than 1000 characters."));
    }
    // Stripping repeats at both ends, here three times in front and once behind, in mixed case.
    EXPECT_EQ(formatter.expressionComponentFromInputString(QStringLiteral("USDusdUSD 7 USD")), QStringLiteral("7"));
}

// A plain number takes a short way; it must give the very digits and exponent that the full reading gives the
// same text (which it takes when blanks surround it), under either decimal separator, inverted or not.
TEST(MoneyFormatter, PlainNumbersReadAsTheFullReadingDoes) {
    // Some texts only look plain, such as 1.2.3, a lone sign or 1e5, so the short way is also
    // tested on input where it could wrongly accept or refuse.
    const char* texts[] = {"0",
                           "-0",
                           "+0",
                           "12",
                           "-12.50",
                           "+3.1",
                           ".5",
                           "-.25",
                           "0.10",
                           "007.00",
                           "1.2.3",
                           "1.",
                           "1,5",
                           "1,234",
                           "-",
                           ".",
                           "+-1",
                           "1e5",
                           "123456789012345678901234567890123456789012",
                           "0.000000000000000000000000000000000001"};
    for (const bool comma : {false, true})
        for (const bool inverts : {false, true}) {
            MoneyFormatter formatter;
            formatter.setCurrencySymbol(QStringLiteral("$"));
            formatter.setInvertsSign(inverts);
            // The first separator groups digits and the second marks the decimals, so the comma in
            // 1,5 changes from a group mark to the decimal mark.
            if (comma)
                formatter.holdSeparators(ArithmeticExpression::Separators{QStringLiteral("."), QStringLiteral(",")});
            for (const char* text : texts) {
                SCOPED_TRACE(std::string(text) + (comma ? " with a decimal comma" : "") + (inverts ? " inverted" : ""));
                const Reading plain = read(formatter, QString::fromLatin1(text));
                const Reading full = read(formatter, QStringLiteral(" %1 ").arg(QString::fromLatin1(text)));
                // Both ways have to fail on the same texts too; otherwise blanks around the input
                // would decide whether it is accepted.
                ASSERT_EQ(plain.ok, full.ok);
                ASSERT_EQ(plain.value.isValid(), full.value.isValid());
                if (!plain.ok || !plain.value.isValid())
                    continue;
                const Decimal a = plain.value.value<Decimal>(), b = full.value.value<Decimal>();
                // The parts are compared one by one because equal numbers can be stored
                // differently: 10 with exponent -2 equals 1 with exponent -1, and a comparison by
                // value could let that pass.
                EXPECT_TRUE(a.mantissa() == b.mantissa() && a.exponent() == b.exponent() &&
                            a.isNegative() == b.isNegative())
                    << a.toString().toStdString() << " against " << b.toString().toStdString();
            }
        }
}

TEST(MoneyFormatter, ReadsPlainNumbersWhenNotEvaluating) {
    MoneyFormatter formatter;
    // Without evaluation, the symbol, group commas and accounting parentheses are still
    // understood, but the operator in 12*3 makes the reading fail. The $ is accepted although no
    // symbol was set.
    formatter.setEvaluatesExpressions(false);
    EXPECT_EQ(read(formatter, QStringLiteral("$1,234.50")).value.value<Decimal>(), dec("1234.5"));
    EXPECT_EQ(read(formatter, QStringLiteral("(1,234.50)")).value.value<Decimal>(), dec("-1234.5"));
    EXPECT_FALSE(read(formatter, QStringLiteral("12*3")).ok);
}

TEST(MoneyFormatter, ExpressionComponent) {
    MoneyFormatter formatter;
    formatter.setCurrencyCode(QStringLiteral("SEK"));
    formatter.setCurrencySymbol(QStringLiteral("kr"));
    // Only the currency marks come off. Group commas and parentheses stay, because the value and
    // its sign still have to be read from them. The £ goes too, although the formatter's own
    // symbol is kr.
    EXPECT_EQ(formatter.expressionComponentFromInputString(QStringLiteral("SEK 1,234.56")), QStringLiteral("1,234.56"));
    EXPECT_EQ(formatter.expressionComponentFromInputString(QStringLiteral("(12.00) kr")), QStringLiteral("(12.00)"));
    EXPECT_EQ(formatter.expressionComponentFromInputString(QStringLiteral("£1 + 2")), QStringLiteral("1 + 2"));
    EXPECT_EQ(formatter.expressionComponentFromInputString(QStringLiteral("kr")), QString());
}

TEST(MoneyFormatter, AttributedTextShrinksTheCode) {
    MoneyFormatter formatter;
    formatter.setCurrencyCode(QStringLiteral("USD"));
    formatter.setCurrencyPrecedesAmount(true);
    formatter.setDisplaysCurrency(true);
    QFont font(QStringLiteral("Sans"));
    font.setPointSizeF(10);
    const QVariantMap defaults{{QStringLiteral("NSFont"), font}, {QStringLiteral("NSColor"), QStringLiteral("red")}};
    const std::optional<AttributedText> text = formatter.attributedStringForObjectValue(amount("12"), defaults);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, QStringLiteral("USD 12.00"));
    ASSERT_TRUE(text->isValid());
    const QFont codeFont = text->attributesAt(0).value(QStringLiteral("NSFont")).value<QFont>();
    // The code is drawn at nine tenths of the default size, 10 to 9 points, with family and colour
    // carried over.
    EXPECT_DOUBLE_EQ(codeFont.pointSizeF(), 9.0);
    EXPECT_EQ(codeFont.family(), font.family());
    EXPECT_EQ(text->attributesAt(0).value(QStringLiteral("NSColor")), QStringLiteral("red"));
    // Index 4 is the first digit, after the three letters of USD and the space, and has the
    // defaults untouched.
    EXPECT_EQ(text->attributesAt(4), defaults);

    formatter.setDisplaysCurrency(false);
    const std::optional<AttributedText> plain = formatter.attributedStringForObjectValue(amount("12"), defaults);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->attributesAt(0), defaults);
}

// show(read(show(x))) == show(x) and read(edit(x)) == x in every presentation.
TEST(MoneyFormatter, RoundTrips) {
    struct Presentation {
        const char* symbol;
        const char* code;
        bool precedes;
        bool displaysCurrency;
    };
    const Presentation presentations[] = {
        {"$", "USD", true, false},
        {"€", "EUR", false, false},
        {"KD", "KWD", true, true},
        {"¥", "JPY", false, true},
    };
    struct Amounts {
        unsigned places;
        const char* atScale;   // read(edit(x)) == x
        const char* unrounded; // shown rounded; the round trip keeps the shown text
    };
    // The unrounded amounts have more digits than their places allow: 1234567.5 rounds to 1234568,
    // 0.125 to 0.12 and 9.87654 to 9.877.
    const Amounts amounts[] = {
        {0, "1234567", "1234567.5"},
        {2, "1234567.89", "0.125"},
        {3, "1234.567", "9.87654"},
    };
    for (const Presentation& p : presentations) {
        for (const Amounts& a : amounts) {
            for (const bool accounting : {true, false}) {
                for (const bool inverts : {false, true}) {
                    // A fresh formatter for each of the 48 combinations keeps settings from
                    // leaking between them; each then handles five amounts, with both signs and
                    // zero.
                    MoneyFormatter formatter;
                    formatter.setCurrencySymbol(QString::fromUtf8(p.symbol));
                    formatter.setCurrencyCode(QString::fromUtf8(p.code));
                    formatter.setCurrencyPrecedesAmount(p.precedes);
                    formatter.setDisplaysCurrency(p.displaysCurrency);
                    formatter.setDecimalPlaces(a.places);
                    formatter.setUsesAccountingFormat(accounting);
                    formatter.setInvertsSign(inverts);
                    const Decimal x = dec(a.atScale);
                    for (const Decimal& value :
                         {x, x.negated(), Decimal(), dec(a.unrounded), dec(a.unrounded).negated()}) {
                        const QString shown = formatter.stringForObjectValue(QVariant::fromValue(value));
                        SCOPED_TRACE(QStringLiteral("%1 %2 places=%3 accounting=%4 inverts=%5 shown=\"%6\"")
                                         .arg(p.code, value.toString())
                                         .arg(a.places)
                                         .arg(accounting)
                                         .arg(inverts)
                                         .arg(shown)
                                         .toStdString());
                        const Reading again = read(formatter, shown);
                        ASSERT_TRUE(again.ok) << again.error.toStdString();
                        // Text is compared with text, since a rounded amount cannot come back
                        // whole: 0.125 is shown, and so read, as 0.12.
                        EXPECT_EQ(formatter.stringForObjectValue(again.value), shown);
                        const Reading edited =
                            read(formatter, formatter.editingStringForObjectValue(QVariant::fromValue(value)));
                        ASSERT_TRUE(edited.ok) << edited.error.toStdString();
                        // The editing text also carries the amount rounded to its places. For the
                        // atScale amounts that rounding changes nothing, which gives read(edit(x))
                        // == x.
                        EXPECT_EQ(edited.value.value<Decimal>(), value.rounded(int(a.places), RoundingMode::Bankers));
                    }
                }
            }
        }
    }
}

TEST(MoneyValueFormatter, ShowsTheMostSpecificPair) {
    const TestCurrency usd(QStringLiteral("USD"), 2, CurrencyInterface::SymbolLeft, QStringLiteral("$"));
    const TestCurrency eur(QStringLiteral("EUR"), 2, CurrencyInterface::SymbolRight, QStringLiteral("€"));
    const TestCurrency kwd(QStringLiteral("KWD"), 3, CurrencyInterface::SymbolLeft, QStringLiteral("KD"));
    MoneyValueFormatter formatter;
    formatter.setCurrencySymbol(QStringLiteral("$"));
    formatter.setCurrencyPrecedesAmount(true);

    // The pairs are given in the order original, account, base, home. The account pair is shown
    // here, ahead of the original one, with its currency's three places: -3.2575 is a tie and goes
    // to the even 3.258.
    const MoneyValue foreign(&eur, dec("10.5"), &kwd, dec("-3.2575"), &usd, dec("11"), &usd, dec("11"));
    EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(foreign)), QStringLiteral("KWD (3.258)"));
    // Showing is a read: the formatter's own settings, and what it shows for plain numbers, stay.
    EXPECT_EQ(formatter.decimalPlaces(), 2u);
    EXPECT_EQ(formatter.currencyCode(), QString());
    EXPECT_FALSE(formatter.displaysCurrency());
    EXPECT_EQ(formatter.stringForObjectValue(amount("7")), QStringLiteral("$7.00"));

    // With no account or base pair, the original one is shown ahead of home. EUR has its mark on
    // the right, so the code follows the amount.
    const MoneyValue original(&eur, dec("10.5"), nullptr, std::nullopt, nullptr, std::nullopt, &usd, dec("11"));
    EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(original)), QStringLiteral("10.50 EUR"));

    const MoneyValue home(nullptr, std::nullopt, nullptr, std::nullopt, nullptr, std::nullopt, &usd, dec("1234.5"));
    EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(home)), QStringLiteral("$1,234.50"));

    EXPECT_EQ(formatter.stringForObjectValue(amount("7")), QStringLiteral("$7.00"));
    // An empty MoneyValue gives a null string, not merely an empty one.
    EXPECT_TRUE(formatter.stringForObjectValue(QVariant::fromValue(MoneyValue())).isNull());

    // Reading fails here even for null text, which the plain MoneyFormatter accepts as no value.
    for (const QString& text : {QString(), QStringLiteral("12")}) {
        const Reading r = read(formatter, text);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.value.isValid());
    }
}

} // namespace
