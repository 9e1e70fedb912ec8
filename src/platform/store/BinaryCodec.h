#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtEndian>
#include <cstring>

namespace wf {

// Little-endian primitives for the binary store, and a typed encoding of metadata values. The reader treats
// every byte as hostile: it never reads past its end, and counts and lengths are checked against what is left.
class BinaryCodec {
public:
    class Writer {
    public:
        explicit Writer(QByteArray& out) : m_out(out) {}
        template <class T> void put(T v) {
            v = qToLittleEndian(v);
            putBytes(reinterpret_cast<const char*>(&v), sizeof v);
        }
        void putDouble(double d) {
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            put(bits);
        }
        void putBytes(const char* data, qsizetype size) {
            // Into room the buffer already has, without QByteArray::append's general road: a book's save puts
            // tens of millions of small values.
            QByteArray::DataPointer& d = m_out.data_ptr();
            if (!d.needsDetach() && d.freeSpaceAtEnd() > size) {
                std::memcpy(d.data() + d.size, data, size_t(size));
                d.size += size;
                d.data()[d.size] = '\0';
                return;
            }
            m_out.append(data, size);
        }
        // u32 count of UTF-16 units, then the units.
        void putString(const QString& s);
        void putByteArray(const QByteArray& b);
        QByteArray& buffer() { return m_out; }

    private:
        QByteArray& m_out;
    };

    class Reader {
    public:
        Reader(const char* data, qsizetype size) : m_p(data), m_end(data + size) {}
        bool ok() const { return m_ok; }
        qsizetype remaining() const { return m_end - m_p; }
        bool atEnd() const { return m_p == m_end; }
        template <class T> T get() {
            T v{};
            if (m_end - m_p < qsizetype(sizeof v)) {
                m_ok = false;
                m_p = m_end;
                return v;
            }
            std::memcpy(&v, m_p, sizeof v);
            m_p += sizeof v;
            return qFromLittleEndian(v);
        }
        double getDouble() {
            const quint64 bits = get<quint64>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        QString getString();
        // The same into into, whose memory is reused: no allocation once it has grown to the longest string.
        void getString(QString& into);
        QByteArray getByteArray();
        // A count of items of at least itemSize bytes each; fails when the rest of the data cannot hold them.
        quint32 getCount(qsizetype itemSize);
        bool skip(qsizetype n);
        const char* position() const { return m_p; }
        void fail() {
            m_ok = false;
            m_p = m_end;
        }

    private:
        const char* m_p;
        const char* m_end;
        bool m_ok = true;
    };

    // A metadata value (see StoreMetadata.h for the types). False for a value of another type.
    static bool putVariant(Writer& w, const QVariant& value, int depth = 0);
    // Fails the reader on a bad tag or nesting deeper than the bound.
    static QVariant getVariant(Reader& r, int depth = 0);
    static constexpr int MaxDepth = 32;
};

} // namespace wf
