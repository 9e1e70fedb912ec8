#pragma once

#include "platform/core/Error.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/ObjectRecord.h"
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

    virtual std::optional<StoreContents> load(const QString& path, Error* error) = 0;
    // Only the metadata; the objects are not read.
    virtual std::optional<StoreMetadata> readMetadata(const QString& path, Error* error) = 0;
    // Whether save() at path writes only the changes; otherwise it writes allRecords, which must then hold the
    // whole graph.
    virtual bool savesChangesOnly(const QString& path) const { return false; }
    // Saves the document in place. The SQLite store writes only the changes when path already holds one of its
    // stores in the current format; the others, and SQLite otherwise, write allRecords. Metadata is written every
    // time.
    virtual bool save(const QString& path, const StoreMetadata& metadata, const StoreChanges& changes,
                      std::span<const ObjectRecord> allRecords, Error* error) = 0;
    // Writes a complete store at path (save-as, save-to), replacing what is there only once the write succeeded.
    virtual bool saveTo(const QString& path, const StoreMetadata& metadata, std::span<const ObjectRecord> allRecords,
                        Error* error) = 0;

    // Test hook: called just before a save commits; answering true makes that save fail as a write error would.
    using FaultInjector = std::function<bool(const QString& path)>;
    static void setFaultInjector(FaultInjector injector);
    static bool faultInjected(const QString& path);

protected:
    // The caller's metadata with the store's type and the model's name and version.
    StoreMetadata stampedMetadata(const StoreMetadata& metadata) const;
    // Every record fits the model: its entity is a concrete one of this model, its vectors have the entity's
    // sizes, values have their attribute's type, references point to a kind of their destination.
    bool checkRecords(std::span<const ObjectRecord> records, QString* reason) const;

private:
    std::shared_ptr<const ObjectModel> m_model;
};

} // namespace wf
