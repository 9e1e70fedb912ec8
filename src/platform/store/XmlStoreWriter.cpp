/*
 * Streams a store as XML in one pass: the root, the metadata, then an objects element with one
 * child per record. XmlStoreWriter::write drives it, sending metadata through the recursive
 * writeMetadataValue and record values through attributeText. The stream writer takes attributes
 * only right after a start tag, so text that needs a child element is put aside until the
 * attributes of its record are out. On a failure write returns false with the document unfinished
 * in the device, so the caller must discard that output.
 */
#include "platform/store/XmlStoreWriter.h"

#include "platform/core/Decimal.h"
#include "platform/store/StoreMetadataType.h"
#include "platform/store/StoreText.h"
#include "platform/store/XmlStore.h"

#include <QXmlStreamWriter>

namespace wf {

namespace {

// Base64 uses only letters, digits, +, / and =, so the packed UTF-16 units pass through XML
// unchanged whatever the string held.
QString packUtf16Base64(const QString& s) { return QString::fromLatin1(StoreText::packUtf16(s).toBase64()); }

// Text of an attribute value; false for a string that needs the child element.
bool attributeText(const QVariant& v, AttributeType type, QString& out) {
    // The casts of constData() convert nothing: the variant must hold exactly a QString, double,
    // Decimal or QByteArray to match its attribute type. The integer, boolean and date cases go
    // through QVariant's own conversions.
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

// Writes one value element and calls itself for the items of lists and maps; key is null for list
// items, which have only their position. After a false, elements already opened stay open, so the
// whole document has to be given up.
bool writeMetadataValue(QXmlStreamWriter& xml, const QString* key, const QVariant& v, int depth) {
    const auto kind = StoreMetadataType::of(v);
    // The top level is depth 1. With the limit of 32 a list at depth 32 can only be stored empty,
    // since its items would be at depth 33.
    if (depth > XmlStore::MaxMetadataDepth || !kind)
        return false;
    xml.writeStartElement(QStringLiteral("value"));
    if (key)
        xml.writeAttribute(QStringLiteral("key"), *key);
    QLatin1String type = StoreMetadataType::name(*kind);
    QString text;
    switch (*kind) {
    case StoreMetadataType::Null:
        break;
    case StoreMetadataType::Bool:
        text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case StoreMetadataType::Int:
        text = QString::number(v.toLongLong());
        break;
    case StoreMetadataType::UInt:
        text = QString::number(v.toULongLong());
        break;
    case StoreMetadataType::Double:
        text = StoreText::fromDouble(v.toDouble());
        break;
    case StoreMetadataType::String:
        text = v.toString();
        if (!StoreText::isXmlSafe(text)) {
            // The changed type tells a reader that the text is packed. This is why simple values
            // write their type attribute after the switch, once it is settled.
            type = QLatin1String("string-utf16-base64");
            text = packUtf16Base64(text);
        }
        break;
    case StoreMetadataType::Date:
        if (!v.toDateTime().isValid())
            return false;
        text = StoreText::fromDate(v.toDateTime());
        break;
    case StoreMetadataType::Data:
        text = QString::fromLatin1(v.toByteArray().toBase64());
        break;
    case StoreMetadataType::List:
        // Containers write their type before the first child, because an element takes no more
        // attributes once a child has begun.
        xml.writeAttribute(QStringLiteral("type"), type);
        for (const QVariant& item : v.toList())
            if (!writeMetadataValue(xml, nullptr, item, depth + 1))
                return false;
        xml.writeEndElement();
        return true;
    case StoreMetadataType::Map: {
        xml.writeAttribute(QStringLiteral("type"), type);
        // A QVariantMap iterates in ascending key order, so equal maps give the same text.
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (!writeMetadataValue(xml, &it.key(), it.value(), depth + 1))
                return false;
        xml.writeEndElement();
        return true;
    }
    }
    xml.writeAttribute(QStringLiteral("type"), type);
    // A null and an empty string both have no text; only the type attribute tells them apart.
    if (*kind != StoreMetadataType::Null)
        xml.writeCharacters(text);
    xml.writeEndElement();
    return true;
}

} // namespace

// *refused is only set to true here, so the caller has to pass it in as false to tell a refused
// record from other failures.
bool XmlStoreWriter::write(QIODevice& out, const ObjectModel& model, const StoreMetadata& metadata,
                           const RecordSource& records, const Check& check, QString* reason, bool* refused) {
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(XmlStore::rootElement());
    xml.writeAttribute(QStringLiteral("format"), XmlStore::formatName());
    xml.writeAttribute(QStringLiteral("version"), QString::number(XmlStore::FormatVersion));
    xml.writeStartElement(QStringLiteral("metadata"));
    for (auto it = metadata.begin(); it != metadata.end(); ++it)
        if (!writeMetadataValue(xml, &it.key(), it.value(), 1)) {
            *reason = QStringLiteral("the metadata holds a value of a type that cannot be stored");
            return false;
        }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("objects"));
    QString text;
    // The stored keys of every entity, so that a later model tells the keys it gained (read as their defaults)
    // from nil values, which are left out.
    for (const EntityDescription* e : model.concreteEntities()) {
        text.clear();
        for (const PropertyDescription* p : e->properties()) {
            // A negative index means the property has no slot in a record, so it is not listed as
            // a stored key.
            if (p->recordIndex() < 0)
                continue;
            if (!text.isEmpty())
                text += QLatin1Char(' ');
            text += p->name();
        }
        // These are attributes of the objects element, so they must all be out before the first
        // record starts. An entity with the stored properties name and rate gets the value "name
        // rate".
        xml.writeAttribute(e->name(), text);
    }
    std::vector<const AttributeDescription*> children;
    // Objects grouped by entity, in model order, so that files compare well.
    for (const EntityDescription* entity : model.entities()) {
        const bool whole = records.forEachOf(entity, [&](const ObjectRecord& record) {
            // Checking before the start tag means that a refused record leaves no element of its
            // own.
            if (!check(record, reason)) {
                *refused = true;
                return false;
            }
            const ObjectRecord* r = &record;
            const EntityDescription* e = r->id.entity;
            xml.writeStartElement(e->name());
            xml.writeAttribute(XmlStore::SerialAttribute, QString::number(r->id.serial));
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
                // Serials keep the order of the record's list: members 4, 7 and 9 become "4 7 9".
                text.clear();
                for (const ObjectId& id : members) {
                    if (!text.isEmpty())
                        text += QLatin1Char(' ');
                    text += QString::number(id.serial);
                }
                xml.writeAttribute(rel->name(), text);
            }
            for (const AttributeDescription* a : children) {
                xml.writeStartElement(XmlStore::StringElement);
                xml.writeAttribute(QStringLiteral("name"), a->name());
                xml.writeCharacters(packUtf16Base64(r->attributes[size_t(a->recordIndex())].toString()));
                xml.writeEndElement();
            }
            xml.writeEndElement();
            return true;
        });
        if (!whole)
            return false;
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Nothing tests the stream while writing; hasError() stays true after a failed write, so one
    // test at the end covers the document.
    if (xml.hasError()) {
        *reason = out.errorString();
        return false;
    }
    return true;
}

} // namespace wf
