/*
 * Builds the errors of stores and models through one helper, which puts the full sentence, the
 * bare reason and the path into the error's user info. Keeping the reason apart lets reason() hand
 * it back without the sentence around it.
 */
#include "platform/store/StoreError.h"

#include <QDir>

namespace wf {

namespace {
Error make(const QString& path, int code, const QString& description, const QString& reason) {
    return Error(ErrorDomain::Cocoa, code,
                 {{ErrorKey::LocalizedDescription, description},
                  {ErrorKey::LocalizedFailureReason, reason},
                  {ErrorKey::FilePath, path}});
}
} // namespace

Error StoreError::readError(const QString& path, int code, const QString& reason) {
    // Both arguments go in at once, so a path that itself contains "%2" is left alone. The
    // sentence adds the full stop, so reasons come without one.
    return make(
        path, code,
        QStringLiteral("The store file \"%1\" could not be read: %2.").arg(QDir::toNativeSeparators(path), reason),
        reason);
}

Error StoreError::writeError(const QString& path, int code, const QString& reason) {
    return make(
        path, code,
        QStringLiteral("The store file \"%1\" could not be saved: %2.").arg(QDir::toNativeSeparators(path), reason),
        reason);
}

Error StoreError::changedFileError(const QString& path) {
    return writeError(path, FileChangedSinceRead,
                      QStringLiteral("the file was changed by another program since it was opened or last saved"));
}

Error StoreError::modelError(const QString& path, const QString& reason) {
    return make(path, InvalidModel, QStringLiteral("The object model \"%1\" is invalid: %2.").arg(path, reason),
                reason);
}

QString StoreError::reason(const Error& error) {
    // An error without a reason gives an empty string.
    return error.userInfo.value(ErrorKey::LocalizedFailureReason).toString();
}

} // namespace wf
