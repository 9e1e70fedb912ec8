#pragma once

#include "platform/core/Error.h"
#include "platform/store/LoadTarget.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/ObjectRecord.h"
#include "platform/store/RecordSource.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreMetadata.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace wf {

enum class StoreKind { Unknown, Binary, SQLite, XML };

struct StoreContents {
    StoreMetadata metadata;
    std::vector<ObjectRecord> records;
};

// What changed since the file was loaded or last saved.
struct StoreChanges {
    std::span<const ObjectRecord> inserted;
    std::span<const ObjectRecord> updated;
    std::span<const ObjectId> deleted;
};

// A whole-graph store: load reads every object; a save writes the file atomically. Every failure is an Error
// that names the file; a failed load gives nothing, a failed save leaves the previous file as it was.
// A store remembers the file it last loaded or saved, as it was then: save() refuses that file, writing nothing,
// once someone else has changed or replaced it (StoreError::FileChangedSinceRead), so that two copies of the
// program never silently overwrite each other's work. saveTo() writes afresh without asking.
class PersistentStore {
public:
    explicit PersistentStore(std::shared_ptr<const ObjectModel> model);
    virtual ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    static std::unique_ptr<PersistentStore> create(StoreKind kind, std::shared_ptr<const ObjectModel> model);
    // The kind of the file, told by its content alone. Unknown (and *error) when it cannot be read or is none
    // of our stores.
    static StoreKind detect(const QString& path, Error* error = nullptr);
    // "Binary", "SQLite", "XML": the value of MetadataKey::StoreType.
    static QString kindName(StoreKind kind);

    virtual StoreKind kind() const = 0;
    const ObjectModel& model() const { return *m_model; }
    const std::shared_ptr<const ObjectModel>& sharedModel() const { return m_model; }

    // Every object of the file as a record, linked.
    std::optional<StoreContents> load(const QString& path, Error* error);
    // Reads every object of the file into target, linked, and the metadata into *metadata. On failure target may
    // hold part of the file, which its owner drops.
    virtual bool loadInto(const QString& path, LoadTarget& target, StoreMetadata* metadata, Error* error) = 0;
    // Only the metadata; the objects are not read.
    virtual std::optional<StoreMetadata> readMetadata(const QString& path, Error* error) = 0;
    // Whether save() at path writes only the changes; otherwise it writes allRecords, which must then hold the
    // whole graph.
    virtual bool savesChangesOnly(const QString& path) const { return false; }
    // Saves the document in place. The SQLite store writes only the changes when path already holds one of its
    // stores in the current format; the others, and SQLite otherwise, write allRecords. Metadata is written every
    // time.
    virtual bool save(const QString& path, const StoreMetadata& metadata, const StoreChanges& changes,
                      const RecordSource& allRecords, Error* error) = 0;
    // Writes a complete store at path (save-as, save-to), replacing what is there only once the write succeeded.
    virtual bool saveTo(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords,
                        Error* error) = 0;

    // The file this store last loaded or saved, as it was then; empty path when none.
    struct KnownFile {
        QString path;
        FileStamp stamp;
        qint64 saveCount = 0; // SQLite: the file's own count of saves
    };
    const KnownFile& knownFile() const { return m_known; }
    // Whether the known file at path is still as it was; true for a path the store does not know.
    bool isUnchanged(const QString& path) const;

    // Test hook: called just before a save commits; answering true makes that save fail as a write error would.
    using FaultInjector = std::function<bool(const QString& path)>;
    static void setFaultInjector(FaultInjector injector);
    static bool faultInjected(const QString& path);

protected:
    void remember(const QString& path, const FileStamp& stamp, qint64 saveCount = 0);
    // Remembers the file just opened for loading through fd (taken before its bytes are read).
    void rememberOpened(const QString& path, int fd);
    // Writes the whole file atomically and remembers it. A replace of the known file (replacing) refuses, writing
    // nothing, when that file changed, also while the new one was being written.
    bool writeWhole(const QString& path, bool replacing, const std::function<bool(QIODevice&, QString*)>& write,
                    Error* error);
    // writeWhole for a store writing records entity by entity, each checked as it is written: write sets *refused
    // when a record does not fit the model, which stops the write (the old file stays) and gives
    // StoreError::InvalidRecord with write's reason.
    bool writeRecords(const QString& path, bool replacing, const RecordSource& records,
                      const std::function<bool(QIODevice&, QString*, bool*)>& write, Error* error);
    // False and the changed-file error when path is the known file and it is no longer as it was.
    bool checkUnchanged(const QString& path, Error* error) const;
    // Whether the file now at path is the known one as it was: by default the same file, size and time.
    virtual bool matchesKnown(const QString& path, const FileStamp& now) const;
    // The caller's metadata with the store's type and the model's name and version.
    StoreMetadata stampedMetadata(const StoreMetadata& metadata) const;
    // Every record fits the model: its entity is a concrete one of this model, its vectors have the entity's
    // sizes, values have their attribute's type, references point to a kind of their destination.
    bool checkRecord(const ObjectRecord& record, QString* reason) const;
    bool checkRecords(const RecordSource& records, QString* reason) const;
    // Whether every record belongs to a concrete entity of this model, so that a store writing entity by entity
    // (countOf, forEachOf) meets them all; the other checks are then made record by record as they are written.
    bool checkGrouping(const RecordSource& records, QString* reason) const;

private:
    std::shared_ptr<const ObjectModel> m_model;
    KnownFile m_known;
};

} // namespace wf
