#pragma once

#include <QString>
#include <functional>

namespace wf {

// The copy of a document's password in the user's keychain (the platform's secret store), filed under the
// service "Wrenfold" and the document's identifier, so that a protected document opens without asking.
class DocumentKeychain {
public:
    static inline const QString Service = QStringLiteral("Wrenfold");

    // The identifier is asked for at each use: the document makes it when first needed.
    explicit DocumentKeychain(std::function<QString()> identifier) : m_identifier(std::move(identifier)) {}

    // The copy; null when there is none or no keychain.
    QString password() const;
    // Asks the keychain: Success with the copy, ItemNotFound, or another SecretStore status when it did not answer.
    int find(QString* password) const;
    // Keeps the copy, or removes it for an empty password. False when the keychain did not take the copy (or did
    // not remove it): it did not answer or refused.
    bool set(const QString& password);

private:
    std::function<QString()> m_identifier;
};

} // namespace wf
