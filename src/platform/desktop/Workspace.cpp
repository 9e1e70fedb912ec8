/*
 * Opens URLs and starts programs through Qt, behind one replaceable workspace. Callers go through
 * current(), which prefers an installed workspace to the built-in one.
 */
#include "platform/desktop/Workspace.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace wf {

namespace {
// Not owned: whoever installs a workspace must keep it alive until it is replaced.
Workspace*& installed() {
    static Workspace* workspace = nullptr;
    return workspace;
}
} // namespace

Workspace& Workspace::current() {
    static Workspace standard;
    return installed() ? *installed() : standard;
}

// Hands back the previous workspace so that ScopedWorkspace can restore it, which lets scopes
// nest. Null brings back the standard one.
Workspace* Workspace::install(Workspace* workspace) { return std::exchange(installed(), workspace); }

bool Workspace::openUrl(const QUrl& url) { return url.isValid() && QDesktopServices::openUrl(url); }

bool Workspace::launchApplication(const QString& path, const QStringList& arguments) {
    if (!isLaunchableApplication(path))
        return false;
    // The program itself, never "sh -c": a name with blanks, quotes or semicolons is only a name.
    return QProcess::startDetached(QFileInfo(path).absoluteFilePath(), arguments);
}

bool Workspace::isLaunchableApplication(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

// Order is preference: an earlier name wins wherever on PATH it lies.
QString Workspace::findApplication(const QStringList& names) {
    for (const QString& name : names) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace wf
