#pragma once

#include <memory>

namespace wf {

class ActionRouter;
class AppDelegate;
class DocumentController;
class DesktopFiles;
class DocumentMenuController;
class UpdateChecker;

// The program's objects for one run: the action router, the open documents and the delegate, wired together.
class Application {
public:
    Application();
    ~Application();

    ActionRouter& router() const { return *m_router; }
    DocumentController& documents() const { return *m_documents; }
    AppDelegate& delegate() const { return *m_delegate; }
    DocumentMenuController& documentMenus() const { return *m_documentMenus; }

    // The start-up road, then the event loop; answers the exit code.
    int run();

private:
    std::unique_ptr<UpdateChecker> m_updates;
    std::unique_ptr<ActionRouter> m_router;
    std::unique_ptr<DocumentController> m_documents;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<DocumentMenuController> m_documentMenus;
    std::unique_ptr<DesktopFiles> m_desktopFiles;
};

} // namespace wf
