#include "platform/desktop/FolderBackupService.h"

#include "platform/core/UserDefaults.h"
#include "platform/desktop/FolderBackupTransfer.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace wf {

FolderBackupService::FolderBackupService(std::optional<QString> folder) : m_folder(std::move(folder)) {}

QString FolderBackupService::folder() const {
    if (m_folder)
        return *m_folder;
    const QVariant value = UserDefaults::standard().objectForKey(FolderKey);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool FolderBackupService::hasAccount(const QString&) { return !folder().isEmpty(); }

int FolderBackupService::validateCredentials() {
    const QFileInfo info(folder());
    if (folder().isEmpty() || !info.isDir())
        return 103;
    return ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) == 0 ? 1 : 106;
}

bool FolderBackupService::servicesAvailable(QStringList* services) {
    if (validateCredentials() != 1)
        return false;
    if (services)
        *services = {DiskService};
    return true;
}

std::optional<QString> FolderBackupService::localPath(const QString& path) const {
    const QString root = QFileInfo(folder()).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    QString local = root;
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".") || component == QLatin1String("..") || component.contains(QChar(0)))
            return std::nullopt;
        local += QLatin1Char('/') + component;
        // What exists of the path, links resolved, stays inside the folder.
        const QFileInfo info(local);
        if (info.exists() || info.isSymLink()) {
            const QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty() || (canonical != root && !canonical.startsWith(root + QLatin1Char('/'))))
                return std::nullopt;
        }
    }
    return local;
}

bool FolderBackupService::fileExists(const QString& path, bool* isDirectory) {
    const std::optional<QString> local = localPath(path);
    const QFileInfo info(local.value_or(QString()));
    const bool exists = local && info.exists();
    if (isDirectory)
        *isDirectory = exists && info.isDir();
    return exists;
}

int FolderBackupService::makeCollection(const QString& path) {
    const std::optional<QString> local = localPath(path);
    if (!local)
        return EACCES;
    if (!QDir().mkpath(*local))
        return errno ? errno : EIO;
    // Made: check again now that every component exists.
    return localPath(path) ? 0 : EACCES;
}

std::shared_ptr<RemoteBackupTransfer> FolderBackupService::putLocalFile(const QString& localFile, const QString& path) {
    const std::optional<QString> target = localPath(path);
    if (!target || QFileInfo(*target).isSymLink() || QFileInfo(*target).isDir())
        return {};
    return std::make_shared<FolderBackupTransfer>(localFile, *target, path, ChunkSize);
}

} // namespace wf
