/*
 * Writes colours as rgb() text and reads them from hash, rgb() and named forms. readObjectValue
 * picks the reader by how the text begins; a name is first turned into its hash form through the
 * map and then read like one. Both readers report failure as an invalid QColor, which
 * readObjectValue turns into false.
 */
#include "foundation/ColourFormatter.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wf {

namespace {

// The leading integer of a text, as C's atoi reads it: blanks, a sign, digits; 0 without digits.
int leadingInt(const QString& text) {
    // Characters outside Latin-1 turn into a substitute that is no digit, so they end the number.
    const QByteArray bytes = text.toLatin1();
    long value = std::strtol(bytes.constData(), nullptr, 10);
    // strtol gives the largest or smallest long on overflow, and long may be wider than int, so
    // the value is limited before it is narrowed.
    return int(std::clamp<long>(value, -1000000, 1000000));
}

double leadingDouble(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::strtod(bytes.constData(), nullptr);
}

// strtod accepts the text "nan", and clamp would hand NaN on because every comparison with it is
// false; it becomes 0 here.
double unit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

QString formatNumber(double v) {
    char buffer[64];
    // No digits follow the point in this format, so the value is rounded to a whole number: 127.6
    // gives "128".
    std::snprintf(buffer, sizeof buffer, "%.f", v);
    return QString::fromLatin1(buffer);
}

} // namespace

// The names must be in lower case, since readObjectValue lowers the text before it looks it up,
// and the values must be in a form that colourFromHashString reads.
ColourFormatter::ColourFormatter()
    : m_colourMap{{QStringLiteral("aqua"), QStringLiteral("#00FFFF")},
                  {QStringLiteral("black"), QStringLiteral("#000000")},
                  {QStringLiteral("blue"), QStringLiteral("#0000FF")},
                  {QStringLiteral("fuchsia"), QStringLiteral("#FF00FF")},
                  {QStringLiteral("gray"), QStringLiteral("#808080")},
                  {QStringLiteral("green"), QStringLiteral("#008000")},
                  {QStringLiteral("lime"), QStringLiteral("#00FF00")},
                  {QStringLiteral("maroon"), QStringLiteral("#800000")},
                  {QStringLiteral("navy"), QStringLiteral("#000080")},
                  {QStringLiteral("olive"), QStringLiteral("#808000")},
                  {QStringLiteral("purple"), QStringLiteral("#800080")},
                  {QStringLiteral("red"), QStringLiteral("#FF0000")},
                  {QStringLiteral("silver"), QStringLiteral("#C0C0C0")},
                  {QStringLiteral("teal"), QStringLiteral("#008080")},
                  {QStringLiteral("white"), QStringLiteral("#FFFFFF")},
                  {QStringLiteral("yellow"), QStringLiteral("#FFFF00")}} {}

QString ColourFormatter::stringForObjectValue(const QVariant& value) const {
    // The type must be QColor itself; a string that could be converted to a colour gives a null
    // string.
    if (value.metaType() != QMetaType::fromType<QColor>())
        return QString();
    // Colours held in another model, such as HSV, are converted first so that the three parts are
    // red, green and blue.
    const QColor colour = value.value<QColor>().toRgb();
    if (!colour.isValid())
        return QString();
    const QString rgb = formatNumber(colour.redF() * 255.0) + QLatin1Char(',') + formatNumber(colour.greenF() * 255.0) +
                        QLatin1Char(',') + formatNumber(colour.blueF() * 255.0);
    const double alpha = colour.alphaF() * 100.0;
    // Full opacity is exactly 1.0 in alphaF(), so the comparison holds. Any lower alpha adds a
    // fourth part: half opacity gives "50%".
    if (alpha == 100.0)
        return QStringLiteral("rgb(") + rgb + QLatin1Char(')');
    return QStringLiteral("rgb(") + rgb + QLatin1Char(',') + formatNumber(alpha) + QStringLiteral("%)");
}

QColor ColourFormatter::colourFromHashString(const QString& text) {
    const QString lower = text.toLower();
    const auto digit = [&lower](qsizetype i) -> int {
        const char16_t c = lower.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        return -1;
    };
    int components[3];
    // The first character is passed over without being looked at; readObjectValue has matched the
    // "#" before it calls.
    if (lower.size() == 7) {
        for (int i = 0; i < 3; ++i) {
            // In "#ff8000" the second component takes places 3 and 4, "80", which is 8 * 16 + 0 =
            // 128.
            const int high = digit(1 + 2 * i), low = digit(2 + 2 * i);
            if (high < 0 || low < 0)
                return QColor();
            components[i] = high * 16 + low;
        }
    } else if (lower.size() == 4) {
        for (int i = 0; i < 3; ++i) {
            const int d = digit(1 + i);
            if (d < 0)
                return QColor();
            // Multiplying by 17 doubles the hex digit: f is 15 * 17 = 255, the same as ff.
            components[i] = d * 17;
        }
    } else {
        return QColor();
    }
    return QColor::fromRgbF(float(components[0] / 255.0), float(components[1] / 255.0), float(components[2] / 255.0));
}

QColor ColourFormatter::colourFromRGBString(const QString& text) {
    const qsizetype open = text.indexOf(QLatin1Char('('));
    // Without "(" the list starts at the beginning of the text. A missing ")" gives -1, which is
    // below any start and so fails.
    const qsizetype start = open < 0 ? 0 : open + 1;
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    if (close < start)
        return QColor();
    const QStringList parts = text.mid(start, close - start).split(QLatin1Char(','));
    if (parts.size() < 3)
        return QColor();
    const auto component = [](const QString& part) {
        // Each part decides its own scale: "50%" is 0.5 and "128" is 128 / 255. Only the leading
        // integer counts, so "12.5%" is read as 12.
        return part.contains(QLatin1Char('%')) ? leadingInt(part) / 100.0 : leadingInt(part) / 255.0;
    };
    double alpha = 1.0;
    // An alpha without "%" is a fraction from 0 to 1, not a number up to 255, so it is read with
    // its decimals. Parts after the fourth are ignored.
    if (parts.size() > 3)
        alpha = parts[3].contains(QLatin1Char('%')) ? leadingInt(parts[3]) / 100.0 : leadingDouble(parts[3]);
    return QColor::fromRgbF(float(unit(component(parts[0]))), float(unit(component(parts[1]))),
                            float(unit(component(parts[2]))), float(unit(alpha)));
}

bool ColourFormatter::readObjectValue(QVariant* value, const QString& text, QString*) const {
    QColor colour;
    if (text.startsWith(QLatin1Char('#'))) {
        colour = colourFromHashString(text);
    } else if (text.startsWith(QStringLiteral("rgb"))) {
        colour = colourFromRGBString(text);
    } else if (text == QStringLiteral("transparent")) {
        // Success is reported while *value stays as the caller set it.
        return true; // no colour, on purpose
    } else {
        const auto it = m_colourMap.constFind(text.toLower());
        if (it != m_colourMap.constEnd())
            colour = colourFromHashString(*it);
    }
    // Unknown names and malformed text both arrive here as an invalid colour, and *value is left
    // untouched.
    if (!colour.isValid())
        return false;
    *value = colour;
    return true;
}

} // namespace wf
