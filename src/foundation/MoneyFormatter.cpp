/*
 * Turns amounts into currency text and reads such text back, using number patterns that are built
 * on demand. Setters only mark the patterns stale; showing and reading go through ensureFormats,
 * which composes them from a base pattern, the decimal places and the sign and zero options.
 * Showing formats the number first and then replaces the "$" mark in it by the code or symbol.
 * Reading tries a plain number, then strips currency markers and goes on to parentheses and
 * arithmetic. Const methods fill mutable caches, so sharing one object between threads needs
 * outside locking.
 */
#include "foundation/MoneyFormatter.h"

#include "platform/core/Exception.h"
#include "platform/core/UserDefaults.h"

#include <QFont>
#include <algorithm>

namespace wf {

namespace {

// Stands in a pattern where the currency belongs; decorated takes it out of the formatted number
// and puts the code or symbol at one end.
const QLatin1Char CurrencyMark('$');

// Replaces each occurrence of what (ignoring case) by a blank, so that "12USD3" cannot become 123. One pass:
// text made of nothing but the marker must not cost a move of the rest per occurrence.
void blankOut(QString& text, const QString& what) {
    // A marker made of what amounts are written with would cut the amount itself.
    static const QString amountCharacters = QStringLiteral("+-*/%()");
    // A single mark such as "." may be a separator inside an amount, so a one-character marker
    // must be a letter or a currency sign.
    if (what.trimmed().isEmpty() ||
        (what.size() == 1 && !what.at(0).isLetter() && what.at(0).category() != QChar::Symbol_Currency))
        return;
    for (QChar c : what)
        if (c.isDigit() || amountCharacters.contains(c))
            return;
    qsizetype at = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (at < 0)
        return;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    // from stands just past the last match, so kept pieces and blanks are appended in order: with
    // the marker "USD", "1usd2USD" gives "1 2 ".
    for (; at >= 0; at = text.indexOf(what, from, Qt::CaseInsensitive)) {
        out += QStringView(text).mid(from, at - from);
        out += QLatin1Char(' ');
        from = at + what.size();
    }
    out += QStringView(text).mid(from);
    text = std::move(out);
}

} // namespace

void MoneyFormatter::setCurrency(const CurrencyInterface* currency) {
    if (!currency)
        return;
    setCurrencyCode(currency->currencyCode());
    setCurrencySymbol(currency->currencySymbol());
    // A negative count would wrap to a huge unsigned value, so it is raised to 0 first.
    setDecimalPlaces(unsigned(std::max(0, currency->decimalPlaces())));
    setCurrencyPrecedesAmount(!currency->symbolFollowsAmount());
}

QString MoneyFormatter::amountText(const Decimal& amount, const CurrencyInterface* currency) {
    MoneyFormatter formatter;
    formatter.setUsesNilForZero(false);
    formatter.setCurrency(currency);
    // Zero through the positive format, with the currency's sign like the amounts beside it, not as a bare
    // "0.00".
    formatter.ensureFormats();
    // Has to follow ensureFormats, because a rebuild writes the zero symbol again.
    formatter.m_numberFormatter.setZeroSymbol(QString());
    return formatter.stringForObjectValue(QVariant::fromValue(amount));
}

MoneyFormatter::MoneyFormatter() {
    const UserDefaults& defaults = UserDefaults::standard();
    // Without a stored preference the member keeps its initial value, true.
    if (defaults.objectForKey(MoneyFormatterUsesAccountingFormatKey).isValid())
        m_usesAccountingFormat = defaults.boolForKey(MoneyFormatterUsesAccountingFormatKey);
}

void MoneyFormatter::setCurrencyCode(const QString& code) {
    m_currencyCode = code;
    markStale();
}

void MoneyFormatter::setCurrencySymbol(const QString& symbol) {
    m_currencySymbol = symbol;
    markStale();
}

void MoneyFormatter::setCurrencyPrecedesAmount(bool precedes) {
    m_currencyPrecedesAmount = precedes;
    markStale();
}

void MoneyFormatter::setDecimalPlaces(unsigned places) {
    m_decimalPlaces = places;
    markStale();
}

void MoneyFormatter::setDisplaysCurrency(bool displays) {
    m_displaysCurrency = displays;
    markStale();
}

void MoneyFormatter::setUsesAccountingFormat(bool uses) {
    m_usesAccountingFormat = uses;
    markStale();
}

void MoneyFormatter::setUsesNilForZero(bool uses) {
    m_usesNilForZero = uses;
    markStale();
}

void MoneyFormatter::setZeroSuppressed(bool suppressed) {
    m_zeroSuppressed = suppressed;
    markStale();
}

// The remaining setters mark the formats stale too, so that a change always shows.
void MoneyFormatter::setInvertsSign(bool inverts) {
    m_invertsSign = inverts;
    markStale();
}

void MoneyFormatter::setDefaultPositiveFormat(const QString& format) {
    m_defaultPositiveFormat = format;
    markStale();
}

void MoneyFormatter::setDefaultNegativeFormat(const QString& format) {
    m_defaultNegativeFormat = format;
    markStale();
}

void MoneyFormatter::setDefaultZeroSymbol(const QString& symbol) {
    m_defaultZeroSymbol = symbol;
    markStale();
}

// A new setter that affects the shown text must call this. The flag covers the formatter's own
// patterns, the generation those kept in m_other, and the first line the characters mayShowText
// collected. Nothing is rebuilt here, so several setters in a row cost one rebuild.
void MoneyFormatter::markStale() {
    m_shownCharactersKnown = false;
    m_formatStringsNeedUpdate = true;
    ++m_generation;
}

void MoneyFormatter::updateFormatStrings() { rebuild(); }

void MoneyFormatter::ensureFormats() const {
    if (m_formatStringsNeedUpdate)
        rebuild();
}

QString MoneyFormatter::basePositiveFormat() const {
    QString positive = m_defaultPositiveFormat;
    if (positive.isNull()) {
        positive = UserDefaults::standard().stringForKey(GlobalDefaultKey::PositiveCurrencyFormatString);
        if (positive.isNull())
            return positive;
        // The 9 before the point is handled first, since the next line leaves no 9 to find:
        // "$9,999.99" becomes "$9,990.99" and then "$#,##0.##". The 0 keeps a digit before the
        // point for amounts below one.
        positive.replace(QStringLiteral("9."), QStringLiteral("0."));
        positive.replace(QLatin1Char('9'), QLatin1Char('#'));
    }
    return positive;
}

void MoneyFormatter::rebuild() const {
    const QString positive = basePositiveFormat();
    // The stale flag stays set, so each later use looks for a base format again; until one turns
    // up the present patterns remain in force.
    if (positive.isNull())
        return;
    setFormats(m_numberFormatter, positive, m_defaultNegativeFormat, m_decimalPlaces);
    m_formatStringsNeedUpdate = false;
}

void MoneyFormatter::updateFormatWithPositiveFormat(const QString& positiveFormat, const QString& negativeFormat) {
    WF_ASSERT(!positiveFormat.isNull());
    setFormats(m_numberFormatter, positiveFormat, negativeFormat, m_decimalPlaces);
    m_formatStringsNeedUpdate = false;
    // Formats given here are not the ones a rebuild makes: formats kept for other presentations are stale.
    ++m_generation;
}

// Composes the patterns for whichever formatter is passed in, so rebuild and stringForAmount share
// the same rules. The fraction goes in first because a derived negative pattern copies the
// positive one, and the swap for inverted signs comes last.
void MoneyFormatter::setFormats(PatternNumberFormatter& into, const QString& positiveFormat,
                                const QString& negativeFormat, unsigned decimalPlaces) const {
    // mayShowText collects its characters from the formatter's own patterns, so building another
    // presentation's leaves them valid.
    if (&into == &m_numberFormatter)
        m_shownCharactersKnown = false;
    // Limited while still unsigned, so that the cast to int cannot overflow.
    const int places = int(std::min<unsigned>(decimalPlaces, Decimal::MaxDigits));
    QString positive = positiveFormat;
    QString fraction = places > 0 ? QStringLiteral(".") + QString(places, QLatin1Char('0')) : QString();
    const qsizetype point = positive.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        // The old fraction goes whatever its length: "$#,##0.00" becomes "$#,##0.000" for 3 places
        // and "$#,##0" for none, where the point disappears too.
        qsizetype end = point + 1;
        while (end < positive.size() && (positive.at(end) == QLatin1Char('0') || positive.at(end) == QLatin1Char('#')))
            ++end;
        positive.replace(point, end - point, fraction);
    } else if (places > 0) {
        // A format without a point (a currency without cents) must still show this currency's
        // cents: cutting them would turn an edited 1234.56 into 1235.
        qsizetype last = -1;
        // The fraction belongs after the last digit place, not at the end of the pattern: "#,##0
        // $" with 2 places becomes "#,##0.00 $".
        for (qsizetype i = 0; i < positive.size(); ++i)
            if (positive.at(i) == QLatin1Char('0') || positive.at(i) == QLatin1Char('#'))
                last = i;
        if (last >= 0)
            positive.insert(last + 1, fraction);
    }

    QString zero;
    // The first setting that applies wins: a default symbol, suppression, the dash, then a zero
    // written out. That last one uses the formatter's decimal separator, where the patterns above
    // are written with ".".
    if (!m_defaultZeroSymbol.isNull())
        zero = m_defaultZeroSymbol;
    else if (m_zeroSuppressed)
        zero = QStringLiteral("");
    else if (m_usesNilForZero)
        zero = QStringLiteral("-");
    else
        zero = QStringLiteral("0") +
               (places > 0 ? into.decimalSeparator() + QString(places, QLatin1Char('0')) : QString());

    QString negative = negativeFormat;
    // From "$#,##0.00" this derives "($#,##0.00)" in the accounting style and "-$#,##0.00"
    // otherwise.
    if (negative.isNull())
        negative = (m_usesAccountingFormat ? QStringLiteral("(%1)") : QStringLiteral("-%1")).arg(positive);
    if (m_invertsSign)
        std::swap(positive, negative);

    into.setPositiveFormat(positive);
    into.setNegativeFormat(negative);
    into.setZeroSymbol(zero);
}

QString MoneyFormatter::positiveFormat() const {
    ensureFormats();
    return m_numberFormatter.positiveFormat();
}

QString MoneyFormatter::negativeFormat() const {
    ensureFormats();
    return m_numberFormatter.negativeFormat();
}

QString MoneyFormatter::zeroSymbol() const {
    ensureFormats();
    return m_numberFormatter.zeroSymbol();
}

// Moves the currency outside the whole number, its sign or parentheses included: "($12.00)" with
// the code USD becomes "USD (12.00)" or "(12.00) USD". A number without the mark, such as a zero
// shown as "-", comes back unchanged.
QString MoneyFormatter::decorated(const QString& number, const QString& code, bool precedes, bool displays) const {
    const qsizetype mark = number.indexOf(CurrencyMark);
    if (mark < 0)
        return number;
    QString text = number;
    text.remove(mark, 1);
    const QString& replacement = displays ? code : m_currencySymbol;
    if (replacement.isEmpty())
        return text;
    const QString gap = displays ? QStringLiteral(" ") : QString();
    return precedes ? replacement + gap + text : text + gap + replacement;
}

QString MoneyFormatter::stringForObjectValue(const QVariant& value) const {
    ensureFormats();
    const QString number = m_numberFormatter.stringForObjectValue(value);
    return number.isNull() ? number : decorated(number, m_currencyCode, m_currencyPrecedesAmount, m_displaysCurrency);
}

bool MoneyFormatter::mayShowText(const QString& text) const {
    ensureFormats();
    if (!m_shownCharactersKnown) {
        // The number with the code or the symbol put where the currency's mark stands, a blank apart.
        // Folded one unit at a time, as the search folds.
        m_shownCharacters = m_numberFormatter.shownCharacters() + m_currencyCode + m_currencySymbol + QLatin1Char(' ');
        for (QChar& c : m_shownCharacters)
            c = c.toCaseFolded();
        m_shownCharactersKnown = true;
        // The remembered answer was judged against the former characters.
        m_lastAsked = QString();
    }
    if (text.isEmpty())
        return true;
    // Compares buffers, not contents, so asking about the same string for amount after amount
    // costs one pointer test. m_lastAsked shares that buffer and keeps it alive, so other text
    // cannot turn up at the same address meanwhile.
    if (text.constData() == m_lastAsked.constData() && text.size() == m_lastAsked.size())
        return m_lastAnswer;
    // True is the answer in doubt: it costs at most a needless formatting, while a wrong false
    // would lose a match.
    bool may = true;
    // Characters of two code units fold as pairs: neither side is judged one unit at a time.
    const auto isSurrogate = [](QChar c) { return c.isSurrogate(); };
    if (std::none_of(text.begin(), text.end(), isSurrogate) &&
        std::none_of(m_shownCharacters.begin(), m_shownCharacters.end(), isSurrogate)) {
        for (const QChar c : text)
            if (!m_shownCharacters.contains(c.toCaseFolded())) {
                may = false;
                break;
            }
    }
    m_lastAsked = text;
    m_lastAnswer = may;
    return may;
}

QString MoneyFormatter::stringForAmount(const Decimal& amount, const Presentation& presentation) const {
    const QVariant value = QVariant::fromValue(amount);
    if (presentation == Presentation{m_currencyCode, m_currencyPrecedesAmount, m_decimalPlaces, m_displaysCurrency})
        return stringForObjectValue(value);
    ensureFormats();
    // Of a presentation only the places enter the patterns; code and side are applied afterwards
    // by decorated. Two currencies with 2 places therefore share one build, while a change from 2
    // to 0 places makes a new one.
    if (!m_other.built || m_other.generation != m_generation || m_other.presentation.places != presentation.places) {
        // Without a format to start from (no default and no user format) the own formats serve as they are.
        m_other.formatter = m_numberFormatter;
        const QString positive = basePositiveFormat();
        if (!positive.isNull())
            setFormats(m_other.formatter, positive, m_defaultNegativeFormat, presentation.places);
        m_other.generation = m_generation;
        m_other.built = true;
    }
    // Stored on every call, because the test above compares its places the next time.
    m_other.presentation = presentation;
    const QString number = m_other.formatter.stringForObjectValue(value);
    return number.isNull() ? number
                           : decorated(number, presentation.code, presentation.precedes, presentation.displays);
}

std::optional<AttributedText>
MoneyFormatter::attributedStringForObjectValue(const QVariant& value, const QVariantMap& defaultAttributes) const {
    const QString text = stringForObjectValue(value);
    if (text.isNull())
        return std::nullopt;
    AttributedText result(text, defaultAttributes);
    const QVariant font = defaultAttributes.value(QStringLiteral("NSFont"));
    if (!m_displaysCurrency || m_currencyCode.isEmpty() || !font.canConvert<QFont>())
        return result;
    const qsizetype at = text.indexOf(m_currencyCode);
    if (at < 0)
        return result;
    QFont smaller = font.value<QFont>();
    smaller.setPointSizeF(smaller.pointSizeF() * 0.9);
    QVariantMap codeAttributes = defaultAttributes;
    codeAttributes.insert(QStringLiteral("NSFont"), smaller);
    // The runs must cover the text in order and without gaps: "12.00 USD" gives 6 and 3
    // characters, "USD 12.00" gives 3 and 6. Empty runs are left out.
    result.runs.clear();
    if (at > 0)
        result.runs.append({at, defaultAttributes});
    result.runs.append({m_currencyCode.size(), codeAttributes});
    const qsizetype rest = text.size() - at - m_currencyCode.size();
    if (rest > 0)
        result.runs.append({rest, defaultAttributes});
    return result;
}

// Strips the shown text with the method that reading uses, so both agree on what counts as
// currency: "USD (12.00)" gives "(12.00)".
QString MoneyFormatter::editingStringForObjectValue(const QVariant& value) const {
    const QString shown = stringForObjectValue(value);
    return shown.isNull() ? shown : expressionComponentFromInputString(shown);
}

QString MoneyFormatter::expressionComponentFromInputString(const QString& input) const {
    QString text = input;
    // The longer marker first, so that a symbol inside the code cannot split it.
    if (m_currencyCode.size() >= m_currencySymbol.size()) {
        blankOut(text, m_currencyCode);
        blankOut(text, m_currencySymbol);
    } else {
        blankOut(text, m_currencySymbol);
        blankOut(text, m_currencyCode);
    }
    // Catches signs that are not this formatter's own, so "€5" is read as "5" under another
    // currency too.
    for (QChar& c : text)
        if (c.category() == QChar::Symbol_Currency)
            c = QLatin1Char(' ');
    return text.trimmed();
}

// Tries one form after another on text already stripped of currency. The result does not yet take
// m_invertsSign into account; readObjectValue does that. errorDescription must not be null.
std::optional<Decimal> MoneyFormatter::readAmount(const QString& component, QString* errorDescription) const {
    if (component.isEmpty()) {
        *errorDescription = QStringLiteral("No amount to read.");
        return std::nullopt;
    }
    // Comes before the number forms because a zero symbol such as "-" is not a number.
    const QString zero = m_numberFormatter.zeroSymbol().trimmed();
    if (!zero.isEmpty() && component == zero)
        return Decimal();
    const ArithmeticExpression::Separators separators = this->separators();
    // An amount in parentheses is negative, as the accounting format shows it.
    if (component.size() > 2 && component.startsWith(QLatin1Char('(')) && component.endsWith(QLatin1Char(')'))) {
        // "(12.00)" gives -12. A signed inside, as in "(-12)", falls through to the steps below,
        // so its sign is not turned a second time.
        const QString inner = component.mid(1, component.size() - 2).trimmed();
        if (!inner.startsWith(QLatin1Char('-')) && !inner.startsWith(QLatin1Char('+'))) {
            if (const auto number = ArithmeticExpression::numberFromString(inner, separators))
                return number->negated();
        }
    }
    // A plain number reads the same with or without the evaluator; it is the common case.
    if (const auto number = ArithmeticExpression::numberFromString(component, separators))
        return number;
    if (!evaluatesExpressions()) {
        if (const auto number = m_numberFormatter.decimalFromString(component))
            return number;
        *errorDescription = QStringLiteral("Invalid number");
        return std::nullopt;
    }
    QVariant value;
    // Naming the class makes this call non-virtual; a virtual one would come back to this class's
    // readObjectValue and recurse. Success without a value counts as failure here, since the
    // caller needs an amount.
    if (!ArithmeticFormatter::readObjectValue(&value, component, errorDescription) || !value.isValid()) {
        if (errorDescription->isEmpty())
            *errorDescription = QStringLiteral("No amount to read.");
        return std::nullopt;
    }
    return value.value<Decimal>();
}

std::optional<Decimal> MoneyFormatter::plainAmount(const QString& text) const {
    const ArithmeticExpression::Separators separators = this->separators();
    // The full reading blanks currency signs, so a separator of that kind would be read
    // differently there; the shortcut declines it.
    if (separators.decimal.size() != 1 || separators.decimal.at(0).category() == QChar::Symbol_Currency)
        return std::nullopt;
    const QChar point = separators.decimal.at(0);
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    qsizetype digits = 0, separatorAt = -1;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only ASCII digits count. A grouping separator ends the scan, so "1,234" with "." as the
        // decimal separator goes to the full reading.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == point && separatorAt < 0)
            separatorAt = i;
        else
            return std::nullopt;
    }
    // Declines "-" and "12.", while ".5" passes.
    if (digits == 0 || separatorAt == text.size() - 1)
        return std::nullopt;
    // The zero symbol reads as zero, whatever it looks like.
    const QString zero = m_numberFormatter.zeroSymbol().trimmed();
    if (!zero.isEmpty() && text == zero)
        return std::nullopt;
    return Decimal::fromString(text, point);
}

std::optional<Decimal> MoneyFormatter::readPlainAmount(const QString& text) const {
    ensureFormats();
    // The same limit as in readObjectValue, which is the one to report it; here the text is merely
    // declined.
    if (text.isEmpty() || text.size() > MaxInputLength)
        return std::nullopt;
    const std::optional<Decimal> plain = plainAmount(text);
    if (!plain)
        return std::nullopt;
    return m_invertsSign ? plain->negated() : *plain;
}

bool MoneyFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    // Must come first: the zero symbol compared further down is current only after a rebuild.
    ensureFormats();
    // Refused before any stripping: no amount, signs and codes around it included, comes near this length.
    if (text.size() > MaxInputLength) {
        *errorDescription = QStringLiteral("Arithmetic expression longer than %1 characters.")
                                .arg(ArithmeticExpression::MaxExpressionLength);
        return false;
    }
    // Most amounts read (an import's thousands) are plain numbers: no mark, sign or evaluator changes them.
    if (const std::optional<Decimal> plain = readPlainAmount(text)) {
        *value = QVariant::fromValue(*plain);
        return true;
    }
    // *value stays as getObjectValue passed it in, invalid, so the caller receives no value.
    if (text.trimmed().isEmpty())
        return true; // blanks are as good as an empty field
    // The negation below undoes the swap in setFormats: with inverted signs and the accounting
    // style 5 shows in parentheses, "(5.00)" reads as -5, and negating gives 5 again.
    std::optional<Decimal> amount = readAmount(expressionComponentFromInputString(text), errorDescription);
    if (!amount)
        return false;
    *value = QVariant::fromValue(m_invertsSign ? amount->negated() : *amount);
    return true;
}

} // namespace wf
