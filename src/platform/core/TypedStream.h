#pragma once

#include "platform/core/Error.h"

#include <QSet>
#include <QString>
#include <cstdint>

// Vocabulary shared by TypedStreamReader and TypedStreamWriter: the classic sequential archive format.

namespace wf {

enum class ByteOrder { Big, Little };

// Label bytes of the format. Other single bytes are small integers, or references biased by -110.
namespace typedstream {
constexpr quint8 Long2 = 0x81; // a 16-bit integer follows
constexpr quint8 Long4 = 0x82; // a 32-bit integer follows
constexpr quint8 Real = 0x83;  // a float or double follows
constexpr quint8 New = 0x84;   // a new string, class or object follows
constexpr quint8 Nil = 0x85;   // no value; also ends a class chain
constexpr quint8 EndOfObject = 0x86;
constexpr quint8 Long8 = 0x87;      // a 64-bit integer follows (values past 32 bits)
constexpr int ReferenceBias = -110; // the first reference is written as -110, the smallest plain byte
constexpr int StreamerVersion = 4;
constexpr int SystemVersion = 1000;
} // namespace typedstream

// Codes of errors in ErrorDomain::TypedStream.
enum class TypedStreamError {
    Truncated = 1,    // the data ends inside a value
    BadHeader = 2,    // not a typed stream, or an unknown streamer version
    Malformed = 3,    // a byte that cannot stand where it is
    BadReference = 4, // a reference to a string, class or object that was never defined
    ClassNotAllowed = 5,
    LimitExceeded = 6, // depth, count, length or expanded size beyond the reader's limits
    Cycle = 7,         // an object refers to itself while it is being read
    TypeMismatch = 8,  // the stream holds other types than the decoder reads
    BadValue = 9,      // well-formed but meaningless content (a run past the text, a NaN date)
};

// One entry of an object's class chain, as the stream names it.
struct TypedStreamClass {
    QString name;
    qint32 version = 0;
    bool operator==(const TypedStreamClass&) const = default;
};

// What a reader accepts. Everything is bounded so that hostile data fails early instead of
// allocating or recursing without end.
struct TypedStreamLimits {
    // Value classes the reader may instantiate; classes registered with a decoder are added to these.
    QSet<QString> allowedClasses = valueClasses();
    int maxDepth = 128;                   // nesting of objects inside objects
    qint64 maxCount = 1'000'000;          // elements of one collection or array
    qint64 maxLength = 64 * 1024 * 1024;  // bytes of one string or data
    qint64 maxExpandedValues = 4'000'000; // nodes of one value, counting shared parts at each use

    // Every value class that the reader knows (strings, numbers, data, dates, collections, colours, text).
    static QSet<QString> valueClasses();
};

} // namespace wf
