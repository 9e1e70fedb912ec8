/*
 * Saves a whole set of records as one binary file and loads it back. encode streams metadata, a
 * schema, blocks of records and an end marker behind a blank header, then seeks back to fill the
 * header in with the checksums. decode checks the header, has the content hashed on a second
 * thread while decodeContent hands the records to a LoadTarget, and links them only once the
 * checksum and the reading have both succeeded. Records carry no names: the schema in the file
 * ties their columns to the model's record indices. putValue on one side and readInto with
 * valueAfterTag on the other must therefore agree on each tag, width and order.
 */
#include "platform/store/BinaryStore.h"

#include "platform/core/Decimal.h"
#include "platform/core/LocalInstants.h"
#include "platform/store/BinaryCodec.h"
#include "platform/store/Checksum.h"
#include "platform/store/RecordDefaults.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreFile.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace wf {

namespace {

// decodeContent wants exactly these eight bytes to be left after the last record, which catches
// both a cut file and trailing data.
const char kEndMarker[8] = {'W', 'F', 'B', 'E', 'N', 'D', '\r', '\n'};

// A read refused for a reason: sets the error and answers false.
bool refused(Error* error, const QString& path, int code, const QString& reason) {
    setError(error, StoreError::readError(path, code, reason));
    return false;
}

// Format 2: magic, u32 version, u32 metadata length, u64 checksum of the version, the length and the metadata,
// u64 checksum of everything after the header, then the metadata. Format 1 had no checksums.
constexpr qsizetype kHeaderSize = 32;
constexpr qsizetype kHeaderSizeV1 = 16;

// Covers bytes 8 to 15 (version and length) and the metadata from byte 32 on; the two checksums at
// 16 and 24 are left out. The caller must have checked that metadataLength bytes really follow the
// header.
quint64 headerChecksum(const char* file, quint32 metadataLength) {
    QByteArray covered(file + 8, 8);
    covered.append(file + kHeaderSize, qsizetype(metadataLength));
    return Checksum::of(covered.constData(), covered.size());
}

// The checksum of the content, taken on a thread of its own while the records are read from the same bytes (on
// this thread when no other can start). It tells how far it has come, so that bytes are let go only once both
// passes are done with them.
class ContentCheck {
public:
    // The bytes must stay in place until the destructor has run, because the thread reads them
    // directly.
    ContentCheck(const char* data, qsizetype size) : m_data(data), m_size(size), m_checked(data) {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // The whole checksum is then taken before the constructor returns, so checkedUpTo()
            // already stands at the end of the data.
            run();
        }
    }
    // Destroying a std::thread that is still joinable ends the program, so an early return in
    // decode waits here for the pass to finish. After value() there is nothing left to join.
    ~ContentCheck() {
        if (m_thread.joinable())
            m_thread.join();
    }
    // The thread holds this object's address, so the object must not be copied.
    ContentCheck(const ContentCheck&) = delete;
    ContentCheck& operator=(const ContentCheck&) = delete;

    // The acquire pairs with the release in run(): whoever sees a position here knows that the
    // hashing of the bytes before it is done.
    const char* checkedUpTo() const { return m_checked.load(std::memory_order_acquire); }
    // m_value is a plain member; joining first is what makes it complete and visible to this
    // thread.
    quint64 value() {
        if (m_thread.joinable())
            m_thread.join();
        return m_value;
    }

private:
    void run() {
        // Progress is published per piece of 1 MiB: for 2.5 MiB of content, checkedUpTo() moves to
        // 1, 2 and then 2.5 MiB.
        constexpr qsizetype Piece = qsizetype(1) << 20;
        Checksum::Stream stream;
        for (qsizetype at = 0; at < m_size; at += Piece) {
            const qsizetype n = std::min(Piece, m_size - at);
            stream.add(m_data + at, n);
            m_checked.store(m_data + at + n, std::memory_order_release);
        }
        m_value = stream.value();
    }

    const char* m_data;
    qsizetype m_size;
    std::atomic<const char*> m_checked;
    quint64 m_value = 0;
    std::thread m_thread;
};

// Copies with memcpy because a field in the file need not be aligned for T. The caller checks that
// the bytes are there.
template <class T> T readAt(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return qFromLittleEndian(v);
}

// Overwrites bytes that out already has; it does not grow the array, so at + sizeof v must lie
// within it.
template <class T> void writeAt(QByteArray& out, qsizetype at, T v) {
    v = qToLittleEndian(v);
    std::memcpy(out.data() + at, &v, sizeof v);
}

// These are stored bytes, so their numbers are fixed. DecimalNil is the 0 that stands for nil with
// the other types too, which lets the readers test for nil before they look at the type.
enum DecimalTag : quint8 { DecimalNil, DecimalCompact, DecimalText, DecimalNaN };

struct FileAttribute {
    AttributeType type;
    int recordIndex; // in the model's entity
};

// An entity as the file describes it. The vectors keep the file's column order, while the indices
// in them are places in the model's record, so the model may order its attributes differently from
// the file.
struct FileEntity {
    const EntityDescription* entity = nullptr;
    std::vector<FileAttribute> attributes;
    std::vector<int> toOne;  // record indices
    std::vector<int> toMany; // record indices
};

// instants converts local dates without asking the C library for the zone at each one.
void putValue(BinaryCodec::Writer& w, const QVariant& v, AttributeType type, LocalInstants& instants) {
    // Nil is the single byte 0, whatever the type.
    if (!v.isValid()) {
        w.put<quint8>(0);
        return;
    }
    switch (type) {
    case AttributeType::Decimal: {
        // constData() is cast without any conversion, here and for strings, doubles, dates and
        // bytes, so the variant must hold exactly the attribute's C++ type. encode runs
        // checkRecord on a record before its values come here.
        const Decimal& d = *static_cast<const Decimal*>(v.constData());
        if (d.isNaN()) {
            w.put<quint8>(DecimalNaN);
        } else if (d.mantissa() <= std::numeric_limits<quint64>::max()) {
            // A mantissa of 1250 with exponent -2 takes 12 bytes: the tag, eight for the mantissa,
            // two for the exponent and one for the sign.
            w.put<quint8>(DecimalCompact);
            w.put<quint64>(quint64(d.mantissa()));
            w.put<qint16>(qint16(d.exponent()));
            w.put<quint8>(d.isNegative() ? 1 : 0);
        } else {
            // A mantissa that does not fit 64 bits goes out as text, which fromString parses again
            // on reading.
            w.put<quint8>(DecimalText);
            w.putString(d.toString());
        }
        return;
    }
    case AttributeType::String:
        w.put<quint8>(1);
        w.putString(*static_cast<const QString*>(v.constData()));
        return;
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        w.put<quint8>(1);
        w.put<qint64>(v.toLongLong());
        return;
    case AttributeType::Boolean:
        w.put<quint8>(1);
        w.put<quint8>(v.toBool() ? 1 : 0);
        return;
    case AttributeType::Double:
        w.put<quint8>(1);
        w.putDouble(*static_cast<const double*>(v.constData()));
        return;
    case AttributeType::Date:
        w.put<quint8>(1);
        {
            const QDateTime& t = *static_cast<const QDateTime*>(v.constData());
            w.put<qint64>(t.isValid() ? instants.instantOf(t) : t.toMSecsSinceEpoch());
            return;
        }
    case AttributeType::Binary:
    case AttributeType::Transformable:
        w.put<quint8>(1);
        w.putByteArray(*static_cast<const QByteArray*>(v.constData()));
        return;
    }
}

// A value whose tag was read.
QVariant valueAfterTag(BinaryCodec::Reader& r, quint8 tag, AttributeType type) {
    // This has to come before the split by type, as 0 means nil for decimals and for everything
    // else.
    if (tag == 0)
        return {};
    if (type == AttributeType::Decimal) {
        switch (tag) {
        case DecimalCompact: {
            const quint64 mantissa = r.get<quint64>();
            const qint16 exponent = r.get<qint16>();
            const quint8 negative = r.get<quint8>();
            // Tested before a Decimal is built, so that damaged bytes do not reach its
            // constructor. readInto makes the same test on its shorter way; a change to one
            // belongs in both.
            if (exponent < Decimal::MinExponent || exponent > Decimal::MaxExponent || negative > 1) {
                r.fail();
                return {};
            }
            return QVariant::fromValue(Decimal(mantissa, exponent, negative != 0));
        }
        case DecimalText: {
            const auto d = Decimal::fromString(r.getString());
            if (!d) {
                r.fail();
                return {};
            }
            return QVariant::fromValue(*d);
        }
        case DecimalNaN:
            return QVariant::fromValue(Decimal::notANumber());
        default:
            r.fail();
            return {};
        }
    }
    // Types other than Decimal have just the tags 0 and 1, so a larger one means damage.
    if (tag != 1) {
        r.fail();
        return {};
    }
    switch (type) {
    case AttributeType::String:
        return r.getString();
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return QVariant::fromValue<qint64>(r.get<qint64>());
    case AttributeType::Boolean: {
        const quint8 b = r.get<quint8>();
        if (b > 1)
            r.fail();
        return bool(b);
    }
    case AttributeType::Double:
        return r.getDouble();
    case AttributeType::Date:
        return QDateTime::fromMSecsSinceEpoch(r.get<qint64>(), Qt::UTC);
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return r.getByteArray();
    case AttributeType::Decimal:
        break;
    }
    return {};
}

// A value as the writer put it, handed to the target in the attribute's own type: no variant on the way for the common
// tags. text is reused from value to value.
void readInto(BinaryCodec::Reader& r, AttributeType type, LoadTarget& target, int recordIndex, QString& text) {
    // Each path below makes exactly one call on the target, so the attribute is set even when the
    // reader has failed. A tag that could not be read comes back as 0 and ends here as nil.
    const quint8 tag = r.get<quint8>();
    if (tag == 0 || !r.ok())
        return target.setNil(recordIndex);
    if (type == AttributeType::Decimal && tag == DecimalCompact) {
        const quint64 mantissa = r.get<quint64>();
        const qint16 exponent = r.get<qint16>();
        const quint8 negative = r.get<quint8>();
        if (exponent < Decimal::MinExponent || exponent > Decimal::MaxExponent || negative > 1) {
            r.fail();
            return target.setNil(recordIndex);
        }
        return target.setDecimal(recordIndex, Decimal(mantissa, exponent, negative != 0));
    }
    // A compact decimal was dealt with above, so a decimal that gets here is text, NaN or an
    // unknown tag.
    if (tag != 1 || type == AttributeType::Decimal) {
        // The rare tags, and damage, as anything else reads them.
        return target.setAttribute(recordIndex, valueAfterTag(r, tag, type));
    }
    switch (type) {
    case AttributeType::String:
        r.getString(text);
        if (!r.ok())
            return target.setNil(recordIndex);
        return target.setString(recordIndex, text);
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: {
        const qint64 n = r.get<qint64>();
        if (!r.ok())
            return target.setNil(recordIndex);
        return target.setInteger(recordIndex, n);
    }
    case AttributeType::Boolean: {
        const quint8 b = r.get<quint8>();
        if (b > 1)
            r.fail();
        // After a failed read this passes on false, and the two cases below a zero or the epoch.
        // That does no lasting harm: decodeContent sees r.ok() and refuses the file before
        // anything is linked.
        return target.setBool(recordIndex, bool(b));
    }
    case AttributeType::Double:
        return target.setDouble(recordIndex, r.getDouble());
    case AttributeType::Date:
        return target.setDate(recordIndex, QDateTime::fromMSecsSinceEpoch(r.get<qint64>(), Qt::UTC));
    // Binary and Transformable values go through a variant.
    default:
        return target.setAttribute(recordIndex, valueAfterTag(r, tag, type));
    }
}

} // namespace

BinaryStore::BinaryStore(std::shared_ptr<const ObjectModel> model) : PersistentStore(std::move(model)) {}

// A copy that converts line ends changes the CR LF or the last LF, so it no longer matches and is
// refused at once.
QByteArray BinaryStore::magic() { return QByteArray("\x89WFB\r\n\x1a\n", 8); }

// Needs a seekable device that stands at its start, since the header is written last at position
// 0. On false the device may hold part of a file. *refused is set only when the visit to the
// records was stopped while the device still worked; it is not cleared here, so the caller starts
// it at false.
bool BinaryStore::encode(QIODevice& out, const StoreMetadata& metadata, const RecordSource& records, QString* reason,
                         bool* refused) const {
    const std::vector<const EntityDescription*>& entities = model().concreteEntities();

    // Streamed through a bounded buffer: the content checksum is taken on the way, and the header, which holds
    // it, is written over its placeholder at the end.
    constexpr qsizetype FlushAt = qsizetype(1) << 20;
    QByteArray buffer;
    // The extra room lets a record run past FlushAt without a new allocation; a longer one simply
    // grows the buffer.
    buffer.reserve(FlushAt + 4096);
    Checksum::Stream content;
    bool written = true;
    // Hashes the bytes in the order they are written. Once a write fails, written stays false and
    // later calls write nothing more. truncate(0) is used because clear() would give up the
    // reserved memory.
    auto flush = [&] {
        content.add(buffer.constData(), buffer.size());
        written = written && out.write(buffer) == buffer.size();
        buffer.truncate(0);
    };
    BinaryCodec::Writer w(buffer);
    // The placeholder bypasses flush, so the header is no part of the content checksum.
    if (out.write(QByteArray(kHeaderSize, '\0')) != kHeaderSize) {
        *reason = out.errorString();
        return false;
    }
    if (!BinaryCodec::putVariant(w, stampedMetadata(metadata))) {
        *reason = QStringLiteral("the metadata holds a value of a type that cannot be stored");
        return false;
    }
    // Nothing has been flushed yet, so the buffer holds the metadata and nothing else. Its size is
    // the length field and its bytes go into the header checksum below; a flush or another put
    // before this point would break both.
    const quint32 metadataLength = quint32(buffer.size());
    QByteArray header(kHeaderSize, '\0');
    std::memcpy(header.data(), magic().constData(), size_t(magic().size()));
    writeAt<quint32>(header, 8, FormatVersion);
    writeAt<quint32>(header, 12, metadataLength);
    {
        // The same bytes as headerChecksum covers. Having a checksum apart from the content's lets
        // readMetadata verify the metadata without reading any records.
        QByteArray covered = header.mid(8, 8);
        covered.append(buffer);
        writeAt<quint64>(header, 16, Checksum::of(covered.constData(), covered.size()));
    }

    // The schema lists every concrete entity, also those without records, because a block names
    // its entity by its position in this list.
    w.put<quint32>(quint32(entities.size()));
    for (const EntityDescription* e : entities) {
        w.putString(e->name());
        w.put<quint32>(quint32(e->storedAttributes().size()));
        for (const AttributeDescription* a : e->storedAttributes()) {
            w.putString(a->name());
            w.put<quint8>(quint8(a->type()));
        }
        // To-one names come before to-many names, the order in which decodeContent loops over
        // them.
        w.put<quint32>(quint32(e->toOneRelationships().size()));
        for (const RelationshipDescription* r : e->toOneRelationships())
            w.putString(r->name());
        w.put<quint32>(quint32(e->toManyRelationships().size()));
        for (const RelationshipDescription* r : e->toManyRelationships())
            w.putString(r->name());
    }

    // decodeContent reads blocks until it has this many records, so the counts of the blocks below
    // must add up to it.
    w.put<quint64>(quint64(records.size()));
    LocalInstants instants; // one write's own: a change of zone meanwhile is seen by the next save
    for (size_t i = 0; i < entities.size() && written; ++i) {
        const EntityDescription* e = entities[i];
        const size_t count = records.countOf(e);
        // An empty block is left out; decodeContent takes a count of 0 for damage.
        if (count == 0)
            continue;
        w.put<quint32>(quint32(i));
        // The count goes out ahead of the records, so forEachOf has to visit as many as countOf
        // announced.
        w.put<quint32>(quint32(count));
        const auto& attributes = e->storedAttributes();
        // Each record is checked as it is written: a refused one stops the write, and the old file stays.
        const bool whole = records.forEachOf(e, [&](const ObjectRecord& r) {
            if (!checkRecord(r, reason))
                return false;
            // Serial, attributes, to-one and to-many follow one another without names or
            // separators. The order must be that of the schema written above, or each later field
            // is read from the wrong place.
            w.put<quint64>(r.id.serial);
            for (size_t a = 0; a < attributes.size(); ++a)
                putValue(w, r.attributes[a], attributes[a]->type(), instants);
            // Just the serial is stored, not the entity it belongs to.
            for (const ObjectId& id : r.toOne)
                w.put<quint64>(id.serial);
            for (const auto& members : r.toMany) {
                w.put<quint32>(quint32(members.size()));
                for (const ObjectId& id : members)
                    w.put<quint64>(id.serial);
            }
            // Tested after a whole record, so the buffer can pass the mark by one record's length.
            if (buffer.size() >= FlushAt)
                flush();
            return written;
        });
        if (!whole) {
            // written tells the two causes apart: still true, the records stopped the visit;
            // false, the device failed and its own error is the reason.
            if (written)
                *refused = true;
            else
                *reason = out.errorString();
            return false;
        }
    }
    w.putBytes(kEndMarker, sizeof kEndMarker);
    flush();
    // Taken after the last flush, which adds the end marker and any remaining records to the
    // checksum.
    writeAt<quint64>(header, 24, content.value());
    // Until this write the file begins with zeros, so one broken off earlier fails the magic test
    // in decode.
    if (!written || !out.seek(0) || out.write(header) != header.size()) {
        *reason = out.errorString();
        return false;
    }
    return true;
}

// On false the error is set, but target may already hold records and *metadata may be filled in;
// the caller must not use either. The bytes at data have to stay valid until this returns, not
// longer.
bool BinaryStore::decode(const char* data, qsizetype size, const QString& path, LoadTarget& target,
                         StoreMetadata* metadata, Error* error,
                         const std::function<void(const char*)>& readUpTo) const {
    const auto corrupt = [&](const QString& reason) {
        return refused(error, path, StoreError::FileReadCorruptFile, reason);
    };
    const auto incompatible = [&](const QString& reason) {
        return refused(error, path, StoreError::IncompatibleModel, reason);
    };
    if (size < magic().size() || std::memcmp(data, magic().constData(), size_t(magic().size())) != 0)
        return corrupt(QStringLiteral("it is not a binary store"));
    // Sixteen bytes are enough to read the version and the metadata length, which both formats
    // keep at 8 and 12.
    if (size < kHeaderSizeV1)
        return corrupt(QStringLiteral("the file is truncated"));
    const quint32 version = readAt<quint32>(data + 8);
    if (version != FormatVersion && version != 1)
        return incompatible(
            QStringLiteral("it was written in format %1, which this program does not know").arg(version));
    const quint32 metadataLength = readAt<quint32>(data + 12);
    const qsizetype headerSize = version == 1 ? kHeaderSizeV1 : kHeaderSize;
    // The size is compared with the header first, so the subtraction cannot go below zero. The
    // length is then held against what is left, instead of being added to something.
    if (size < headerSize || qsizetype(metadataLength) > size - headerSize)
        return corrupt(QStringLiteral("the file is truncated"));
    // A file whose bytes do not match their checksums is refused for that alone, whatever else it holds (fuzzing
    // builds skip the check, so that the reader behind it is tried too). The content's checksum is taken while
    // the records are read, and decides before they are linked.
    const QString damaged = QStringLiteral("it is damaged: its content does not match its checksum");
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    if (version != 1 && readAt<quint64>(data + 16) != headerChecksum(data, metadataLength))
        return corrupt(damaged);
    // Stays empty for format 1, and matches() then answers true. It is started only after the
    // header has passed, so a file refused above costs no thread.
    std::optional<ContentCheck> check;
    if (version != 1)
        check.emplace(data + kHeaderSize, size - kHeaderSize);
    const auto matches = [&] { return !check || check->value() == readAt<quint64>(data + 24); };
#else
    const auto matches = [] { return true; };
#endif
    std::function<void(const char*)> release;
    if (readUpTo) {
        release = [&](const char* upTo) {
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
            // Bytes may go only when the slower pass is done with them: with the reader at 5 MiB
            // and the checksum at 3, the caller is told 3.
            if (check)
                upTo = std::min(upTo, check->checkedUpTo());
#endif
            readUpTo(upTo);
        };
    }
    bool read = false;
    try {
        read =
            decodeContent(data + headerSize, size - headerSize, metadataLength, path, target, metadata, error, release);
    } catch (...) {
        // Damaged bytes can also end in an exception. If the checksum disagrees, the file is to
        // blame and that is reported; otherwise the exception has another cause and goes on to the
        // caller.
        if (!matches())
            return corrupt(damaged);
        throw;
    }
    // Asked before read is looked at, so that damage replaces the error decodeContent may have
    // set. A flipped byte in an entity's name would otherwise be reported as a model that does not
    // fit.
    if (!matches())
        return corrupt(damaged);
    if (!read)
        return false;
    QString reason;
    // Linking waits for the last record because a reference may name a serial that comes later in
    // the file.
    if (!target.link(false, &reason))
        return corrupt(reason);
    return true;
}

// Reads what follows the header, which is laid out alike in both formats: metadata, schema, total,
// blocks, end marker. The caller has checked that metadataLength fits into size.
bool BinaryStore::decodeContent(const char* data, qsizetype size, quint32 metadataLength, const QString& path,
                                LoadTarget& target, StoreMetadata* metadata, Error* error,
                                const std::function<void(const char*)>& readUpTo) const {
    const auto corrupt = [&](const QString& reason) {
        return refused(error, path, StoreError::FileReadCorruptFile, reason);
    };
    const auto incompatible = [&](const QString& reason) {
        return refused(error, path, StoreError::IncompatibleModel, reason);
    };
    BinaryCodec::Reader r(data, size);
    {
        // A reader of its own, ending where the metadata ends, keeps damaged metadata from running
        // on into the schema. atEnd() also refuses metadata that stops short of its stated length.
        BinaryCodec::Reader m(r.position(), metadataLength);
        const QVariant value = BinaryCodec::getVariant(m);
        if (!m.ok() || !m.atEnd() || value.typeId() != QMetaType::QVariantMap)
            return corrupt(QStringLiteral("its metadata is damaged"));
        *metadata = value.toMap();
        r.skip(metadataLength);
    }

    // The smallest entry has 16 bytes: the name's length and three counts of four bytes each. With
    // 160 bytes left, at most 10 entities are allocated below.
    const quint32 entityCount = r.getCount(16);
    std::vector<FileEntity> schema(entityCount);
    // Keys the model gained after the file was saved read as their defaults.
    RecordDefaults defaults(model());
    for (FileEntity& fe : schema) {
        const QString name = r.getString();
        if (!r.ok())
            break;
        fe.entity = model().entity(name);
        // encode writes concrete entities only, so an abstract one does not fit the model either.
        if (!fe.entity || fe.entity->isAbstract())
            return incompatible(QStringLiteral("it holds the entity \"%1\", which the model does not have").arg(name));
        // Four bytes for the name's length and one for the type.
        const quint32 attributeCount = r.getCount(5);
        for (quint32 i = 0; i < attributeCount && r.ok(); ++i) {
            const QString attributeName = r.getString();
            const quint8 type = r.get<quint8>();
            const AttributeDescription* a = fe.entity->attribute(attributeName);
            // Tested before the lookup is judged: a failed read gives an empty name, which would
            // be blamed on the model although the file is cut short.
            if (!r.ok())
                break;
            // The stored type must be the model's own, as nothing is converted. The model may have
            // gained attributes since the save, but an attribute it lost makes the file
            // unreadable.
            if (!a || a->isTransient() || quint8(a->type()) != type)
                return incompatible(QStringLiteral("attribute \"%1\" of \"%2\" does not fit the model")
                                        .arg(attributeName, fe.entity->name()));
            fe.attributes.push_back({a->type(), a->recordIndex()});
        }
        // Each pass takes one of the two lists, and a relationship that changed between to-one and
        // to-many is refused.
        for (bool toMany : {false, true}) {
            const quint32 count = r.getCount(4);
            for (quint32 i = 0; i < count && r.ok(); ++i) {
                const QString relationshipName = r.getString();
                const RelationshipDescription* rel = fe.entity->relationship(relationshipName);
                if (!r.ok())
                    break;
                if (!rel || rel->isToMany() != toMany)
                    return incompatible(QStringLiteral("relationship \"%1\" of \"%2\" does not fit the model")
                                            .arg(relationshipName, fe.entity->name()));
                (toMany ? fe.toMany : fe.toOne).push_back(rel->recordIndex());
            }
        }
        // Indexed by place in the record, not by the file's order. Attributes left at false are
        // the ones the file lacks, to be filled from the defaults when a record begins.
        std::vector<bool> present(fe.entity->storedAttributes().size());
        for (const FileAttribute& a : fe.attributes)
            present[size_t(a.recordIndex)] = true;
        defaults.setPresent(fe.entity, present);
    }
    const quint64 total = r.get<quint64>();
    if (!r.ok())
        return corrupt(QStringLiteral("the file is truncated"));
    // Ties the reservation below to the size of the file: 900 bytes left allow a total of 100 at
    // most.
    if (total > quint64(r.remaining() / 9))
        return corrupt(QStringLiteral("its object count is damaged"));
    target.reserve(size_t(total));
    // Every reference takes a serial of eight bytes in the file.
    target.reserveReferences(size_t(r.remaining()) / 8);
    QString text;

    while (r.ok() && target.count() < total) {
        const quint32 at = r.get<quint32>();
        // A record takes at least the eight bytes of its serial.
        const quint32 count = r.getCount(8);
        if (!r.ok())
            break;
        // The loop's condition keeps the subtraction from wrapping. With a total of 10 and 7
        // records read, a block of 4 is refused. A block of 0 would bring the loop no further.
        if (at >= schema.size() || count == 0 || count > total - target.count())
            return corrupt(QStringLiteral("an entity block is damaged"));
        const FileEntity& fe = schema[at];
        // No more objects than the bytes left could hold, whatever a damaged count says.
        const size_t smallest = 8 + fe.attributes.size() + 8 * fe.toOne.size() + 4 * fe.toMany.size();
        // With three attributes, one to-one and one to-many, smallest is 8 + 3 + 8 + 4 = 23 bytes:
        // the serial, a tag for each attribute, a serial and a member count. It is at least 8, so
        // the division cannot be by zero.
        target.expect(fe.entity, std::min(size_t(count), size_t(r.remaining()) / smallest));
        for (quint32 i = 0; i < count && r.ok(); ++i) {
            // Reported between two records, when nothing before the position is needed any more,
            // and only at every 4096th of a block to keep the cost down.
            if (readUpTo && i % 4096 == 0)
                readUpTo(r.position());
            target.begin(fe.entity, r.get<quint64>(), defaults);
            for (const FileAttribute& a : fe.attributes)
                readInto(r, a.type, target, a.recordIndex, text);
            for (int index : fe.toOne)
                target.setToOne(index, r.get<quint64>());
            for (int index : fe.toMany) {
                // The loops stop as soon as the reader fails, so a bad member count does not add a
                // run of zero serials.
                const quint32 n = r.getCount(8);
                for (quint32 m = 0; m < n && r.ok(); ++m)
                    target.addMember(index, r.get<quint64>());
            }
        }
    }
    // A failed reader has nothing remaining, so the size test already refuses it and memcmp does
    // not run. More than eight bytes left on a good reader means that something follows the last
    // record.
    if (!r.ok() || r.remaining() != qsizetype(sizeof kEndMarker) ||
        std::memcmp(r.position(), kEndMarker, sizeof kEndMarker) != 0)
        return corrupt(r.ok() && r.remaining() > qsizetype(sizeof kEndMarker)
                           ? QStringLiteral("it has data past its end")
                           : QStringLiteral("the file is truncated or damaged"));
    return true;
}

bool BinaryStore::loadInto(const QString& path, LoadTarget& target, StoreMetadata* metadata, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, StoreFile::openError(path, file));
        return false;
    }
    const qint64 size = file.size();
    bool loaded = false;
    const int fd = file.handle();
    // An empty file or one that cannot be mapped is read into memory instead; an empty one is then
    // refused by decode for its missing magic.
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        // The pages read are let go as the reading moves on, once the checksum is past them too (they stay in the
        // page cache), so that the file does not add its own size to the open's peak memory.
        std::function<void(const char*)> readUpTo;
#ifdef __linux__
        const auto page = quintptr(sysconf(_SC_PAGESIZE));
        quintptr released = quintptr(mapped);
        readUpTo = [&released, page](const char* upTo) {
            // Rounds down to the start of a page, as the reading may still be inside that page.
            // With pages of 4096 bytes, 0x12345 becomes 0x12000.
            const quintptr end = quintptr(upTo) & ~(page - 1);
            // Waits until at least 1 MiB has gathered, which saves system calls. It also ignores a
            // position behind released, which the slower checksum can report.
            if (end >= released + (quintptr(1) << 20)) {
                // The mapping stays valid: a dropped page that is touched again is read back from
                // the file.
                madvise(reinterpret_cast<void*>(released), end - released, MADV_DONTNEED);
                released = end;
            }
        };
#endif
        loaded =
            decode(reinterpret_cast<const char*>(mapped), qsizetype(size), path, target, metadata, error, readUpTo);
        // decode has joined the checksum thread by now, so nothing reads the mapping any more.
        file.unmap(mapped);
    } else {
        const QByteArray bytes = file.readAll();
        loaded = decode(bytes.constData(), bytes.size(), path, target, metadata, error);
    }
    // Done only after a full success, and while file still keeps the descriptor open.
    if (loaded)
        rememberOpened(path, fd);
    return loaded;
}

// Reads the header and the metadata alone. The content checksum is not looked at, so a result here
// says nothing about the state of the records.
std::optional<StoreMetadata> BinaryStore::readMetadata(const QString& path, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, StoreFile::openError(path, file));
        return std::nullopt;
    }
    auto corrupt = [&](const QString& reason) {
        setError(error, StoreError::readError(path, StoreError::FileReadCorruptFile, reason));
        return std::nullopt;
    };
    // May return fewer bytes than asked for; the tests below take a short head into account before
    // they use its fields.
    const QByteArray head = file.read(kHeaderSize);
    if (!head.startsWith(magic()))
        return corrupt(QStringLiteral("it is not a binary store"));
    if (head.size() < kHeaderSizeV1)
        return corrupt(QStringLiteral("the file is truncated"));
    const quint32 version = readAt<quint32>(head.constData() + 8);
    const quint32 length = readAt<quint32>(head.constData() + 12);
    if (version != FormatVersion && version != 1) {
        setError(error,
                 StoreError::readError(
                     path, StoreError::IncompatibleModel,
                     QStringLiteral("it was written in format %1, which this program does not know").arg(version)));
        return std::nullopt;
    }
    const qsizetype headerSize = version == 1 ? kHeaderSizeV1 : kHeaderSize;
    // Held against the file's size before the read, so a damaged length does not lead to a huge
    // allocation.
    if (head.size() < headerSize || qint64(length) > file.size() - headerSize)
        return corrupt(QStringLiteral("the file is truncated"));
    // For format 1 this goes back 16 bytes, since head has already read past that format's shorter
    // header.
    file.seek(headerSize);
    const QByteArray bytes = file.read(length);
    if (bytes.size() != qsizetype(length))
        return corrupt(QStringLiteral("the file is truncated"));
    // Joining the two restores the file's own layout, with the metadata at byte 32 where
    // headerChecksum looks for it.
    if (version != 1 && readAt<quint64>(head.constData() + 16) != headerChecksum((head + bytes).constData(), length))
        return corrupt(QStringLiteral("it is damaged: its content does not match its checksum"));
    BinaryCodec::Reader m(bytes.constData(), bytes.size());
    const QVariant value = BinaryCodec::getVariant(m);
    if (!m.ok() || !m.atEnd() || value.typeId() != QMetaType::QVariantMap)
        return corrupt(QStringLiteral("its metadata is damaged"));
    return value.toMap();
}

// The list of changes goes unused, as this format has no partial update: each save writes all
// records anew.
bool BinaryStore::save(const QString& path, const StoreMetadata& metadata, const StoreChanges&,
                       const RecordSource& allRecords, Error* error) {
    return write(path, metadata, allRecords, true, error);
}

// Unlike save, this does not ask whether the file at path has changed in the meantime.
bool BinaryStore::saveTo(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords,
                         Error* error) {
    return write(path, metadata, allRecords, false, error);
}

bool BinaryStore::write(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords,
                        bool replacing, Error* error) {
    if (replacing && !checkUnchanged(path, error))
        return false;
    // Metadata that cannot be stored is a fault of the caller's, not of the disk.
    {
        // Encoded once into a buffer that is thrown away, so that bad metadata is reported as
        // InvalidRecord before writeRecords is called. encode makes the same test again but can
        // only give a reason, not a code.
        QByteArray probe;
        BinaryCodec::Writer w(probe);
        if (!BinaryCodec::putVariant(w, stampedMetadata(metadata))) {
            setError(error, StoreError::writeError(path, StoreError::InvalidRecord,
                                                   QStringLiteral("the metadata holds a value of a type that cannot "
                                                                  "be stored")));
            return false;
        }
    }
    return writeRecords(
        path, replacing, allRecords,
        [&](QIODevice& out, QString* why, bool* refused) { return encode(out, metadata, allRecords, why, refused); },
        error);
}

} // namespace wf
