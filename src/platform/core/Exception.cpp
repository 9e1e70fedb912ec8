/*
 * Composes the message once, at construction, and throws by value: raise for named conditions,
 * assertionFailed for a WF_ASSERT that does not hold.
 */
#include "platform/core/Exception.h"

namespace wf {

// The message reads m_name and m_reason, because the parameters have been moved from by then.
Exception::Exception(QString name, QString reason, QVariantMap userInfo)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo)),
      m_what((m_name + QStringLiteral(": ") + m_reason).toStdString()) {}

void Exception::raise(const QString& name, const QString& reason, const QVariantMap& userInfo) {
    throw Exception(name, reason, userInfo);
}

void assertionFailed(const char* condition, const char* file, int line) {
    throw Exception(ExceptionName::InternalInconsistency,
                    QStringLiteral("Invalid parameter not satisfying: %1 (%2:%3)")
                        .arg(QString::fromUtf8(condition), QString::fromUtf8(file), QString::number(line)));
}

} // namespace wf
