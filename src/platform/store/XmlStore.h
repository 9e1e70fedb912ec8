#pragma once

#include "platform/store/PersistentStore.h"

namespace wf {

// A readable XML file: <store format="wrenfold-store" version="1">, the metadata first, then one element per
// object named after its entity, its properties as XML attributes (docs/object-model.md gives the text forms).
// Read without DTD processing and with a bounded depth.
class XmlStore : public PersistentStore {
public:
    explicit XmlStore(std::shared_ptr<const ObjectModel> model);

    StoreKind kind() const override { return StoreKind::XML; }
    bool loadInto(const QString& path, LoadTarget& target, StoreMetadata* metadata, Error* error) override;
    std::optional<StoreMetadata> readMetadata(const QString& path, Error* error) override;
    bool save(const QString& path, const StoreMetadata& metadata, const StoreChanges& changes,
              const RecordSource& allRecords, Error* error) override;
    bool saveTo(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords,
                Error* error) override;

    static QString rootElement() { return QStringLiteral("store"); }
    static QString formatName() { return QStringLiteral("wrenfold-store"); }
    static constexpr int FormatVersion = 1;
    static inline const QString SerialAttribute = QStringLiteral("_serial");
    // The child element for text that XML cannot carry as it is: base64 of its UTF-16LE, and its name.
    static inline const QString StringElement = QStringLiteral("string");
    static constexpr int MaxMetadataDepth = 32;

private:
    bool write(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords, bool replacing,
               Error* error);
    // Without a target, only the metadata.
    bool read(const QString& path, LoadTarget* target, StoreMetadata* metadata, Error* error);
};

} // namespace wf
