#pragma once

#include <QString>

namespace wf {

// The stored form of a document's password: an Argon2id string of the NFC-normalised text, so the same
// password typed in composed or decomposed form passes. It gates opening the document in this program; it does
// not encrypt the file. Values of earlier releases hold the password itself and are still accepted.
class DocumentPassword {
public:
    // A new salted digest (libsodium's "$argon2id$..." string); empty for an empty password.
    static QString digest(const QString& password);
    // Whether the stored value is a digest (as opposed to an older plain password).
    static bool isDigest(const QString& stored);
    // Checks password against stored, a digest or an older plain value (compared in constant time).
    static bool verify(const QString& password, const QString& stored);
};

} // namespace wf
