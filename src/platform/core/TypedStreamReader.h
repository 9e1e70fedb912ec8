#pragma once

#include "platform/core/Error.h"
#include "platform/core/TypedStream.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>
#include <functional>
#include <optional>

namespace wf {

class TypedStreamReader;

// How the reader makes an object of one class of the stream. `create` is optional: when given, it makes
// the object before its content is read, and references back to the object while it is being read
// resolve to that value (the classic way two objects refer to each other). Without it such a
// reference is an error. `decode` reads the content and answers the final value.
struct TypedStreamClassDecoder {
    std::function<QVariant(const TypedStreamClass& cls)> create;
    std::function<QVariant(TypedStreamReader& reader, const TypedStreamClass& cls, const QVariant& created)> decode;
};

// Reads a typed stream. Every byte is treated as hostile: failures end in error(), never a crash, a hang
// or an allocation the input does not pay for. After the first failure every read answers nothing.
//
//   Error error;
//   QVariant value = TypedStreamReader::unarchive(data, &error);
//
// Custom classes (previous-generation documents, pasteboard objects) register a decoder under the
// class name the stream uses; only registered classes and the allowed value classes can be read.
class TypedStreamReader {
public:
    explicit TypedStreamReader(QByteArray data, TypedStreamLimits limits = {});

    // The root object of an archive of values, or nil with *error set.
    static QVariant unarchive(const QByteArray& data, Error* error, const TypedStreamLimits& limits = {});

    bool failed() const { return !m_error.isNull(); }
    const Error& error() const { return m_error; }
    ByteOrder byteOrder() const { return m_order; }
    qint64 systemVersion() const { return m_systemVersion; }

    // Adds a class to the allow-list with the decoder that reads it; replaces a built-in one.
    void registerClass(const QString& streamName, TypedStreamClassDecoder decoder);

    // Reads the next value, which the stream must type as an object ("@"); nil when absent or failed.
    QVariant decodeObject();
    // Reads the next group of values that was written with one type string, checking it against
    // `types`: integer types match any integer type, "f" and "d" match each other. Integers come back
    // as qint64 (quint64 past its range), reals as double, "@" as the object, "*", "%", ":" and "+" as
    // QByteArray, "#" as the class name, "[Nc]" as QByteArray and other arrays as QVariantList.
    // An empty list on failure.
    QVariantList decodeValues(QByteArrayView types);
    std::optional<qint64> decodeInteger();
    std::optional<double> decodeReal();

    // The version of a class as the stream records it, when the stream has named the class so far.
    std::optional<quint32> classVersion(const QString& name) const;
    // Lets a decoder reject content it finds meaningless; the first failure is kept.
    void fail(TypedStreamError code, const QString& message);
    // Offset of the next byte, for messages.
    qsizetype position() const { return m_pos; }

private:
    struct Slot {
        enum Kind { Object, Class, Pending } kind = Pending;
        QVariant value;       // the object, or what `create` made while it is pending
        qint64 weight = 1;    // expanded size of the value
        TypedStreamClass cls; // for classes
        int superSlot = -1;   // for classes
        explicit Slot(Kind k, QVariant v = {}, qint64 w = 1) : kind(k), value(std::move(v)), weight(w) {}
    };
    struct Decoded {
        QVariant value;
        qint64 weight = 1;
    };
    struct TypeItem {
        char code = 0;    // element code for arrays
        qint64 count = 1; // > 1 or array flag for "[N x]"
        bool array = false;
    };

    void readHeader();
    bool need(qsizetype n);
    std::optional<quint8> readByte();
    std::optional<qint64> readTaggedInteger(quint8 head);
    std::optional<qint64> readInteger();
    std::optional<double> readRealValue(char code);
    std::optional<QByteArray> readCounted();
    std::optional<QByteArray> readSharedString(bool allowNil, bool* isNil = nullptr);
    std::optional<int> readReference(quint8 head, qsizetype tableSize, const char* what);
    std::optional<int> readClass(int chainDepth); // -1 for nil
    std::optional<QList<TypeItem>> parseTypes(const QByteArray& types);
    bool compatible(const QList<TypeItem>& actual, const QList<TypeItem>& expected) const;
    std::optional<Decoded> readValue(const TypeItem& item);
    std::optional<Decoded> readObject();
    std::optional<QList<Decoded>> readValuesWeighted(QByteArrayView types);
    QVariant decodeContent(const QString& name, const TypedStreamClass& cls, const QVariant& created, qint64& weight);
    bool addWeight(qint64& total, qint64 part);

    // Built-in value classes.
    QVariant decodeString();
    QVariant decodeNumber();
    QVariant decodeData();
    QVariant decodeDate();
    QVariant decodeList(qint64& weight);
    QVariant decodeDictionary(qint64& weight);
    QVariant decodeColor();
    QVariant decodeFont();
    QVariant decodeAttributedString(qint64& weight);

    QByteArray m_data;
    qsizetype m_pos = 0;
    TypedStreamLimits m_limits;
    Error m_error;
    ByteOrder m_order = ByteOrder::Big;
    qint64 m_systemVersion = 0;
    QList<QByteArray> m_strings;
    QList<Slot> m_slots;
    QHash<QString, quint32> m_versions;
    QHash<QString, TypedStreamClassDecoder> m_custom;
    int m_depth = 0;
};

} // namespace wf
