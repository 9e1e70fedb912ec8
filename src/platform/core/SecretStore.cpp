/*
 * Holds the process-wide keyring store behind shared(), starting with one that answers
 * NotAvailable to each request until install() supplies a backend.
 */
#include "platform/core/SecretStore.h"

namespace wf {

namespace {

class UnavailableSecretStore : public SecretStore {
public:
    bool isAvailable() const override { return false; }
    int findPassword(const QString&, const QString&, QByteArray*) override { return NotAvailable; }
    int addPassword(const QString&, const QString&, const QByteArray&) override { return NotAvailable; }
    int modifyPassword(const QString&, const QString&, const QByteArray&) override { return NotAvailable; }
    int deletePassword(const QString&, const QString&) override { return NotAvailable; }
};

// Built on first use, so shared() works before any install() call.
std::unique_ptr<SecretStore>& installed() {
    static std::unique_ptr<SecretStore> store = std::make_unique<UnavailableSecretStore>();
    return store;
}

} // namespace

SecretStore& SecretStore::shared() { return *installed(); }

std::unique_ptr<SecretStore> SecretStore::install(std::unique_ptr<SecretStore> store) {
    // Ownership of the old store moves to the caller, and the slot is null until the next line
    // refills it; shared() must not run in between.
    std::unique_ptr<SecretStore> previous = std::move(installed());
    installed() = store ? std::move(store) : std::make_unique<UnavailableSecretStore>();
    return previous;
}

} // namespace wf
