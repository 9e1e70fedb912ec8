/*
 * Keeps the open accounting documents and carries them from opening to closing, with the windows
 * that belong to them. Each document lives in an Entry with its interaction, responder and
 * windows; adopt makes the entry, and discardDocument takes it apart. Files still being read are
 * listed apart, so that a second request for one finds the first. Much work is put off to the next
 * turn of the event loop, and such callbacks ask entryFor whether the document is still open
 * before they touch it. Saving, reverting and closing put their questions through SheetPresenter
 * and report whether the user or an error stopped them.
 */
#include "document/ui/DocumentController.h"

#include "document/AccountingDocument.h"
#include "document/DocumentWindowPlacement.h"
#include "document/RecentDocuments.h"
#include "document/VarnelUnarchiver.h"
#include "document/ui/DocumentPasswordWindowController.h"
#include "document/ui/DocumentResponder.h"
#include "document/ui/DocumentWindowInteraction.h"
#include "document/ui/DocumentWindowServices.h"
#include "document/ui/ErrorRecoveryWindowController.h"
#include "document/ui/VarnelDocument.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/desktop/WindowPlacement.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/StoreError.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

namespace wf {

// All that one open document owns. Members are destroyed from last to first, so the interaction,
// declared first, outlives the document, which was made with a plain pointer to it.
struct DocumentController::Entry {
    std::unique_ptr<DocumentWindowInteraction> interaction;
    std::unique_ptr<AccountingDocument> document;
    std::unique_ptr<DocumentResponder> responder;
    std::unique_ptr<DocumentWindowController> window;
    std::unique_ptr<DocumentPasswordWindowController> passwordWindow;
    std::vector<std::unique_ptr<WindowController>> assistants;
    // Assistants asked for while the document was locked, not yet loaded.
    std::vector<std::unique_ptr<WindowController>> waitingAssistants;
    std::unique_ptr<ErrorRecoveryWindowController> errorFinder;
    NotificationObservation reverted;
    // Windows hidden while a reverted file's password is asked for, shown again once it is given.
    std::vector<QPointer<QWidget>> hiddenWhileLocked;
};

namespace {
// Edits, or settings of a document that has a file to keep them in.
bool hasSomethingToSave(const AccountingDocument* document) {
    // An untitled document with nothing but changed settings gives false, as it has no file to
    // take them. An edited one gives true whether or not it has a file.
    return document->isDocumentEdited() ||
           (!document->isLocked() && !document->fileURL().isEmpty() && document->hasUnsavedSettings());
}

// A window controller may be inside one of its own events: it goes once the event is over.
template <class Controller> void dropLater(std::unique_ptr<Controller>& controller) {
    if (!controller)
        return;
    // The close handler goes first: the main window's would call closeDocument again for a
    // document that is already being closed.
    controller->setWindowShouldClose({});
    if (controller->isWindowLoaded())
        controller->window()->hide();
    // Ownership passes to the event loop and the caller's pointer is null from here on, so
    // dropping the same controller twice does nothing the second time.
    controller.release()->deleteLater();
}
} // namespace

DocumentController::DocumentController(QObject* parent) : QObject(parent) {
    registerAction(cmd::NewDocument, [this](const ActionSender&) { openUntitledDocumentAndDisplay(); });
    registerAction(cmd::OpenDocument, [this](const ActionSender&) {
        FilePanelRequest request{tr("Open"),
                                 QString(),
                                 QDir::homePath(),
                                 QString(),
                                 QStringList{tr("Wrenfold documents (*.ledger *.ledgersql *.ledgerxml)")} +
                                     saveNameFilters() + QStringList{tr("All Files (*)")},
                                 QString()};
        const FilePanelAnswer answer = SheetPresenter::current().runOpenPanel(request, nullptr);
        if (answer.path.isEmpty())
            return;
        Error error;
        // A null document alone is no failure: openDocument also gives null for a file still being
        // read and for one of the previous generation. An alert comes only when an error was set,
        // and not when the user cancelled.
        if (!openDocument(answer.path, &error) && error && !AccountingDocument::isUserCancelled(error))
            presentError(error, nullptr);
    });
    // The item carries the path.
    registerAction(cmd::OpenRecentDocument, [this](const ActionSender& sender) {
        Error error;
        if (!openDocument(sender.representedObject.toString(), &error) && error &&
            !AccountingDocument::isUserCancelled(error))
            presentError(error, nullptr);
    });
    registerAction(
        cmd::SaveAllDocuments, [this](const ActionSender&) { saveAllDocuments(); },
        [this](const ActionSender&) {
            // The same test as in saveAllDocuments, so the command counts as available just when
            // some document would be saved.
            for (AccountingDocument* d : documents())
                if (hasSomethingToSave(d))
                    return true;
            return false;
        });
}

DocumentController::~DocumentController() {
    // Windows go before their documents, documents before their interactions.
    for (auto& entry : m_entries) {
        entry->errorFinder.reset();
        entry->passwordWindow.reset();
        entry->window.reset();
        entry->document.reset();
    }
}

// A list of its own with borrowed pointers: it can be walked while entries come and go, but it
// does not follow those changes and does not keep a document alive.
QList<AccountingDocument*> DocumentController::documents() const {
    QList<AccountingDocument*> result;
    for (const auto& entry : m_entries)
        result.append(entry->document.get());
    return result;
}

Responder* DocumentController::documentResponder(const AccountingDocument* document) const {
    Entry* entry = entryFor(document);
    return entry ? entry->responder.get() : nullptr;
}

// Compares addresses and never looks into the document. That is why a delayed callback may pass a
// pointer whose document has since been closed: it gets null and stops.
DocumentController::Entry* DocumentController::entryFor(const AccountingDocument* document) const {
    for (const auto& entry : m_entries)
        if (entry->document.get() == document)
            return entry.get();
    return nullptr;
}

namespace {
// The file a path names: through links when it exists, else by its absolute path (a file gone names no other).
QString filePathKey(const QString& path) {
    // The canonical path is empty for a file that does not exist. A missing
    // "/books/old/../a.ledger" then gives the key "/books/a.ledger", while an existing link gives
    // the file it leads to.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
} // namespace

// Both sides go through filePathKey, so a document opened through a link is found by its real path
// too. Untitled documents are passed over.
AccountingDocument* DocumentController::documentForPath(const QString& path) const {
    const QString key = filePathKey(path);
    for (const auto& entry : m_entries)
        if (!entry->document->fileURL().isEmpty() && filePathKey(entry->document->fileURL()) == key)
            return entry->document.get();
    return nullptr;
}

// Finds a file that openDocument has begun to read but that has no entry yet. The pointer is good
// only until that read ends.
DocumentController::Opening* DocumentController::openingForPath(const QString& path) const {
    const QString key = filePathKey(path);
    for (const auto& opening : m_opening)
        if (filePathKey(opening->path) == key)
            return opening.get();
    return nullptr;
}

// Records the window that stands for a file while it is read, so that openDocument can bring it
// forward when the same file is asked for again. For a path not being read this does nothing.
void DocumentController::setOpeningWindow(const QString& path, QWidget* window) {
    if (Opening* opening = openingForPath(path))
        opening->window = window;
}

// Knows a document by its main window or its password window only; an assistant or the error
// finder gives null here.
AccountingDocument* DocumentController::documentForWindow(const QWidget* window) const {
    for (const auto& entry : m_entries)
        for (WindowController* controller : {static_cast<WindowController*>(entry->window.get()),
                                             static_cast<WindowController*>(entry->passwordWindow.get())})
            if (controller && controller->isWindowLoaded() && controller->window() == window)
                return entry->document.get();
    return nullptr;
}

DocumentWindowController* DocumentController::mainWindowController(AccountingDocument* document) const {
    Entry* entry = entryFor(document);
    return entry ? entry->window.get() : nullptr;
}

// Null has three causes: the document is not open, it has no main window controller yet, or that
// controller has not loaded its window. Callers use the result as an owner or parent that may be
// missing.
QWidget* DocumentController::windowFor(AccountingDocument* document) const {
    DocumentWindowController* controller = mainWindowController(document);
    return controller && controller->isWindowLoaded() ? controller->window() : nullptr;
}

// Takes over both objects and makes the document one of the open ones. The returned pointer is
// borrowed and holds until discardDocument.
AccountingDocument* DocumentController::adopt(std::unique_ptr<AccountingDocument> document,
                                              std::unique_ptr<DocumentWindowInteraction> interaction) {
    auto entry = std::make_unique<Entry>();
    entry->interaction = std::move(interaction);
    entry->document = std::move(document);
    entry->responder = std::make_unique<DocumentResponder>(*this, *entry->document);
    entry->responder->setNextResponder(m_applicationResponder);
    AccountingDocument* raw = entry->document.get();
    entry->interaction->setDocument(raw);
    // Untitled documents are told apart as the desktop does: "Untitled", "Untitled 2", the lowest number free.
    if (raw->fileURL().isEmpty()) {
        // The new entry is not in the list yet, so it does not count itself. With 1 and 3 taken,
        // the loop passes 1 and stops at 2.
        QSet<int> taken;
        for (const auto& other : m_entries)
            if (other->document->fileURL().isEmpty())
                taken.insert(other->document->untitledNumber());
        int number = 1;
        while (taken.contains(number))
            ++number;
        raw->setUntitledNumber(number);
    }
    // The document windows reload themselves; the windows kept here are told as well.
    entry->reverted = NotificationObservation(
        Document::DidRevertNotification, static_cast<const Document*>(raw), [this, raw](const Notification&) {
            guarded([this, raw] { documentDidRevert(raw); }, "DocumentController::documentDidRevert");
        });
    // The entry must be listed before the windows are made: showMainWindow,
    // showPasswordVerification and showSetupAssistant look it up with entryFor and show nothing
    // without it.
    m_entries.push_back(std::move(entry));
    raw->makeWindowControllers();
    emit documentOpened(raw);
    return raw;
}

AccountingDocument* DocumentController::openUntitledDocumentAndDisplay() {
    // The interaction is made first because the document is built with a pointer to it; adopt then
    // takes both and ties the interaction back to the document.
    auto interaction = std::make_unique<DocumentWindowInteraction>(*this);
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName, interaction.get());
    return adopt(std::move(document), std::move(interaction));
}

// Gives the document already open for the path, or reads the file and adopts it. Null without an
// error means that the file is being read already or went to a previous generation window instead.
AccountingDocument* DocumentController::openDocument(const QString& path, Error* error) {
    if (AccountingDocument* open = documentForPath(path)) {
        if (DocumentWindowController* controller = mainWindowController(open))
            controller->showWindow();
        return open;
    }
    // A file still being read (its upgrade assistant waiting) is that book already: its window comes to the front.
    if (const Opening* opening = openingForPath(path)) {
        if (opening->window) {
            opening->window->show();
            opening->window->raise();
            opening->window->activateWindow();
        }
        return nullptr;
    }
    if (isPreviousGenerationFile(path)) {
        showPreviousGenerationDocument(path);
        return nullptr;
    }
    // A book that cannot open always says why: what stopped it on the way is its error, and nothing of it
    // stays open.
    AccountingDocument* opened = nullptr;
    // The count tells afterwards whether adopt got as far as listing an entry before something was
    // thrown.
    const size_t entries = m_entries.size();
    m_opening.push_back(std::make_unique<Opening>(Opening{path, nullptr}));
    // Remembered by address: other files may be added to or taken from the list during the read,
    // which moves the pointers in the vector but not the Opening itself.
    const Opening* reading = m_opening.back().get();
    const bool whole = guarded(
        [&] {
            auto interaction = std::make_unique<DocumentWindowInteraction>(*this);
            auto document = AccountingDocument::open(path, error, interaction.get());
            // From here the path is no longer being read. The same erase after the guarded block
            // covers a throw before this point; otherwise it finds nothing.
            std::erase_if(m_opening, [reading](const auto& o) { return o.get() == reading; });
            if (!document)
                return;
            opened = adopt(std::move(document), std::move(interaction));
        },
        "DocumentController::openDocument",
        [&](const GuardFailure& failure) {
            setError(error, StoreError::readError(path, StoreError::FileReadUnknown, failure.reason));
        });
    std::erase_if(m_opening, [reading](const auto& o) { return o.get() == reading; });
    if (!whole) {
        // With two documents open before and a throw while the third made its windows, the list
        // holds three: the last is discarded without a question and two remain.
        while (m_entries.size() > entries)
            discardDocument(m_entries.back()->document.get());
        return nullptr;
    }
    // Only a file that was read and adopted gets into the recent list; one that failed does not.
    if (opened)
        RecentDocuments::noteDocument(path);
    return opened;
}

// The controller is made on the first call and kept in the entry; later calls only show it again.
// A factory, when set, takes the place of the standard controller.
void DocumentController::showMainWindow(AccountingDocument* document) {
    Entry* entry = entryFor(document);
    if (!entry)
        return;
    if (!entry->window) {
        entry->window = m_mainWindowFactory ? m_mainWindowFactory(document, m_decorator)
                                            : std::make_unique<DocumentWindowController>(document, m_decorator);
        entry->window->setNextResponder(entry->responder.get());
        // Closing the window closes the document, once it is saved or the changes are dropped.
        entry->window->setWindowShouldClose([this, document] {
            // The answer can be a local captured by reference because closeDocument asks its
            // questions and calls back before it returns. A document no longer listed does not
            // hold its window back.
            bool closed = true;
            if (entryFor(document))
                closeDocument(document, [&closed](bool c) { closed = c; });
            return closed;
        });
        placeNewWindow(*entry->window);
    }
    entry->window->showWindow();
}

void DocumentController::placeNewWindow(DocumentWindowController& controller) {
    QWidget* window = controller.window();
    // The primary screen's area comes first in the list, then the others in the order Qt gives
    // them.
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    // The other documents' windows on screen, the one in front last; frames with their title bars.
    QList<QRect> open;
    // Kept aside while the loop runs and added at the end, so the main window's frame is last
    // wherever its entry stands in the list.
    QRect front;
    QWidget* main = MainWindowTracker::shared().mainWindow();
    for (const auto& entry : m_entries) {
        WindowController* other = entry->window.get();
        if (!other || other == &controller || !other->isWindowLoaded() || !other->window()->isVisible())
            continue;
        if (other->window() == main)
            front = other->window()->frameGeometry();
        else
            open << other->window()->frameGeometry();
    }
    // The frame stays null when no main window exists or when it is not one of the windows counted
    // above, such as a password window.
    if (!front.isNull())
        open << front;
    // The stored frame is the content's, as the window keeps it; the cascade counts title bars.
    std::optional<QRect> stored = controller.storedFrame();
    // With a title bar of 30 and no other margins, a stored content of 800 by 600 at (100, 100)
    // becomes a frame of 800 by 630 at (100, 70), which can be compared with the frames gathered
    // above.
    if (stored)
        *stored = stored->marginsAdded(WindowPlacement::frameMargins(window, main));
    WindowPlacement::place(window, main, DocumentWindowPlacement::frameForNewWindow(screens, open, stored));
}

// One password window per document: a second call reloads the one there is and brings it up again,
// with the handlers it was given when made.
void DocumentController::showPasswordVerification(AccountingDocument* document) {
    Entry* entry = entryFor(document);
    if (!entry)
        return;
    if (!entry->passwordWindow) {
        entry->passwordWindow = std::make_unique<DocumentPasswordWindowController>(
            *document, DocumentPasswordWindowController::Verification);
        // Only Close answers while the document is locked.
        entry->passwordWindow->setNextResponder(entry->responder.get());
        entry->passwordWindow->setVerificationHandlers(
            [this, document] {
                // The first handler runs once the password is accepted. The main window comes
                // first, so that windowFor has an owner for the assistants shown further down.
                showMainWindow(document);
                // What the password let in was listed before the main window came: the list goes back in front,
                // as it stands for a book that opens without a password.
                if (m_windowServices)
                    m_windowServices->showScheduledTransactionsMessages(*document);
                if (Entry* e = entryFor(document)) {
                    // The list is emptied before the windows are shown, so a later verification
                    // does not bring the same ones back. The QPointers skip windows destroyed in
                    // the meantime.
                    for (const QPointer<QWidget>& window : std::exchange(e->hiddenWhileLocked, {}))
                        if (window)
                            window->show();
                    // Moved to a local first, since showAssistant adds to waitingAssistants when
                    // it finds the document locked, and that would change the vector under the
                    // loop.
                    std::vector<std::unique_ptr<WindowController>> waiting = std::move(e->waitingAssistants);
                    for (std::unique_ptr<WindowController>& assistant : waiting)
                        showAssistant(document, std::move(assistant));
                }
                // This handler is called from the password window's own controller, so the
                // controller is dropped a turn later. The document may be closed by then, hence
                // the new lookup.
                singleShotGuarded(
                    0, this,
                    [this, document] {
                        if (Entry* e = entryFor(document))
                            dropLater(e->passwordWindow);
                    },
                    "DocumentController::passwordVerified");
            },
            [this, document] {
                // The second handler gives up on the password. As the document is still locked,
                // closeDocument neither asks nor saves, but discards it at once.
                if (entryFor(document))
                    closeDocument(document, {});
            });
    }
    entry->passwordWindow->reloadOutlets();
    entry->passwordWindow->showWindow();
}

// A password can be set only once the books are unlocked; for a locked document this does nothing.
void DocumentController::showDocumentPassword(AccountingDocument* document) {
    if (document->isLocked())
        return;
    DocumentPasswordWindowController::runSetPasswordSheet(*document, windowFor(document));
}

// Ends the setup step without an assistant, one turn later, so that the caller is done with the
// document before its setup is finished.
void DocumentController::finishSetupLater(AccountingDocument* document) {
    singleShotGuarded(
        0, this,
        [this, document] {
            if (entryFor(document))
                document->handleSetupWindowWillClose(true);
        },
        "DocumentController::finishSetup");
}

// However this goes, it leads to handleSetupWindowWillClose: through finishSetupLater when
// assistants are off, no factory is set or the factory gives null, else when the assistant's
// window closes.
void DocumentController::showSetupAssistant(AccountingDocument* document) {
    if (!m_showsSetupAssistant || !m_setupAssistantFactory) {
        finishSetupLater(document);
        return;
    }
    // Shown once the document has finished making its windows.
    singleShotGuarded(
        0, this,
        [this, document] {
            Entry* entry = entryFor(document);
            if (!entry)
                return;
            std::unique_ptr<WindowController> assistant = m_setupAssistantFactory(document);
            if (!assistant) {
                finishSetupLater(document);
                return;
            }
            assistant->setNextResponder(entry->responder.get());
            // Closed on any page, the document opens its main window: none is left unseen.
            connect(assistant.get(), &WindowController::windowWillClose, this, [this, document] {
                // The signal comes while the window is still closing, so the document is told a
                // turn later, and only if it is still open.
                singleShotGuarded(
                    0, this,
                    [this, document] {
                        if (entryFor(document))
                            document->handleSetupWindowWillClose(true);
                    },
                    "DocumentController::setupDidClose");
            });
            // The plain pointer is taken before the move empties the unique_ptr. The entry owns
            // the assistant by the time its window is shown.
            WindowController* shown = assistant.get();
            entry->assistants.push_back(std::move(assistant));
            shown->showWindow();
        },
        "DocumentController::showSetupAssistant");
}

bool DocumentController::isPreviousGenerationFile(const QString& path) {
    return VarnelUnarchiver::isPreviousGenerationFile(path);
}

// These windows are kept in a list of their own, not among the entries, so documents(), saving all
// and the lookup by path do not see them.
VarnelDocument* DocumentController::showPreviousGenerationDocument(const QString& path) {
    auto window = std::make_unique<VarnelDocument>(*this, path);
    VarnelDocument* shown = window.get();
    window->setNextResponder(m_applicationResponder);
    connect(shown, &VarnelDocument::finished, this, [this, shown] {
        for (auto it = m_previousGeneration.begin(); it != m_previousGeneration.end(); ++it)
            if (it->get() == shown) {
                // The controller is in the middle of emitting finished, so it is released to
                // deleteLater rather than destroyed by the erase. The loop must end here because
                // the erase makes the iterator invalid.
                it->release()->deleteLater();
                m_previousGeneration.erase(it);
                return;
            }
    });
    m_previousGeneration.push_back(std::move(window));
    shown->showWindow();
    return shown;
}

// Reads an older file into a new untitled document; the source file is opened for reading only.
// Null means that the file could not be opened or decoded, and then no entry was made.
AccountingDocument* DocumentController::importPreviousGenerationDocument(const QString& path, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, StoreError::readError(path, StoreError::FileReadCorruptFile, file.errorString()));
        return nullptr;
    }
    const QByteArray data = file.readAll();
    auto interaction = std::make_unique<DocumentWindowInteraction>(*this);
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName, interaction.get());
    {
        // Undo is paused for this block only, so filling the books leaves no steps that the user
        // could undo one by one. It runs again before the edit is noted below.
        const UndoManager::Paused paused(document->undoManager());
        VarnelUnarchiver unarchiver(data, *document);
        // A half-filled book is closed unseen, unasked.
        if (!unarchiver.decodeRoot(error))
            return nullptr;
    }
    // The books read are in no file yet: closing asks to save them.
    document->noteEditWithoutUndo();
    // Must come before adopt, which makes the windows: imported books are already set up.
    document->setShowsSetupWindow(false);
    return adopt(std::move(document), std::move(interaction));
}

ErrorRecoveryWindowController* DocumentController::showErrorFinder(AccountingDocument* document, const Error* error) {
    Entry* entry = entryFor(document);
    if (!entry)
        return nullptr;
    // One per document, kept with it, so the list outlives its window.
    if (!entry->errorFinder) {
        entry->errorFinder = std::make_unique<ErrorRecoveryWindowController>(*document);
        entry->errorFinder->setNextResponder(entry->responder.get());
    }
    ErrorRecoveryWindowController* finder = entry->errorFinder.get();
    // A given error fills the list with what that error reports. Without one, the finder searches
    // the document for validation errors itself.
    if (error)
        finder->reloadWithError(*error);
    else
        finder->findValidationErrors();
    showBesideDocumentWindow(*finder,
                             entry->window && entry->window->isWindowLoaded() ? entry->window->window() : nullptr);
    return finder;
}

// Brings the window title in line with the document's name after a save or revert. A document
// without a main window needs nothing.
void DocumentController::documentDidChange(AccountingDocument* document) {
    if (DocumentWindowController* controller = mainWindowController(document))
        controller->synchronizeWindowTitleWithDocumentName();
}

void DocumentController::documentDidRevert(AccountingDocument* document) {
    Entry* entry = entryFor(document);
    if (!entry)
        return;
    // An assistant's choices name objects the revert let go, and it cannot choose them again: it closes.
    for (auto& assistant : entry->assistants)
        dropLater(assistant);
    entry->assistants.clear();
}

// With a document, the error first passes through its willPresentError, which may change what the
// alert shows. Without one, it is shown as it is.
void DocumentController::presentError(const Error& error, AccountingDocument* document) {
    DocumentWindowInteraction::presentErrorAlert(document ? document->willPresentError(error) : error);
}

// Each filter is the type name, a space and the pattern. typeNameForNameFilter relies on that form
// to get the type back, so the two must change together.
QStringList DocumentController::saveNameFilters() {
    return {AccountingDocument::BinaryTypeName + QStringLiteral(" (*.ledger)"),
            AccountingDocument::SQLTypeName + QStringLiteral(" (*.ledgersql)"),
            AccountingDocument::XMLTypeName + QStringLiteral(" (*.ledgerxml)")};
}

// The space is part of the match, so that a type name that merely begins another one is not taken
// for it. A filter of no known type falls back to the binary type.
QString DocumentController::typeNameForNameFilter(const QString& filter) {
    for (const QString& type :
         {AccountingDocument::SQLTypeName, AccountingDocument::XMLTypeName, AccountingDocument::BinaryTypeName})
        if (filter.startsWith(type + QLatin1Char(' ')))
            return type;
    return AccountingDocument::BinaryTypeName;
}

// Returns true when nothing is left to save, false when the user cancelled or the save failed. An
// untitled document goes to the save panel.
bool DocumentController::saveDocument(AccountingDocument* document) {
    if (document->fileURL().isEmpty())
        return saveDocumentAs(document);
    Error error;
    if (!document->saveDocument(&error)) {
        presentError(error, document);
        // A recovery chosen in the alert (Save Anyway, Revert) may have left nothing to save.
        if (error.code != StoreError::FileChangedSinceRead || document->isDocumentEdited())
            return false;
    }
    documentDidChange(document);
    return true;
}

bool DocumentController::saveDocumentAs(AccountingDocument* document) {
    const QString type = document->fileType().isEmpty() ? AccountingDocument::BinaryTypeName : document->fileType();
    QString selected;
    // Finds the filter of the document's present type, so that the panel opens on it and a plain
    // OK keeps the type.
    for (const QString& filter : saveNameFilters())
        if (typeNameForNameFilter(filter) == type)
            selected = filter;
    const QString current = document->fileURL();
    FilePanelRequest request{tr("Save As"),
                             QString(),
                             current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath(),
                             document->displayName(),
                             saveNameFilters(),
                             selected};
    const FilePanelAnswer answer = SheetPresenter::current().runSavePanel(request, windowFor(document));
    if (answer.path.isEmpty())
        return false;
    // A panel that names no filter leaves the type as it was preselected.
    const QString typeName = typeNameForNameFilter(answer.selectedFilter.isEmpty() ? selected : answer.selectedFilter);
    QString path = answer.path;
    const QString extension =
        AccountingDocument::extensionForStoreKind(AccountingDocument::persistentStoreTypeForFileType(typeName));
    // For a type with the extension "ledger", "Books.ledger" stays as it is, and "Books.old"
    // becomes "Books.old.ledger" rather than losing its own ending.
    if (QFileInfo(path).suffix() != extension)
        path += QLatin1Char('.') + extension;
    // One file, one open book: writing over another's file would leave that window showing books no file holds.
    AccountingDocument* holder = documentForPath(path);
    if ((holder && holder != document) || openingForPath(path)) {
        SheetPresenter::current().runAlert(
            {tr("The document \"%1\" could not be saved as \"%2\".")
                 .arg(document->displayName(), QFileInfo(path).fileName()),
             tr("\"%1\" is open in another window. Close that document first, or choose another name.")
                 .arg(QFileInfo(path).fileName()),
             {},
             Alert::Warning});
        return false;
    }
    Error error;
    if (!document->saveToURL(path, typeName, SaveOperation::SaveAs, &error)) {
        presentError(error, document);
        return false;
    }
    // The document has a new file and perhaps a new name, so the window title is set again.
    documentDidChange(document);
    return true;
}

// Drops the changes after a question and reads the file again. False means that the user declined
// or the file could not be read.
bool DocumentController::revertDocument(AccountingDocument* document) {
    Alert alert{tr("Do you want to revert to the most recently saved version of the document \"%1\"?")
                    .arg(document->displayName()),
                tr("Your current changes will be lost."),
                {tr("Revert"), tr("Cancel")}};
    if (SheetPresenter::current().runAlert(alert) != Alert::FirstButton)
        return false;
    Error error;
    if (!document->revertToContentsOfURL(document->fileURL(), document->fileType(), &error)) {
        presentError(error, document);
        return false;
    }
    documentDidChange(document);
    // The file read again may need a password the document did not have, which leaves it locked.
    if (document->isLocked())
        askPasswordOfRevertedFile(document);
    return true;
}

void DocumentController::askPasswordOfRevertedFile(AccountingDocument* document) {
    Entry* entry = entryFor(document);
    if (!entry)
        return;
    // The file holds a password none given here passes (it was written elsewhere since): its books stay out of
    // sight until that password is given, and Cancel closes the document.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Windows are chosen by their controller's document, so those of other books stay. Only
        // visible ones are noted: one the user had closed does not appear after the password is
        // given.
        const WindowController* controller = WindowController::forWindow(window);
        if (controller && controller->document() == document && window->isVisible()) {
            entry->hiddenWhileLocked.emplace_back(window);
            window->hide();
        }
    }
    showPasswordVerification(document);
}

// Both are needed: a factory to make assistants and the action among those it is known to serve.
bool DocumentController::canShowAssistant(const QString& action) const {
    return m_assistantFactory && m_assistantActions.contains(action);
}

WindowController* DocumentController::showAssistant(AccountingDocument* document, const QString& action) {
    if (!entryFor(document) || !canShowAssistant(action))
        return nullptr;
    // The factory may give null; the other overload accepts that and returns null as well.
    return showAssistant(document, m_assistantFactory(document, action));
}

// Takes ownership of the assistant in every case. Null means that it is not on screen: the
// document is not open, there was no assistant, or it waits for the password.
WindowController* DocumentController::showAssistant(AccountingDocument* document,
                                                    std::unique_ptr<WindowController> assistant) {
    Entry* entry = entryFor(document);
    if (!entry)
        return nullptr;
    // Assistants whose windows were closed go now.
    auto& assistants = entry->assistants;
    // An assistant whose window has not been loaded yet has not been closed either, so it is kept.
    // The erase gives the next iterator, which is why the step forward stands in the other branch.
    for (auto it = assistants.begin(); it != assistants.end();) {
        if ((*it)->isWindowLoaded() && !(*it)->window()->isVisible())
            it = assistants.erase(it);
        else
            ++it;
    }
    if (!assistant)
        return nullptr;
    if (document->isLocked()) {
        // The assistant waits in the entry, and the password window comes up in its place. Once
        // the password is accepted, that window's handler passes the assistant to this method
        // again.
        entry->waitingAssistants.push_back(std::move(assistant));
        showPasswordVerification(document);
        return nullptr;
    }
    WindowController* shown = assistant.get();
    assistants.push_back(std::move(assistant));
    // Over the book's window the user asked from, which may be another window of the same book.
    QWidget* owner = windowFor(document);
    // The key window counts only if its controller belongs to this document; with another book in
    // front, the owner stays this document's main window.
    if (QWidget* key = MainWindowTracker::shared().keyWindow())
        if (const WindowController* front = WindowController::forWindow(key); front && front->document() == document)
            owner = key;
    WindowPlacement::place(shown->window(), owner);
    shown->showWindow();
    shown->window()->raise();
    shown->window()->activateWindow();
    return shown;
}

// Closes the document without asking or saving; closeDocument settles that beforehand. A document
// that is not listed is left alone.
void DocumentController::discardDocument(AccountingDocument* document) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [document](const auto& e) { return e->document.get() == document; });
    if (it == m_entries.end())
        return;
    // The entry leaves the list before anything is closed. Whatever runs during close or
    // documentClosed then no longer finds the document through entryFor, and a second discard
    // returns at once.
    std::unique_ptr<Entry> entry = std::move(*it);
    m_entries.erase(it);
    document->close();
    // Receivers can still read the document here, but it is no longer among documents().
    emit documentClosed(document);
    // The interaction is destroyed with the entry at the end of this method, while the document
    // may live on until its window is gone, so the link is cut now.
    document->setInteraction(nullptr);
    // The windows go once their event is over; their panes still reach the document while they go, so the
    // document goes with the main window, after its panes.
    if (entry->window) {
        AccountingDocument* kept = entry->document.release();
        // Qt emits destroyed from the QObject destructor, after the controller's own members are
        // gone. The connection has no receiver object, so the document is deleted even if this
        // DocumentController has gone by then.
        QObject::connect(entry->window.get(), &QObject::destroyed, [kept] { delete kept; });
    }
    dropLater(entry->passwordWindow);
    // Closing an assistant aborts its work; nothing of it outlives the document.
    for (auto& assistant : entry->assistants)
        dropLater(assistant);
    dropLater(entry->errorFinder);
    // The main window is dropped last: Qt handles the pending deletions in the order they were
    // asked for, so the document, which goes with this window, is still there for the others.
    dropLater(entry->window);
    // Deletes the document at once when there was no main window. Otherwise the pointer was
    // released above and this does nothing.
    entry->document.reset();
}

// Asks about unsaved changes and then discards the document. done gets true once it is closed and
// false when it stays open; it may be empty, as when the password is cancelled.
void DocumentController::closeDocument(AccountingDocument* document, std::function<void(bool)> done) {
    auto finish = [this, document, done] {
        // The alert or the save may have let other events run, and the document may have been
        // closed through one of them. Then there is nothing left to do, and done is not called.
        if (!entryFor(document))
            return;
        discardDocument(document);
        if (done)
            done(true);
    };
    // Text still in an editor counts as a change to save; text that cannot be read keeps the window open.
    if (!document->isLocked() && !document->commitEditing()) {
        if (done)
            done(false);
        return;
    }
    // A locked document is closed without a question even when it counts as edited, since its
    // books cannot be shown or saved before the password is given.
    if (!document->isDocumentEdited() || document->isLocked()) {
        // Changed settings are no change of the user's books: they are kept without a question.
        if (!document->isLocked() && !document->fileURL().isEmpty() && document->hasUnsavedSettings()) {
            Error error;
            // A failure here is only logged: lost window settings do not keep the user from
            // closing.
            if (!document->saveDocument(&error))
                log::warning(QStringLiteral("Warning: the window settings of \"%1\" were not saved: %2")
                                 .arg(document->displayName(), error.localizedDescription()));
        }
        finish();
        return;
    }
    Alert alert{tr("Do you want to save the changes made to the document \"%1\"?").arg(document->displayName()),
                tr("Your changes will be lost if you don't save them."),
                {tr("Save"), tr("Cancel"), tr("Don't Save")}};
    const int answer = SheetPresenter::current().runAlert(alert);
    // The buttons count in the order given above. Cancel keeps the document open, and so does Save
    // when it fails: for an untitled document, cancelling the save panel makes saveDocument false,
    // and done gets false. Don't Save goes on to finish.
    if (answer == Alert::SecondButton || (answer == Alert::FirstButton && !saveDocument(document))) {
        if (done)
            done(false);
        return;
    }
    finish();
}

// One failure does not stop the rest: if the second of three documents is cancelled, the first and
// third are still saved and the result is false.
bool DocumentController::saveAllDocuments() {
    bool all = true;
    for (AccountingDocument* document : documents()) {
        // Open editors are committed before the test, so text just typed counts as a change to
        // save. Text that cannot be committed leaves that document unsaved.
        if (!document->commitEditing())
            all = false;
        else if (hasSomethingToSave(document) && !saveDocument(document))
            all = false;
    }
    return all;
}

} // namespace wf
