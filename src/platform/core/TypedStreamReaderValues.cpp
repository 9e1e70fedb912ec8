// The value classes a TypedStreamReader knows by itself.
#include "platform/core/AttributedText.h"
#include "platform/core/TypedStreamReader.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <cmath>

namespace wf {

namespace {

// The bound also keeps decodeDate() exact: 1e12 seconds become about 1e15 milliseconds, far inside
// qint64 and below 2^53, up to which a double holds every whole number.
constexpr double MaxDateSeconds = 1e12;             // some 31,000 years either side of 2001
constexpr double ReferenceDateOffset = 978307200.0; // 2001-01-01 in Unix seconds

// Kinds as the stream numbers them. The kind only decides which components follow; calibrated and
// device variants give the same colour.
enum ColorSpace { CalibratedRGB = 1, DeviceRGB = 2, CalibratedWhite = 3, DeviceWhite = 4, DeviceCMYK = 5 };

} // namespace

QVariant TypedStreamReader::decodeString() {
    const QVariantList values = decodeValues("+");
    // decodeValues() answers an empty list on failure, so that is tested before first(). Bytes
    // that are not valid UTF-8 become replacement characters and do not fail the read.
    return values.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(values.first().toByteArray()));
}

// Reads two groups: first the type code as a string, then the value under that very code. The
// number 5 arrives as "i" followed by an integer typed "i".
QVariant TypedStreamReader::decodeNumber() {
    const QVariantList type = decodeValues("*");
    if (failed())
        return {};
    const QByteArray code = type.first().toByteArray();
    if (code.size() != 1 || QByteArrayView("cCsSiIlLqQBfd").indexOf(code[0]) < 0) {
        fail(TypedStreamError::BadValue,
             QStringLiteral("A number of unknown type “%1”.").arg(QString::fromLatin1(code.left(16))));
        return {};
    }
    const QVariantList values = decodeValues(code);
    if (failed())
        return {};
    const QVariant value = values.first();
    // Booleans are archived as chars; a char other than 0 or 1 stays a number.
    if (code[0] == 'B' || (code[0] == 'c' && (value.toLongLong() == 0 || value.toLongLong() == 1)))
        return value.toLongLong() != 0;
    return value;
}

QVariant TypedStreamReader::decodeData() {
    auto length = decodeInteger();
    if (!length)
        return {};
    if (*length < 0 || *length > m_limits.maxLength) {
        fail(*length < 0 ? TypedStreamError::BadValue : TypedStreamError::LimitExceeded,
             QStringLiteral("Data of %1 bytes.").arg(*length));
        return {};
    }
    // The length is part of the expected type: 3 asks for "[3c]", the form the writer produces for
    // three bytes.
    const QVariantList values = decodeValues(QByteArray("[") + QByteArray::number(*length) + "c]");
    return values.isEmpty() ? QVariant() : values.first();
}

QVariant TypedStreamReader::decodeDate() {
    auto seconds = decodeReal();
    if (!seconds)
        return {};
    // NaN compares false with the bound, so isfinite() has to catch it; llround() has no specified
    // result for it.
    if (!std::isfinite(*seconds) || std::fabs(*seconds) > MaxDateSeconds) {
        fail(TypedStreamError::BadValue, QStringLiteral("A date out of range."));
        return {};
    }
    // 0 seconds gives 978307200000 ms, the start of 2001 in UTC; anything finer than a millisecond
    // is rounded.
    return QDateTime::fromMSecsSinceEpoch(std::llround((*seconds + ReferenceDateOffset) * 1000.0), Qt::UTC);
}

// The weight is the caller's running total: each element adds its own, and a false answer from
// addWeight() drops the list built so far.
QVariant TypedStreamReader::decodeList(qint64& weight) {
    auto count = decodeInteger();
    if (!count)
        return {};
    if (*count < 0 || *count > m_limits.maxCount) {
        fail(*count < 0 ? TypedStreamError::BadValue : TypedStreamError::LimitExceeded,
             QStringLiteral("A collection of %1 elements.").arg(*count));
        return {};
    }
    QVariantList list;
    // Every element takes at least two bytes, so the data bounds what is worth reserving.
    list.reserve(qMin<qint64>(*count, (m_data.size() - m_pos) / 2));
    for (qint64 i = 0; i < *count; ++i) {
        auto element = readValuesWeighted("@");
        if (!element || !addWeight(weight, element->first().weight))
            return {};
        list.append(element->first().value);
    }
    return list;
}

QVariant TypedStreamReader::decodeDictionary(qint64& weight) {
    auto count = decodeInteger();
    if (!count)
        return {};
    if (*count < 0 || *count > m_limits.maxCount) {
        fail(*count < 0 ? TypedStreamError::BadValue : TypedStreamError::LimitExceeded,
             QStringLiteral("A dictionary of %1 entries.").arg(*count));
        return {};
    }
    QVariantMap map;
    for (qint64 i = 0; i < *count; ++i) {
        auto key = readValuesWeighted("@");
        if (key && key->first().value.typeId() != QMetaType::QString)
            fail(TypedStreamError::BadValue, QStringLiteral("A dictionary key that is not a string."));
        // fail() does not leave the loop: after it this read answers nothing, and the next test
        // returns. A value that is set therefore implies a key, which makes key-> valid from there
        // on.
        auto value = key ? readValuesWeighted("@") : std::nullopt;
        if (!value || !addWeight(weight, key->first().weight + value->first().weight))
            return {};
        // A repeated key overwrites the earlier value, though the weight of both entries has been
        // counted.
        map.insert(key->first().value.toString(), value->first().value);
    }
    return map;
}

QVariant TypedStreamReader::decodeColor() {
    const QVariantList space = decodeValues("c");
    if (failed())
        return {};
    QByteArray types;
    switch (space.first().toInt()) {
    case CalibratedRGB:
    case DeviceRGB:
        types = "ffff";
        break;
    case CalibratedWhite:
    case DeviceWhite:
        types = "ff";
        break;
    case DeviceCMYK:
        types = "fffff";
        break;
    default:
        fail(TypedStreamError::BadValue, QStringLiteral("A colour of unsupported kind %1.").arg(space.first().toInt()));
        return {};
    }
    const QVariantList values = decodeValues(types);
    if (failed())
        return {};
    QList<float> c;
    for (const QVariant& v : values) {
        const double d = v.toDouble();
        // Tested before the clamp, which would let NaN through; infinities end up as 0 or 1.
        if (std::isnan(d)) {
            fail(TypedStreamError::BadValue, QStringLiteral("A colour component that is not a number."));
            return {};
        }
        c.append(float(std::clamp(d, 0.0, 1.0)));
    }
    // The number of components now stands for the kind: 2 is white and alpha, 5 is CMYK and alpha,
    // 4 is RGB and alpha.
    if (c.size() == 2)
        return QColor::fromRgbF(c[0], c[0], c[0], c[1]);
    if (c.size() == 5)
        return QColor::fromCmykF(c[0], c[1], c[2], c[3], c[4]);
    return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

QVariant TypedStreamReader::decodeFont() {
    const QVariantList values = decodeValues("@fc");
    if (failed())
        return {};
    // The six floats are read only to move past them, so that the next value starts at the right
    // byte; the failure test below covers this read too.
    if (values[2].toLongLong() != 0)
        decodeValues("[6f]"); // a text matrix; our fonts have none
    if (failed())
        return {};
    if (values[0].typeId() != QMetaType::QString) {
        fail(TypedStreamError::BadValue, QStringLiteral("A font without a name."));
        return {};
    }
    QFont font;
    font.setFamily(values[0].toString());
    const double size = values[1].toDouble();
    // Any other size leaves the default of QFont. That includes 0, which the writer emits for a
    // font without a point size.
    if (std::isfinite(size) && size > 0 && size < 10000)
        font.setPointSizeF(size);
    return font;
}

// Reads the string, then pairs of index and length until they cover it. For "Hello" the runs (1,
// 3), (2, 2) each bring a dictionary, while (1, 3), (1, 2) bring one; an empty text has no runs.
QVariant TypedStreamReader::decodeAttributedString(qint64& weight) {
    auto string = readValuesWeighted("@");
    if (!string)
        return {};
    if (string->first().value.typeId() != QMetaType::QString) {
        fail(TypedStreamError::BadValue, QStringLiteral("Attributed text without a string."));
        return {};
    }
    AttributedText text;
    text.text = string->first().value.toString();
    // Numbered from 1 in the stream, each archived at its first use; a set counts at every run that uses it.
    QList<QPair<QVariantMap, qint64>> attributeSets;
    qsizetype covered = 0;
    while (covered < text.text.size()) {
        const QVariantList run = decodeValues("iI");
        if (failed())
            return {};
        const qint64 index = run[0].toLongLong();
        const qint64 length = run[1].toLongLong();
        // A positive length guarantees that the loop advances, and comparing it with what is left
        // avoids a sum that could overflow. An index may be a known one or exactly the next new
        // one: with two sets read, 1 to 3 pass.
        if (length <= 0 || length > text.text.size() - covered || index < 1 || index > attributeSets.size() + 1) {
            fail(TypedStreamError::BadValue, QStringLiteral("A run of attributes outside its text."));
            return {};
        }
        if (index == attributeSets.size() + 1) {
            auto attributes = readValuesWeighted("@");
            if (!attributes)
                return {};
            const QVariant& map = attributes->first().value;
            // Nil attributes pass, and toMap() turns them into an empty map.
            if (map.isValid() && map.typeId() != QMetaType::QVariantMap) {
                fail(TypedStreamError::BadValue, QStringLiteral("Attributes that are not a dictionary."));
                return {};
            }
            attributeSets.append({map.toMap(), attributes->first().weight});
        }
        if (!addWeight(weight, attributeSets[index - 1].second))
            return {};
        text.runs.append(AttributedText::Run{qsizetype(length), attributeSets[index - 1].first});
        covered += length;
    }
    return QVariant::fromValue(text);
}

} // namespace wf
