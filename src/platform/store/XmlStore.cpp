/*
 * Loads and saves a store as one XML document. The Reader template walks the header, the metadata
 * and the objects in that order, and hands each object to a LoadTarget, which is linked once all
 * are in. A full load runs it over XmlScanner first and, if that fails for whatever reason, resets
 * the results and runs it again over QXmlStreamReader, whose error is the one reported. Reading
 * the metadata alone parses straight from the file and stops before the objects. Both ways of
 * saving write all records through XmlStoreWriter, whatever has changed.
 */
#include "platform/store/XmlStore.h"

#include "platform/core/Decimal.h"
#include "platform/store/BinaryCodec.h"
#include "platform/store/RecordDefaults.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreMetadataType.h"
#include "platform/store/StoreText.h"
#include "platform/store/XmlScanner.h"
#include "platform/store/XmlStoreWriter.h"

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

// Decodes text stored as Base64 over UTF-16. Decoding stops at the first bad character, since
// skipping such characters would let a damaged value through as a different string.
std::optional<QString> unpackUtf16Base64(QStringView text) {
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return StoreText::unpackUtf16(result.decoded.constData(), result.decoded.size());
}

std::optional<QVariant> decimalFromText(QStringView text) {
    // Through a stack buffer where it fits: a QString per amount costs more than the parse. The longest texts
    // (a large exponent written out in full) take the heap.
    char stack[96];
    std::string heap;
    char* buffer = stack;
    // A text of exactly 96 characters still fits the stack: the length travels in the string_view,
    // so no terminator is needed.
    if (text.size() > qsizetype(sizeof stack)) {
        heap.resize(size_t(text.size()));
        buffer = heap.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Checked before narrowing, because a cast alone would drop the high byte: U+0131 would
        // become 0x31, the digit 1.
        if (text[i].unicode() >= 0x80)
            return std::nullopt;
        buffer[i] = char(text[i].unicode());
    }
    if (const auto d = Decimal::fromString(std::string_view(buffer, size_t(text.size()))))
        return QVariant::fromValue(*d);
    return std::nullopt;
}

// Turns an attribute's text into a value of the model's type. nullopt means the text is damaged,
// which readProperty() reports with the object's serial; it does not stand for nil.
std::optional<QVariant> parseAttribute(QStringView text, AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return QVariant(text.toString());
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        // All three widths come back as a 64-bit integer in the QVariant.
        if (const auto i = StoreText::toInt64(text))
            return QVariant::fromValue<qint64>(*i);
        return std::nullopt;
    case AttributeType::Boolean:
        // The spelling is exact: "1" or "True" counts as damaged.
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return QVariant(text == QLatin1String("true"));
        return std::nullopt;
    case AttributeType::Double:
        if (const auto d = StoreText::toDouble(text))
            return QVariant(*d);
        return std::nullopt;
    case AttributeType::Decimal:
        // NaN is matched by its exact spelling here and does not go through decimalFromText().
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
        // Swaps a null array for one that is not null, so the value handed on is a non-null byte
        // array even when the decoder yields a null one.
        if (bytes.isNull())
            bytes = QByteArray("");
        return QVariant(bytes);
    }
    }
    return std::nullopt;
}

// The parsed XML as the reader below sees it: QXmlStreamReader itself, or the fast scanner that stands in for it
// on files shaped as we write them.
class QtXmlSource {
public:
    // The device is not owned and must stay open and alive while this source is read.
    explicit QtXmlSource(QIODevice* device) : m_xml(device) {}

    QXmlStreamReader::TokenType readNext() {
        // Released first: a list still shared when the reader moves on would be copied.
        m_attributes = {};
        const auto token = m_xml.readNext();
        // Other tokens leave the list empty, so attributes can be asked for only while a start
        // element is current.
        if (token == QXmlStreamReader::StartElement)
            m_attributes = m_xml.attributes();
        return token;
    }
    QString readElementText() {
        // As with XmlScanner, the attributes are gone once the text is read; callers fetch what
        // they need beforehand.
        m_attributes = {};
        // A child element raises an error in m_xml, which callers find through hasError().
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

// Reads the document from either source through the same calls, so both passes apply the same
// rules. Steps return false on failure and leave the explanation in reason and code. An instance
// serves one pass, as neither the first failure nor the defaults are reset.
template <class Xml> class Reader {
public:
    Reader(const ObjectModel& model, Xml& xml) : m_model(model), m_xml(xml), m_defaults(model) {}

    QString reason;
    int code = StoreError::FileReadCorruptFile;

    // Keeps the first failure, which is the closest to the cause, so outer steps can call it again
    // with a vaguer text. If <metadata> is absent, the reason from expectStart() stays and the one
    // from readMetadata() is dropped. Returning false lets callers write "return fail(...)".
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
                // Only the QXmlStreamReader source gets here; XmlScanner skips white space itself
                // and does not return Characters.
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
            // Callers ask for a token only while an element is still open or expected, so a
            // document that ends here is incomplete.
            case QXmlStreamReader::EndDocument:
                fail(QStringLiteral("the file is truncated"));
                return QXmlStreamReader::Invalid;
            default:
                // Invalid ends up here. The reason is recorded before returning, so callers that
                // see Invalid may simply return false.
                fail(m_xml.hasError() ? xmlProblem() : QStringLiteral("it holds an unexpected XML token"));
                return QXmlStreamReader::Invalid;
            }
        }
    }

    QString xmlProblem() const {
        // Worded as in next(), so a file cut short reads the same wherever the parser noticed it.
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return QStringLiteral("the file is truncated");
        return QStringLiteral("it is not well-formed XML (%1 at line %2)")
            .arg(m_xml.errorString())
            .arg(m_xml.lineNumber());
    }

    // Consumes one token whether or not it matches; on success the element's attributes can be
    // read until the next token.
    bool expectStart(QLatin1String name) {
        if (next() != QXmlStreamReader::StartElement || m_xml.name() != name)
            return fail(QStringLiteral("element <%1> is missing").arg(name));
        return true;
    }

    bool readHeader() {
        // Tested before the version, so that XML of another kind is reported as not being a store
        // rather than as an unknown format.
        if (next() != QXmlStreamReader::StartElement || m_xml.name() != XmlStore::rootElement() ||
            m_xml.attribute(QLatin1String("format")) != XmlStore::formatName())
            return fail(QStringLiteral("it is not an XML store"));
        // Compared as text, so "01" does not pass for 1. The error code differs because the file
        // is not damaged, merely in another format.
        if (m_xml.attribute(QLatin1String("version")) != QString::number(XmlStore::FormatVersion))
            return fail(QStringLiteral("it was written in a format this program does not know"),
                        StoreError::IncompatibleModel);
        return true;
    }

    // The current element is <value>; reads up to its end.
    bool readValue(QVariant& out, int depth) {
        // Values directly under <metadata> have depth 1 and each list or map adds one. The limit
        // also bounds the recursion, so a deeply nested file cannot exhaust the stack.
        if (depth > XmlStore::MaxMetadataDepth)
            return fail(QStringLiteral("its metadata is nested too deeply"));
        // Copied, because the attributes are released as soon as the reader moves to the next
        // token or reads the text.
        const QString type = m_xml.attribute(QLatin1String("type")).toString();
        const bool utf16 = type == QLatin1String("string-utf16-base64");
        const auto kind = utf16 ? std::optional(StoreMetadataType::String) : StoreMetadataType::fromName(type);
        if (kind == StoreMetadataType::List || kind == StoreMetadataType::Map) {
            QVariantList list;
            QVariantMap map;
            for (;;) {
                const auto token = next();
                // This is the end of the list or map itself: each nested readValue() has already
                // consumed the end of its own element.
                if (token == QXmlStreamReader::EndElement)
                    break;
                if (token != QXmlStreamReader::StartElement || m_xml.name() != QLatin1String("value"))
                    return fail(QStringLiteral("its metadata is damaged"));
                // Fetched before readValue() moves on. Lists ignore the key; in a map a missing
                // key reads as an empty one, and of two equal keys the later value wins.
                const QString key = m_xml.attribute(QLatin1String("key")).toString();
                QVariant item;
                if (!readValue(item, depth + 1))
                    return false;
                if (kind == StoreMetadataType::List)
                    list.append(item);
                else
                    map.insert(key, item);
            }
            out = kind == StoreMetadataType::List ? QVariant(list) : QVariant(map);
            return true;
        }
        const QString text = m_xml.readElementText();
        if (m_xml.hasError())
            return fail(xmlProblem());
        // An unknown type name leaves kind empty. It then takes the Null case with ok already
        // false, so it is refused even when the element has no text.
        bool ok = bool(kind);
        switch (kind.value_or(StoreMetadataType::Null)) {
        case StoreMetadataType::Null:
            out = QVariant();
            // A null value must have no text; anything inside the element counts as damage.
            ok = ok && text.isEmpty();
            break;
        case StoreMetadataType::Bool:
            ok = text == QLatin1String("true") || text == QLatin1String("false");
            out = text == QLatin1String("true");
            break;
        case StoreMetadataType::Int: {
            const auto i = StoreText::toInt64(text);
            ok = bool(i);
            // On failure out gets a filler value, here 0. That is harmless to the result because
            // ok is false and the caller then discards the item.
            out = QVariant::fromValue<qlonglong>(i.value_or(0));
            break;
        }
        case StoreMetadataType::UInt: {
            const auto u = StoreText::toUInt64(text);
            ok = bool(u);
            out = QVariant::fromValue<qulonglong>(u.value_or(0));
            break;
        }
        case StoreMetadataType::Double: {
            const auto d = StoreText::toDouble(text);
            ok = bool(d);
            out = d.value_or(0);
            break;
        }
        case StoreMetadataType::String: {
            // Both string forms meet here: the packed one can fail to decode, while plain text is
            // accepted as it is.
            const auto s = utf16 ? unpackUtf16Base64(text) : std::optional(text);
            ok = bool(s);
            out = s.value_or(QString());
            break;
        }
        case StoreMetadataType::Date: {
            const auto t = StoreText::toDate(text);
            ok = bool(t);
            out = t.value_or(QDateTime());
            break;
        }
        case StoreMetadataType::Data: {
            const auto b = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            ok = bool(b);
            out = b ? (b.decoded.isNull() ? QByteArray("") : b.decoded) : QByteArray();
            break;
        }
        // Lists and maps have returned above; the cases are here to make the switch complete.
        case StoreMetadataType::List:
        case StoreMetadataType::Map:
            break;
        }
        return ok || fail(QStringLiteral("its metadata holds a damaged value"));
    }

    bool readMetadata(StoreMetadata& out) {
        if (!expectStart(QLatin1String("metadata")))
            return fail(QStringLiteral("its metadata is missing"));
        for (;;) {
            const auto token = next();
            // The end of <metadata>, since readValue() consumes the end of every entry.
            if (token == QXmlStreamReader::EndElement)
                return true;
            if (token != QXmlStreamReader::StartElement || m_xml.name() != QLatin1String("value"))
                return fail(QStringLiteral("its metadata is damaged"));
            const auto key = m_xml.attribute(QLatin1String("key"));
            // An absent key is damage, but an empty one is accepted. That is why isNull() is asked
            // and not isEmpty().
            if (key.isNull())
                return fail(QStringLiteral("its metadata is damaged"));
            const QString k = key.toString();
            QVariant value;
            if (!readValue(value, 1))
                return false;
            out.insert(k, value);
        }
    }

    bool readObjects(LoadTarget& target, qint64 fileSize) {
        if (!expectStart(QLatin1String("objects")))
            return false;
        // Must come while <objects> is the current element, since the list sits in its attributes,
        // and before the first object, which is begun with these defaults.
        readKeyList();
        // A guess that seldom needs to grow: the objects we write take a hundred bytes or more each. Capacity that
        // stays unused is never touched, so it costs no memory.
        target.reserve(size_t(std::max<qint64>(fileSize, 0) / 100));
        // The entity of the previous object is kept, so a run of objects of one entity needs a
        // single lookup in the model.
        const EntityDescription* entity = nullptr;
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::EndElement)
                break;
            // next() returned Invalid and has already recorded why.
            if (token != QXmlStreamReader::StartElement)
                return false;
            const QStringView name = m_xml.name();
            if (!entity || name != entity->name()) {
                entity = m_model.entity(name.toString());
                // An abstract entity has no objects of its own, so its name is refused just like
                // an unknown one.
                if (!entity || entity->isAbstract())
                    return fail(QStringLiteral("it holds the entity \"%1\", which the model does not have").arg(name),
                                StoreError::IncompatibleModel);
            }
            if (!readObject(entity, target))
                return false;
        }
        // Nothing may follow the objects but the end of the root.
        if (next() != QXmlStreamReader::EndElement)
            return fail(QStringLiteral("it has elements past its objects"));
        // Uses readNext() directly, because next() would report the expected end of the document
        // as a truncated file. Comments and white space after the root are let through.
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
    // The attributes of <objects> list each entity's stored keys; those the model gained since read as their
    // defaults. Files of earlier releases have no list: there only a required attribute that is absent takes its
    // default, since its nil could never have been saved, while an optional one stays nil.
    void readKeyList() {
        if (m_xml.attributeCount() == 0) {
            for (const EntityDescription* e : m_model.concreteEntities())
                for (const AttributeDescription* a : e->storedAttributes())
                    if (!a->isOptional() && a->defaultValue().isValid())
                        m_defaults.setMissing(e, a);
            return;
        }
        // One row per entity, found by the entity's index, and one flag per stored attribute,
        // found by its record index. For keys at 0, 1 and 2 named a, b and c, the list "a c" gives
        // true, false, true.
        std::vector<std::vector<bool>> present(m_model.entities().size());
        for (qsizetype i = 0; i < m_xml.attributeCount(); ++i) {
            const EntityDescription* e = m_model.entity(m_xml.attributeName(i).toString());
            // An entity the model lacks is passed over here; should the file hold an object of it,
            // readObjects() refuses the file.
            if (!e || e->isAbstract())
                continue;
            std::vector<bool>& keys = present[size_t(e->index())];
            keys.assign(e->storedAttributes().size(), false);
            // Names the model no longer has, or does not store, are skipped without an error.
            for (const QStringView key : m_xml.attributeValue(i).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (const AttributeDescription* a = e->attribute(key.toString()); a && a->recordIndex() >= 0)
                    keys[size_t(a->recordIndex())] = true;
        }
        // Runs over the model's entities rather than the file's, so one that the file does not
        // list is set as well, with an empty row.
        for (const EntityDescription* e : m_model.concreteEntities())
            m_defaults.setPresent(e, present[size_t(e->index())]);
    }

    bool readObject(const EntityDescription* entity, LoadTarget& target) {
        // Serial 0 stands for "not read yet", which lets the serial come at any place among the
        // attributes. Whether one came is checked after the loop.
        target.begin(entity, 0, m_defaults);
        const auto& properties = entity->properties();
        for (qsizetype i = 0; i < m_xml.attributeCount(); ++i) {
            const QStringView name = m_xml.attributeName(i);
            const QStringView text = m_xml.attributeValue(i);
            if (name == XmlStore::SerialAttribute) {
                const auto serial = StoreText::toUInt64(text);
                // 0 is refused because it would look like a serial that was not read.
                if (!serial || *serial == 0)
                    return fail(QStringLiteral("an object of \"%1\" has a damaged serial").arg(entity->name()));
                target.setSerial(*serial);
                continue;
            }
            const PropertyDescription* property = nullptr;
            // Compares the view with each name in turn, which avoids making a QString for every
            // attribute of every object.
            for (const PropertyDescription* p : properties)
                if (p->name() == name) {
                    property = p;
                    break;
                }
            // A negative record index means the property has no place in the stored record, so a
            // file that gives it a value does not fit the model.
            if (!property || property->recordIndex() < 0)
                return fail(
                    QStringLiteral("property \"%1\" of \"%2\" does not fit the model").arg(name, entity->name()),
                    StoreError::IncompatibleModel);
            if (!readProperty(property, text, target))
                return false;
        }
        if (target.currentSerial() == 0)
            return fail(QStringLiteral("an object of \"%1\" has no serial").arg(entity->name()));
        // Strings that XML cannot carry as they are come as child elements.
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token != QXmlStreamReader::StartElement || m_xml.name() != XmlStore::StringElement)
                return fail(QStringLiteral("object %1 has an unexpected element").arg(target.currentSerial()));
            // Looked up before the text is read, since readElementText() drops the attributes. An
            // unknown name gives null, which is refused further down together with a string that
            // does not decode.
            const AttributeDescription* a = entity->attribute(m_xml.attribute(QLatin1String("name")).toString());
            const QString text = m_xml.readElementText();
            if (m_xml.hasError())
                return fail(xmlProblem());
            const auto s = unpackUtf16Base64(text);
            // Only stored attributes of type String may come this way; the type must be checked
            // because setAttribute() below is given a string without going through
            // parseAttribute().
            if (!a || a->type() != AttributeType::String || a->isTransient() || !s)
                return fail(QStringLiteral("object %1 has a damaged string").arg(target.currentSerial()));
            target.setAttribute(a->recordIndex(), *s);
        }
        return true;
    }

    // Handles the three shapes a property takes in an XML attribute: a value, one serial for a
    // to-one relationship, or serials separated by blanks for a to-many one.
    bool readProperty(const PropertyDescription* property, QStringView text, LoadTarget& target) {
        if (property->isAttribute()) {
            const auto* a = static_cast<const AttributeDescription*>(property);
            auto value = parseAttribute(text, a->type());
            if (!value)
                return fail(QStringLiteral("the value of \"%1\" of object %2 is damaged")
                                .arg(a->name(), QString::number(target.currentSerial())));
            target.setAttribute(a->recordIndex(), *value);
            return true;
        }
        const auto* r = static_cast<const RelationshipDescription*>(property);
        if (!r->isToMany()) {
            const auto serial = StoreText::toUInt64(text);
            if (!serial || *serial == 0)
                return fail(QStringLiteral("relationship \"%1\" of object %2 is damaged")
                                .arg(r->name(), QString::number(target.currentSerial())));
            // Passes on the serial alone, as the object it names may come later in the file;
            // readContents() calls link() after all objects are read.
            target.setToOne(r->recordIndex(), *serial);
            return true;
        }
        // For "12 7" the first round reads 12 from 0 to 2 and moves to 3; the second finds no
        // blank, takes the end of the text, reads 7 and leaves the loop at 5. Empty text adds no
        // members, and repeated blanks are skipped by the test that end lies past at.
        for (qsizetype at = 0; at < text.size();) {
            qsizetype end = text.indexOf(QLatin1Char(' '), at);
            if (end < 0)
                end = text.size();
            if (end > at) {
                const auto serial = StoreText::toUInt64(text.sliced(at, end - at));
                if (!serial || *serial == 0)
                    return fail(QStringLiteral("relationship \"%1\" of object %2 is damaged")
                                    .arg(r->name())
                                    .arg(target.currentSerial()));
                target.addMember(r->recordIndex(), *serial);
            }
            at = end + 1;
        }
        return true;
    }

    const ObjectModel& m_model;
    Xml& m_xml;
    // Set up once by readKeyList() and then passed to begin() for every object.
    RecordDefaults m_defaults;
};

template <class Xml>
bool readContents(Reader<Xml>& reader, StoreMetadata& metadata, LoadTarget* target, qint64 fileSize) {
    // The order follows the document and cannot change, because the sources read forward only.
    // Without a target it stops after the metadata, with the rest of the document unread.
    if (!reader.readHeader() || !reader.readMetadata(metadata))
        return false;
    if (!target)
        return true;
    if (!reader.readObjects(*target, fileSize))
        return false;
    QString reason;
    // A failed link makes the whole load fail, although the XML itself was read without error.
    return target->link(false, &reason) || reader.fail(reason);
}

} // namespace

XmlStore::XmlStore(std::shared_ptr<const ObjectModel> model) : PersistentStore(std::move(model)) {}

// Fills metadata, and target too unless it is null. metadata itself must not be null, as it is
// dereferenced on both paths.
bool XmlStore::read(const QString& path, LoadTarget* target, StoreMetadata* metadata, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, StoreFile::openError(path, file));
        return false;
    }
    if (target) {
        // Taken from the open handle and before the bytes are read, so that it belongs to the file
        // being loaded even if another one takes over the path meanwhile. Without a stamp the load
        // still succeeds, but nothing is remembered.
        const std::optional<FileStamp> stamp = StoreFile::stampOf(file.handle());
        // The fast scanner first; when it gives up, or the file is damaged, QXmlStreamReader reads the same bytes
        // again and has the last word.
        const QByteArray data = file.readAll();
        {
            // The scanner keeps pointers into data, which therefore must stay unchanged until this
            // block ends.
            XmlScanner fast(data.constData(), data.size());
            Reader<XmlScanner> reader(model(), fast);
            if (readContents(reader, *metadata, target, data.size())) {
                if (stamp)
                    remember(path, *stamp);
                return true;
            }
        }
        *metadata = StoreMetadata();
        // The first pass may have got as far as the last object before failing. Without this and
        // the fresh metadata above, the second pass would add to what is already there.
        target->restart();
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QtXmlSource xml(&buffer);
        Reader<QtXmlSource> reader(model(), xml);
        if (readContents(reader, *metadata, target, data.size())) {
            if (stamp)
                remember(path, *stamp);
            return true;
        }
        // Reports the second reader's reason; the one from the fast pass went out of scope with
        // its reader.
        setError(error, StoreError::readError(path, reader.code, reader.reason));
        return false;
    }
    // Read as it is parsed: the metadata comes first, so the rest of the file is not read.
    QtXmlSource xml(&file);
    Reader<QtXmlSource> reader(model(), xml);
    // Succeeds as soon as the metadata is complete, so damage among the objects shows up only in a
    // full load. The size is not used without a target.
    if (readContents(reader, *metadata, nullptr, 0))
        return true;
    setError(error, StoreError::readError(path, reader.code, reader.reason));
    return false;
}

bool XmlStore::loadInto(const QString& path, LoadTarget& target, StoreMetadata* metadata, Error* error) {
    return read(path, &target, metadata, error);
}

// Returns nullopt on failure and leaves the explanation in error; metadata that was partly read is
// dropped.
std::optional<StoreMetadata> XmlStore::readMetadata(const QString& path, Error* error) {
    StoreMetadata metadata;
    if (!read(path, nullptr, &metadata, error))
        return std::nullopt;
    return metadata;
}
// The list of changes is ignored: the records come from allRecords, as in saveTo(), and the two
// differ only in the replacing flag given to write().
bool XmlStore::save(const QString& path, const StoreMetadata& metadata, const StoreChanges&,
                    const RecordSource& allRecords, Error* error) {
    return write(path, metadata, allRecords, true, error);
}

bool XmlStore::saveTo(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords,
                      Error* error) {
    return write(path, metadata, allRecords, false, error);
}

bool XmlStore::write(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords, bool replacing,
                     Error* error) {
    // The lambda captures by reference, so it must not be kept beyond this call. It writes the
    // stamped metadata instead of the caller's own, and lets checkRecord() judge records as they
    // are written; why and refused carry the outcome back to writeRecords().
    return writeRecords(
        path, replacing, allRecords,
        [&](QIODevice& out, QString* why, bool* refused) {
            return XmlStoreWriter::write(
                out, model(), stampedMetadata(metadata), allRecords,
                [this](const ObjectRecord& r, QString* because) { return checkRecord(r, because); }, why, refused);
        },
        error);
}

} // namespace wf
