/*
 * Pulls start and end elements out of a byte buffer with one pointer, m_p, that moves forward and
 * does not back up. startTag() pushes each element name on m_open and closeElement() pops it,
 * which is how mismatched tags and the end of the root are noticed. The current element's
 * attributes share m_buffer and last until the next token or text is read. The open names are
 * views into the input, so the input must outlive the scanner. Any refusal goes through giveUp(),
 * which is final.
 */
#include "platform/store/XmlScanner.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace wf {

QXmlStreamReader::TokenType XmlScanner::readNext() {
    // Reading on past EndDocument counts as giving up too, so loops must stop on atEnd().
    if (m_gaveUp || m_token == QXmlStreamReader::EndDocument)
        return giveUp();
    m_attributes.clear();
    m_buffer.truncate(0); // keeps its capacity, unlike clear()
    // An empty element such as <a/> yields two tokens: the start was returned last time, and its
    // end is made up here without moving m_p.
    if (m_selfClosed) {
        m_selfClosed = false;
        return closeElement();
    }
    if (m_token == QXmlStreamReader::NoToken) {
        static constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        // The declaration must match byte for byte at the very start. On a shorter file substr()
        // yields less text, so the comparison fails without reading past the end.
        if (std::string_view(m_p, size_t(m_end - m_p)).substr(0, declaration.size()) != declaration)
            return giveUp();
        m_p += declaration.size();
    }
    skipSpace();
    if (m_p == m_end) {
        if (!m_rootDone)
            return giveUp();
        return m_token = QXmlStreamReader::EndDocument;
    }
    // Text between elements, a second root and markup other than elements are left to QXmlStreamReader.
    if (*m_p != '<' || m_rootDone || ++m_p == m_end)
        return giveUp();
    // The condition above has already stepped over '<', so m_p is on the byte that tells an end
    // tag from a start tag.
    if (*m_p == '/')
        return endTag();
    return startTag();
}

// On success the current token is the matching EndElement. On failure the text gathered so far is
// returned, so the caller must check hasError() before using it.
QString XmlScanner::readElementText() {
    QString text;
    if (m_token != QXmlStreamReader::StartElement) {
        giveUp();
        return text;
    }
    m_attributes.clear();
    if (m_selfClosed) {
        m_selfClosed = false;
        closeElement();
        return text;
    }
    for (;;) {
        const char* run = m_p;
        // A ']' ends the run because "]]>" may not stand in text. In "a]b" the run gives "a", the
        // bracket is added by itself, and the next run gives "b".
        while (m_p != m_end && isPlain(uchar(*m_p)) && *m_p != ']')
            ++m_p;
        text.append(QLatin1String(run, m_p - run));
        if (m_p == m_end) {
            giveUp();
            return text;
        }
        const uchar c = uchar(*m_p);
        if (c == '<') {
            if (++m_p == m_end || *m_p != '/')
                giveUp();
            else
                endTag(); // gives up on a mismatch itself
            return text;
        }
        if (c == ']') {
            if (std::string_view(m_p, size_t(m_end - m_p)).starts_with("]]>")) {
                giveUp();
                return text;
            }
            text.append(QLatin1Char(']'));
            ++m_p;
        } else if (c == '\n' || c == '\t') {
            // A carriage return is not taken here: it falls through to appendSpecial(), which
            // refuses it, because XML would turn it into a newline.
            text.append(QLatin1Char(char(c)));
            ++m_p;
        } else if (!appendSpecial(text)) {
            giveUp();
            return text;
        }
    }
}

// A null view means the attribute is absent; a present but empty one is not null.
QStringView XmlScanner::attribute(QLatin1String name) const {
    for (qsizetype i = 0; i < attributeCount(); ++i)
        if (attributeName(i) == name)
            return attributeValue(i);
    return {};
}

QXmlStreamReader::Error XmlScanner::error() const {
    return m_gaveUp ? QXmlStreamReader::CustomError : QXmlStreamReader::NoError;
}

QXmlStreamReader::TokenType XmlScanner::giveUp() {
    m_gaveUp = true;
    return m_token = QXmlStreamReader::Invalid;
}

bool XmlScanner::skipSpace() {
    const char* start = m_p;
    while (m_p != m_end && isSpace(*m_p))
        ++m_p;
    return m_p != start;
}

std::string_view XmlScanner::scanName() {
    const char* start = m_p;
    if (m_p == m_end || !isNameStart(*m_p))
        return {};
    while (m_p != m_end && isNameChar(*m_p))
        ++m_p;
    const std::string_view n(start, size_t(m_p - start));
    // Setting bit 0x20 folds ASCII case, so "XML", "Xml" and "xmlns" are all refused.
    if (n.size() >= 3 && (n[0] | 0x20) == 'x' && (n[1] | 0x20) == 'm' && (n[2] | 0x20) == 'l')
        return {};
    return n;
}

QXmlStreamReader::TokenType XmlScanner::startTag() {
    const std::string_view element = scanName();
    if (element.empty())
        return giveUp();
    m_name = QLatin1String(element.data(), qsizetype(element.size()));
    for (;;) {
        // White space is required before an attribute but optional before the closing bracket, so
        // a="1"b="2" is refused.
        const bool spaced = skipSpace();
        if (m_p == m_end)
            return giveUp();
        if (*m_p == '>') {
            ++m_p;
            break;
        }
        if (*m_p == '/') {
            if (++m_p == m_end || *m_p != '>')
                return giveUp();
            ++m_p;
            m_selfClosed = true;
            break;
        }
        const std::string_view attribute = spaced ? scanName() : std::string_view();
        if (attribute.empty())
            return giveUp();
        // XML forbids two attributes of one name in an element.
        for (const Attribute& a : m_attributes)
            if (a.raw == attribute)
                return giveUp();
        skipSpace();
        if (m_p == m_end || *m_p != '=')
            return giveUp();
        ++m_p;
        skipSpace();
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return giveUp();
        const char quote = *m_p++;
        // Offsets are kept instead of views because m_buffer may move as it grows. For id="7" as
        // the first attribute the buffer holds "id7", with the name at 0, size 2, and the value at
        // 2, size 1.
        Attribute a{attribute, m_buffer.size(), qsizetype(attribute.size()), 0, 0};
        m_buffer.append(QLatin1String(attribute.data(), qsizetype(attribute.size())));
        a.valueAt = m_buffer.size();
        for (;;) {
            const char* run = m_p;
            while (m_p != m_end && isPlain(uchar(*m_p)) && *m_p != quote)
                ++m_p;
            m_buffer.append(QLatin1String(run, m_p - run));
            if (m_p == m_end)
                return giveUp();
            if (*m_p == quote) {
                ++m_p;
                break;
            }
            // Raw white space other than blanks would be turned into blanks: left to QXmlStreamReader.
            if (!appendSpecial(m_buffer))
                return giveUp();
        }
        a.valueSize = m_buffer.size() - a.valueAt;
        m_attributes.push_back(a);
    }
    // Empty elements are pushed as well, since closeElement() pops for them too.
    m_open.push_back(element);
    return m_token = QXmlStreamReader::StartElement;
}

QXmlStreamReader::TokenType XmlScanner::endTag() {
    ++m_p;
    const std::string_view element = scanName();
    skipSpace();
    // m_open must be tested for emptiness before back() is called.
    if (element.empty() || m_open.empty() || m_open.back() != element || m_p == m_end || *m_p != '>')
        return giveUp();
    ++m_p;
    return closeElement();
}

// Needs a non-empty m_open. Popping the last name marks the root as done.
QXmlStreamReader::TokenType XmlScanner::closeElement() {
    m_name = QLatin1String(m_open.back().data(), qsizetype(m_open.back().size()));
    m_open.pop_back();
    m_rootDone = m_open.empty();
    return m_token = QXmlStreamReader::EndElement;
}

bool XmlScanner::appendSpecial(QString& out) {
    const uchar c = uchar(*m_p);
    if (c == '&')
        return appendReference(out);
    if (c < 0x80)
        return false;
    return appendUtf8(out);
}

bool XmlScanner::appendReference(QString& out) {
    ++m_p;
    // Twelve bytes are enough for the longest form accepted below: "#x", eight digits and the
    // semicolon make eleven.
    const char* semicolon =
        static_cast<const char*>(std::memchr(m_p, ';', size_t(std::min<qsizetype>(m_end - m_p, 12))));
    if (!semicolon)
        return false;
    const std::string_view ref(m_p, size_t(semicolon - m_p));
    m_p = semicolon + 1;
    if (ref == "lt")
        out.append(QLatin1Char('<'));
    else if (ref == "gt")
        out.append(QLatin1Char('>'));
    else if (ref == "amp")
        out.append(QLatin1Char('&'));
    else if (ref == "quot")
        out.append(QLatin1Char('"'));
    else if (ref == "apos")
        out.append(QLatin1Char('\''));
    else if (ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        quint32 code = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // Eight digits fit 32 bits in either base. Comparing end with the end of the digits
        // refuses trailing characters, as in "12a".
        if (digits.empty() || digits.size() > 8 || ec != std::errc() || end != digits.data() + digits.size() ||
            digits[0] == '+' || digits[0] == '-')
            return false;
        return appendCharacter(out, code);
    } else {
        return false;
    }
    return true;
}

bool XmlScanner::appendUtf8(QString& out) {
    const uchar c = uchar(*m_p);
    int more;
    char32_t code;
    // 0xC0 and 0xC1 could start only overlong forms, and 0xF5 upwards only code points past
    // U+10FFFF. For C3 A9, code starts as 3 and becomes 0xE9.
    if (c >= 0xC2 && c < 0xE0) {
        more = 1;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c < 0xF0) {
        more = 2;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c < 0xF5) {
        more = 3;
        code = c & 0x07;
    } else {
        return false;
    }
    if (m_end - m_p <= more)
        return false;
    for (int i = 1; i <= more; ++i) {
        const uchar next = uchar(m_p[i]);
        if ((next & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each number of continuation bytes. E0 9F BF decodes to
    // 0x7FF, below 0x800, and is refused as overlong.
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[more])
        return false;
    m_p += more + 1;
    return appendCharacter(out, code);
}

bool XmlScanner::appendCharacter(QString& out, char32_t code) {
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code < 0xD800) ||
                         (code >= 0xE000 && code <= 0x10FFFF);
    // The mask catches the last two code points of every plane, for example U+1FFFE and U+1FFFF.
    if (!allowed || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
        return false;
    if (code > 0xFFFF) {
        // Code points past U+FFFF take two UTF-16 units: U+1F600 becomes D83D DE00.
        out.append(QChar(QChar::highSurrogate(code)));
        out.append(QChar(QChar::lowSurrogate(code)));
    } else {
        out.append(QChar(char16_t(code)));
    }
    return true;
}

} // namespace wf
