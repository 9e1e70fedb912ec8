#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/ApplicationWindows.h"
#include "app/Assistants.h"
#include "app/PaneMakers.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentMenuController.h"
#include "library/LibraryWindowSettings.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/UpdateChecker.h"
#include "register/ui/RegisterLibraryPane.h"

#include <QApplication>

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
    m_documentMenus.reset();
    m_documents.reset();
    m_delegate.reset();
}

int Application::run() {
    // The program's new documents are set up by the user before they show.
    m_documents->setShowsSetupAssistant(true);
    if (!guarded([this] { m_delegate->applicationDidFinishLaunching(); }, "applicationDidFinishLaunching"))
        return 1;
    return QApplication::exec();
}

} // namespace wf
