/*
 * Turns values into the bytes of a typed stream, appended to one buffer that begins with the
 * header the constructor writes. encodeObject() and encodeValues() put out a type string and then
 * the values; writeObject() handles nil and references to objects already written, and otherwise
 * opens an object whose class chain and content follow, coming back to encodeObject() for nested
 * elements. Strings have one numbering, objects and classes together another, and a repeat is
 * written as its number plus ReferenceBias. The numbers follow the order of writing, so counting
 * and output must stay in step.
 */
#include "platform/core/TypedStreamWriter.h"

#include "platform/core/AttributedText.h"
#include "platform/core/Exception.h"
#include "platform/core/Object.h"
#include "platform/core/TypedStreamCodable.h"
#include "platform/core/VariantNumber.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <cmath>
#include <cstring>

namespace wf {

using namespace typedstream;

namespace {

constexpr qint64 ReferenceDateOffsetMSecs = 978307200000LL; // 2001-01-01 in Unix milliseconds

const TypedStreamClass RootClass{QStringLiteral("NSObject"), 0};

QList<TypedStreamClass> chain(const char* name, qint32 version) {
    return {TypedStreamClass{QString::fromLatin1(name), version}, RootClass};
}

const QList<TypedStreamClass>& numberChain() {
    static const QList<TypedStreamClass> c{{QStringLiteral("NSNumber"), 0}, {QStringLiteral("NSValue"), 0}, RootClass};
    return c;
}

TypedStreamCodable* codableOf(const QVariant& value) { return dynamic_cast<TypedStreamCodable*>(toObject(value)); }

[[noreturn]] void unsupported(const QVariant& value) {
    Exception::raise(
        ExceptionName::InvalidArgument,
        QStringLiteral("Cannot archive a value of type %1.").arg(QString::fromLatin1(value.metaType().name())));
}

} // namespace

TypedStreamWriter::TypedStreamWriter(ByteOrder order) : m_order(order) {
    // The table has no initial values, and 0 is a valid index, so it must be filled with -1 before
    // the first shared string.
    initCharacterStrings();
    writeByte(StreamerVersion);
    // The spelling of the signature tells the byte order, and it precedes the system version,
    // whose bytes can depend on that order.
    writeCounted(order == ByteOrder::Big ? QByteArray("typedstream") : QByteArray("streamtyped"));
    writeTaggedInteger(SystemVersion);
}

QByteArray TypedStreamWriter::archive(const QVariant& root, ByteOrder order) {
    TypedStreamWriter writer(order);
    writer.encodeObject(root);
    return writer.data();
}

bool TypedStreamWriter::canArchive(const QVariant& value) {
    const int type = value.typeId();
    if (!value.isValid() || isIntegerVariant(value))
        return true;
    switch (type) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QByteArray:
    case QMetaType::QColor:
    case QMetaType::QFont:
    case QMetaType::QStringList:
        return true;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid();
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(), canArchive);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.begin(), map.end(), canArchive);
    }
    default:
        break;
    }
    if (type == qMetaTypeId<TypedStreamSet>()) {
        const QVariantList elements = value.value<TypedStreamSet>().elements;
        return std::all_of(elements.begin(), elements.end(), canArchive);
    }
    if (type == qMetaTypeId<AttributedText>()) {
        const AttributedText text = value.value<AttributedText>();
        return text.isValid() && std::all_of(text.runs.begin(), text.runs.end(),
                                             [](const AttributedText::Run& run) { return canArchive(run.attributes); });
    }
    // For an object only the interface is tested; what encodeContent() will write is not looked
    // at.
    return codableOf(value) != nullptr;
}

// --- Primitives ---

void TypedStreamWriter::writeOrdered(quint64 bits, int size) {
    for (int i = 0; i < size; ++i) {
        // For 0x0102 in two bytes the shifts are 8 then 0 in big order, giving 01 02, and 0 then 8
        // in little order, giving 02 01.
        const int shift = m_order == ByteOrder::Big ? 8 * (size - 1 - i) : 8 * i;
        writeByte(quint8(bits >> shift));
    }
}

void TypedStreamWriter::writeTaggedInteger(qint64 value) {
    // Picks the shortest form. Values below ReferenceBias are not written bare, which leaves those
    // bytes to tags such as Long2 and Nil. 127 takes one byte, 128 takes Long2 and 00 80 in big
    // order, and 40000, past INT16_MAX, takes Long4.
    if (value >= ReferenceBias && value <= 127) {
        writeByte(quint8(qint8(value)));
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        writeByte(Long2);
        writeOrdered(quint16(qint16(value)), 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        writeByte(Long4);
        writeOrdered(quint32(qint32(value)), 4);
    } else {
        writeByte(Long8);
        writeOrdered(quint64(value), 8);
    }
}

void TypedStreamWriter::writeReal(double value, char code) {
    // Narrowed first, so that the test for whole numbers sees what a float can hold: 16777217
    // typed "f" becomes 16777216 and is written as that integer.
    if (code == 'f')
        value = float(value);
    // Whole numbers travel as integers, as the classic archiver writes them.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= INT32_MAX &&
        !(value == 0 && std::signbit(value))) {
        // 3.0 leaves here as 3, while 0.5, 3e9, infinities and NaN go on to the Real form. So does
        // -0.0, because an integer zero would lose its sign.
        writeTaggedInteger(qint64(value));
        return;
    }
    writeByte(Real);
    if (code == 'f') {
        const float f = float(value);
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        writeOrdered(bits, 4);
    } else {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        writeOrdered(bits, 8);
    }
}

void TypedStreamWriter::writeCounted(const QByteArray& bytes) {
    writeTaggedInteger(bytes.size());
    m_out.append(bytes);
}

void TypedStreamWriter::writeSharedCharacter(char c) {
    // -1 means not written yet. The cast keeps characters above 127 from becoming negative indexes
    // where char is signed.
    int& index = m_characterStrings[quint8(c)];
    if (index >= 0) {
        writeTaggedInteger(index + ReferenceBias);
        return;
    }
    const QByteArray string(1, c);
    writeSharedString(string);
    // Looked up, not counted, because the string may have been in m_strings already: writing "i"
    // as a "*" value goes through writeSharedString(), which does not fill this table.
    index = m_strings.value(string);
}

void TypedStreamWriter::writeSharedString(const QByteArray& string) {
    if (string.size() == 1 && m_characterStrings[quint8(string[0])] >= 0) {
        writeTaggedInteger(m_characterStrings[quint8(string[0])] + ReferenceBias);
        return;
    }
    auto it = m_strings.constFind(string);
    if (it != m_strings.constEnd()) {
        writeTaggedInteger(*it + ReferenceBias);
        return;
    }
    writeByte(New);
    writeCounted(string);
    m_strings.insert(string, int(m_strings.size()));
}

void TypedStreamWriter::writeClassChain(const QList<TypedStreamClass>& classes, qsizetype from) {
    if (from == classes.size()) {
        writeByte(Nil);
        return;
    }
    const TypedStreamClass& cls = classes[from];
    auto it = m_classes.constFind(cls.name);
    if (it != m_classes.constEnd()) {
        // A reference ends the chain, since the superclasses went out with the class. The lookup
        // is by name alone, so the version written first stands.
        writeTaggedInteger(*it + ReferenceBias);
        return;
    }
    // Numbered before its name and superclasses are written: a string as the first value takes
    // slot 0, NSString 1 and NSObject 2. A list written next takes 3 and NSArray 4, and its chain
    // ends with a reference to 2.
    m_classes.insert(cls.name, m_slotCount++);
    writeByte(New);
    writeSharedString(cls.name.toUtf8());
    writeTaggedInteger(cls.version);
    writeClassChain(classes, from + 1);
}

// --- Objects ---

void TypedStreamWriter::encodeObject(const QVariant& value) {
    writeSharedCharacter('@');
    writeObject(value);
}

void TypedStreamWriter::encodeInteger(qint64 value) {
    encodeValues(value >= INT32_MIN && value <= INT32_MAX ? "i" : "q", {value});
}

void TypedStreamWriter::encodeReal(double value) { encodeValues("d", {value}); }

void TypedStreamWriter::writeObject(const QVariant& value) {
    if (!value.isValid()) {
        writeByte(Nil);
        return;
    }
    if (TypedStreamCodable* codable = codableOf(value)) {
        // Identity is the address, so an object must stay alive as long as the writer is in use;
        // another one at a reused address would be written as a reference to the first.
        auto it = m_objects.constFind(codable);
        if (it != m_objects.constEnd()) {
            writeTaggedInteger(*it + ReferenceBias);
            return;
        }
        writeByte(New);
        // Recorded before the content, so an object that leads back to itself is written as a
        // reference and the recursion ends.
        m_objects.insert(codable, m_slotCount++);
        writeClassChain(codable->archiveClassChain(), 0);
        codable->encodeContent(*this);
        writeByte(EndOfObject);
        return;
    }
    if (value.typeId() == QMetaType::QDateTime && !value.toDateTime().isValid()) {
        writeByte(Nil);
        return;
    }
    writeByte(New);
    // Plain values are counted but not remembered: equal strings are written twice, yet each takes
    // a number, without which later references would point to the wrong slot.
    ++m_slotCount;
    writeValueContent(value);
    writeByte(EndOfObject);
}

void TypedStreamWriter::writeValueContent(const QVariant& value) {
    const int type = value.typeId();
    if (type == QMetaType::Bool) {
        writeClassChain(numberChain(), 0);
        encodeValues("*", {QByteArray("c")});
        encodeValues("c", {value.toBool() ? 1 : 0});
    } else if (isIntegerVariant(value)) {
        writeClassChain(numberChain(), 0);
        // 5 ends up as "i", 3000000000 as "q" and 2^63 as "Q".
        QByteArray code = "q";
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            if (value.toULongLong() > quint64(INT64_MAX))
                code = "Q";
        }
        // The test for "q" matters: 2^64 - 1 would convert to -1 here and pass as a 32-bit number.
        if (code == "q" && value.toLongLong() >= INT32_MIN && value.toLongLong() <= INT32_MAX)
            code = "i";
        encodeValues("*", {code});
        encodeValues(code, {value});
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        writeClassChain(numberChain(), 0);
        encodeValues("*", {QByteArray("d")});
        encodeValues("d", {value});
    } else if (type == QMetaType::QString) {
        writeClassChain(chain("NSString", 1), 0);
        encodeValues("+", {value.toString().toUtf8()});
    } else if (type == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        writeClassChain(chain("NSData", 0), 0);
        encodeValues("i", {bytes.size()});
        encodeValues(QByteArray("[") + QByteArray::number(bytes.size()) + "c]", {bytes});
    } else if (type == QMetaType::QDateTime) {
        writeClassChain(chain("NSDate", 0), 0);
        // Subtracted as whole milliseconds, then divided: 1500 ms into 2001 becomes 1.5.
        encodeReal(double(value.toDateTime().toMSecsSinceEpoch() - ReferenceDateOffsetMSecs) / 1000.0);
    } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        writeClassChain(chain("NSArray", 0), 0);
        encodeValues("i", {list.size()});
        for (const QVariant& element : list)
            encodeObject(element);
    } else if (type == qMetaTypeId<TypedStreamSet>()) {
        const QVariantList elements = value.value<TypedStreamSet>().elements;
        writeClassChain(chain("NSSet", 0), 0);
        encodeValues("i", {elements.size()});
        for (const QVariant& element : elements)
            encodeObject(element);
    } else if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        const QVariantMap map = value.toMap();
        writeClassChain(chain("NSDictionary", 0), 0);
        encodeValues("i", {map.size()});
        for (auto it = map.begin(); it != map.end(); ++it) {
            encodeObject(it.key());
            encodeObject(it.value());
        }
    } else if (type == QMetaType::QColor) {
        const QColor colour = value.value<QColor>().toRgb();
        writeClassChain(chain("NSColor", 0), 0);
        encodeValues("c", {1}); // calibrated RGB
        encodeValues("ffff", {colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()});
    } else if (type == QMetaType::QFont) {
        const QFont font = value.value<QFont>();
        writeClassChain(chain("NSFont", 0), 0);
        // pointSizeF() is -1 for a font sized in pixels; it goes out as 0, which decodeFont()
        // ignores. The last 0 says that no matrix follows.
        encodeValues("@fc", {font.family(), qMax(0.0, font.pointSizeF()), 0});
    } else if (type == qMetaTypeId<AttributedText>()) {
        const AttributedText text = value.value<AttributedText>();
        if (!text.isValid())
            Exception::raise(ExceptionName::InvalidArgument, QStringLiteral("Attribute runs do not cover the text."));
        writeClassChain(chain("NSAttributedString", 0), 0);
        encodeObject(text.text);
        // Text without runs still needs its length covered: "abc" gets one run of 3 with an empty
        // dictionary.
        const QList<AttributedText::Run> runs = text.runs.isEmpty() && !text.text.isEmpty()
                                                    ? QList<AttributedText::Run>{{text.text.size(), {}}}
                                                    : text.runs;
        QList<QVariantMap> written;
        for (const AttributedText::Run& run : runs) {
            // Sets are compared by value. Attributes A, B, A go out as 1 with A, 2 with B, then 1
            // alone; a number one past the known sets tells the reader that a dictionary follows.
            const qsizetype index = written.indexOf(run.attributes);
            encodeValues("iI", {index < 0 ? written.size() + 1 : index + 1, run.length});
            if (index < 0) {
                written.append(run.attributes);
                encodeObject(run.attributes);
            }
        }
    } else {
        unsupported(value);
    }
}

// --- Typed values ---

void TypedStreamWriter::encodeValues(QByteArrayView types, const QVariantList& values) {
    if (types.size() == 1)
        writeSharedCharacter(types[0]);
    else
        writeSharedString(types.toByteArray());
    qsizetype next = 0;
    auto take = [&]() -> const QVariant& {
        WF_ASSERT(next < values.size());
        return values[next++];
    };
    for (qsizetype i = 0; i < types.size(); ++i) {
        const char c = types[i];
        if (c != '[') {
            writeValue(c, take());
            continue;
        }
        qint64 count = 0;
        for (++i; i < types.size() && types[i] >= '0' && types[i] <= '9'; ++i)
            count = count * 10 + (types[i] - '0');
        WF_ASSERT(i + 1 < types.size() && types[i + 1] == ']');
        // Leaves i on the closing bracket, which the loop's own increment steps over.
        const char element = types[i++];
        const QVariant& value = take();
        // Char arrays are raw bytes without tags; elements of other arrays go through writeValue()
        // one by one.
        if (element == 'c' || element == 'C') {
            const QByteArray bytes = value.toByteArray();
            WF_ASSERT(bytes.size() == count);
            m_out.append(bytes);
        } else {
            const QVariantList list = value.toList();
            WF_ASSERT(list.size() == count);
            for (const QVariant& v : list)
                writeValue(element, v);
        }
    }
    WF_ASSERT(next == values.size());
}

void TypedStreamWriter::writeValue(char code, const QVariant& value) {
    switch (code) {
    case 'c':
    case 'C':
    case 'B':
        writeByte(quint8(value.toLongLong()));
        break;
    case 's':
    case 'S':
    case 'i':
    case 'I':
    case 'l':
    case 'L':
    case 'q':
        writeTaggedInteger(value.toLongLong());
        break;
    case 'Q':
        // Past INT64_MAX the cast wraps, 2^64 - 1 to -1; the code "Q" is what marks the bits as
        // unsigned.
        writeTaggedInteger(qint64(value.toULongLong()));
        break;
    case 'f':
    case 'd':
        writeReal(value.toDouble(), code);
        break;
    case '@':
        writeObject(value);
        break;
    case '*':
        // Only a null array is nil; an empty one is written as a string of length 0.
        if (value.toByteArray().isNull()) {
            writeByte(Nil);
        } else {
            // This byte opens the value, and writeSharedString() adds a New of its own when the
            // string is new.
            writeByte(New);
            writeSharedString(value.toByteArray());
        }
        break;
    case '+':
        writeCounted(value.toByteArray());
        break;
    default:
        Exception::raise(ExceptionName::InvalidArgument,
                         QStringLiteral("Cannot write values of type “%1”.").arg(QLatin1Char(code)));
    }
}

} // namespace wf
