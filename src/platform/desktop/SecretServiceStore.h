#pragma once

#include "platform/core/SecretStore.h"

namespace wf {

// The desktop keyring through the Secret Service (libsecret): one item per service and account. Without a
// session bus, or with no service answering on it, every call answers NotAvailable: there is no keychain, and
// nothing is kept anywhere else.
class SecretServiceStore : public SecretStore {
public:
    bool isAvailable() const override;
    int findPassword(const QString& service, const QString& account, QByteArray* data) override;
    int addPassword(const QString& service, const QString& account, const QByteArray& data) override;
    int modifyPassword(const QString& service, const QString& account, const QByteArray& data) override;
    int deletePassword(const QString& service, const QString& account) override;

    // Whether a session bus is there to ask at all.
    static bool hasSessionBus();

private:
    int store(const QString& service, const QString& account, const QByteArray& data);
};

} // namespace wf
