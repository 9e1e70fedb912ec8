/*
 * Compiles a pattern with the C library's regcomp and runs it with regexec over UTF-8 bytes. The
 * object owns the compiled regex_t from constructor to destructor, while the archive carries only
 * the source pattern and the option bits.
 */
#include "foundation/RegularExpression.h"

#include "platform/core/Exception.h"

namespace wf {

namespace {

int posixFlags(int options) {
    int flags = 0;
    if (options & RegularExpression::Extended)
        flags |= REG_EXTENDED;
    if (options & RegularExpression::IgnoreCase)
        flags |= REG_ICASE;
    if (options & RegularExpression::NoSubMatches)
        flags |= REG_NOSUB;
    return flags;
}

QString errorText(int code, const regex_t* regex) {
    char text[256];
    // regerror cuts a message longer than the buffer and still ends it with a NUL.
    regerror(code, regex, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

} // namespace

RegularExpression::RegularExpression(const QString& pattern, int options) : m_stringValue(pattern), m_options(options) {
    // The group keeps both anchors around the entire pattern: in extended syntax "a|b" becomes
    // "^(a|b)$", whereas "^a|b$" would also accept "ax".
    const QByteArray wrapped = QStringLiteral("^(%1)$").arg(pattern).toUtf8();
    const int code = regcomp(&m_regex, wrapped.constData(), posixFlags(options));
    if (code != 0) {
        const QString reason = errorText(code, &m_regex);
        regfree(&m_regex);
        Exception::raise(MallocExceptionName, reason);
    }
}

RegularExpression::~RegularExpression() { regfree(&m_regex); }

bool RegularExpression::matchesToken(const QString& token) const {
    const QByteArray utf8 = token.toUtf8();
    return matchesToken(utf8.constData(), size_t(utf8.size()));
}

bool RegularExpression::matchesToken(const char* utf8, size_t length) const {
    WF_ASSERT(utf8);
    // The range is given explicitly so that a NUL inside the token is matched as a character
    // instead of ending the token early.
    regmatch_t range[1];
    range[0].rm_so = 0;
    range[0].rm_eo = regoff_t(length);
    const int code = regexec(&m_regex, utf8, 1, range, REG_STARTEND);
    if (code == 0)
        return true;
    // Running out of memory says nothing about the token, so it must not pass for a mismatch; the
    // other non-zero codes do count as one.
    if (code == REG_ESPACE)
        Exception::raise(MallocExceptionName, errorText(code, &m_regex));
    return false;
}

QVariantMap RegularExpression::encode() const {
    return {{QStringLiteral("stringValue"), m_stringValue}, {QStringLiteral("options"), m_options}};
}

// Goes through the constructor, so an archived pattern that does not compile raises here too.
std::shared_ptr<const RegularExpression> RegularExpression::decode(const QVariantMap& archive) {
    return make(archive.value(QStringLiteral("stringValue")).toString(),
                archive.value(QStringLiteral("options")).toInt());
}

} // namespace wf
