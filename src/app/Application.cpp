/*
 * Builds the program's long-lived objects, wires them together and settles at start whether this
 * process runs on or hands its files to a copy already listening. run() turns the command line
 * into file paths and passes them to start(), whose answer steers the rest: an exit code ends the
 * process, no answer leads into the event loop. The objects point at each other through references
 * and callbacks, so the order in which they are made and taken down matters.
 */
#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/ApplicationWindows.h"
#include "app/DesktopFiles.h"
#include "app/ProgramWiring.h"
#include "app/handoff/HandOffPlace.h"
#include "chequeeditor/ui/ChequeEditors.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentMenuController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/UpdateChecker.h"
#include "translators/OpenedFiles.h"

#include <QApplication>
#include <QDir>

namespace wf {

// The delegate takes references to the three objects made in the initialiser list, and the
// document menus fill menus the delegate has built, so the order of construction is fixed.
Application::Application()
    : m_updates(std::make_unique<UpdateChecker>()), m_router(std::make_unique<ActionRouter>()),
      m_documents(std::make_unique<DocumentController>()) {
    m_delegate = std::make_unique<AppDelegate>(*m_documents, *m_router, *m_updates);
    wireProgram(*m_documents, *m_router);
    m_documents->setNextResponder(m_delegate.get());
    m_documents->setWindowDecorator([this](QMainWindow* window) { m_delegate->installMenuBar(window); });
    m_documents->setWindowServices(&m_delegate->windows());
    m_delegate->windows().chequeEditors().setWindowDecorator(
        [this](QMainWindow* window) { m_delegate->installMenuBar(window); });
    m_documents->setSplashHider([this] { m_delegate->hideSplashWindow(); });
    m_documentMenus = std::make_unique<DocumentMenuController>(
        *m_documents, *m_router,
        DocumentMenuOutlets{m_delegate->goToAccountMenu(), m_delegate->transferToAccountMenu(),
                            m_delegate->trackAsIncomeMenu(), m_delegate->trackAsExpenseMenu(),
                            m_delegate->focusOnDateRangeMenu(), m_delegate->editChequeTemplatesMenu()});
}

Application::~Application() {
    // Documents and their windows go before the menus they show.
    m_desktopFiles.reset();
    // The delegate holds references to the documents, which are gone by the time it is destroyed,
    // so code added to its destruction can no longer use them. The router and the update checker
    // go after this body, with the members.
    m_documentMenus.reset();
    m_documents.reset();
    m_delegate.reset();
}

int Application::run() {
    // The first argument is the program itself. Relative paths are resolved here because a running
    // copy that receives them may have another working directory.
    const QStringList files = OpenedFiles::absolutePaths(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (const std::optional<int> handedOver = start(HandOffPlace::find(HandOffPlace::Environment::current()), files))
        return *handedOver;
    return QApplication::exec();
}

std::optional<int> Application::start(const HandOffPlace& place, const QStringList& files) {
    // The program outlives its last window, as a document program does; a later start shows one again.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The program's new documents are set up by the user before they show.
    m_documents->setShowsSetupAssistant(true);
    // One program per user and desktop login: a later start hands its files to the one running. A start that
    // cannot goes on alone and shows its own window.
    const HandOffPlace::SocketState socket = place.socketState();
    if (socket == HandOffPlace::SocketState::Own && DesktopFiles::handOff(place.socketPath(), files))
        return 0;
    m_desktopFiles = std::make_unique<DesktopFiles>(*m_documents);
    m_desktopFiles->setReopen([this] { m_delegate->applicationShouldHandleReopen(); });
    // Only a usable place without a foreign socket is listened at, which includes an own socket
    // whose hand-off has just failed. Each problem costs a warning and the launch goes on.
    if (!place.isUsable())
        log::warning(
            QStringLiteral("Warning: later starts of the program cannot find this one: %1.").arg(place.problem()));
    else if (socket == HandOffPlace::SocketState::Foreign)
        log::warning(QStringLiteral("Warning: \"%1\" is not a socket of this user; later starts of the program "
                                    "cannot find this one.")
                         .arg(place.socketPath()));
    else if (!m_desktopFiles->listen(place.socketPath()))
        log::warning(QStringLiteral("Warning: later starts of the program cannot find this one: \"%1\" cannot be "
                                    "listened at.")
                         .arg(place.socketPath()));
    // Only stored here, so the list is captured by value. If none of the files opens and no
    // document is open, the answer is false and the start-up opens a document itself.
    if (!files.isEmpty())
        m_delegate->setLaunchFilesOpener([this, files] {
            m_desktopFiles->openFiles(files);
            return !m_documents->documents().isEmpty();
        });
    // A launch that fails gives exit code 1, and run() then returns without entering the event
    // loop.
    if (!guarded([this] { m_delegate->applicationDidFinishLaunching(); }, "applicationDidFinishLaunching"))
        return 1;
    return std::nullopt;
}

} // namespace wf
