/*
 * Ties an object context to a file. Reading and reverting fill a context from a path, and a save
 * runs from saveToURL through writeToURL and writeContents into the context. The edited state is a
 * signed count of undo steps plus a flag for edits that no undo takes back: notifications from the
 * context's undo manager move the count, and a save other than a SaveTo clears both. A context
 * must be swapped through replaceContext, or the count would go on following the old undo manager.
 */
#include "document/Document.h"

#include "document/DocumentFiles.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/StoreError.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

namespace wf {

StoreKind Document::persistentStoreTypeForFileType(const QString& typeName) {
    if (typeName == SQLTypeName)
        return StoreKind::SQLite;
    if (typeName == XMLTypeName)
        return StoreKind::XML;
    if (typeName == BinaryTypeName)
        return StoreKind::Binary;
    return StoreKind::Unknown;
}

QString Document::fileTypeForStoreKind(StoreKind kind) {
    switch (kind) {
    case StoreKind::Binary:
        return BinaryTypeName;
    case StoreKind::SQLite:
        return SQLTypeName;
    case StoreKind::XML:
        return XMLTypeName;
    case StoreKind::Unknown:
        break;
    }
    return {};
}

QString Document::extensionForStoreKind(StoreKind kind) {
    switch (kind) {
    case StoreKind::Binary:
        return QStringLiteral("ledger");
    case StoreKind::SQLite:
        return QStringLiteral("ledgersql");
    case StoreKind::XML:
        return QStringLiteral("ledgerxml");
    case StoreKind::Unknown:
        break;
    }
    return {};
}

// Inverts extensionForStoreKind by trying each kind in the list, so a new kind has to be added
// here too. The comparison is case-sensitive: "LEDGER" gives Unknown.
StoreKind Document::storeKindForExtension(const QString& extension) {
    for (StoreKind kind : {StoreKind::Binary, StoreKind::SQLite, StoreKind::XML})
        if (extension == extensionForStoreKind(kind))
            return kind;
    return StoreKind::Unknown;
}

QString Document::keptBackupPath(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('~');
    // Only the last suffix is split off: "a.b.ledger" becomes "a.b~.ledger". A name without a
    // suffix, or one like ".ledger" whose base is empty, gets the tilde at its very end instead.
    return suffix.isEmpty() || info.completeBaseName().isEmpty() ? path + QLatin1Char('~')
                                                                 : base + QLatin1Char('.') + suffix;
}

Document::Document(std::shared_ptr<const ObjectModel> model, QObject* parent)
    : QObject(parent), m_model(std::move(model)) {
    m_context = makeContext();
    observeUndoManager();
}

UndoManager* Document::undoManager() const { return m_context ? m_context->undoManager() : nullptr; }

Document::~Document() = default;

std::unique_ptr<ObjectContext> Document::makeContext() const { return std::make_unique<ObjectContext>(m_model); }

// Hands the previous context back instead of destroying it, so that a caller can restore it or
// keep its objects alive through the switch. The change count is left alone; a caller that needs
// it reset does so itself, as the revert does.
std::unique_ptr<ObjectContext> Document::replaceContext(std::unique_ptr<ObjectContext> context) {
    std::unique_ptr<ObjectContext> previous = std::move(m_context);
    m_context = std::move(context);
    observeUndoManager();
    return previous;
}

QString Document::displayName() const {
    if (!m_fileURL.isEmpty())
        return QFileInfo(m_fileURL).fileName();
    return m_untitledNumber > 1 ? tr("Untitled %1").arg(m_untitledNumber) : tr("Untitled");
}

void Document::observeUndoManager() {
    // Cleared before the null check, so that a context without an undo manager does not leave the
    // observations of the former one in the list.
    m_undoObservations.clear();
    UndoManager* manager = undoManager();
    if (!manager)
        return;
    m_undoObservations.emplace_back(UndoManager::DidCloseUndoGroupNotification, manager,
                                    [this](const Notification&) { undoGroupDidClose(); });
    m_undoObservations.emplace_back(UndoManager::DidUndoChangeNotification, manager,
                                    [this](const Notification&) { updateChangeCount(Change::Undone); });
    m_undoObservations.emplace_back(UndoManager::DidRedoChangeNotification, manager,
                                    [this](const Notification&) { updateChangeCount(Change::Redone); });
}

void Document::undoGroupDidClose() {
    UndoManager* manager = undoManager();
    // Only a whole step counts: not a nested group, nor the groups that undo and redo replay into. A step that
    // closed with the books as they were saved, or that recorded nothing (taken back), is worth no mark.
    if (!manager || manager->groupingLevel() > 0 || manager->isUndoing() || manager->isRedoing() ||
        !manager->lastGroupRecorded() || !m_context->hasChanges())
        return;
    updateChangeCount(Change::Done);
}

bool Document::isDocumentEdited() const {
    if (hasRecordedEdits())
        return true;
    // The count moves only when a whole step closes, so a change made inside a step still open has
    // to be looked for here. While an undo or redo replays, the answer rests on the recorded edits
    // alone.
    const UndoManager* manager = undoManager();
    // A step set aside between its slices is still under way.
    return manager && (manager->groupingLevel() > 0 || manager->hasOpenStep()) && !manager->isUndoing() &&
           !manager->isRedoing() && m_context->hasChanges();
}

void Document::setRecordedEdits(int changeCount, bool editedWithoutUndo) {
    // The signal follows the mark, not the count: going from 1 to 2 is silent, while 1 to 0 or 0
    // to -1 emits. The fields are set first, so a listener that asks isDocumentEdited() sees the
    // new state.
    const bool was = hasRecordedEdits();
    m_changeCount = changeCount;
    m_editedWithoutUndo = editedWithoutUndo;
    if (hasRecordedEdits() != was)
        emit documentEditedChanged(!was);
}

void Document::noteEditWithoutUndo() { setRecordedEdits(m_changeCount, true); }

// Zero means the books match the file. Undoing one step after a save gives -1, and redoing it
// returns to 0, unedited again. A new step made at -1 would also reach 0 although the books differ
// from the file, so that case sets the flag that only Cleared takes away.
void Document::updateChangeCount(Change change) {
    switch (change) {
    case Change::Done:
        // A new step after undoing below the saved state drops the redo steps that led back to it: the file's
        // state can no longer be reached, so the book stays edited until it is saved.
        setRecordedEdits(m_changeCount + 1, m_editedWithoutUndo || m_changeCount < 0);
        break;
    case Change::Redone:
        setRecordedEdits(m_changeCount + 1, m_editedWithoutUndo);
        break;
    case Change::Undone:
        setRecordedEdits(m_changeCount - 1, m_editedWithoutUndo);
        break;
    case Change::Cleared:
        setRecordedEdits(0, false);
        break;
    }
}

bool Document::keepBackupFile() const { return UserDefaults::standard().boolForKey(KeepsBackupFileKey); }

bool Document::readFromFile(const QString& path, const QString& typeName, Error* error) {
    if (!readFromURL(path, typeName, error))
        return false;
    // Path and type are taken over only after a successful read, so a failed one leaves the
    // document with the file it had. The change count is not reset, which keeps edits noted during
    // the read.
    m_fileURL = path;
    m_fileType = typeName;
    return true;
}

bool Document::readFromURL(const QString& path, const QString& typeName, Error* error) {
    Q_UNUSED(typeName);
    return m_context->open(path, error);
}

bool Document::saveToURL(const QString& path, const QString& typeName, SaveOperation operation, Error* error) {
    // An autosave must not pull the text out of the cell the user is typing in.
    if (operation != SaveOperation::AutoSave && !commitEditing()) {
        setError(error, Error::withDescription(
                            ErrorDomain::Cocoa, 0,
                            tr("The document was not saved: the value being edited cannot be read. Correct it "
                               "or press Escape, then save again.")));
        return false;
    }
    // Save and AutoSave ignore the path given and use the document's own file; the type given
    // counts only while the document has none. A document without a file therefore stops at the
    // empty target below.
    const bool inPlace = operation == SaveOperation::Save || operation == SaveOperation::AutoSave;
    const QString target = inPlace ? m_fileURL : path;
    const QString type = inPlace && !m_fileType.isEmpty() ? m_fileType : typeName;
    if (target.isEmpty()) {
        setError(error, Error::withDescription(ErrorDomain::Cocoa, StoreError::FileWriteUnknown,
                                               QStringLiteral("The document has no file to save into yet.")));
        return false;
    }
    // Taken before m_fileURL is changed, so in a Save As this still names the file the document
    // came from. It is empty when there is no such file on disk.
    const QString original = QFileInfo::exists(m_fileURL) ? m_fileURL : QString();
    if (!writeToURL(target, type, operation, original, error))
        return false;
    // A SaveTo leaves the document with its old file, type and edited mark, since what was written
    // is a separate copy. For the others the file and type are set before the count is cleared, so
    // that a listener to documentEditedChanged already finds the new ones.
    if (operation != SaveOperation::SaveTo) {
        const bool renamed = m_fileURL != target;
        m_fileURL = target;
        m_fileType = type;
        updateChangeCount(Change::Cleared);
        if (renamed)
            emit displayNameChanged();
    }
    return true;
}

int Document::addEditor(std::function<bool()> commit) {
    // Tokens count up from 1 and are not reused after removeEditor, so an old token cannot remove
    // a later editor.
    m_editors.emplace(++m_nextEditor, std::move(commit));
    return m_nextEditor;
}

void Document::removeEditor(int token) { m_editors.erase(token); }

bool Document::commitEditing() {
    // A commit may open or close another editor: walk a copy.
    const auto editors = m_editors;
    // One refusal does not stop the walk: the remaining editors still commit, and the answer is
    // false at the end. The lookup in m_editors skips an editor that an earlier commit removed;
    // one added meanwhile is not visited.
    bool all = true;
    for (const auto& [token, commit] : editors)
        if (m_editors.count(token) && !commit())
            all = false;
    return all;
}

bool Document::saveDocument(Error* error) { return saveToURL(m_fileURL, m_fileType, SaveOperation::Save, error); }

bool Document::saveDocumentReplacing(Error* error) {
    // The assignment yields m_replacing itself, so the reference binds to the member and the
    // destructor resets it on every way out, an exception included. Otherwise the next ordinary
    // save in place would replace the file as well.
    struct Replacing {
        bool& flag;
        ~Replacing() { flag = false; }
    } replacing{m_replacing = true};
    return saveDocument(error);
}

bool Document::writeToURL(const QString& path, const QString& typeName, SaveOperation operation,
                          const QString& originalContentsURL, Error* error) {
    return writeContents(path, typeName, operation, originalContentsURL, error);
}

bool Document::writeContents(const QString& path, const QString& typeName, SaveOperation operation,
                             const QString& originalContentsURL, Error* error) {
    // The kind is settled before the backup or the file is touched, so an unknown type name
    // changes nothing on disk.
    const StoreKind kind = persistentStoreTypeForFileType(typeName);
    if (kind == StoreKind::Unknown) {
        setError(error, StoreError::writeError(path, StoreError::FileWriteUnknown,
                                               QStringLiteral("\"%1\" is not a document type.").arg(typeName)));
        return false;
    }
    // Saving in place needs the context to be on this very path, in the same kind of store, with
    // the file still there. If the file has vanished or the type differs, a Save goes on to saveAs
    // below and writes the store to the path.
    const bool inPlace = (operation == SaveOperation::Save || operation == SaveOperation::AutoSave) &&
                         m_context->path() == path && m_context->storeKind() == kind && QFileInfo::exists(path);
    if (inPlace) {
        // An autosave leaves the kept file alone, so that it holds the state before the last
        // explicit Save and not that of a moment ago.
        if (operation == SaveOperation::Save && keepBackupFile()) {
            const QString kept = keptBackupPath(path);
            // Neither a link nor QFile::copy writes over an existing name, so the backup of the
            // previous save has to go first.
            QFile::remove(kept);
            // A store that writes a new file and renames it over the old one leaves the old one whole under a
            // second name, so a link is as good as a copy there; SQLite writes into its file, so it needs a copy.
            const bool made =
                kind == StoreKind::SQLite ? QFile::copy(path, kept) : DocumentFiles::linkOrCopy(path, kept, nullptr);
            // A backup that cannot be made refuses the save before the context writes anything, so
            // the document's file is still as it was.
            if (!made) {
                setError(error, StoreError::writeError(path, StoreError::FileWriteUnknown,
                                                       QStringLiteral("The backup file \"%1\" could not be written.")
                                                           .arg(QFileInfo(kept).fileName())));
                return false;
            }
        }
        return m_replacing ? m_context->saveReplacing(error) : m_context->save(error);
    }
    Q_UNUSED(originalContentsURL);
    if (operation == SaveOperation::SaveTo)
        return m_context->saveTo(path, kind, error);
    return m_context->saveAs(path, kind, error);
}

bool Document::revertToContentsOfURL(const QString& path, const QString& typeName, Error* error) {
    // The fresh context goes in before the read because readFromURL reads into m_context. The old
    // one is held here until the outcome is known.
    std::unique_ptr<ObjectContext> previous = replaceContext(makeContext());
    // The file as read is the unedited state; repairs made while reading count from there.
    const int previousCount = std::exchange(m_changeCount, 0);
    const bool previousWithoutUndo = std::exchange(m_editedWithoutUndo, false);
    if (!readFromURL(path, typeName, error)) {
        // Discarding the returned context destroys the half-read one, and the observers go back to
        // the old undo manager.
        replaceContext(std::move(previous));
        m_changeCount = previousCount;
        m_editedWithoutUndo = previousWithoutUndo;
        // Emitted without comparing, because the failed read may have signalled a mark of its own,
        // and the fields above were restored silently.
        emit documentEditedChanged(hasRecordedEdits());
        return false;
    }
    m_fileURL = path;
    m_fileType = typeName;
    // The reset above sent no signal, so the mark is compared with what it was before the revert.
    if (hasRecordedEdits() != (previousCount != 0 || previousWithoutUndo))
        emit documentEditedChanged(hasRecordedEdits());
    contextDidChange(previous.get());
    NotificationCenter::defaultCenter().post(DidRevertNotification, this);
    previous.reset();
    return true;
}

void Document::close() { m_closed = true; }

} // namespace wf
