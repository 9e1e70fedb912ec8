#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <regex.h>

namespace wf {

// A POSIX extended regular expression that matches whole tokens only. Immutable: share it through
// std::shared_ptr<const RegularExpression> instead of copying.
class RegularExpression {
public:
    // Our own flag names, mapped to the C library's flags one by one: the library's numeric values
    // differ between systems (glibc's 4 is newline mode, not "no sub-matches").
    enum Option : int { Extended = 1, IgnoreCase = 2, NoSubMatches = 4 };
    static constexpr int DefaultOptions = Extended | IgnoreCase | NoSubMatches;

    // Raises NSMallocException with the library's error text when the pattern does not compile.
    explicit RegularExpression(const QString& pattern, int options = DefaultOptions);
    ~RegularExpression();
    RegularExpression(const RegularExpression&) = delete;
    RegularExpression& operator=(const RegularExpression&) = delete;

    static std::shared_ptr<const RegularExpression> make(const QString& pattern, int options = DefaultOptions) {
        return std::make_shared<const RegularExpression>(pattern, options);
    }

    // YES when the whole token matches. Raises NSMallocException when the library runs out of memory.
    bool matchesToken(const QString& token) const;
    bool matchesToken(const char* utf8, size_t length) const;

    const QString& stringValue() const { return m_stringValue; }
    int options() const { return m_options; }

    // The archived form: "stringValue" and "options"; decoding compiles again.
    QVariantMap encode() const;
    static std::shared_ptr<const RegularExpression> decode(const QVariantMap& archive);

private:
    regex_t m_regex;
    QString m_stringValue;
    int m_options;
};

inline const QString MallocExceptionName = QStringLiteral("NSMallocException");

} // namespace wf
