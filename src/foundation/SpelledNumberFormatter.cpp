/*
 * Spells a number in English by turning it into Decimal text and wording the two sides of the
 * point separately. The entry point picks a conversion by the kind of number and hands the result
 * to spelledOut(), which deals with sign and fraction and passes a whole part of up to 38 digits
 * to spelledInteger(). That function cuts it into groups of three digits, and belowThousand()
 * words each group that is not zero. No state is kept between calls.
 */
#include "foundation/SpelledNumberFormatter.h"

#include "platform/core/VariantNumber.h"

#include <QStringList>

namespace wf {

namespace {

const char* const Ones[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                            "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                            "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const char* const Tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
const char* const Scales[] = {
    "",           "thousand",   "million",   "billion",   "trillion",  "quadrillion", "quintillion",
    "sextillion", "septillion", "octillion", "nonillion", "decillion", "undecillion", "duodecillion"};

// Takes 0 to 999, as larger values would index past Ones. Zero gives an empty string, so callers
// word it themselves; 342 gives "three hundred forty-two".
QString belowThousand(int n) {
    QStringList words;
    if (n >= 100) {
        words << QString::fromLatin1(Ones[n / 100]) << QStringLiteral("hundred");
        n %= 100;
    }
    if (n >= 20) {
        QString tens = QString::fromLatin1(Tens[n / 10]);
        if (n % 10)
            tens += QLatin1Char('-') + QString::fromLatin1(Ones[n % 10]);
        words << tens;
    } else if (n > 0) {
        words << QString::fromLatin1(Ones[n]);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

// Works from the lowest three digits upwards, so each group is prepended. An empty group adds no
// words but still advances the scale: 1000005 yields "five", nothing for the thousands, then "one
// million", giving "one million five". The largest 128-bit value has 13 groups, which Scales
// covers.
QString SpelledNumberFormatter::spelledInteger(unsigned __int128 value) {
    if (value == 0)
        return QStringLiteral("zero");
    QStringList groups;
    int scale = 0;
    while (value > 0) {
        const int group = int(value % 1000);
        value /= 1000;
        if (group) {
            QString words = belowThousand(group);
            if (scale > 0)
                words += QLatin1Char(' ') + QString::fromLatin1(Scales[scale]);
            groups.prepend(words);
        }
        ++scale;
    }
    return groups.join(QLatin1Char(' '));
}

QString SpelledNumberFormatter::spelledOut(const Decimal& value) {
    if (value.isNaN())
        return QStringLiteral("not a number");
    // The sign is taken off here and put back as "minus" at the end, because the loops below turn
    // each character into a number by subtracting '0'.
    const QString digits = value.abs().toString();
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? digits : digits.left(point);
    QString out;
    // Any 38-digit number fits in 128 unsigned bits, while some with 39 digits would overflow the
    // sum below.
    if (whole.size() > 38) {
        // Beyond what the scale words name: the digits themselves.
        out = whole;
    } else {
        unsigned __int128 n = 0;
        for (QChar c : whole)
            n = n * 10 + unsigned(c.unicode() - '0');
        out = spelledInteger(n);
    }
    // Fraction digits are read one by one, zeros included: 0.05 becomes "zero point zero five".
    if (point >= 0) {
        out += QStringLiteral(" point");
        for (QChar c : digits.mid(point + 1))
            out += QLatin1Char(' ') + QString::fromLatin1(Ones[c.unicode() - '0']);
    }
    return value.isNegative() ? QStringLiteral("minus ") + out : out;
}

QString SpelledNumberFormatter::stringForObjectValue(const QVariant& value) const {
    switch (numberKind(value)) {
    case NumberKind::Decimal:
        return spelledOut(value.value<Decimal>());
    case NumberKind::Signed:
        return spelledOut(Decimal(int64_t(value.toLongLong())));
    case NumberKind::Unsigned:
        // Read as unsigned so that values above the signed 64-bit maximum do not turn negative.
        return spelledOut(Decimal(uint64_t(value.toULongLong()), 0, false));
    case NumberKind::Floating:
        return spelledOut(Decimal::fromDouble(value.toDouble()));
    case NumberKind::None:
        break;
    }
    return {};
}

bool SpelledNumberFormatter::readObjectValue(QVariant*, const QString&, QString* errorDescription) const {
    *errorDescription = QStringLiteral("Spelled-out numbers cannot be read");
    return false;
}

} // namespace wf
