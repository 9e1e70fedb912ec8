#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace wf {

// The user's keyring: generic-password items named by a service and an account. Every call answers a status:
// Success, ItemNotFound, or another code (the keyring refused or is not there). A platform without a keyring
// answers NotAvailable to everything, and callers then keep no copy of the secret anywhere else.
class SecretStore {
public:
    enum Status : int {
        Success = 0,
        ItemNotFound = -25300,
        NotAvailable = -25291,
        Failed = -25293,
    };

    virtual ~SecretStore() = default;

    // The installed store; one that answers NotAvailable until a backend is installed.
    static SecretStore& shared();
    // Installs a store (null puts the unavailable one back) and answers the one it replaces.
    static std::unique_ptr<SecretStore> install(std::unique_ptr<SecretStore> store);

    virtual bool isAvailable() const = 0;
    virtual int findPassword(const QString& service, const QString& account, QByteArray* data) = 0;
    virtual int addPassword(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual int modifyPassword(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual int deletePassword(const QString& service, const QString& account) = 0;
};

} // namespace wf
