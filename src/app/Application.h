#pragma once

#include <QStringList>

#include <memory>
#include <optional>

namespace wf {

class ActionRouter;
class AppDelegate;
class DocumentController;
class DesktopFiles;
class DocumentMenuController;
class HandOffPlace;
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
    // A start of the program given the files to open: handed over to the copy of this user's desktop login
    // that listens at the place (answering the exit code, 0), or else the start-up road, which shows a window,
    // and the place taken for later starts (answering nothing).
    std::optional<int> start(const HandOffPlace& place, const QStringList& files);
    DesktopFiles* desktopFiles() const { return m_desktopFiles.get(); }

private:
    std::unique_ptr<UpdateChecker> m_updates;
    std::unique_ptr<ActionRouter> m_router;
    std::unique_ptr<DocumentController> m_documents;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<DocumentMenuController> m_documentMenus;
    std::unique_ptr<DesktopFiles> m_desktopFiles;
};

} // namespace wf
