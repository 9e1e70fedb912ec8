#include "platform/store/XmlStore.h"

#include "platform/core/Decimal.h"
#include "platform/store/BinaryCodec.h"
#include "platform/store/RecordLinker.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreText.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace wf {

namespace {

const QString kSerial = QStringLiteral("_serial");
const QString kString = QStringLiteral("string"); // child element for text that XML cannot carry as it is
const QString kName = QStringLiteral("name");
constexpr int MaxMetadataDepth = 32;

QString encodeUtf16(const QString& s) {
    QByteArray bytes;
    BinaryCodec::Writer w(bytes);
    for (QChar c : s)
        w.put<quint16>(c.unicode());
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> decodeUtf16(QStringView text) {
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& decoded = result.decoded;
    if (!result || decoded.size() % 2)
        return std::nullopt;
    BinaryCodec::Reader r(decoded.constData(), decoded.size());
    QString s(decoded.size() / 2, Qt::Uninitialized);
    for (QChar& c : s)
        c = QChar(r.get<quint16>());
    return s;
}

// Text of an attribute value; false for a string that needs the child element.
bool attributeText(const QVariant& v, AttributeType type, QString& out) {
    switch (type) {
    case AttributeType::String:
        out = *static_cast<const QString*>(v.constData());
        return StoreText::isXmlSafe(out);
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        out = QString::number(v.toLongLong());
        return true;
    case AttributeType::Boolean:
        out = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case AttributeType::Double:
        out = StoreText::fromDouble(*static_cast<const double*>(v.constData()));
        return true;
    case AttributeType::Decimal:
        out = static_cast<const Decimal*>(v.constData())->toString();
        return true;
    case AttributeType::Date:
        out = StoreText::fromDate(v.toDateTime());
        return true;
    case AttributeType::Binary:
    case AttributeType::Transformable:
        out = QString::fromLatin1(static_cast<const QByteArray*>(v.constData())->toBase64());
        return true;
    }
    return false;
}

std::optional<QVariant> decimalFromText(QStringView text) {
    // Through a stack buffer where it fits: a QString per amount costs more than the parse. The longest texts
    // (a large exponent written out in full) take the heap.
    char stack[96];
    std::string heap;
    char* buffer = stack;
    if (text.size() > qsizetype(sizeof stack)) {
        heap.resize(size_t(text.size()));
        buffer = heap.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() >= 0x80)
            return std::nullopt;
        buffer[i] = char(text[i].unicode());
    }
    if (const auto d = Decimal::fromString(std::string_view(buffer, size_t(text.size()))))
        return QVariant::fromValue(*d);
    return std::nullopt;
}

std::optional<QVariant> parseAttribute(QStringView text, AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return QVariant(text.toString());
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        if (const auto i = StoreText::toInt64(text))
            return QVariant::fromValue<qint64>(*i);
        return std::nullopt;
    case AttributeType::Boolean:
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return QVariant(text == QLatin1String("true"));
        return std::nullopt;
    case AttributeType::Double:
        if (const auto d = StoreText::toDouble(text))
            return QVariant(*d);
        return std::nullopt;
    case AttributeType::Decimal:
        if (text == QLatin1String("NaN"))
            return QVariant::fromValue(Decimal::notANumber());
        return decimalFromText(text);
    case AttributeType::Date:
        if (const auto t = StoreText::toDate(text))
            return QVariant(*t);
        return std::nullopt;
    case AttributeType::Binary:
    case AttributeType::Transformable: {
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        QByteArray bytes = *decoded;
        if (bytes.isNull())
            bytes = QByteArray("");
        return QVariant(bytes);
    }
    }
    return std::nullopt;
}

bool writeMetadataValue(QXmlStreamWriter& xml, const QString* key, const QVariant& v, int depth) {
    if (depth > MaxMetadataDepth)
        return false;
    xml.writeStartElement(QStringLiteral("value"));
    if (key)
        xml.writeAttribute(QStringLiteral("key"), *key);
    auto typed = [&](const char* type, const QString& text) {
        xml.writeAttribute(QStringLiteral("type"), QLatin1String(type));
        xml.writeCharacters(text);
    };
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("null"));
        break;
    case QMetaType::Bool:
        typed("bool", v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        typed("int", QString::number(v.toLongLong()));
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        typed("uint", QString::number(v.toULongLong()));
        break;
    case QMetaType::Double:
        typed("double", StoreText::fromDouble(v.toDouble()));
        break;
    case QMetaType::QString: {
        const QString s = v.toString();
        if (StoreText::isXmlSafe(s))
            typed("string", s);
        else
            typed("string-utf16-base64", encodeUtf16(s));
        break;
    }
    case QMetaType::QDateTime:
        if (!v.toDateTime().isValid())
            return false;
        typed("date", StoreText::fromDate(v.toDateTime()));
        break;
    case QMetaType::QByteArray:
        typed("data", QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("list"));
        for (const QVariant& item : v.toList())
            if (!writeMetadataValue(xml, nullptr, item, depth + 1))
                return false;
        break;
    case QMetaType::QVariantMap: {
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("map"));
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (!writeMetadataValue(xml, &it.key(), it.value(), depth + 1))
                return false;
        break;
    }
    default:
        return false;
    }
    xml.writeEndElement();
    return true;
}

// The parsed XML as the reader below sees it: QXmlStreamReader itself, or the fast scanner that stands in for it
// on files shaped as we write them.
class QtXmlSource {
public:
    explicit QtXmlSource(QIODevice* device) : m_xml(device) {}

    QXmlStreamReader::TokenType readNext() {
        // Released first: a list still shared when the reader moves on would be copied.
        m_attributes = {};
        const auto token = m_xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            m_attributes = m_xml.attributes();
        return token;
    }
    QString readElementText() {
        m_attributes = {};
        return m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    }
    bool atEnd() const { return m_xml.atEnd(); }
    bool isWhitespace() const { return m_xml.isWhitespace(); }
    QStringView name() const { return m_xml.name(); }
    qsizetype attributeCount() const { return m_attributes.size(); }
    QStringView attributeName(qsizetype i) const { return m_attributes[i].name(); }
    QStringView attributeValue(qsizetype i) const { return m_attributes[i].value(); }
    QStringView attribute(QLatin1String name) const { return m_attributes.value(name); }
    bool hasError() const { return m_xml.hasError(); }
    QXmlStreamReader::Error error() const { return m_xml.error(); }
    QString errorString() const { return m_xml.errorString(); }
    qint64 lineNumber() const { return m_xml.lineNumber(); }

private:
    QXmlStreamReader m_xml;
    QXmlStreamAttributes m_attributes;
};

// Reads the subset of XML that we write (our declaration, ASCII names without prefixes, no DTD, comments,
// processing instructions or CDATA, no raw control characters or carriage returns) several times faster than
// QXmlStreamReader, which allocates several strings per attribute. Whatever lies outside that subset, well-formed
// or not, makes it give up; the caller then reads the file again with QXmlStreamReader, which decides and
// words the error. So it never accepts what QXmlStreamReader would refuse, and reads to the same tokens.
class FastXmlSource {
public:
    FastXmlSource(const char* data, qsizetype size) : m_p(data), m_end(data + size) {}

    bool gaveUp() const { return m_gaveUp; }

    QXmlStreamReader::TokenType readNext() {
        if (m_gaveUp || m_token == QXmlStreamReader::EndDocument)
            return giveUp();
        m_attributes.clear();
        m_buffer.truncate(0); // keeps its capacity, unlike clear()
        if (m_selfClosed) {
            m_selfClosed = false;
            return closeElement();
        }
        if (m_token == QXmlStreamReader::NoToken) {
            static constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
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
        if (*m_p == '/')
            return endTag();
        return startTag();
    }

    // The current token is a start element; reads up to its end, refusing child elements.
    QString readElementText() {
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
                text.append(QLatin1Char(char(c)));
                ++m_p;
            } else if (!appendSpecial(text)) {
                giveUp();
                return text;
            }
        }
    }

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
    QStringView attribute(QLatin1String name) const {
        for (qsizetype i = 0; i < attributeCount(); ++i)
            if (attributeName(i) == name)
                return attributeValue(i);
        return {};
    }
    bool hasError() const { return m_gaveUp; }
    QXmlStreamReader::Error error() const {
        return m_gaveUp ? QXmlStreamReader::CustomError : QXmlStreamReader::NoError;
    }
    QString errorString() const { return QStringLiteral("outside the subset read quickly"); }
    qint64 lineNumber() const { return 0; }

private:
    struct Attribute {
        std::string_view raw; // the name as it stands in the file
        qsizetype nameAt, nameSize, valueAt, valueSize;
    };

    QXmlStreamReader::TokenType giveUp() {
        m_gaveUp = true;
        return m_token = QXmlStreamReader::Invalid;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    // Printable ASCII that stands for itself in text and attribute values (quotes are checked by the caller).
    static bool isPlain(uchar c) { return c >= 0x20 && c < 0x80 && c != '<' && c != '&'; }
    static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    bool skipSpace() {
        const char* start = m_p;
        while (m_p != m_end && isSpace(*m_p))
            ++m_p;
        return m_p != start;
    }

    // An ASCII name without a prefix; names starting with "xml", which XML keeps for itself, are left alone.
    std::string_view scanName() {
        const char* start = m_p;
        if (m_p == m_end || !isNameStart(*m_p))
            return {};
        while (m_p != m_end && isNameChar(*m_p))
            ++m_p;
        const std::string_view n(start, size_t(m_p - start));
        if (n.size() >= 3 && (n[0] | 0x20) == 'x' && (n[1] | 0x20) == 'm' && (n[2] | 0x20) == 'l')
            return {};
        return n;
    }

    QXmlStreamReader::TokenType startTag() {
        const std::string_view element = scanName();
        if (element.empty())
            return giveUp();
        m_name = QLatin1String(element.data(), qsizetype(element.size()));
        for (;;) {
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
        m_open.push_back(element);
        return m_token = QXmlStreamReader::StartElement;
    }

    // After "</".
    QXmlStreamReader::TokenType endTag() {
        ++m_p;
        const std::string_view element = scanName();
        skipSpace();
        if (element.empty() || m_open.empty() || m_open.back() != element || m_p == m_end || *m_p != '>')
            return giveUp();
        ++m_p;
        return closeElement();
    }

    QXmlStreamReader::TokenType closeElement() {
        m_name = QLatin1String(m_open.back().data(), qsizetype(m_open.back().size()));
        m_open.pop_back();
        m_rootDone = m_open.empty();
        return m_token = QXmlStreamReader::EndElement;
    }

    // A reference or a non-ASCII character at m_p; false for anything else.
    bool appendSpecial(QString& out) {
        const uchar c = uchar(*m_p);
        if (c == '&')
            return appendReference(out);
        if (c < 0x80)
            return false;
        return appendUtf8(out);
    }

    bool appendReference(QString& out) {
        ++m_p;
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
            if (digits.empty() || digits.size() > 8 || ec != std::errc() || end != digits.data() + digits.size() ||
                digits[0] == '+' || digits[0] == '-')
                return false;
            return appendCharacter(out, code);
        } else {
            return false;
        }
        return true;
    }

    // Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
    bool appendUtf8(QString& out) {
        const uchar c = uchar(*m_p);
        int more;
        char32_t code;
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
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more])
            return false;
        m_p += more + 1;
        return appendCharacter(out, code);
    }

    // Characters XML allows, leaving out the non-characters, which are rare and left to QXmlStreamReader.
    static bool appendCharacter(QString& out, char32_t code) {
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code < 0xD800) ||
                             (code >= 0xE000 && code <= 0x10FFFF);
        if (!allowed || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
            return false;
        if (code > 0xFFFF) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(char16_t(code)));
        }
        return true;
    }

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

template <class Xml> class Reader {
public:
    Reader(const ObjectModel& model, Xml& xml) : m_model(model), m_xml(xml) {}

    QString reason;
    int code = StoreError::FileReadCorruptFile;

    bool fail(const QString& why, int errorCode = StoreError::FileReadCorruptFile) {
        if (reason.isEmpty()) {
            reason = why;
            code = errorCode;
        }
        return false;
    }

    // Next start or end element; anything but white space, comments and processing instructions between
    // elements is refused, a DTD above all.
    QXmlStreamReader::TokenType next() {
        for (;;) {
            const auto token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return token;
            case QXmlStreamReader::Characters:
                if (m_xml.isWhitespace())
                    continue;
                fail(QStringLiteral("it has stray text at line %1").arg(m_xml.lineNumber()));
                return QXmlStreamReader::Invalid;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::StartDocument:
                continue;
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("it declares a DTD"));
                return QXmlStreamReader::Invalid;
            case QXmlStreamReader::EndDocument:
                fail(QStringLiteral("the file is truncated"));
                return QXmlStreamReader::Invalid;
            default:
                fail(m_xml.hasError() ? xmlProblem() : QStringLiteral("it holds an unexpected XML token"));
                return QXmlStreamReader::Invalid;
            }
        }
    }

    QString xmlProblem() const {
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return QStringLiteral("the file is truncated");
        return QStringLiteral("it is not well-formed XML (%1 at line %2)")
            .arg(m_xml.errorString())
            .arg(m_xml.lineNumber());
    }

    bool expectStart(QLatin1String name) {
        if (next() != QXmlStreamReader::StartElement || m_xml.name() != name)
            return fail(QStringLiteral("element <%1> is missing").arg(name));
        return true;
    }

    bool readHeader() {
        if (next() != QXmlStreamReader::StartElement || m_xml.name() != XmlStore::rootElement() ||
            m_xml.attribute(QLatin1String("format")) != XmlStore::formatName())
            return fail(QStringLiteral("it is not an XML store"));
        if (m_xml.attribute(QLatin1String("version")) != QString::number(XmlStore::FormatVersion))
            return fail(QStringLiteral("it was written in a format this program does not know"),
                        StoreError::IncompatibleModel);
        return true;
    }

    // The current element is <value>; reads up to its end.
    bool readValue(QVariant& out, int depth) {
        if (depth > MaxMetadataDepth)
            return fail(QStringLiteral("its metadata is nested too deeply"));
        const QString type = m_xml.attribute(QLatin1String("type")).toString();
        if (type == QLatin1String("list") || type == QLatin1String("map")) {
            QVariantList list;
            QVariantMap map;
            for (;;) {
                const auto token = next();
                if (token == QXmlStreamReader::EndElement)
                    break;
                if (token != QXmlStreamReader::StartElement || m_xml.name() != QLatin1String("value"))
                    return fail(QStringLiteral("its metadata is damaged"));
                const QString key = m_xml.attribute(QLatin1String("key")).toString();
                QVariant item;
                if (!readValue(item, depth + 1))
                    return false;
                if (type == QLatin1String("list"))
                    list.append(item);
                else
                    map.insert(key, item);
            }
            out = type == QLatin1String("list") ? QVariant(list) : QVariant(map);
            return true;
        }
        const QString text = m_xml.readElementText();
        if (m_xml.hasError())
            return fail(xmlProblem());
        bool ok = true;
        if (type == QLatin1String("null")) {
            out = QVariant();
            ok = text.isEmpty();
        } else if (type == QLatin1String("bool")) {
            ok = text == QLatin1String("true") || text == QLatin1String("false");
            out = text == QLatin1String("true");
        } else if (type == QLatin1String("int")) {
            const auto i = StoreText::toInt64(text);
            ok = bool(i);
            out = QVariant::fromValue<qlonglong>(i.value_or(0));
        } else if (type == QLatin1String("uint")) {
            const auto u = StoreText::toUInt64(text);
            ok = bool(u);
            out = QVariant::fromValue<qulonglong>(u.value_or(0));
        } else if (type == QLatin1String("double")) {
            const auto d = StoreText::toDouble(text);
            ok = bool(d);
            out = d.value_or(0);
        } else if (type == QLatin1String("string")) {
            out = text;
        } else if (type == QLatin1String("string-utf16-base64")) {
            const auto s = decodeUtf16(text);
            ok = bool(s);
            out = s.value_or(QString());
        } else if (type == QLatin1String("date")) {
            const auto t = StoreText::toDate(text);
            ok = bool(t);
            out = t.value_or(QDateTime());
        } else if (type == QLatin1String("data")) {
            const auto b = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            ok = bool(b);
            out = b ? (b.decoded.isNull() ? QByteArray("") : b.decoded) : QByteArray();
        } else {
            ok = false;
        }
        return ok || fail(QStringLiteral("its metadata holds a damaged value"));
    }

    bool readMetadata(StoreMetadata& out) {
        if (!expectStart(QLatin1String("metadata")))
            return fail(QStringLiteral("its metadata is missing"));
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::EndElement)
                return true;
            if (token != QXmlStreamReader::StartElement || m_xml.name() != QLatin1String("value"))
                return fail(QStringLiteral("its metadata is damaged"));
            const auto key = m_xml.attribute(QLatin1String("key"));
            if (key.isNull())
                return fail(QStringLiteral("its metadata is damaged"));
            const QString k = key.toString();
            QVariant value;
            if (!readValue(value, 1))
                return false;
            out.insert(k, value);
        }
    }

    bool readObjects(std::vector<ObjectRecord>& records, qint64 fileSize) {
        if (!expectStart(QLatin1String("objects")))
            return false;
        // A guess that seldom needs to grow: the objects we write take a hundred bytes or more each. Capacity that
        // stays unused is never touched, so it costs no memory.
        records.reserve(size_t(std::max<qint64>(fileSize, 0) / 100));
        const EntityDescription* entity = nullptr;
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token != QXmlStreamReader::StartElement)
                return false;
            const QStringView name = m_xml.name();
            if (!entity || name != entity->name()) {
                entity = m_model.entity(name.toString());
                if (!entity || entity->isAbstract())
                    return fail(QStringLiteral("it holds the entity \"%1\", which the model does not have").arg(name),
                                StoreError::IncompatibleModel);
            }
            if (!readObject(entity, records))
                return false;
        }
        // Nothing may follow the objects but the end of the root.
        if (next() != QXmlStreamReader::EndElement)
            return fail(QStringLiteral("it has elements past its objects"));
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid)
                return fail(xmlProblem());
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::DTD ||
                (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()))
                return fail(QStringLiteral("it has data past its end"));
        }
        return true;
    }

private:
    bool readObject(const EntityDescription* entity, std::vector<ObjectRecord>& records) {
        ObjectRecord record = ObjectRecord::forEntity(entity, 0);
        const auto& properties = entity->properties();
        for (qsizetype i = 0; i < m_xml.attributeCount(); ++i) {
            const QStringView name = m_xml.attributeName(i);
            const QStringView text = m_xml.attributeValue(i);
            if (name == kSerial) {
                const auto serial = StoreText::toUInt64(text);
                if (!serial || *serial == 0)
                    return fail(QStringLiteral("an object of \"%1\" has a damaged serial").arg(entity->name()));
                record.id.serial = *serial;
                continue;
            }
            const PropertyDescription* property = nullptr;
            for (const PropertyDescription* p : properties)
                if (p->name() == name) {
                    property = p;
                    break;
                }
            if (!property || property->recordIndex() < 0)
                return fail(
                    QStringLiteral("property \"%1\" of \"%2\" does not fit the model").arg(name, entity->name()),
                    StoreError::IncompatibleModel);
            if (!readProperty(property, text, record))
                return false;
        }
        if (record.id.serial == 0)
            return fail(QStringLiteral("an object of \"%1\" has no serial").arg(entity->name()));
        // Strings that XML cannot carry as they are come as child elements.
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token != QXmlStreamReader::StartElement || m_xml.name() != kString)
                return fail(QStringLiteral("object %1 has an unexpected element").arg(record.id.serial));
            const AttributeDescription* a = entity->attribute(m_xml.attribute(QLatin1String("name")).toString());
            const QString text = m_xml.readElementText();
            if (m_xml.hasError())
                return fail(xmlProblem());
            const auto s = decodeUtf16(text);
            if (!a || a->type() != AttributeType::String || a->isTransient() || !s)
                return fail(QStringLiteral("object %1 has a damaged string").arg(record.id.serial));
            record.attributes[size_t(a->recordIndex())] = *s;
        }
        records.push_back(std::move(record));
        return true;
    }

    bool readProperty(const PropertyDescription* property, QStringView text, ObjectRecord& record) {
        if (property->isAttribute()) {
            const auto* a = static_cast<const AttributeDescription*>(property);
            auto value = parseAttribute(text, a->type());
            if (!value)
                return fail(
                    QStringLiteral("the value of \"%1\" of object %2 is damaged").arg(a->name()).arg(record.id.serial));
            record.attributes[size_t(a->recordIndex())] = std::move(*value);
            return true;
        }
        const auto* r = static_cast<const RelationshipDescription*>(property);
        if (!r->isToMany()) {
            const auto serial = StoreText::toUInt64(text);
            if (!serial || *serial == 0)
                return fail(
                    QStringLiteral("relationship \"%1\" of object %2 is damaged").arg(r->name()).arg(record.id.serial));
            record.toOne[size_t(r->recordIndex())].serial = *serial;
            return true;
        }
        auto& members = record.toMany[size_t(r->recordIndex())];
        members.reserve(size_t(text.count(QLatin1Char(' ')) + 1));
        for (qsizetype at = 0; at < text.size();) {
            qsizetype end = text.indexOf(QLatin1Char(' '), at);
            if (end < 0)
                end = text.size();
            if (end > at) {
                const auto serial = StoreText::toUInt64(text.sliced(at, end - at));
                if (!serial || *serial == 0)
                    return fail(QStringLiteral("relationship \"%1\" of object %2 is damaged")
                                    .arg(r->name())
                                    .arg(record.id.serial));
                members.push_back({nullptr, *serial});
            }
            at = end + 1;
        }
        return true;
    }

    const ObjectModel& m_model;
    Xml& m_xml;
};

template <class Xml>
bool readContents(Reader<Xml>& reader, StoreContents& contents, bool metadataOnly, qint64 fileSize) {
    if (!reader.readHeader() || !reader.readMetadata(contents.metadata))
        return false;
    if (metadataOnly)
        return true;
    if (!reader.readObjects(contents.records, fileSize))
        return false;
    QString reason;
    return RecordLinker::link(contents.records, false, &reason) || reader.fail(reason);
}

} // namespace

XmlStore::XmlStore(std::shared_ptr<const ObjectModel> model) : PersistentStore(std::move(model)) {}

std::optional<StoreContents> XmlStore::read(const QString& path, bool metadataOnly, Error* error) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, StoreFile::openError(path, file));
        return std::nullopt;
    }
    StoreContents contents;
    if (!metadataOnly) {
        // The fast scanner first; when it gives up, or the file is damaged, QXmlStreamReader reads the same bytes
        // again and has the last word.
        const QByteArray data = file.readAll();
        {
            FastXmlSource fast(data.constData(), data.size());
            Reader<FastXmlSource> reader(model(), fast);
            if (readContents(reader, contents, false, data.size()))
                return contents;
        }
        contents = StoreContents();
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QtXmlSource xml(&buffer);
        Reader<QtXmlSource> reader(model(), xml);
        if (readContents(reader, contents, false, data.size()))
            return contents;
        setError(error, StoreError::readError(path, reader.code, reader.reason));
        return std::nullopt;
    }
    // Read as it is parsed: the metadata comes first, so the rest of the file is not read.
    QtXmlSource xml(&file);
    Reader<QtXmlSource> reader(model(), xml);
    if (readContents(reader, contents, true, 0))
        return contents;
    setError(error, StoreError::readError(path, reader.code, reader.reason));
    return std::nullopt;
}

std::optional<StoreContents> XmlStore::load(const QString& path, Error* error) { return read(path, false, error); }

std::optional<StoreMetadata> XmlStore::readMetadata(const QString& path, Error* error) {
    auto contents = read(path, true, error);
    if (!contents)
        return std::nullopt;
    return std::move(contents->metadata);
}

bool XmlStore::save(const QString& path, const StoreMetadata& metadata, const StoreChanges&,
                    std::span<const ObjectRecord> allRecords, Error* error) {
    return saveTo(path, metadata, allRecords, error);
}

bool XmlStore::saveTo(const QString& path, const StoreMetadata& metadata, std::span<const ObjectRecord> allRecords,
                      Error* error) {
    QString reason;
    if (!checkRecords(allRecords, &reason)) {
        setError(error, StoreError::writeError(path, StoreError::InvalidRecord, reason));
        return false;
    }
    // Objects grouped by entity, in model order, so that files compare well.
    std::vector<std::vector<const ObjectRecord*>> byEntity(model().entities().size());
    for (const ObjectRecord& r : allRecords)
        byEntity[r.id.entity->index()].push_back(&r);

    return StoreFile::writeAtomically(
        path,
        [&](QIODevice& out, QString* why) {
            QXmlStreamWriter xml(&out);
            xml.setAutoFormatting(true);
            xml.setAutoFormattingIndent(1);
            xml.writeStartDocument();
            xml.writeStartElement(rootElement());
            xml.writeAttribute(QStringLiteral("format"), formatName());
            xml.writeAttribute(QStringLiteral("version"), QString::number(FormatVersion));
            xml.writeStartElement(QStringLiteral("metadata"));
            const StoreMetadata stamped = stampedMetadata(metadata);
            for (auto it = stamped.begin(); it != stamped.end(); ++it)
                if (!writeMetadataValue(xml, &it.key(), it.value(), 1)) {
                    *why = QStringLiteral("the metadata holds a value of a type that cannot be stored");
                    return false;
                }
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("objects"));
            QString text;
            std::vector<const AttributeDescription*> children;
            for (const auto& list : byEntity) {
                for (const ObjectRecord* r : list) {
                    const EntityDescription* e = r->id.entity;
                    xml.writeStartElement(e->name());
                    xml.writeAttribute(kSerial, QString::number(r->id.serial));
                    children.clear();
                    for (const AttributeDescription* a : e->storedAttributes()) {
                        const QVariant& v = r->attributes[size_t(a->recordIndex())];
                        if (!v.isValid())
                            continue;
                        if (attributeText(v, a->type(), text))
                            xml.writeAttribute(a->name(), text);
                        else
                            children.push_back(a);
                    }
                    for (const RelationshipDescription* rel : e->toOneRelationships()) {
                        const ObjectId& id = r->toOne[size_t(rel->recordIndex())];
                        if (!id.isNull())
                            xml.writeAttribute(rel->name(), QString::number(id.serial));
                    }
                    for (const RelationshipDescription* rel : e->toManyRelationships()) {
                        const auto& members = r->toMany[size_t(rel->recordIndex())];
                        if (members.empty())
                            continue;
                        text.clear();
                        for (const ObjectId& id : members) {
                            if (!text.isEmpty())
                                text += QLatin1Char(' ');
                            text += QString::number(id.serial);
                        }
                        xml.writeAttribute(rel->name(), text);
                    }
                    for (const AttributeDescription* a : children) {
                        xml.writeStartElement(kString);
                        xml.writeAttribute(kName, a->name());
                        xml.writeCharacters(encodeUtf16(r->attributes[size_t(a->recordIndex())].toString()));
                        xml.writeEndElement();
                    }
                    xml.writeEndElement();
                }
            }
            xml.writeEndElement();
            xml.writeEndElement();
            xml.writeEndDocument();
            if (xml.hasError()) {
                *why = out.errorString();
                return false;
            }
            return true;
        },
        error);
}

} // namespace wf
