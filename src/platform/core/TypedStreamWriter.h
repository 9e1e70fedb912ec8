#pragma once

#include "platform/core/TypedStream.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <algorithm>
#include <iterator>

namespace wf {

// A set of values, written as NSSet (readers give it back as a list).
struct TypedStreamSet {
    QVariantList elements;
    bool operator==(const TypedStreamSet&) const = default;
};

// Writes a typed stream in either byte order. Values map to the classic value classes: QString →
// NSString, bool and numbers → NSNumber, QByteArray → NSData, QDateTime → NSDate, lists → NSArray,
// TypedStreamSet → NSSet, maps → NSDictionary, QColor → NSColor, QFont → NSFont, AttributedText → NSAttributedString,
// nil → nil. A wf::Object that implements TypedStreamCodable writes itself and is stored once however often it is
// written. Anything else is a programming error (InvalidArgument); check with canArchive().
//
//   QByteArray data = TypedStreamWriter::archive(colour);
class TypedStreamWriter {
public:
    explicit TypedStreamWriter(ByteOrder order = ByteOrder::Big);

    static QByteArray archive(const QVariant& root, ByteOrder order = ByteOrder::Big);
    // Whether encodeObject() accepts the value, all its elements included.
    static bool canArchive(const QVariant& value);

    // Writes one value typed as an object ("@").
    void encodeObject(const QVariant& value);
    // Writes a group of values under one type string, as a reader's decodeValues() reads them back.
    // Supported: integer codes, "f", "d", "@", "*" (a QByteArray, null for nil), "+" and "[N x]".
    void encodeValues(QByteArrayView types, const QVariantList& values);
    void encodeInteger(qint64 value); // "i", or "q" past 32 bits
    void encodeReal(double value);    // "d"

    const QByteArray& data() const { return m_out; }

private:
    void writeByte(quint8 byte) { m_out.append(char(byte)); }
    void writeOrdered(quint64 bits, int size);
    void writeTaggedInteger(qint64 value);
    void writeReal(double value, char code);
    void writeCounted(const QByteArray& bytes);
    void writeSharedString(const QByteArray& string);
    // The one-character strings ("@" before every object, most type codes) by table, without hashing.
    void writeSharedCharacter(char c);
    void writeClassChain(const QList<TypedStreamClass>& chain, qsizetype from);
    void writeObject(const QVariant& value);
    void writeValueContent(const QVariant& value);
    void writeValue(char code, const QVariant& value);

    ByteOrder m_order;
    QByteArray m_out;
    void initCharacterStrings() { std::fill(std::begin(m_characterStrings), std::end(m_characterStrings), -1); }
    QHash<QByteArray, int> m_strings;
    int m_characterStrings[256];
    QHash<QString, int> m_classes;
    QHash<const void*, int> m_objects;
    int m_slotCount = 0; // objects and classes share one numbering
};

} // namespace wf

Q_DECLARE_METATYPE(wf::TypedStreamSet)
