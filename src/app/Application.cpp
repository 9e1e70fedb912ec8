#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/ApplicationWindows.h"
#include "app/Assistants.h"
#include "app/DesktopFiles.h"
#include "app/PaneMakers.h"
#include "app/handoff/LocalHandOff.h"
#include "chequeeditor/ui/ChequeEditors.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentMenuController.h"
#include "library/LibraryWindowSettings.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/UpdateChecker.h"
#include "register/ui/RegisterLibraryPane.h"
#include "translators/OpenedFiles.h"

#include <QApplication>
#include <QDir>

namespace wf {

Application::Application()
    : m_updates(std::make_unique<UpdateChecker>()), m_router(std::make_unique<ActionRouter>()),
      m_documents(std::make_unique<DocumentController>()) {
    registerPaneMakers();
    m_delegate = std::make_unique<AppDelegate>(*m_documents, *m_router, *m_updates);
    wireMainWindows(*m_documents, *m_router);
    m_documents->setNextResponder(m_delegate.get());
    m_documents->setWindowDecorator([this](QMainWindow* window) { m_delegate->installMenuBar(window); });
    m_documents->setWindowServices(&m_delegate->windows());
    m_delegate->windows().chequeEditors().setWindowDecorator(
        [this](QMainWindow* window) { m_delegate->installMenuBar(window); });
    m_documents->setSplashHider([this] { m_delegate->hideSplashWindow(); });
    wireAssistants(*m_documents);
    LibraryWindowSettings::registerDefaults();
    m_documentMenus = std::make_unique<DocumentMenuController>(
        *m_documents, *m_router,
        DocumentMenuOutlets{m_delegate->goToAccountMenu(), m_delegate->transferToAccountMenu(),
                            m_delegate->trackAsIncomeMenu(), m_delegate->trackAsExpenseMenu(),
                            m_delegate->focusOnDateRangeMenu(), m_delegate->editChequeTemplatesMenu()});
}

Application::~Application() {
    // Documents and their windows go before the menus they show.
    m_desktopFiles.reset();
    m_documentMenus.reset();
    m_documents.reset();
    m_delegate.reset();
}

int Application::run() {
    // The program's new documents are set up by the user before they show.
    m_documents->setShowsSetupAssistant(true);
    // One book, one process: a later start hands its files to the program already running.
    const QStringList files = OpenedFiles::absolutePaths(QCoreApplication::arguments().mid(1), QDir::currentPath());
    const QString serverName = LocalHandOff::userServerName();
    if (DesktopFiles::handOff(serverName, files))
        return 0;
    m_desktopFiles = std::make_unique<DesktopFiles>(*m_documents);
    m_desktopFiles->listen(serverName);
    if (!files.isEmpty())
        m_delegate->setLaunchFilesOpener([this, files] {
            m_desktopFiles->openFiles(files);
            return !m_documents->documents().isEmpty();
        });
    if (!guarded([this] { m_delegate->applicationDidFinishLaunching(); }, "applicationDidFinishLaunching"))
        return 1;
    return QApplication::exec();
}

} // namespace wf
