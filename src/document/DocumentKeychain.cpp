/*
 * Looks up, writes and removes one password in the secret store, asking for the identifier anew in
 * each call.
 */
#include "document/DocumentKeychain.h"

#include "platform/core/SecretStore.h"

namespace wf {

QString DocumentKeychain::password() const {
    QString password;
    find(&password);
    return password;
}

int DocumentKeychain::find(QString* password) const {
    QByteArray data;
    // A failed lookup leaves the caller's string untouched, so password() then returns its null
    // string.
    const int status = SecretStore::shared().findPassword(Service, m_identifier(), &data);
    if (status == SecretStore::Success && password)
        *password = QString::fromUtf8(data);
    return status;
}

bool DocumentKeychain::set(const QString& password) {
    SecretStore& store = SecretStore::shared();
    const QString account = m_identifier();
    QByteArray existing;
    const int found = store.findPassword(Service, account, &existing);
    if (password.isEmpty()) {
        if (found == SecretStore::Success)
            return store.deletePassword(Service, account) == SecretStore::Success;
        return true;
    }
    const QByteArray data = password.toUtf8();
    // The earlier lookup chooses between adding and modifying; a status that is neither found nor
    // not found writes nothing and gives false.
    if (found == SecretStore::ItemNotFound)
        return store.addPassword(Service, account, data) == SecretStore::Success;
    if (found == SecretStore::Success)
        return store.modifyPassword(Service, account, data) == SecretStore::Success;
    return false;
}

} // namespace wf
