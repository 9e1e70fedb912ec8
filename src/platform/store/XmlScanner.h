#pragma once

#include <QString>
#include <QStringView>
#include <QXmlStreamReader>
#include <string_view>
#include <vector>

namespace wf {

// Reads the subset of XML that we write (our declaration, ASCII names without prefixes, no DTD, comments,
// processing instructions or CDATA, no raw control characters or carriage returns) several times faster than
// QXmlStreamReader, which allocates several strings per attribute. Whatever lies outside that subset, well-formed
// or not, makes it give up; the caller then reads the file again with QXmlStreamReader, which decides and
// words the error. So it never accepts what QXmlStreamReader would refuse, and reads to the same tokens.
class XmlScanner {
public:
    XmlScanner(const char* data, qsizetype size) : m_p(data), m_end(data + size) {}

    bool gaveUp() const { return m_gaveUp; }

    QXmlStreamReader::TokenType readNext();

    // The current token is a start element; reads up to its end, refusing child elements.
    QString readElementText();

    bool atEnd() const { return m_gaveUp || m_token == QXmlStreamReader::EndDocument; }
    bool isWhitespace() const { return false; } // white space between elements is skipped, never reported
    QStringView name() const { return m_name; }
    qsizetype attributeCount() const { return qsizetype(m_attributes.size()); }
    QStringView attributeName(qsizetype i) const {
        return QStringView(m_buffer).sliced(m_attributes[size_t(i)].nameAt, m_attributes[size_t(i)].nameSize);
    }
    QStringView attributeValue(qsizetype i) const {
        // Never null, as QXmlStreamReader's are not: m_buffer holds at least the attribute's name.
        return QStringView(m_buffer).sliced(m_attributes[size_t(i)].valueAt, m_attributes[size_t(i)].valueSize);
    }
    QStringView attribute(QLatin1String name) const;
    bool hasError() const { return m_gaveUp; }
    QXmlStreamReader::Error error() const;
    QString errorString() const { return QStringLiteral("outside the subset read quickly"); }
    qint64 lineNumber() const { return 0; }

private:
    struct Attribute {
        std::string_view raw; // the name as it stands in the file
        qsizetype nameAt, nameSize, valueAt, valueSize;
    };

    QXmlStreamReader::TokenType giveUp();

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    // Printable ASCII that stands for itself in text and attribute values (quotes are checked by the caller).
    static bool isPlain(uchar c) { return c >= 0x20 && c < 0x80 && c != '<' && c != '&'; }
    static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    bool skipSpace();

    // An ASCII name without a prefix; names starting with "xml", which XML keeps for itself, are left alone.
    std::string_view scanName();

    QXmlStreamReader::TokenType startTag();

    // After "</".
    QXmlStreamReader::TokenType endTag();

    QXmlStreamReader::TokenType closeElement();

    // A reference or a non-ASCII character at m_p; false for anything else.
    bool appendSpecial(QString& out);

    bool appendReference(QString& out);

    // Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
    bool appendUtf8(QString& out);

    // Characters XML allows, leaving out the non-characters, which are rare and left to QXmlStreamReader.
    static bool appendCharacter(QString& out, char32_t code);

    const char* m_p;
    const char* m_end;
    QXmlStreamReader::TokenType m_token = QXmlStreamReader::NoToken;
    bool m_gaveUp = false;
    bool m_selfClosed = false; // an end element is due for the empty element just read
    bool m_rootDone = false;
    std::vector<std::string_view> m_open;
    QString m_name;
    QString m_buffer; // names and values of the current element's attributes
    std::vector<Attribute> m_attributes;
};

} // namespace wf
