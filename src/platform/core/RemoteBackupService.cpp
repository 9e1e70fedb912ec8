/*
 * Keeps one process-wide backup service that callers reach through shared() and a backend replaces
 * through install(), starting with a fallback that has no account and refuses every operation.
 */
#include "platform/core/RemoteBackupService.h"

namespace wf {

namespace {

class NoRemoteBackupService : public RemoteBackupService {
public:
    bool hasAccount(const QString&) override { return false; }
    int validateCredentials() override { return 103; }
    bool servicesAvailable(QStringList*) override { return false; }
    bool fileExists(const QString&, bool*) override { return false; }
    int makeCollection(const QString&) override { return 103; }
    std::shared_ptr<RemoteBackupTransfer> putLocalFile(const QString&, const QString&) override { return {}; }
};

std::unique_ptr<RemoteBackupService>& installed() {
    static std::unique_ptr<RemoteBackupService> service = std::make_unique<NoRemoteBackupService>();
    return service;
}

} // namespace

RemoteBackupService& RemoteBackupService::shared() { return *installed(); }

// Null brings the fallback back, so the slot is never left empty and shared() can dereference it.
// The caller owns the returned service; references obtained from shared() earlier die with it.
std::unique_ptr<RemoteBackupService> RemoteBackupService::install(std::unique_ptr<RemoteBackupService> service) {
    std::unique_ptr<RemoteBackupService> previous = std::move(installed());
    installed() = service ? std::move(service) : std::make_unique<NoRemoteBackupService>();
    return previous;
}

} // namespace wf
