/*
 * Hashes passwords for storage and checks typed ones against what was stored. Both directions pass
 * the text through the same normalising helper, so changing that helper would make existing
 * digests stop matching.
 */
#include "document/DocumentPassword.h"

#include "platform/core/Exception.h"

#include <sodium.h>

namespace wf {

namespace {

bool sodiumReady() {
    // sodium_init() gives 0 the first time and 1 when the library was already set up, so only a
    // negative result is a failure. The static runs it once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray normalised(const QString& password) { return password.normalized(QString::NormalizationForm_C).toUtf8(); }

} // namespace

QString DocumentPassword::digest(const QString& password) {
    if (password.isEmpty())
        return {};
    WF_ASSERT(sodiumReady());
    QByteArray text = normalised(password);
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, text.constData(), quint64(text.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wiped before the result is tested, so that the exception below cannot leave these bytes
    // behind.
    sodium_memzero(text.data(), size_t(text.size()));
    if (rc != 0)
        Exception::raise(ExceptionName::Generic, QStringLiteral("Unable to hash the password (out of memory)."));
    return QString::fromLatin1(out);
}

bool DocumentPassword::isDigest(const QString& stored) { return stored.startsWith(QLatin1String("$argon2id$")); }

bool DocumentPassword::verify(const QString& password, const QString& stored) {
    // A null password fails at once, while an empty one that is not null goes on to be compared.
    // An empty stored value matches nothing.
    if (password.isNull() || stored.isEmpty())
        return false;
    WF_ASSERT(sodiumReady());
    QByteArray text = normalised(password);
    bool ok;
    if (isDigest(stored)) {
        const QByteArray hash = stored.toLatin1();
        ok = crypto_pwhash_str_verify(hash.constData(), text.constData(), quint64(text.size())) == 0;
    } else {
        // An older document holds the password itself.
        const QByteArray plain = normalised(stored);
        // sodium_memcmp compares a single given length, so the sizes must be equal before it may
        // read both buffers.
        ok =
            plain.size() == text.size() && sodium_memcmp(plain.constData(), text.constData(), size_t(text.size())) == 0;
    }
    sodium_memzero(text.data(), size_t(text.size()));
    return ok;
}

} // namespace wf
