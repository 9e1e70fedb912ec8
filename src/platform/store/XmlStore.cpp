#include "platform/store/XmlStore.h"

#include "platform/core/Decimal.h"
#include "platform/store/BinaryCodec.h"
#include "platform/store/RecordLinker.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreText.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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
    // Through a stack buffer: a QString per amount costs more than the parse.
    char buffer[96];
    if (text.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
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

class Reader {
public:
    Reader(const ObjectModel& model, const QByteArray& data) : m_model(model), m_xml(data) {}

    QXmlStreamReader& xml() { return m_xml; }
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
            m_xml.attributes().value(QLatin1String("format")) != XmlStore::formatName())
            return fail(QStringLiteral("it is not an XML store"));
        if (m_xml.attributes().value(QLatin1String("version")) != QString::number(XmlStore::FormatVersion))
            return fail(QStringLiteral("it was written in a format this program does not know"),
                        StoreError::IncompatibleModel);
        return true;
    }

    // The current element is <value>; reads up to its end.
    bool readValue(QVariant& out, int depth) {
        if (depth > MaxMetadataDepth)
            return fail(QStringLiteral("its metadata is nested too deeply"));
        const QString type = m_xml.attributes().value(QLatin1String("type")).toString();
        if (type == QLatin1String("list") || type == QLatin1String("map")) {
            QVariantList list;
            QVariantMap map;
            for (;;) {
                const auto token = next();
                if (token == QXmlStreamReader::EndElement)
                    break;
                if (token != QXmlStreamReader::StartElement || m_xml.name() != QLatin1String("value"))
                    return fail(QStringLiteral("its metadata is damaged"));
                const QString key = m_xml.attributes().value(QLatin1String("key")).toString();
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
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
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
            const auto key = m_xml.attributes().value(QLatin1String("key"));
            if (key.isNull())
                return fail(QStringLiteral("its metadata is damaged"));
            const QString k = key.toString();
            QVariant value;
            if (!readValue(value, 1))
                return false;
            out.insert(k, value);
        }
    }

    bool readObjects(std::vector<ObjectRecord>& records) {
        if (!expectStart(QLatin1String("objects")))
            return false;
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
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            const QStringView name = attribute.name();
            const QStringView text = attribute.value();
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
            const AttributeDescription* a = entity->attribute(m_xml.attributes().value(kName).toString());
            const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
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
        for (const QStringView part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const auto serial = StoreText::toUInt64(part);
            if (!serial || *serial == 0)
                return fail(
                    QStringLiteral("relationship \"%1\" of object %2 is damaged").arg(r->name()).arg(record.id.serial));
            members.push_back({nullptr, *serial});
        }
        return true;
    }

    const ObjectModel& m_model;
    QXmlStreamReader m_xml;
};

} // namespace

XmlStore::XmlStore(std::shared_ptr<const ObjectModel> model) : PersistentStore(std::move(model)) {}

std::optional<StoreContents> XmlStore::read(const QString& path, bool metadataOnly, Error* error) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, StoreFile::openError(path, file));
        return std::nullopt;
    }
    // The metadata comes first, so a small head usually holds it; otherwise read everything.
    QByteArray data = metadataOnly ? file.read(64 * 1024) : file.readAll();
    for (;;) {
        Reader reader(model(), data);
        StoreContents contents;
        bool ok = reader.readHeader() && reader.readMetadata(contents.metadata);
        if (ok && !metadataOnly) {
            ok = reader.readObjects(contents.records);
            if (ok && !RecordLinker::link(contents.records, false, &reader.reason))
                ok = reader.fail(reader.reason);
        }
        if (ok)
            return contents;
        if (metadataOnly && !file.atEnd()) {
            data += file.readAll();
            continue;
        }
        setError(error, StoreError::readError(path, reader.code, reader.reason));
        return std::nullopt;
    }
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
