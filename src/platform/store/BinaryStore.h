#pragma once

#include <functional>

#include "platform/store/PersistentStore.h"

class QIODevice;

namespace wf {

// Our own compact format, read and written whole:
//   magic, u32 format version, u32 metadata length, u64 checksum of the version, length and metadata, u64
//   checksum of all that follows the header (both checked before anything else is read), metadata,
//   schema (per concrete entity: its name and the names and types of its stored properties),
//   u64 object count, per entity a block (u32 schema index, u32 count, records), end marker.
// The schema makes the file readable by name, so a model that gained properties still reads it.
class BinaryStore : public PersistentStore {
public:
    explicit BinaryStore(std::shared_ptr<const ObjectModel> model);

    StoreKind kind() const override { return StoreKind::Binary; }
    bool loadInto(const QString& path, LoadTarget& target, StoreMetadata* metadata, Error* error) override;
    std::optional<StoreMetadata> readMetadata(const QString& path, Error* error) override;
    bool save(const QString& path, const StoreMetadata& metadata, const StoreChanges& changes,
              const RecordSource& allRecords, Error* error) override;
    bool saveTo(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords,
                Error* error) override;

    static QByteArray magic();
    static constexpr quint32 FormatVersion = 2; // 1 had no checksums; it is still read

private:
    bool write(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords, bool replacing,
               Error* error);
    // Streams the file to out (which may seek back to complete the header). *refused is set when a record did not
    // fit the model, *reason then saying why.
    bool encode(QIODevice& out, const StoreMetadata& metadata, const RecordSource& records, QString* reason,
                bool* refused) const;
    // readUpTo, when given, is told as the bytes before a point are done with (a mapped file can let them go).
    bool decode(const char* data, qsizetype size, const QString& path, LoadTarget& target, StoreMetadata* metadata,
                Error* error, const std::function<void(const char*)>& readUpTo = {}) const;
    // What follows the header: metadata, schema and records, not yet linked.
    bool decodeContent(const char* data, qsizetype size, quint32 metadataLength, const QString& path,
                       LoadTarget& target, StoreMetadata* metadata, Error* error,
                       const std::function<void(const char*)>& readUpTo) const;
};

} // namespace wf
