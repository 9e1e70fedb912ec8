/*
 * Sorts paths that reach the program into documents to open and statements to import. Direct
 * calls, file-open events of the application and messages from a later start all end in openFiles,
 * which passes statements on to importFile. That one settles which document takes the statement,
 * opening the last used one if none is open, and alerts when there is none to take it. Messages
 * from the socket are queued for a later turn of the event loop, and afterwards a window is
 * brought forward if none is showing.
 */
#include "app/DesktopFiles.h"

#include "app/Assistants.h"
#include "app/handoff/LocalHandOff.h"
#include "document/AccountingDocument.h"
#include "document/RecentDocuments.h"
#include "document/ui/DocumentController.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/OpenedFiles.h"
#include "translators/ui/ImportWindowController.h"

#include <QApplication>
#include <QFileOpenEvent>

namespace wf {

DesktopFiles::DesktopFiles(DocumentController& documents, QObject* parent)
    : QObject(parent), m_documents(documents), m_lastDocument([] { return RecentDocuments::lastDocumentURL(); }) {
    // The filter needs an existing application object, so this object has to be constructed after
    // the QApplication to see file-open events.
    if (qApp)
        qApp->installEventFilter(this);
}

DesktopFiles::~DesktopFiles() = default;

void DesktopFiles::openFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        const OpenedFileKind kind = OpenedFiles::kindForPath(path);
        // A kind with an import format is a statement. Other kinds are either documents or merely
        // logged, and a path that fails does not stop the ones after it.
        if (const auto format = OpenedFiles::importFormat(kind)) {
            importFile(path, *format);
        } else if (kind == OpenedFileKind::Document) {
            Error error;
            // No error: the file opened another window of its own (a previous-generation book's).
            if (!m_documents.openDocument(path, &error) && error && !AccountingDocument::isUserCancelled(error)) {
                if (const auto& hideSplash = m_documents.splashHider())
                    hideSplash();
                SheetPresenter::current().runAlert(
                    {QObject::tr("The document \"%1\" could not be opened.").arg(QFileInfo(path).fileName()),
                     error.localizedDescription(),
                     {},
                     Alert::Critical});
            }
        } else {
            log::warning(
                QStringLiteral("Warning: \"%1\" is neither a document nor a statement; not opened.").arg(path));
        }
    }
}

AccountingDocument* DesktopFiles::frontDocument() const {
    if (AccountingDocument* document = m_documents.documentForWindow(QApplication::activeWindow()))
        return document;
    // When the active window belongs to no document, the last entry of the controller's list
    // stands in for it.
    const QList<AccountingDocument*> open = m_documents.documents();
    return open.isEmpty() ? nullptr : open.last();
}

ImportWindowController* DesktopFiles::importFile(const QString& path, FourCharCode format) {
    AccountingDocument* target = frontDocument();
    // The last used document is asked for only when no document is open, since an open one takes
    // the statement anyway.
    QString last = target ? QString() : m_lastDocument();
    switch (OpenedFiles::importTarget(target != nullptr, !last.isEmpty())) {
    case OpenedImportTarget::FrontDocument:
        break;
    case OpenedImportTarget::LastDocument: {
        Error error;
        target = m_documents.openDocument(last, &error);
        if (target)
            break;
        log::warning(
            QStringLiteral("Warning: the document \"%1\" did not open: %2").arg(last, error.localizedDescription()));
        // The target is still null here, so a last document that fails to open ends like having
        // none: the alert, then a null result.
        [[fallthrough]];
    }
    case OpenedImportTarget::Alert:
        // At start-up the splash panel, on top of every window, would hide the alert and stay up while it waits.
        if (const auto& hideSplash = m_documents.splashHider())
            hideSplash();
        SheetPresenter::current().runAlert(
            {QObject::tr("The file cannot be imported."),
             QObject::tr("To import a file, you must first create a document by choosing \"New\" from the File menu "
                         "or by opening an existing document."),
             {},
             Alert::Warning});
        return nullptr;
    }
    // The cast relies on showAssistant returning the import assistant it was handed.
    return static_cast<ImportWindowController*>(
        m_documents.showAssistant(target, makeImportAssistant(m_documents, target, {path}, format)));
}

bool DesktopFiles::listen(const QString& socketPath) {
    // The callback captures this object, which owns the hand-off. A second call destroys the
    // earlier hand-off before the new one starts to listen.
    m_handOff = std::make_unique<LocalHandOff>(OpenedFiles::MaxHandOffBytes,
                                               [this](const QByteArray& message) { received(message); });
    return m_handOff->listen(socketPath);
}

bool DesktopFiles::handOff(const QString& socketPath, const QStringList& paths) {
    return LocalHandOff::send(socketPath, OpenedFiles::encodeHandOff(paths));
}

void DesktopFiles::received(const QByteArray& message) {
    // A malformed message is dropped whole, while a well-formed one with some refused paths still
    // opens the accepted ones.
    const OpenedFiles::HandOff handOff = OpenedFiles::decodeHandOff(message);
    if (!handOff.wellFormed) {
        log::warning(QStringLiteral("Warning: a message from another start of the program is not a list of files; "
                                    "ignored."));
        return;
    }
    for (const QString& refused : handOff.refused)
        log::warning(QStringLiteral("Warning: \"%1\" handed over by another start is not opened.").arg(refused));
    // The files come later than the program's windows: take them once this turn is over.
    const QStringList accepted = handOff.accepted;
    // The list is captured by value because the decoded message is gone when the queued call runs.
    // Passing this object as the context drops the call if the object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, accepted] {
            guarded(
                [&] {
                    openFiles(accepted);
                    // The user started the program to see it: a start that opened nothing, or whose files
                    // opened no window, brings a window to the front.
                    if (accepted.isEmpty() || !hasVisibleWindow())
                        reopen();
                },
                "DesktopFiles::received");
        },
        Qt::QueuedConnection);
}

bool DesktopFiles::hasVisibleWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && WindowController::forWindow(window))
            return true;
    return false;
}

void DesktopFiles::reopen() {
    // A handler that has been set replaces the default entirely; the front document's window is
    // then not touched here.
    if (m_reopen) {
        m_reopen();
        return;
    }
    if (WindowController* main = m_documents.mainWindowController(frontDocument())) {
        main->window()->raise();
        main->window()->activateWindow();
    }
}

bool DesktopFiles::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent*>(event)->file();
        guarded([&] { openFiles({path}); }, "DesktopFiles::fileOpen");
        // The event counts as handled even if the file was not opened, so it goes no further.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wf
