#pragma once

#include "document/ui/DocumentWindowController.h"
#include "platform/core/Error.h"
#include "platform/desktop/Responder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace wf {

class AccountingDocument;
class DocumentPasswordWindowController;
class DocumentResponder;
class DocumentWindowInteraction;
class DocumentWindowServices;
class ErrorRecoveryWindowController;
class VarnelDocument;

// The open documents: new, open, open recent, save, save as (choosing the kind), revert, close asking to save,
// save all. Each document gets its interaction, its link in the responder chain and its windows.
class DocumentController : public QObject, public Responder {
    Q_OBJECT
public:
    explicit DocumentController(QObject* parent = nullptr);
    ~DocumentController() override;

    // The application's link after the documents' (its delegate); set before documents open.
    void setApplicationResponder(Responder* responder) { m_applicationResponder = responder; }
    // Gives each document window its menu bar.
    void setWindowDecorator(DocumentWindowController::WindowDecorator decorator) { m_decorator = std::move(decorator); }
    // Makes each document's main window; without one a document gets the plain document window.
    using MainWindowFactory = std::function<std::unique_ptr<DocumentWindowController>(
        AccountingDocument* document, const DocumentWindowController::WindowDecorator& decorator)>;
    void setMainWindowFactory(MainWindowFactory factory) { m_mainWindowFactory = std::move(factory); }
    // The application's windows the documents ask for; not owned, may be null.
    DocumentWindowServices* windowServices() const { return m_windowServices; }
    void setWindowServices(DocumentWindowServices* services) { m_windowServices = services; }
    // Makes a document's import or export assistant for the action ("import:", "export:"); none: not offered.
    using AssistantFactory =
        std::function<std::unique_ptr<WindowController>(AccountingDocument* document, const QString& action)>;
    void setAssistantFactory(const QStringList& actions, AssistantFactory factory) {
        m_assistantActions = actions;
        m_assistantFactory = std::move(factory);
    }
    // Makes a new document's setup assistant; without one, a new document opens its main window at once.
    using SetupAssistantFactory = std::function<std::unique_ptr<WindowController>(AccountingDocument* document)>;
    void setSetupAssistantFactory(SetupAssistantFactory factory) { m_setupAssistantFactory = std::move(factory); }
    bool canShowAssistant(const QString& action) const;
    // A new assistant kept with the document, shown in front; closed with the document. Nothing of a locked
    // document shows before its password is given: its assistant waits, unloaded, behind the password window,
    // and shows once the password passes (null until then).
    WindowController* showAssistant(AccountingDocument* document, const QString& action);
    // An assistant made elsewhere (one given files from the desktop), kept and shown the same way.
    WindowController* showAssistant(AccountingDocument* document, std::unique_ptr<WindowController> assistant);
    const std::function<void()>& splashHider() const { return m_splashHider; }
    void setSplashHider(std::function<void()> hider) { m_splashHider = std::move(hider); }

    QList<AccountingDocument*> documents() const;
    AccountingDocument* documentForPath(const QString& path) const;
    // The window that stands for a file still being opened (its upgrade assistant), brought to the front when
    // the file is opened again meanwhile.
    void setOpeningWindow(const QString& path, QWidget* window);
    AccountingDocument* documentForWindow(const QWidget* window) const;
    DocumentWindowController* mainWindowController(AccountingDocument* document) const;
    // The document's link of the responder chain, which follows each of its windows; null for no document.
    Responder* documentResponder(const AccountingDocument* document) const;

    // A new untitled document with its window.
    AccountingDocument* openUntitledDocumentAndDisplay();
    // The document of the file, already open or read now, with its windows; null with *error when it fails. A
    // previous-generation file shows its import window instead: null with no error.
    AccountingDocument* openDocument(const QString& path, Error* error);

    // False when nothing was saved (failed or cancelled).
    bool saveDocument(AccountingDocument* document);
    bool saveDocumentAs(AccountingDocument* document);
    bool revertDocument(AccountingDocument* document);
    // Asks to save an edited document first; done(true) once it is closed, done(false) when the user cancels.
    void closeDocument(AccountingDocument* document, std::function<void(bool closed)> done);
    // Saves every edited document; false when one failed or was cancelled.
    bool saveAllDocuments();

    // The three kinds a document can be saved as: name filter and type name, binary first.
    static QStringList saveNameFilters();
    static QString typeNameForNameFilter(const QString& filter);

    // Called by the documents' interaction.
    void showMainWindow(AccountingDocument* document);
    // The window asking a locked document's password; a right one opens the main window, Cancel closes.
    void showPasswordVerification(AccountingDocument* document);
    // The sheet setting or clearing the password, on the document's window.
    void showDocumentPassword(AccountingDocument* document);
    void finishSetupLater(AccountingDocument* document);
    // A new document's setup assistant, when the program shows it; else the main window at once.
    void showSetupAssistant(AccountingDocument* document);
    // The document's one error finder, searching the document, or listing the error when one is given.
    ErrorRecoveryWindowController* showErrorFinder(AccountingDocument* document, const Error* error);
    // A file of the program's previous generation (no store claims it; a typed stream with a KXContent root).
    static bool isPreviousGenerationFile(const QString& path);
    // Its window, explaining the import; null when the file is none.
    VarnelDocument* showPreviousGenerationDocument(const QString& path);
    // A new untitled book filled from the file, shown in its main window; on failure nothing is left and
    // *error says why.
    AccountingDocument* importPreviousGenerationDocument(const QString& path, Error* error);
    bool showsSetupAssistant() const { return m_showsSetupAssistant; }
    void setShowsSetupAssistant(bool shows) { m_showsSetupAssistant = shows; }
    void documentDidChange(AccountingDocument* document);

signals:
    void documentOpened(AccountingDocument* document);
    void documentClosed(AccountingDocument* document);

private:
    struct Entry;
    // A file being read, not yet a document here.
    struct Opening {
        QString path;
        QPointer<QWidget> window;
    };
    Entry* entryFor(const AccountingDocument* document) const;
    Opening* openingForPath(const QString& path) const;
    AccountingDocument* adopt(std::unique_ptr<AccountingDocument> document,
                              std::unique_ptr<DocumentWindowInteraction> interaction);
    void presentError(const Error& error, AccountingDocument* document);
    // Closes the document and its windows without a question.
    void discardDocument(AccountingDocument* document);
    // The windows kept with a reverted document let go of the objects the revert replaced.
    void documentDidRevert(AccountingDocument* document);
    // A reverted book that none of the passwords given here opens asks for its own.
    void askPasswordOfRevertedFile(AccountingDocument* document);
    QWidget* windowFor(AccountingDocument* document) const;
    // A new main window's frame: its stored one kept on screen, or cascaded from the windows already open.
    void placeNewWindow(DocumentWindowController& controller);

    std::vector<std::unique_ptr<Entry>> m_entries;
    Responder* m_applicationResponder = nullptr;
    DocumentWindowController::WindowDecorator m_decorator;
    MainWindowFactory m_mainWindowFactory;
    AssistantFactory m_assistantFactory;
    SetupAssistantFactory m_setupAssistantFactory;
    QStringList m_assistantActions;
    std::function<void()> m_splashHider;
    DocumentWindowServices* m_windowServices = nullptr;
    bool m_showsSetupAssistant = false;
    std::vector<std::unique_ptr<VarnelDocument>> m_previousGeneration;
    std::vector<std::unique_ptr<Opening>> m_opening;
};

} // namespace wf
