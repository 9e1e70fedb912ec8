/*
 * Converts between XML property lists and trees of QVariant. read() drives Reader, which pulls
 * tokens and recurses from the plist element through dictionaries and arrays down to simple
 * values; write() drives Writer, which walks a tree the same way. Both stop at the first problem
 * by throwing a private failure struct, which the public functions turn into an Error, and both
 * count nesting against MaxDepth. On success the error is set to an empty one. readFile() wraps
 * read() and adds the path to its errors.
 */
#include "platform/core/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <limits>

namespace wf::PropertyList {

namespace {

// Thrown by Reader::fail() and caught in read(); it carries the line the XML reader had reached.
struct ParseFailure {
    qint64 line;
    QString message;
};

// Recursive descent over a single token stream. The parse methods depend on the cursor: each value
// is entered on its start element and left on the matching end element, so the caller's next token
// is the following sibling or its own end. A method that stopped short or read too far would put
// its callers out of step.
class Reader {
public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    // Handles what lies outside the root element. parsePlistBody() consumes everything up to the
    // closing plist tag, so a start element met in this loop is a root.
    QVariant parseDocument() {
        bool seenRoot = false;
        QVariant result;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::EndDocument:
                break;
            case QXmlStreamReader::DTD:
                // The DOCTYPE itself is ignored; declaring entities in it is refused outright so that
                // nothing later can expand them.
                if (!m_xml.entityDeclarations().isEmpty() || !m_xml.notationDeclarations().isEmpty())
                    fail(QStringLiteral("entity declarations are not allowed"));
                break;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    fail(QStringLiteral("unexpected text outside the root element"));
                break;
            case QXmlStreamReader::StartElement:
                if (seenRoot)
                    fail(QStringLiteral("more than one root element"));
                if (m_xml.name() != QLatin1String("plist"))
                    fail(QStringLiteral("the root element is <%1>, not <plist>").arg(m_xml.name()));
                seenRoot = true;
                result = parsePlistBody();
                break;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("entity reference &%1; is not allowed").arg(m_xml.name()));
                break;
            case QXmlStreamReader::Invalid:
                failXml();
                break;
            default:
                fail(QStringLiteral("unexpected content"));
            }
        }
        // atEnd() is also true once the reader has stopped on an error, so leaving the loop does
        // not by itself prove a complete document.
        if (m_xml.hasError())
            failXml();
        if (!seenRoot)
            fail(QStringLiteral("no <plist> element"));
        return result;
    }

    qint64 line() const { return m_xml.lineNumber(); }

private:
    // Being noreturn, this lets switch cases and functions with a result end in a failure without
    // a break or return.
    [[noreturn]] void fail(const QString& message) { throw ParseFailure{m_xml.lineNumber(), message}; }
    [[noreturn]] void failXml() { fail(m_xml.errorString()); }

    // Next token that matters inside an element: comments, processing instructions and whitespace
    // between elements are skipped.
    QXmlStreamReader::TokenType nextSignificant() {
        for (;;) {
            const auto token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                continue;
            case QXmlStreamReader::Characters:
                if (m_xml.isWhitespace())
                    continue;
                // The quoted text is cut to 40 characters to keep the message short.
                fail(QStringLiteral("unexpected text \"%1\"").arg(m_xml.text().left(40)));
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return token;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("entity reference &%1; is not allowed").arg(m_xml.name()));
            case QXmlStreamReader::Invalid:
                failXml();
            default:
                fail(QStringLiteral("unexpected content"));
            }
        }
    }

    // Requires exactly one value. An empty plist element delivers its end tag first and fails the
    // first check; a second value shows up as a start element where the end tag is due. The
    // outermost value counts as depth 1.
    QVariant parsePlistBody() {
        if (nextSignificant() != QXmlStreamReader::StartElement)
            fail(QStringLiteral("<plist> holds no value"));
        QVariant value = parseValue(1);
        if (nextSignificant() != QXmlStreamReader::EndElement)
            fail(QStringLiteral("<plist> holds more than one value"));
        return value;
    }

    // Text content of a simple element, up to its end tag.
    QString elementText() {
        // Text may arrive in several tokens, for instance when a comment splits it: a, a comment,
        // then b reads as ab. Whitespace is kept here, because it counts in strings and keys;
        // callers trim it where it does not.
        QString text;
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                text += m_xml.text();
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::EndElement:
                return text;
            case QXmlStreamReader::StartElement:
                fail(QStringLiteral("unexpected element <%1> inside a simple value").arg(m_xml.name()));
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("entity reference &%1; is not allowed").arg(m_xml.name()));
            case QXmlStreamReader::Invalid:
                failXml();
            default:
                fail(QStringLiteral("unexpected content"));
            }
        }
    }

    // Called with the reader on the value's start element; returns with it on the matching end element.
    QVariant parseValue(int depth) {
        // Checked before anything else is done with the element, so the recursion through
        // parseDict() and arrays is bounded however deep the input goes.
        if (depth > MaxDepth)
            fail(QStringLiteral("nesting deeper than %1 levels").arg(MaxDepth));
        const QString name = m_xml.name().toString();
        if (name == QLatin1String("dict"))
            return parseDict(depth);
        if (name == QLatin1String("array")) {
            QVariantList list;
            // nextSignificant() returns either a start or an end element, and each parseValue()
            // consumes its own end tag, so the end that stops this loop is that of the array.
            while (nextSignificant() == QXmlStreamReader::StartElement)
                list.append(parseValue(depth + 1));
            return list;
        }
        if (name == QLatin1String("string"))
            return elementText();
        if (name == QLatin1String("integer"))
            return parseInteger(elementText().trimmed());
        if (name == QLatin1String("real"))
            return parseReal(elementText().trimmed());
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // The call is needed even though no text is expected: it moves the reader to the end
            // tag. Whitespace between the tags is tolerated.
            if (!elementText().trimmed().isEmpty())
                fail(QStringLiteral("<%1> must be empty").arg(name));
            return name == QLatin1String("true");
        }
        if (name == QLatin1String("date"))
            return parseDate(elementText().trimmed());
        if (name == QLatin1String("data"))
            return parseData(elementText());
        fail(QStringLiteral("unknown element <%1>").arg(name));
    }

    // Expects key and value elements in turn until the dictionary's end tag. When a key occurs
    // twice, the later value replaces the earlier one. Key text is taken as it is, without
    // trimming.
    QVariant parseDict(int depth) {
        QVariantMap map;
        while (nextSignificant() == QXmlStreamReader::StartElement) {
            if (m_xml.name() != QLatin1String("key"))
                fail(QStringLiteral("expected <key> in <dict>, found <%1>").arg(m_xml.name()));
            const QString key = elementText();
            if (nextSignificant() != QXmlStreamReader::StartElement)
                fail(QStringLiteral("key \"%1\" has no value").arg(key));
            map.insert(key, parseValue(depth + 1));
        }
        return map;
    }

    // Base 10 is fixed, so 010 reads as 10 and 0x10 is refused. Numbers outside the signed 64-bit
    // range fail too. The result is a qint64 whatever integer type was once written.
    QVariant parseInteger(const QString& text) {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok, 10);
        if (!ok)
            fail(QStringLiteral("\"%1\" is not an integer").arg(text.left(40)));
        return value;
    }

    QVariant parseReal(const QString& text) {
        const QString lower = text.toLower();
        if (lower == QLatin1String("nan"))
            return std::numeric_limits<double>::quiet_NaN();
        if (lower == QLatin1String("inf") || lower == QLatin1String("+inf") || lower == QLatin1String("infinity") ||
            lower == QLatin1String("+infinity"))
            return std::numeric_limits<double>::infinity();
        if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity"))
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("\"%1\" is not a real number").arg(text.left(40)));
        return value;
    }

    QVariant parseDate(const QString& text) {
        // Only the UTC form "yyyy-MM-ddTHH:mm:ss[.zzz]Z" is written; demanding the "Z" avoids reading a
        // date in whatever time zone the machine happens to be in.
        QDateTime date;
        // Without the Z the date stays default-constructed and therefore invalid, which leads to
        // the failure below.
        if (text.endsWith(QLatin1Char('Z')))
            date = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!date.isValid())
            fail(QStringLiteral("\"%1\" is not a date").arg(text.left(40)));
        return date.toUTC();
    }

    // Whitespace is dropped first because base64 is often wrapped and indented, and the strict
    // decoder would reject it.
    QVariant parseData(const QString& text) {
        QByteArray compact;
        compact.reserve(text.size());
        for (const QChar c : text) {
            if (c.isSpace())
                continue;
            // Must come before the narrowing to char: U+0141 would otherwise lose its high byte
            // and become 0x41, the letter A, which is a valid base64 digit.
            if (c.unicode() > 0x7f)
                fail(QStringLiteral("invalid base64 data"));
            compact.append(char(c.unicode()));
        }
        // Without the abort option Qt skips characters that are not base64 and returns whatever
        // remains.
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(QStringLiteral("invalid base64 data"));
        return *decoded;
    }

    QXmlStreamReader m_xml;
};

// The message is set inside a sentence that supplies its own full stop, so one at the end is
// removed first. readFile() searches for the opening words of this description to insert the path;
// change them in both places.
Error malformed(qint64 line, QString message) {
    if (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return Error::withDescription(
        wf::ErrorDomain::Cocoa, ReadCorruptError,
        QStringLiteral("The property list could not be read: line %1: %2.").arg(QString::number(line), message));
}

// Thrown by Writer and caught in write(), where the message completes the sentence about an
// invalid property list.
struct WriteFailure {
    QString message;
};

// The characters XML 1.0 allows. Surrogates fall in the gap between 0xD7FF and 0xE000, so
// writeText() has to recognise valid pairs itself before it asks here.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes straight into the caller's byte array, so a failure midway leaves an unfinished document
// there; write() discards it.
class Writer {
public:
    explicit Writer(QByteArray* out) : m_xml(out) {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(-1); // one tab per level
    }

    // Depth starts at 1 as it does in parsePlistBody(), so a tree accepted here does not exceed
    // the reader's limit.
    void writeDocument(const QVariant& value) {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("plist"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        writeValue(value, 1);
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    // Serves both strings and dictionary keys, so an unwritable character in a key is refused as
    // well. The whole text is checked before the element is opened.
    void writeText(const QString& element, const QString& text) {
        // XML 1.0 cannot carry most control characters or unpaired surrogates; refuse rather than
        // write a file nobody can read back.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            bool ok;
            // A character above U+FFFF takes two units, as U+1F600 is stored as D83D DE00; the
            // pair is accepted together and its second unit skipped. A high or low surrogate on
            // its own goes to the other branch and is refused.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ok = true;
                ++i;
            } else {
                ok = !c.isSurrogate() && isXmlChar(c.unicode());
            }
            if (!ok)
                throw WriteFailure{QStringLiteral("text with a character XML cannot hold (U+%1)")
                                       .arg(uint(c.unicode()), 4, 16, QLatin1Char('0'))};
        }
        m_xml.writeStartElement(element);
        // A raw carriage return would come back as a line feed, so it goes out as a character reference.
        const QStringList pieces = text.split(QLatin1Char('\r'));
        // A reference goes between neighbouring pieces, one for each carriage return. A return at
        // the start or end of the text gives an empty piece, which writes no characters but still
        // gets its reference.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                m_xml.writeEntityReference(QStringLiteral("#13"));
            if (!pieces[i].isEmpty())
                m_xml.writeCharacters(pieces[i]);
        }
        m_xml.writeEndElement();
    }

    // Chooses the element by the exact type id held in the variant. Containers recurse with one
    // more level; a type not listed leaves the switch and fails the whole document.
    void writeValue(const QVariant& value, int depth) {
        if (depth > MaxDepth)
            throw WriteFailure{QStringLiteral("nesting deeper than %1 levels").arg(MaxDepth)};
        switch (value.metaType().id()) {
        case QMetaType::QVariantMap: {
            // QVariantMap iterates in key order, so equal dictionaries produce equal text.
            const QVariantMap map = value.toMap();
            m_xml.writeStartElement(QStringLiteral("dict"));
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                writeText(QStringLiteral("key"), it.key());
                writeValue(it.value(), depth + 1);
            }
            m_xml.writeEndElement();
            return;
        }
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            // A hash has no dependable order, so it is copied into a map first. The depth is
            // passed on unchanged because the call writes the same dictionary, not one nested in
            // it.
            QVariantMap sorted;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                sorted.insert(it.key(), it.value());
            writeValue(sorted, depth);
            return;
        }
        // toList() turns a string list into variants too, so both kinds share the array branch.
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            const QVariantList list = value.toList();
            m_xml.writeStartElement(QStringLiteral("array"));
            for (const QVariant& item : list)
                writeValue(item, depth + 1);
            m_xml.writeEndElement();
            return;
        }
        case QMetaType::QString:
            writeText(QStringLiteral("string"), value.toString());
            return;
        case QMetaType::Bool:
            m_xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            return;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            m_xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
            return;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const qulonglong u = value.toULongLong();
            // parseInteger() reads signed 64-bit numbers, so a value above 9223372036854775807
            // could be written but not read back.
            if (u > qulonglong(std::numeric_limits<qint64>::max()))
                throw WriteFailure{QStringLiteral("integer %1 out of range").arg(u)};
            m_xml.writeTextElement(QStringLiteral("integer"), QString::number(u));
            return;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            // A float is widened first and written with the digits of the double: 0.1f comes out
            // as 0.10000000149011612.
            m_xml.writeTextElement(QStringLiteral("real"), realText(value.toDouble()));
            return;
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            if (!date.isValid())
                throw WriteFailure{QStringLiteral("invalid date")};
            // Converting to UTC makes the text end in Z, which parseDate() demands. The fraction
            // is written when the milliseconds are not 0: noon gives 12:00:00Z, a quarter of a
            // second later 12:00:00.250Z.
            const QDateTime utc = date.toUTC();
            m_xml.writeTextElement(QStringLiteral("date"),
                                   utc.toString(utc.time().msec() ? Qt::ISODateWithMs : Qt::ISODate));
            return;
        }
        case QMetaType::QByteArray:
            m_xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
            return;
        default:
            break;
        }
        // An invalid variant has no useful type name, so it is reported as nil. There is no
        // element for nil, so one such item in an array or dictionary stops the write.
        throw WriteFailure{value.isValid() ? QStringLiteral("a value of type %1").arg(value.typeName())
                                           : QStringLiteral("a nil value")};
    }

    // Writes the fewest digits that still read back as the same double, so 0.1 stays 0.1. A whole
    // number such as 3.0 becomes 3, yet returns as a double because the element name, not the
    // text, decides the type.
    static QString realText(double d) {
        if (std::isnan(d))
            return QStringLiteral("nan");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }

    QXmlStreamWriter m_xml;
};

} // namespace

QVariant read(const QByteArray& xml, Error* error) {
    // Declared outside the try block so that the second handler can still ask it for the line.
    Reader reader(xml);
    try {
        QVariant value = reader.parseDocument();
        setError(error, Error());
        return value;
    } catch (const ParseFailure& failure) {
        setError(error, malformed(failure.line, failure.message));
    } catch (const std::exception&) {
        // ParseFailure does not derive from std::exception, so the two handlers do not overlap;
        // this one takes exceptions thrown by the libraries, such as a failed allocation.
        setError(error, malformed(reader.line(), QStringLiteral("out of memory")));
    }
    return {};
}

QVariant readFile(const QString& path, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Asked after the failed open to tell a missing file from one that exists but cannot be
        // read; the two get different codes and texts.
        const bool missing = !file.exists();
        Error e = Error::withDescription(
            wf::ErrorDomain::Cocoa, missing ? FileReadNoSuchFileError : FileReadUnknownError,
            missing ? QStringLiteral("The file \"%1\" couldn't be opened because there is no such file.").arg(path)
                    : QStringLiteral("The file \"%1\" couldn't be opened: %2.").arg(path, file.errorString()));
        e.userInfo.insert(ErrorKey::FilePath, path);
        setError(error, e);
        return {};
    }
    // The error is collected locally because its description is edited before the caller receives
    // it.
    Error readError;
    QVariant value = read(file.readAll(), &readError);
    if (readError) {
        readError.userInfo.insert(ErrorKey::FilePath, path);
        // Turns the opening words from malformed() into a form that names the file and leaves the
        // line and reason after them as they were. If the words no longer matched, the replacement
        // would do nothing and the description would lack the path.
        readError.userInfo.insert(ErrorKey::LocalizedDescription,
                                  readError.localizedDescription().replace(
                                      QStringLiteral("The property list could not be read"),
                                      QStringLiteral("The property list \"%1\" could not be read").arg(path)));
    }
    setError(error, readError);
    return value;
}

// Returns the finished document, or an empty array with the error set when some value cannot be
// expressed.
QByteArray write(const QVariant& value, Error* error) {
    QByteArray out;
    try {
        Writer writer(&out);
        writer.writeDocument(value);
    } catch (const WriteFailure& failure) {
        setError(error,
                 Error::withDescription(wf::ErrorDomain::Cocoa, WriteInvalidError,
                                        QStringLiteral("Property list invalid for format: %1.").arg(failure.message)));
        // Returns a fresh array, not out, which may already hold the elements written before the
        // failure.
        return {};
    }
    setError(error, Error());
    return out;
}

} // namespace wf::PropertyList
