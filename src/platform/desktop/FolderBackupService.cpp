/*
 * Uses a plain folder as the destination for backups and answers each question from the folder's
 * state at that moment. Service paths pass through localPath before fileExists, makeCollection or
 * putLocalFile use them on disk. putLocalFile only prepares the copy; the transfer it returns does
 * the work in chunks and comes back to folderError to describe a failed write.
 */
#include "platform/desktop/FolderBackupService.h"

#include "platform/core/UserDefaults.h"
#include "platform/desktop/FolderBackupTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cstring>

#include <cerrno>
#include <unistd.h>

namespace wf {

FolderBackupService::FolderBackupService(std::optional<QString> folder) : m_folder(std::move(folder)) {}

QString FolderBackupService::folder() const {
    if (m_folder)
        return *m_folder;
    // Read again on each call, so a newly chosen folder counts at once. A stored value that is no
    // string counts as no folder.
    const QVariant value = UserDefaults::standard().objectForKey(FolderKey);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool FolderBackupService::hasAccount(const QString&) { return !folder().isEmpty(); }

int FolderBackupService::validateCredentials() {
    const QFileInfo info(folder());
    if (folder().isEmpty() || !info.isDir())
        return 103;
    // Making a file in a directory needs both write and search permission on it, hence the two
    // flags.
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
    // The canonical path is empty for a folder that does not exist, so no service path can be
    // resolved then.
    const QString root = QFileInfo(folder()).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    QString local = root;
    // Empty parts are skipped: with the root /mnt/b, the path "/a//c.txt" gives /mnt/b/a/c.txt,
    // and "/" gives the root itself.
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".") || component == QLatin1String("..") || component.contains(QChar(0)))
            return std::nullopt;
        local += QLatin1Char('/') + component;
        // What exists of the path, links resolved, stays inside the folder.
        const QFileInfo info(local);
        // exists() follows links and is false for one whose target is missing, so isSymLink() is
        // asked as well. Such a link has an empty canonical path and is refused below.
        if (info.exists() || info.isSymLink()) {
            const QString canonical = info.canonicalFilePath();
            // The slash after the root matters: /mnt/backup begins with /mnt/b but does not lie
            // inside it.
            if (canonical.isEmpty() || (canonical != root && !canonical.startsWith(root + QLatin1Char('/'))))
                return std::nullopt;
        }
    }
    // Components that do not exist yet are accepted, so the path of a file still to be written is
    // returned too. Links inside the folder stay in the result unresolved.
    return local;
}

bool FolderBackupService::fileExists(const QString& path, bool* isDirectory) {
    const std::optional<QString> local = localPath(path);
    const QFileInfo info(local.value_or(QString()));
    // A refused path is reported as not existing, the same as a missing file.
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
    // localPath allows links that stay inside the folder, but the target itself may be neither a
    // link nor a directory. The refusal is an empty pointer, not a transfer in the failed state.
    if (!target || QFileInfo(*target).isSymLink() || QFileInfo(*target).isDir())
        return {};
    return std::make_shared<FolderBackupTransfer>(localFile, *target, path, ChunkSize);
}

// Only 106 brings an error number along; for other statuses the present state of the folder alone
// selects the message. A 106 on a full disk is still told as full, because folderError tests for
// that before permissions.
Error FolderBackupService::errorForStatus(int status) { return folderError(folder(), status == 106 ? EACCES : 0); }

Error FolderBackupService::errorForFolder(const QString&, int errorType) { return folderError(folder(), errorType); }

Error FolderBackupService::folderError(const QString& folder, int errorNumber, qint64 bytesNeeded) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("FolderBackupService", text); };
    const QString shown = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder);
    const QStorageInfo storage(folder);
    int code = 106;
    QString what;
    QString todo;
    // The order of the cases decides the message: a missing folder comes first, then lack of
    // space, then permissions. Space is also measured, not only taken from the error number: with
    // 300000 bytes needed and 200000 free, the disk counts as full even for error 0. At least one
    // byte is required, so a disk with nothing free is full whatever is left to copy.
    if (folder.isEmpty() || !info.isDir()) {
        code = 103;
        what = tr("The backup folder \"%1\" cannot be found.");
        todo = tr("Connect the disk or network share that holds it, or choose another backup folder in Wrenfold's "
                  "Preferences.");
    } else if (errorNumber == ENOSPC || errorNumber == EDQUOT ||
               (storage.isValid() && storage.bytesAvailable() >= 0 &&
                storage.bytesAvailable() < std::max<qint64>(bytesNeeded, 1))) {
        what = tr("The disk that holds the backup folder \"%1\" is full.");
        todo = tr("Make room on that disk, or choose another backup folder in Wrenfold's Preferences.");
    } else if (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS ||
               ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) != 0) {
        what = tr("Wrenfold cannot write into the backup folder \"%1\".");
        todo = tr("Allow writing to the folder in its permissions (in the file manager: Properties, Permissions), "
                  "or choose another backup folder in Wrenfold's Preferences.");
    } else {
        what = tr("The document could not be copied into the backup folder \"%1\".");
        // The system's own text is put in front only when there is an error number; 0 stands for
        // none known.
        todo =
            (errorNumber > 0 ? QString::fromLocal8Bit(std::strerror(errorNumber)) + QStringLiteral(". ") : QString()) +
            tr("Try again, or choose another backup folder in Wrenfold's Preferences.");
    }
    return Error(ErrorDomain::Program, code,
                 {{ErrorKey::LocalizedDescription, what.arg(shown)}, {ErrorKey::LocalizedRecoverySuggestion, todo}});
}

} // namespace wf
