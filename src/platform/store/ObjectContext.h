#pragma once

#include "platform/core/Decimal.h"
#include "platform/core/Error.h"
#include "platform/core/MemoryWarming.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/KeptSums.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/StoreMetadata.h"
#include "platform/store/StringPool.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wf {

class ManagedObject;
class SlotLayout;
class UndoManager;
class EntityClassRegistry;

// The objects of one document, all in memory: it owns them, tracks their changes, registers undo for each,
// posts the objects-did-change notification, fetches, validates and saves through a PersistentStore. Main
// thread only. Its notifications (and its objects' change notifications) have the context as sender, so two
// documents never see each other's.
class ObjectContext {
public:
    static inline const QString ObjectsDidChangeNotification =
        QStringLiteral("NSManagedObjectContextObjectsDidChangeNotification");
    static inline const QString InsertedObjectsKey = QStringLiteral("inserted");
    static inline const QString UpdatedObjectsKey = QStringLiteral("updated");
    static inline const QString DeletedObjectsKey = QStringLiteral("deleted");
    // Posted (sender: the context) as the context goes away, while its objects are still whole: whoever holds
    // its objects or ids across event-loop turns drops them here.
    static inline const QString WillGoAwayNotification = QStringLiteral("WFObjectContextWillGoAwayNotification");

    // Objects are made through registry (the shared one when null), by their entity's class name.
    explicit ObjectContext(std::shared_ptr<const ObjectModel> model, const EntityClassRegistry* registry = nullptr);
    ~ObjectContext();
    ObjectContext(const ObjectContext&) = delete;
    ObjectContext& operator=(const ObjectContext&) = delete;

    const ObjectModel& model() const { return *m_model; }
    const std::shared_ptr<const ObjectModel>& sharedModel() const { return m_model; }

    // The context's own manager (one is made with it); null after setUndoManager(nullptr): no undo.
    UndoManager* undoManager() const { return m_undoManager.get(); }
    void setUndoManager(std::unique_ptr<UndoManager> manager);

    // A new object of the entity: model defaults, cached scalars 0/NO, then awakeFromInsert. Raises
    // NSInvalidArgumentException for an unknown or abstract entity.
    ManagedObject* insert(const QString& entityName);
    template <class T> T* insert(const QString& entityName) { return dynamic_cast<T*>(insert(entityName)); }
    // The same, with values given before awakeFromInsert, which leaves what is given as it is: an object read
    // from a file is made as it was read instead of being made with defaults that are then written over.
    ManagedObject* insert(const QString& entityName, const std::function<void(ManagedObject*)>& initialise);
    // Room for count more insertions in the lists every one joins, so that a large read does not copy them over
    // and over as they grow.
    void reserveInsertions(size_t count);
    // Marks the object deleted at once and applies the delete rules of its relationships: nullify clears both
    // sides, cascade deletes the destinations, deny and no-action leave them (deny fails validation at save).
    // The object stays safe to touch until the context goes away.
    void deleteObject(ManagedObject* object);

    // While a reason is set (a locked document), every change is refused before it is made: insert, delete and
    // every value that would differ raise NSGenericException with the reason. Reading and saving are not changes.
    void setRefusesChanges(const QString& reason) { m_refusal = reason; }
    bool refusesChanges() const { return !m_refusal.isEmpty(); }
    const QString& changesRefusedReason() const { return m_refusal; }
    // Raises with the refusal's reason while changes are refused.
    void checkAcceptsChanges() const;

    // Posts ObjectsDidChangeNotification with the objects inserted, updated and deleted since the last call
    // (an object inserted and deleted in between appears in none), when there are any. Runs by itself when
    // the event loop turns after a change.
    void processPendingChanges();

    // Objects of the entity (with its sub-entities unless the request says otherwise) that are not deleted
    // and satisfy the predicate, sorted, limited. Raises NSInvalidArgumentException for an unknown entity;
    // exceptions of the predicate's key paths go on to the caller.
    QList<ManagedObject*> executeFetch(const FetchRequest& request) const;
    // Deleted objects included; null when the context has none with that id.
    ManagedObject* objectWithId(const ObjectId& id) const;
    ManagedObject* objectWithSerial(quint64 serial) const;
    qsizetype registeredObjectCount() const { return qsizetype(m_objects.size()); }
    // For a reader that sees a text some object will soon hold: its place in the string values is asked for ahead.
    void prefetchText(QStringView text) const { m_strings.prefetch(text); }

    // The sum the context keeps of key over the live objects that name group through the to-one their entity's
    // conventions give (EntityConventions::keepsSums); zero when none does, or no entity keeps key. A null group
    // stands for the live objects that name none.
    Decimal keptSum(const ManagedObject* group, const QString& key) const;
    // The same objects counted; and counted where the counted key holds a value.
    qint64 keptCount(const ManagedObject* group) const;
    qint64 keptCountHolding(const ManagedObject* group, const QString& countedKey) const;
    // The groups that live objects name, by serial (null first, for those that name none), over every entity
    // that keeps sums: a caller tells its own groups apart by their class.
    std::vector<const ManagedObject*> keptGroups() const;
    // The most decimal places of any value in the kept sum of key (0 for none); MorePlaces when some value has
    // more than MaxKeptPlaces or is not a number.
    static constexpr int MaxKeptPlaces = KeptSums::MaxPlaces;
    static constexpr int MorePlaces = KeptSums::MorePlaces;
    int keptPlaces(const ManagedObject* group, const QString& key) const;
    // Every kept sum computed afresh from the objects alone and compared with the one kept: the first that
    // differs, described, or empty when all agree.
    QString checkKeptSums() const;
    // The parts of the objects changed since the kept sums were last read, added now: every read above does it
    // first; a long change (an import) calls it at its end, so that it leaves nothing for a later read to do.
    void settleSums() const;

    // Counts every value written to an object, every membership changed and every deletion or its undoing,
    // tracked or not (undo included): a value worked out from several objects is still right while it stays
    // the same.
    quint64 valueWrites() const { return m_valueWrites; }
    void noteValueWritten() { ++m_valueWrites; }

    bool hasChanges() const;
    // What the next save writes.
    QList<ManagedObject*> insertedObjects() const;
    QList<ManagedObject*> updatedObjects() const;
    QList<ManagedObject*> deletedObjects() const;

    // Validates every pending change as save would; one error, or 1560 holding them all.
    bool validatePendingChanges(Error* error);

    // Reads a whole store into this context, which must be empty. Objects are built, linked and woken with
    // awakeFromFetch; nothing counts as a change. The file's kind is told by its content.
    bool open(const QString& path, Error* error);
    // Saves the changes where the document was opened or last saved as: processPendingChanges, willSave of the
    // objects being saved, validation, then the store. On failure nothing is marked saved.
    bool save(Error* error);
    // A save in place is refused (StoreError::FileChangedSinceRead), writing nothing, when someone else changed
    // the file since this context opened or last saved it.
    // Writes the whole graph to path in kind and makes it the document's file.
    bool saveAs(const QString& path, StoreKind kind, Error* error);
    // Writes the whole graph afresh over the document's file, whatever became of it (after the user chose to
    // replace a file changed by someone else); never in place.
    bool saveReplacing(Error* error);
    // Writes a copy of the whole graph; the document's file and its changes stay as they are.
    bool saveTo(const QString& path, StoreKind kind, Error* error);

    const QString& path() const { return m_path; }
    StoreKind storeKind() const { return m_kind; }
    // Read with the store and written with every save (the store adds its own keys).
    const StoreMetadata& metadata() const { return m_metadata; }
    void setMetadata(const StoreMetadata& metadata) { m_metadata = metadata; }

private:
    friend class ManagedObject;
    enum class Saving { None, WillSave };
    class Loader;
    // Objects sit in blocks of their entity, each with its slots right behind it, which go with the context: no
    // object is freed alone (a deleted one stays safe to touch until the context goes).
    struct ObjectDeleter {
        void operator()(ManagedObject* object) const;
    };
    using OwnedObject = std::unique_ptr<ManagedObject, ObjectDeleter>;
    // The cells of one entity: room for the object and its slots, handed out in order.
    struct Cells {
        unsigned char* at = nullptr;
        unsigned char* end = nullptr;
        size_t objectSize = 0; // 0 until the entity's first object; then rounded to max_align_t, as is cellSize
        size_t cellSize = 0;
        size_t grown = 0;                // cells given to the entity so far, which sizes its next block
        unsigned char* mapped = nullptr; // the block's pages are mapped up to here (see make)
        // The entity's class made in a cell, found once in the registry (null for a plain object).
        ManagedObject* (*makeInCell)(void* at, const EntityDescription* entity, ObjectContext* context) = nullptr;
    };
    const SlotLayout* layoutFor(const EntityDescription* entity);
    OwnedObject make(const EntityDescription* entity);
    // Room in the entity's cells for count more objects at least, in one block (a book being opened knows how many
    // of an entity come next); false when its class is made by a factory alone.
    bool reserveCells(const EntityDescription* entity, size_t count);
    void mapAhead(Cells& cells);
    // The entity's block, made for the objects a book being read holds, readied whole on threads of their own while
    // they are made, in place of its stretches mapped on this one; the readying ends with the read.
    void warmCells(const EntityDescription* entity);
    // The slots of the object being made in a cell, taken once by its constructor; null for one made otherwise.
    unsigned char* takeSlots(const SlotLayout* layout);
    // Whether a change of the slot moves the object's part in the kept sums; touchSums takes its part away until
    // they are next read.
    bool movesSums(const ManagedObject* object, int slot) const { return !m_loading && m_sums.moves(object, slot); }
    void touchSums(const ManagedObject* object) { m_sums.touch(object); }
    // Every change of a managed object passes here: change tracking, pending notification, undo.
    bool tracksChanges() const { return !m_loading; }
    // The undo action is made only when undo will keep it: most changes of a long import register none.
    template <class Undo> void noteChange(ManagedObject* object, Undo&& undo) {
        if (noteChangeWantsUndo(object))
            registerUndo(object, std::function<void()>(std::forward<Undo>(undo)));
    }
    // Tracks the change and marks it pending; whether an undo action should be registered for it.
    bool noteChangeWantsUndo(ManagedObject* object);
    void notePending(ManagedObject* object, quint32 flag);
    // Puts an object that was in no list of pending changes on it, the timer started.
    void listPending(ManagedObject* object);
    void markDirty(ManagedObject* object);
    void registerUndo(ManagedObject* object, std::function<void()> action);
    // Objects inserted in the undo group now open need no undo of their own changes: undoing the group deletes
    // them, and redoing it brings them back as they were.
    void noteInsertedInOpenGroup(const ManagedObject* object);
    bool insertedInOpenGroup(const ManagedObject* object) const;
    void setDeleted(ManagedObject* object, bool deleted);
    // clearOwn false: the cascades run, but the object keeps its own relationships (an undone insertion).
    void applyDeleteRules(ManagedObject* object, bool clearOwn = true);
    // The undo of an insertion: the deletion hook runs and what cascades from the object is deleted, while the
    // object keeps its relationships, so that the redo brings it back exactly as it was.
    void deleteInserted(ManagedObject* object);
    bool prepareSave(Error* error);
    bool writeStore(PersistentStore& store, const QString& path, bool inPlace, Error* error);
    // A save to the context's own file: in place, or the whole book written afresh over it.
    bool saveToOwnFile(bool inPlace, Error* error);
    void markSaved();
    class Records;
    void clearObjects();
    // Opening: the objects, made as the store reads them, in serial order.
    void sortObjects();
    QList<ManagedObject*> dirtyWhere(const std::function<bool(const ManagedObject*)>& keep) const;

    std::shared_ptr<const ObjectModel> m_model;
    const EntityClassRegistry* m_registry;
    StringPool m_strings;                                      // every string value of the objects
    std::vector<std::unique_ptr<SlotLayout>> m_layouts;        // by entity index
    std::vector<std::unique_ptr<std::max_align_t[]>> m_blocks; // the cells' memory, outliving the objects
    // While a book is read: the blocks made for its objects readied on threads of their own (see warmCells).
    std::vector<std::unique_ptr<MemoryWarming>> m_cellWarmings;
    std::vector<Cells> m_cells;           // by entity index
    unsigned char* m_cellSlots = nullptr; // of the object being made in a cell
    std::vector<OwnedObject> m_objects;   // by serial, ascending
    KeptSums m_sums;
    std::vector<ManagedObject*> m_dirty;   // changed since the last save
    std::vector<ManagedObject*> m_pending; // changed since the last processPendingChanges
    std::unique_ptr<UndoManager> m_undoManager;
    QTimer m_pendingTimer;
    // The entities last inserted by name: an import makes hundreds of thousands of objects of a few entities,
    // in turn.
    struct InsertedEntity {
        QString name;
        const EntityDescription* entity = nullptr;
    };
    std::array<InsertedEntity, 4> m_insertedEntities;
    std::size_t m_nextInsertedEntity = 0;
    const UndoManager* m_trackedUndo = nullptr;
    quint64 m_trackedGroup = 0;       // the open group whose insertions are known, 0 for none
    quint64 m_firstSerialInGroup = 0; // serials from here on were inserted in it
    quint64 m_nextSerial = 1;
    quint64 m_valueWrites = 0;
    bool m_loading = false;
    QString m_refusal; // why changes are refused; empty when they are not
    Saving m_saving = Saving::None;
    QString m_path;
    StoreKind m_kind = StoreKind::Unknown;
    // The store of m_path: it remembers the file as this context last read or wrote it.
    std::unique_ptr<PersistentStore> m_store;
    StoreMetadata m_metadata;
    // Numbers refused by an integer attribute (out of its range, or NaN), by object serial and key: the
    // attribute keeps its value and validation reports them until the key is set again.
    QHash<quint64, QVariantMap> m_refusedValues;
};

} // namespace wf
