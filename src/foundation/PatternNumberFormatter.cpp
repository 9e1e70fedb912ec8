/*
 * Shows and reads decimals by patterns such as "#,##0.00", with optional text around the number
 * and an optional separate pattern for negatives. Setting a format parses it at once into a
 * prefix, a suffix, digit counts and a group size, and both directions then work from that parsed
 * form. Showing rounds first and lays out the digits afterwards. Reading strips the text around
 * the number and checks what remains strictly.
 */
#include "foundation/PatternNumberFormatter.h"

#include "foundation/ArithmeticExpression.h"

namespace wf {

namespace {

bool isDigitPlace(QChar c) { return c == QLatin1Char('#') || c == QLatin1Char('0'); }
bool isPatternChar(QChar c) { return isDigitPlace(c) || c == QLatin1Char(',') || c == QLatin1Char('.'); }
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Digits of a mantissa, most significant first; answers how many.
int writeDigits(unsigned __int128 m, char* out) {
    // The largest 128-bit value has 39 digits, so 40 places are enough.
    char reversed[40];
    int n = 0;
    // The loop body runs at least once, so a mantissa of 0 still gives one digit.
    do {
        reversed[n++] = char('0' + int(m % 10));
        m /= 10;
    } while (m != 0);
    for (int i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

} // namespace

PatternNumberFormatter::PatternNumberFormatter() {
    // The separators the arithmetic reader uses too, so what is shown reads back.
    const ArithmeticExpression::Separators separators = ArithmeticExpression::userSeparators();
    m_decimalSeparator = separators.decimal;
    m_thousandSeparator = separators.thousands;
    setPositiveFormat(QStringLiteral("#,##0.###"));
}

void PatternNumberFormatter::setPositiveFormat(const QString& format) {
    m_positiveFormat = format;
    m_positive = parsePattern(format);
}

void PatternNumberFormatter::setNegativeFormat(const QString& format) {
    m_negativeFormat = format;
    // A null string turns the negative pattern off, while an empty but non-null one keeps it on.
    m_hasNegativeFormat = !format.isNull();
    m_negative = parsePattern(format);
}

void PatternNumberFormatter::setDecimalSeparator(const QString& separator) {
    // An empty separator would be found at position 0 of any text in readNumber, so the setter
    // puts a point in its place.
    m_decimalSeparator = separator.isEmpty() ? QStringLiteral(".") : separator;
}

void PatternNumberFormatter::setThousandSeparator(const QString& separator) { m_thousandSeparator = separator; }

// Splits a format around its first run of pattern characters. "$#,##0.00 net" gives the prefix
// "$", the suffix " net", at least one integer digit, groups of three and exactly two fraction
// digits.
PatternNumberFormatter::Pattern PatternNumberFormatter::parsePattern(const QString& format) {
    Pattern pattern;
    qsizetype first = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (isDigitPlace(format.at(i))) {
            first = i;
            break;
        }
    }
    if (first < 0) {
        // No digit place: the number follows the text.
        pattern.prefix = format;
        pattern.minimumIntegerDigits = 1;
        return pattern;
    }
    qsizetype end = first;
    bool point = false;
    while (end < format.size() && isPatternChar(format.at(end))) {
        if (format.at(end) == QLatin1Char('.')) {
            // A second point ends the number and belongs to the suffix, so "0.0.0" has the suffix
            // ".0".
            if (point)
                break;
            point = true;
        }
        ++end;
    }
    qsizetype start = first;
    // The search began at a digit place, so a point just before it has to be taken in afterwards.
    // "$.00" then has the prefix "$" and no integer places, and 0.5 shows as "$.50".
    if (!point && first > 0 && format.at(first - 1) == QLatin1Char('.')) {
        start = first - 1;
        point = true;
    }
    // A trailing "," groups nothing; it is text.
    while (end > first && format.at(end - 1) == QLatin1Char(','))
        --end;
    pattern.prefix = format.left(start);
    pattern.suffix = format.mid(end);
    pattern.hasPoint = point;

    const QStringView number = QStringView(format).mid(start, end - start);
    const qsizetype pointAt = number.indexOf(QLatin1Char('.'));
    const QStringView integer = pointAt < 0 ? number : number.left(pointAt);
    const QStringView fraction = pointAt < 0 ? QStringView() : number.mid(pointAt + 1);
    for (QChar c : integer)
        pattern.minimumIntegerDigits += c == QLatin1Char('0');
    const qsizetype lastComma = integer.lastIndexOf(QLatin1Char(','));
    // Only the places after the last comma set the group size, so "#,##,##0" groups by three
    // throughout.
    if (lastComma >= 0)
        pattern.groupingSize = int(integer.size() - lastComma - 1);
    for (QChar c : fraction) {
        // A "0" raises both limits and a "#" only the maximum, so "0.0##" shows one to three
        // fraction digits.
        pattern.minimumFractionDigits += c == QLatin1Char('0');
        pattern.maximumFractionDigits += isDigitPlace(c);
    }
    return pattern;
}

std::optional<Decimal> PatternNumberFormatter::decimalValue(const QVariant& value) {
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return Decimal(int64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Unsigned values have their own path because those above the signed 64-bit maximum would
        // turn negative in the one above.
        return Decimal(uint64_t(value.toULongLong()), 0, false);
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(value.toDouble());
    default:
        return std::nullopt;
    }
}

QString PatternNumberFormatter::stringForObjectValue(const QVariant& value) const {
    const std::optional<Decimal> number = decimalValue(value);
    return number ? stringForDecimal(*number) : QString();
}

QString PatternNumberFormatter::stringForDecimal(const Decimal& value) const {
    if (value.isNaN())
        return QStringLiteral("NaN");
    // The sign is set aside before rounding, so 2.5 and -2.5 round to the same magnitude. The zero
    // symbol is tested on the rounded result, and therefore also stands for a tiny value that
    // rounds away.
    const Decimal magnitude = value.abs().rounded(m_positive.maximumFractionDigits, m_roundingMode);
    if (magnitude.isZero() && !m_zeroSymbol.isNull())
        return m_zeroSymbol;
    QString out;
    out.reserve(32);
    // A negative value that rounds to zero takes this branch too, so no "-0" appears.
    if (!value.isNegative() || magnitude.isZero()) {
        out += m_positive.prefix;
        appendNumber(out, magnitude, m_positive);
        out += m_positive.suffix;
    } else if (m_hasNegativeFormat) {
        // The negative pattern may allow a different number of fraction digits, so this rounds the
        // full value again instead of rounding the already rounded magnitude.
        const Decimal negative = value.abs().rounded(m_negative.maximumFractionDigits, m_roundingMode);
        out += m_negative.prefix;
        appendNumber(out, negative, m_negative);
        out += m_negative.suffix;
    } else {
        out += QLatin1Char('-');
        out += m_positive.prefix;
        appendNumber(out, magnitude, m_positive);
        out += m_positive.suffix;
    }
    return out;
}

// Characters may repeat in the result. Any new literal that stringForDecimal can put out has to be
// added here as well.
QString PatternNumberFormatter::shownCharacters() const {
    return QStringLiteral("0123456789-NaN") + m_zeroSymbol + m_positive.prefix + m_positive.suffix + m_negative.prefix +
           m_negative.suffix + m_decimalSeparator + m_thousandSeparator;
}

// Expects a non-negative value already rounded to the pattern's maximum, since digits beyond it
// are cut off, not rounded.
void PatternNumberFormatter::appendNumber(QString& out, const Decimal& magnitude, const Pattern& pattern) const {
    char digits[48];
    const int count = magnitude.isZero() ? 0 : writeDigits(magnitude.mantissa(), digits);
    // Digits before the point: count + exponent, which may lie outside the digits written.
    const int integerCount = magnitude.isZero() ? 0 : count + magnitude.exponent();
    const auto digitAt = [&](int position) { // position 0 is the first digit after the point's left
        return position >= 0 && position < count ? digits[position] : '0';
    };

    const int shownInteger = std::max(integerCount, pattern.minimumIntegerDigits);
    // Fraction digits, trimmed down to the minimum.
    int fractionCount = pattern.maximumFractionDigits;
    while (fractionCount > pattern.minimumFractionDigits && digitAt(integerCount + fractionCount - 1) == '0')
        --fractionCount;

    // A pattern such as "#.##" requires no digits, so zero would otherwise show as nothing.
    if (shownInteger == 0 && fractionCount == 0) {
        out += QLatin1Char('0');
        return;
    }
    for (int i = 0; i < shownInteger; ++i) {
        // The position is negative for padding: 7 under "000" starts at -2 and shows as 007.
        const int position = integerCount - shownInteger + i;
        // Counts the digits still to come: with seven digits in groups of three, separators fall
        // before indexes 1 and 4. The test on i prevents a leading separator.
        if (pattern.groupingSize > 0 && i > 0 && (shownInteger - i) % pattern.groupingSize == 0)
            out += m_thousandSeparator;
        out += QLatin1Char(digitAt(position));
    }
    if (fractionCount > 0) {
        out += m_decimalSeparator;
        for (int i = 0; i < fractionCount; ++i)
            out += QLatin1Char(digitAt(integerCount + i));
    }
}

// Reads an unsigned number only; callers deal with the minus sign, which fails the digit test
// here.
std::optional<Decimal> PatternNumberFormatter::readNumber(QStringView text) const {
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype point = text.indexOf(m_decimalSeparator);
    const QStringView integer = point < 0 ? text : text.left(point);
    const QStringView fraction = point < 0 ? QStringView() : text.mid(point + m_decimalSeparator.size());
    if (integer.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    QString digits;
    digits.reserve(text.size() + 1);
    // Grouping, when used, must stand where showing puts it: "1,5" is not fifteen.
    const int groupSize = m_positive.groupingSize > 0 ? m_positive.groupingSize : 3;
    const bool grouped = !m_thousandSeparator.isEmpty() && integer.contains(m_thousandSeparator);
    qsizetype run = 0;
    bool firstGroup = true;
    for (qsizetype i = 0; i < integer.size();) {
        if (grouped && integer.mid(i).startsWith(m_thousandSeparator)) {
            // The first group may be shorter than the group size but not empty, and later ones
            // must match it exactly: "1,234,567" passes, "1234,567" and "1,,234" do not.
            if (run == 0 || (firstGroup ? run > groupSize : run != groupSize))
                return std::nullopt;
            firstGroup = false;
            run = 0;
            i += m_thousandSeparator.size();
            continue;
        }
        if (!isAsciiDigit(integer.at(i)))
            return std::nullopt;
        digits += integer.at(i);
        ++run;
        ++i;
    }
    // The last group has no separator after it, so its length is checked here; this is what
    // refuses "12,34".
    if (grouped && run != groupSize)
        return std::nullopt;
    // ".5" is accepted as 0.5, while "5." is refused just below.
    if (digits.isEmpty())
        digits += QLatin1Char('0');
    if (point >= 0) {
        if (fraction.isEmpty())
            return std::nullopt;
        digits += QLatin1Char('.');
        for (QChar c : fraction) {
            if (!isAsciiDigit(c))
                return std::nullopt;
            digits += c;
        }
    }
    return Decimal::fromString(digits);
}

// Tries the zero symbol, the text around the negative and then the positive pattern, a plain minus
// sign, and last a bare number. A pattern whose middle part is no number lets the next attempt
// run.
std::optional<Decimal> PatternNumberFormatter::decimalFromString(const QString& input) const {
    const QStringView text = QStringView(input).trimmed();
    if (!m_zeroSymbol.isNull() && !text.isEmpty() && text == QStringView(m_zeroSymbol).trimmed())
        return Decimal();
    const auto between = [&](const Pattern& pattern) -> std::optional<QStringView> {
        const QStringView prefix = QStringView(pattern.prefix).trimmed();
        const QStringView suffix = QStringView(pattern.suffix).trimmed();
        // A pattern without surrounding text would match anything, so a negative format of "0"
        // would turn "5" into -5.
        if (prefix.isEmpty() && suffix.isEmpty())
            return std::nullopt;
        // The length test stops prefix and suffix from claiming the same characters in a short
        // text.
        if (text.size() < prefix.size() + suffix.size() || !text.startsWith(prefix) || !text.endsWith(suffix))
            return std::nullopt;
        return text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
    };
    if (m_hasNegativeFormat) {
        if (const auto middle = between(m_negative)) {
            if (const auto number = readNumber(*middle))
                return number->negated();
        }
    }
    if (const auto middle = between(m_positive)) {
        if (const auto number = readNumber(*middle))
            return number;
    }
    if (text.startsWith(QLatin1Char('-'))) {
        if (const auto number = readNumber(text.mid(1)))
            return number->negated();
        return std::nullopt;
    }
    return readNumber(text);
}

// The result is stored as a Decimal, not a double, and the value is left untouched when reading
// fails.
bool PatternNumberFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    const std::optional<Decimal> number = decimalFromString(text);
    if (!number) {
        *errorDescription = QStringLiteral("Invalid number");
        return false;
    }
    *value = QVariant::fromValue(*number);
    return true;
}

} // namespace wf
