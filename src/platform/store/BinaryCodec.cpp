/*
 * Turns strings, byte arrays and QVariant trees into little-endian bytes and back. putVariant
 * writes a tag byte followed by the payload that getVariant expects for that tag, and both recurse
 * into lists and maps up to the same depth bound. A failed read clears ok() and moves the reader
 * to its end, after which further values read as zero or empty, so a caller may read a group of
 * fields and test ok() once afterwards.
 */
#include "platform/store/BinaryCodec.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

namespace wf {

namespace {
// These numbers are the tag bytes of the encoded data: reordering them would make existing data
// read as other types, so a new tag belongs at the end.
enum Tag : quint8 { Null, Bool, Int, UInt, Double, String, Date, Bytes, List, Map };
}

// "ab" becomes 02 00 00 00 61 00 62 00.
void BinaryCodec::Writer::putString(const QString& s) {
    put<quint32>(quint32(s.size()));
    // The units in memory already have the encoded byte order here and are copied in one go; other
    // hosts swap them one by one through put.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        putBytes(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    } else {
        for (QChar c : s)
            put<quint16>(c.unicode());
    }
}

void BinaryCodec::Writer::putByteArray(const QByteArray& b) {
    put<quint32>(quint32(b.size()));
    putBytes(b.constData(), b.size());
}

QString BinaryCodec::Reader::getString() {
    const quint32 n = get<quint32>();
    // Checked before the allocation, so a damaged length cannot ask for gigabytes. With 9 bytes
    // left, 9 / 2 allows 4 units and a length of 5 fails.
    if (!m_ok || qsizetype(n) > remaining() / 2) {
        fail();
        return {};
    }
    QString s(qsizetype(n), Qt::Uninitialized);
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        std::memcpy(s.data(), m_p, size_t(n) * 2);
        m_p += size_t(n) * 2;
    } else {
        for (quint32 i = 0; i < n; ++i)
            s[i] = QChar(get<quint16>());
    }
    return s;
}

void BinaryCodec::Reader::getString(QString& into) {
    const quint32 n = get<quint32>();
    if (!m_ok || qsizetype(n) > remaining() / 2) {
        fail();
        // Cleared so that the caller does not take the previous string for this one.
        into.clear();
        return;
    }
    into.resize(qsizetype(n));
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        std::memcpy(into.data(), m_p, size_t(n) * 2);
        m_p += size_t(n) * 2;
    } else {
        for (quint32 i = 0; i < n; ++i)
            into[i] = QChar(get<quint16>());
    }
}

QByteArray BinaryCodec::Reader::getByteArray() {
    const quint32 n = get<quint32>();
    if (!m_ok || qsizetype(n) > remaining()) {
        fail();
        return {};
    }
    // Never null, so that an empty value stays apart from nil.
    QByteArray b(m_p, qsizetype(n));
    if (b.isNull())
        b = QByteArray("");
    m_p += n;
    return b;
}

// With 20 bytes left and an itemSize of 5, a count of 4 passes and 5 fails. An itemSize of 0 turns
// the check off.
quint32 BinaryCodec::Reader::getCount(qsizetype itemSize) {
    const quint32 n = get<quint32>();
    if (!m_ok || (itemSize > 0 && qsizetype(n) > remaining() / itemSize)) {
        fail();
        return 0;
    }
    return n;
}

bool BinaryCodec::Reader::skip(qsizetype n) {
    // A negative n would move the position back over bytes already read.
    if (n < 0 || n > remaining()) {
        fail();
        return false;
    }
    m_p += n;
    return true;
}

// On false the writer may already hold part of the value, such as a list's tag and count, so the
// caller has to discard the buffer.
bool BinaryCodec::putVariant(Writer& w, const QVariant& value, int depth) {
    if (depth > MaxDepth)
        return false;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        w.put<quint8>(Null);
        return true;
    case QMetaType::Bool:
        w.put<quint8>(Bool);
        w.put<quint8>(value.toBool() ? 1 : 0);
        return true;
    // The width is not kept: a short comes back as a qlonglong.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        w.put<quint8>(Int);
        w.put<qint64>(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        w.put<quint8>(UInt);
        w.put<quint64>(value.toULongLong());
        return true;
    case QMetaType::Double:
        w.put<quint8>(Double);
        w.putDouble(value.toDouble());
        return true;
    case QMetaType::QString:
        w.put<quint8>(String);
        w.putString(value.toString());
        return true;
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        if (!t.isValid())
            return false;
        w.put<quint8>(Date);
        // Just the instant is kept; the time zone is lost and getVariant answers in UTC.
        w.put<qint64>(t.toMSecsSinceEpoch());
        return true;
    }
    case QMetaType::QByteArray:
        w.put<quint8>(Bytes);
        w.putByteArray(value.toByteArray());
        return true;
    case QMetaType::QVariantList:
    // A string list is written as a List of String values and comes back as a QVariantList.
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        w.put<quint8>(List);
        w.put<quint32>(quint32(list.size()));
        for (const QVariant& v : list)
            if (!putVariant(w, v, depth + 1))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        w.put<quint8>(Map);
        w.put<quint32>(quint32(map.size()));
        for (auto it = map.begin(); it != map.end(); ++it) {
            w.putString(it.key());
            if (!putVariant(w, it.value(), depth + 1))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// The result counts only if r.ok() still holds afterwards; a failure inside a list or map returns
// what was gathered so far.
QVariant BinaryCodec::getVariant(Reader& r, int depth) {
    if (depth > MaxDepth) {
        r.fail();
        return {};
    }
    switch (r.get<quint8>()) {
    case Null:
        return {};
    case Bool: {
        const quint8 b = r.get<quint8>();
        if (b > 1)
            r.fail();
        return bool(b);
    }
    case Int:
        return QVariant::fromValue<qlonglong>(r.get<qint64>());
    case UInt:
        return QVariant::fromValue<qulonglong>(r.get<quint64>());
    case Double:
        return r.getDouble();
    case String:
        return r.getString();
    case Date:
        return QDateTime::fromMSecsSinceEpoch(r.get<qint64>(), Qt::UTC);
    case Bytes:
        return r.getByteArray();
    case List: {
        const quint32 n = r.getCount(1);
        QVariantList list;
        // Without the test of ok(), a failed reader would go on yielding Null values until n was
        // reached.
        for (quint32 i = 0; i < n && r.ok(); ++i)
            list.append(getVariant(r, depth + 1));
        return list;
    }
    case Map: {
        // The smallest entry is 5 bytes: 4 for the key's length and 1 for the value's tag.
        const quint32 n = r.getCount(5);
        QVariantMap map;
        for (quint32 i = 0; i < n && r.ok(); ++i) {
            const QString key = r.getString();
            map.insert(key, getVariant(r, depth + 1));
        }
        return map;
    }
    default:
        r.fail();
        return {};
    }
}

} // namespace wf
