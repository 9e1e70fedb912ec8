/*
 * Defines an exception that carries a name, a reason and a map of details, together with the names
 * to raise it under and an assertion macro. Conditions share this one C++ type, so a handler tells
 * them apart by comparing name(). WF_ASSERT evaluates its condition once and, when it is false,
 * passes the condition's source text and position to assertionFailed, which throws.
 */
#pragma once

#include <QString>
#include <QVariantMap>
#include <exception>
#include <string>

namespace wf {

namespace ExceptionName {
inline const QString InvalidArgument = QStringLiteral("NSInvalidArgumentException");
inline const QString InternalInconsistency = QStringLiteral("NSInternalInconsistencyException");
inline const QString RangeError = QStringLiteral("NSRangeException");
inline const QString UndefinedKey = QStringLiteral("NSUnknownKeyException");
inline const QString DecimalOverflow = QStringLiteral("NSDecimalNumberOverflowException");
inline const QString DecimalUnderflow = QStringLiteral("NSDecimalNumberUnderflowException");
inline const QString DecimalExactness = QStringLiteral("NSDecimalNumberExactnessException");
inline const QString DivideByZero = QStringLiteral("NSDecimalNumberDivideByZeroException");
inline const QString Generic = QStringLiteral("NSGenericException");
} // namespace ExceptionName

// A programming error or a raised condition; never crosses into the event loop (see EventGuard).
class Exception : public std::exception {
public:
    Exception(QString name, QString reason, QVariantMap userInfo = {});
    const QString& name() const { return m_name; }
    const QString& reason() const { return m_reason; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    // The pointer leads into m_what and is valid only as long as this exception object lives.
    const char* what() const noexcept override { return m_what.c_str(); }

    // Does not return, so a function with a result may end in this call, as compareValues does.
    [[noreturn]] static void raise(const QString& name, const QString& reason, const QVariantMap& userInfo = {});

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    // Must stay declared after m_name and m_reason: members are initialised in declaration order,
    // and this one is built from both.
    std::string m_what;
};

[[noreturn]] void assertionFailed(const char* condition, const char* file, int line);

} // namespace wf

// Raises NSInternalInconsistencyException "Invalid parameter not satisfying: cond" with file and line.
#define WF_ASSERT(cond)                                                                                                \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::wf::assertionFailed(#cond, __FILE__, __LINE__);                                                          \
    } while (0)
