#pragma once

#include <QString>
#include <QVariantMap>

namespace wf {

// The domains of the program's errors, each spelt once.
namespace ErrorDomain {
inline const QString Cocoa = QStringLiteral("NSCocoaErrorDomain");
inline const QString OSStatus = QStringLiteral("NSOSStatusErrorDomain");
inline const QString AccountingValidation = QStringLiteral("AccountingValidationErrorDomain");
inline const QString TypedStream = QStringLiteral("TypedStreamErrorDomain");
inline const QString ReportTemplate = QStringLiteral("WFReportTemplateErrorDomain");
// The program's own failures: a backup that could not be made, a fetch or a balance that threw.
inline const QString Program = QStringLiteral("Wrenfold");
} // namespace ErrorDomain

// User-info keys an Error may carry.
namespace ErrorKey {
inline const QString LocalizedDescription = QStringLiteral("NSLocalizedDescription");
inline const QString LocalizedFailureReason = QStringLiteral("NSLocalizedFailureReason");
inline const QString LocalizedRecoverySuggestion = QStringLiteral("NSLocalizedRecoverySuggestion");
inline const QString LocalizedRecoveryOptions = QStringLiteral("NSLocalizedRecoveryOptions");
inline const QString FilePath = QStringLiteral("NSFilePath");
inline const QString Underlying = QStringLiteral("NSUnderlyingError");
inline const QString DetailedErrors = QStringLiteral("NSDetailedErrors");
inline const QString ValidationObject = QStringLiteral("NSValidationErrorObject");
inline const QString ValidationKey = QStringLiteral("NSValidationErrorKey");
inline const QString ValidationValue = QStringLiteral("NSValidationErrorValue");
} // namespace ErrorKey

// A recoverable failure, returned beside a result. A default-constructed Error means "no error".
struct Error {
    QString domain;
    int code = 0;
    QVariantMap userInfo;

    Error() = default;
    Error(QString domain, int code, QVariantMap userInfo = {})
        : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)) {}
    static Error withDescription(const QString& domain, int code, const QString& description) {
        return Error(domain, code, {{ErrorKey::LocalizedDescription, description}});
    }

    bool isNull() const { return domain.isEmpty() && code == 0; }
    explicit operator bool() const { return !isNull(); }
    QString localizedDescription() const {
        const QString d = userInfo.value(ErrorKey::LocalizedDescription).toString();
        return d.isEmpty() ? QStringLiteral("The operation couldn't be completed. (%1 error %2.)")
                                 .arg(domain, QString::number(code))
                           : d;
    }
    bool operator==(const Error& o) const { return domain == o.domain && code == o.code && userInfo == o.userInfo; }
};

// Sets *out when out is not null; convenience for the "error out-parameter" style.
inline void setError(Error* out, const Error& e) {
    if (out)
        *out = e;
}

} // namespace wf
