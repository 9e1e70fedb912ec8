#pragma once

#include "platform/store/PersistentStore.h"

namespace wf {

// A SQLite database (our application id in its header): one table per concrete entity named after it, with
// the primary key "_serial" and one column per stored attribute and to-one relationship; a table
// "Entity.relationship" ("_owner", "_member") for each to-many that is not kept by a to-one inverse; and the
// table "_metadata" ("key", "type", "value"). A save in place writes only the changed rows, in one transaction
// with a rollback journal; a save to another path builds a temporary file beside it and renames it into place.
// Opening rolls back what an interrupted save left.
class SqliteStore : public PersistentStore {
public:
    explicit SqliteStore(std::shared_ptr<const ObjectModel> model);

    StoreKind kind() const override { return StoreKind::SQLite; }
    bool loadInto(const QString& path, LoadTarget& target, StoreMetadata* metadata, Error* error) override;
    std::optional<StoreMetadata> readMetadata(const QString& path, Error* error) override;
    bool save(const QString& path, const StoreMetadata& metadata, const StoreChanges& changes,
              const RecordSource& allRecords, Error* error) override;
    bool saveTo(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords,
                Error* error) override;

    // PRAGMA user_version. 2 keeps dates as INTEGER milliseconds; 1 kept REAL seconds, is still read, and is
    // written whole in the current format at its next save.
    static constexpr int FormatVersion = 2;
    bool savesChangesOnly(const QString& path) const override;
    // "Name" quoted for SQL, inner quotes doubled.
    static QString quoted(const QString& identifier);
    static QString joinTableName(const RelationshipDescription* relationship);
    static constexpr const char* SerialColumn = "_serial";

protected:
    bool matchesKnown(const QString& path, const FileStamp& now) const override;

private:
    bool writeWhole(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords, bool replacing,
                    Error* error);
};

} // namespace wf
