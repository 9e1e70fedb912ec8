#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace wf {

// One upload started by a RemoteBackupService. It runs on the event loop; the document only reads it.
class RemoteBackupTransfer {
public:
    enum class State { Running, Finished, Failed };
    virtual ~RemoteBackupTransfer() = default;
    virtual qint64 bytesTransferred() const = 0;
    virtual qint64 contentLength() const = 0;
    // Where the file goes, in the service's own paths ("/Documents/Backups/Books.ledger").
    virtual QString uri() const = 0;
    virtual State state() const = 0;
    // Why a failed transfer failed.
    virtual Error error() const = 0;
};

// Where remote backups go: a member account with an online disk. Status codes are those of the backup errors:
// 1 valid, 103 network failure, 106 busy, others unknown. Paths are absolute within the service ("/a/b");
// a backend never lets one reach outside its own space.
class RemoteBackupService {
public:
    static inline const QString DiskService = QStringLiteral("iDisk");

    virtual ~RemoteBackupService() = default;

    // The installed service; one without an account until a backend is installed.
    static RemoteBackupService& shared();
    static std::unique_ptr<RemoteBackupService> install(std::unique_ptr<RemoteBackupService> service);

    // Whether the user has an account for the application.
    virtual bool hasAccount(const QString& applicationId) = 0;
    virtual void setApplicationName(const QString& name) { Q_UNUSED(name); }
    virtual int validateCredentials() = 0;
    // False when the request failed; otherwise the names of the services the account offers.
    virtual bool servicesAvailable(QStringList* services) = 0;
    virtual bool fileExists(const QString& path, bool* isDirectory) = 0;
    // 0 on success, otherwise the platform's error type.
    virtual int makeCollection(const QString& path) = 0;
    // Starts copying a local file; null when nothing was started.
    virtual std::shared_ptr<RemoteBackupTransfer> putLocalFile(const QString& localPath, const QString& path) = 0;
    // A failure told in this service's own words, what happened and what to do; null leaves the generic words.
    // For a status of validateCredentials (or 100: no disk service).
    virtual Error errorForStatus(int status) {
        Q_UNUSED(status);
        return {};
    }
    // For the error type of makeCollection on a path.
    virtual Error errorForFolder(const QString& path, int errorType) {
        Q_UNUSED(path);
        Q_UNUSED(errorType);
        return {};
    }
};

} // namespace wf
