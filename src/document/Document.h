#pragma once

#include "document/SaveOperation.h"
#include "platform/core/Error.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/PersistentStore.h"

#include <QObject>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace wf {

class ObjectContext;
class ObjectModel;

// A document kept in one of our stores: its object context, its file and type, unsaved changes, save, save-as,
// save-to, revert and close. Subclasses add what happens around reading and writing.
class Document : public QObject {
    Q_OBJECT
    // Panels that know the document only as an object reach its undo manager by this name.
    Q_PROPERTY(wf::UndoManager* undoManager READ undoManager)
public:
    static inline const QString BinaryTypeName = QStringLiteral("Wrenfold Document");
    static inline const QString SQLTypeName = QStringLiteral("Wrenfold SQL Document");
    static inline const QString XMLTypeName = QStringLiteral("Wrenfold XML Document");
    // The user default that keeps the previous file as "Name~.ext" on a save in place.
    static inline const QString KeepsBackupFileKey = QStringLiteral("DocumentKeepsBackupFile");
    // Posted by the document once a revert put the file's objects in place, before the objects they replace go:
    // every window of the document shows the new objects and lets go of the old.
    static inline const QString DidRevertNotification = QStringLiteral("WFDocumentDidRevertNotification");

    // Unknown for a name that is none of the three.
    static StoreKind persistentStoreTypeForFileType(const QString& typeName);
    static QString fileTypeForStoreKind(StoreKind kind);
    // "ledger", "ledgersql", "ledgerxml"; empty for Unknown.
    static QString extensionForStoreKind(StoreKind kind);
    static StoreKind storeKindForExtension(const QString& extension);
    // "Name~.ext" beside the file.
    static QString keptBackupPath(const QString& path);

    explicit Document(std::shared_ptr<const ObjectModel> model, QObject* parent = nullptr);
    ~Document() override;

    ObjectContext* managedObjectContext() const { return m_context.get(); }
    // The context's undo manager, or null.
    UndoManager* undoManager() const;
    // Empty while the document has never been saved.
    const QString& fileURL() const { return m_fileURL; }
    void setFileURL(const QString& path) { m_fileURL = path; }
    const QString& fileType() const { return m_fileType; }
    void setFileType(const QString& typeName) { m_fileType = typeName; }
    // The file's name; without a file "Untitled", or "Untitled 2" and on for the later untitled documents.
    QString displayName() const;
    // Which untitled document this is, from 1; the document controller numbers them.
    int untitledNumber() const { return m_untitledNumber; }
    void setUntitledNumber(int number) { m_untitledNumber = std::max(number, 1); }

    // Steps of the undo manager count by themselves. An edit made outside any undo step that the file must keep
    // (a report's new period, repairs made while reading, books filled by an import) says so here: no Undo or
    // Redo takes it back, only a save or a revert does. Settings written without undo are no edit: they go with
    // the next save.
    void noteEditWithoutUndo();
    // Whether the document holds edits its file lacks: counted steps, an edit made without undo, or a step still
    // open in this turn of the event loop that changed the books.
    bool isDocumentEdited() const;
    bool isClosed() const { return m_closed; }

    // Reads the file into the document, which becomes the file's document when it succeeds.
    bool readFromFile(const QString& path, const QString& typeName, Error* error);
    // Writes the document by the operation; Save and AutoSave go to the document's own file.
    bool saveToURL(const QString& path, const QString& typeName, SaveOperation operation, Error* error);
    // The Save command: in place when the document has a file.
    bool saveDocument(Error* error);
    // Save Anyway, after a save was refused because someone else changed the file: the whole document is written
    // afresh over it, never in place.
    bool saveDocumentReplacing(Error* error);
    // Reads the file again into a fresh context; the old objects stay whole until the new ones are in place.
    virtual bool revertToContentsOfURL(const QString& path, const QString& typeName, Error* error);
    virtual void close();

    // Whether a save in place keeps the previous file as "Name~.ext".
    virtual bool keepBackupFile() const;

    // Editors holding typed text not yet in the books (an open register cell), each with its commit, which
    // answers false when the text cannot be read (it then stays in the editor). Saving, except autosaving, and
    // closing commit them first, so what was typed is never left out or dropped.
    int addEditor(std::function<bool()> commit);
    void removeEditor(int token);
    bool hasOpenEditors() const { return !m_editors.empty(); }
    bool commitEditing();

signals:
    // The edited mark turned on or off.
    void documentEditedChanged(bool edited);
    // The document has another file (a Save As, the first save): every window titled by it names it anew.
    void displayNameChanged();

protected:
    // The store read: by default the whole store into the document's context.
    virtual bool readFromURL(const QString& path, const QString& typeName, Error* error);
    // The write of one save; by default the store write of the operation (what a subclass wraps).
    virtual bool writeToURL(const QString& path, const QString& typeName, SaveOperation operation,
                            const QString& originalContentsURL, Error* error);
    // The store write itself, with the operation and original as the subclass leaves them.
    bool writeContents(const QString& path, const QString& typeName, SaveOperation operation,
                       const QString& originalContentsURL, Error* error);
    std::unique_ptr<ObjectContext> makeContext() const;
    // After a revert put the new context in place, before the old one goes.
    virtual void contextDidChange(ObjectContext* previous) { Q_UNUSED(previous); }
    // Replaces the context (the upgrade road fills a new one); answers the previous.
    std::unique_ptr<ObjectContext> replaceContext(std::unique_ptr<ObjectContext> context);

private:
    // What happened to the books since they last matched the file: a step made, taken back or made again, or the
    // document saved or read afresh (cleared, with the edits made without undo).
    enum class Change { Done, Undone, Redone, Cleared };
    void updateChangeCount(Change change);
    bool hasRecordedEdits() const { return m_changeCount != 0 || m_editedWithoutUndo; }
    // Sets both and tells the windows when the edited mark turned on or off.
    void setRecordedEdits(int changeCount, bool editedWithoutUndo);
    // The mark follows the context's undo manager: each step closed, undone or redone.
    void observeUndoManager();
    void undoGroupDidClose();

    std::shared_ptr<const ObjectModel> m_model;
    std::unique_ptr<ObjectContext> m_context;
    std::vector<NotificationObservation> m_undoObservations;
    // Steps done and redone less those undone since the file was read or written: Undo of a step made before a
    // save goes below zero, which is an edit too.
    int m_changeCount = 0;
    bool m_editedWithoutUndo = false;
    int m_untitledNumber = 1;
    QString m_fileURL;
    QString m_fileType;
    bool m_closed = false;
    bool m_replacing = false; // while saveDocumentReplacing runs
    std::map<int, std::function<bool()>> m_editors;
    int m_nextEditor = 0;
};

} // namespace wf
