#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace wf {

// Opens pages in the user's browser and starts other programs. Programs start from their own file, with
// arguments as a list: no shell ever reads a path. Tests install their own workspace.
class Workspace {
public:
    virtual ~Workspace() = default;
    static Workspace& current();

    virtual bool openUrl(const QUrl& url);
    // Starts the program detached; false when the path is no program or it did not start.
    virtual bool launchApplication(const QString& path, const QStringList& arguments = {});

    // An existing regular file that may be executed.
    static bool isLaunchableApplication(const QString& path);
    // The first of the names found as a program on PATH, else empty.
    static QString findApplication(const QStringList& names);

private:
    friend class ScopedWorkspace;
    static Workspace* install(Workspace* workspace);
};

class ScopedWorkspace {
public:
    explicit ScopedWorkspace(Workspace& workspace) : m_previous(Workspace::install(&workspace)) {}
    ~ScopedWorkspace() { Workspace::install(m_previous); }
    ScopedWorkspace(const ScopedWorkspace&) = delete;
    ScopedWorkspace& operator=(const ScopedWorkspace&) = delete;

private:
    Workspace* m_previous;
};

} // namespace wf
