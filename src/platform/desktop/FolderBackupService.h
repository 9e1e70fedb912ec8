#pragma once

#include "platform/core/RemoteBackupService.h"

#include <QString>
#include <optional>

namespace wf {

// Remote backups into a folder the user chose ("RemoteBackupFolder"), which may be a mounted network share.
// The folder is the account: none chosen, no account; missing, a network failure (103); not writable, busy
// (106). Service paths are taken inside the folder only: ".", ".." and NUL never make a component, and a
// path whose existing part leads outside the folder through a link is refused.
class FolderBackupService : public RemoteBackupService {
public:
    static inline const QString FolderKey = QStringLiteral("RemoteBackupFolder");
    // Bytes copied per turn of the event loop.
    static constexpr qint64 ChunkSize = 256 * 1024;

    // The folder from the user defaults, unless one is given.
    explicit FolderBackupService(std::optional<QString> folder = std::nullopt);

    bool hasAccount(const QString& applicationId) override;
    int validateCredentials() override;
    bool servicesAvailable(QStringList* services) override;
    bool fileExists(const QString& path, bool* isDirectory) override;
    int makeCollection(const QString& path) override;
    std::shared_ptr<RemoteBackupTransfer> putLocalFile(const QString& localPath, const QString& path) override;
    Error errorForStatus(int status) override;
    Error errorForFolder(const QString& path, int errorType) override;

    // What went wrong with a backup folder, from how the folder is now and the system's error number: missing
    // (103), full, or not writable (106), each with what to do.
    static Error folderError(const QString& folder, int errorNumber = 0, qint64 bytesNeeded = 1);

    // The local path of a service path; nothing when it would leave the folder.
    std::optional<QString> localPath(const QString& path) const;

private:
    QString folder() const;
    std::optional<QString> m_folder;
};

} // namespace wf
