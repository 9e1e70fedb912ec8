/*
 * Turns managed objects into an archivable graph and rebuilds that graph in an object context.
 * Copying starts at pasteboardObjectForObject and recurses through copyPropertiesFromObject, which
 * stores attribute values, full copies of related objects, and proxies for objects that are only
 * referred to. Pasting starts at insertIntoManagedObjectContext and recurses through
 * pastePropertiesToObject and counterpart, which inserts a full copy but looks a proxy up among
 * the existing objects. Both directions share the maps in RelationalPasteboardContext, where a
 * full object is entered before its relationships are followed, so cyclic graphs end and shared
 * objects are handled once.
 */
#include "foundation/RelationalPasteboardObject.h"

#include "foundation/RelationalPasteboardContext.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

#include <QColor>

namespace wf {

namespace {

// Nil, in whatever form the object answers it.
bool isMissing(const QVariant& value) {
    // Only null counts as nil for text and bytes: an empty but non-null string is a real value and
    // is still copied.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QColor:
        return !value.value<QColor>().isValid();
    default:
        return false;
    }
}

// The value as the archive holds it: decimals as their text (the stream has no decimal class).
QVariant archivedValue(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    return value;
}

QVariant storedValue(const EntityDescription* entity, const QString& key, const QVariant& value) {
    const QVariant archived = archivedValue(value);
    // A nested pasteboard object is refused as a plain value even if the stream could archive it,
    // because pastePropertiesToObject would take it for a relationship.
    if (!TypedStreamWriter::canArchive(archived) || RelationalPasteboardObject::nested(archived))
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Entity %1 does not conform to NSCoding for the key %2 (value is of type %3).")
                             .arg(entity->name(), key, QString::fromLatin1(value.metaType().name())));
    return archived;
}

// The attribute value a pasted object gets from an archived one.
QVariant pastedValue(const AttributeDescription* attribute, const QVariant& value) {
    // The model decides, not the value: the text 12.50 becomes a Decimal for a decimal attribute
    // and stays text for a string one. Text that does not parse is passed on unchanged, as is a
    // value whose key is no attribute.
    if (attribute && attribute->type() == AttributeType::Decimal && value.typeId() == QMetaType::QString)
        if (std::optional<Decimal> d = Decimal::fromString(value.toString()))
            return QVariant::fromValue(*d);
    return value;
}

} // namespace

bool RelationalPasteboardObject::copiesByReference(const EntityDescription* entity,
                                                   const RelationshipDescription* relationship) {
    // copyPropertiesFromObject makes the same three-part test inline, so a change to the rule has
    // to be made in both places.
    return relationship->isOptional() && relationship->deleteRule() == DeleteRule::Nullify &&
           !entity->userInfoValuesForKey(CopiedKeysKey).contains(relationship->name());
}

RelationalPasteboardObject::RelationalPasteboardObject(QString entityName, bool isProxy)
    : m_entityName(std::move(entityName)), m_isProxy(isProxy) {}

RelationalPasteboardObject* RelationalPasteboardObject::nested(const QVariant& value) {
    return dynamic_cast<RelationalPasteboardObject*>(toObject(value));
}

RelationalPasteboardObject*
RelationalPasteboardObject::pasteboardObjectForObject(ManagedObject* object, RelationalPasteboardContext& context) {
    WF_ASSERT(object);
    if (RelationalPasteboardObject* copy = context.copyOf(object)) {
        // Referred to by an earlier object, and now copied itself: the proxy becomes the copy.
        if (copy->isProxy()) {
            // The flag is cleared first because copyPropertiesFromObject reads it to choose
            // between key values and a full copy. The object is changed in place, so graphs that
            // already point to it now hold the full copy.
            copy->setIsProxy(false);
            copy->copyPropertiesFromObject(object, context);
        }
        return copy;
    }
    RelationalPasteboardObject* copy = context.make(object->entity()->name(), false);
    copy->copyPropertiesFromObject(object, context);
    return copy;
}

void RelationalPasteboardObject::copyPropertiesFromObject(ManagedObject* object, RelationalPasteboardContext& context) {
    const EntityDescription* entity = object->entity();
    context.setCopy(object, this);
    m_properties.clear();
    // A proxy stops here without following relationships, which keeps a reference from pulling the
    // referred object's whole graph into the archive.
    if (m_isProxy) {
        for (const QString& key : entity->userInfoValuesForKey(PrimaryKeysKey)) {
            const QVariant value = object->valueForKey(key);
            if (isMissing(value)) {
                log::warning(QStringLiteral("Primary key \"%1\" returned nil value in entity \"%2\" which may be "
                                            "ambiguous. Check that the entity-relationship model defines the key as "
                                            "not optional so that at least integrity constraints will prevent "
                                            "documents from being saved if the primary key is undefined.")
                                 .arg(key, entity->name()));
                // The key is left out rather than stored as nil, since
                // fetchObjectInManagedObjectContext raises on an invalid value. The remaining keys
                // then have to identify the object alone.
                continue;
            }
            m_properties.insert(key, storedValue(entity, key, value));
        }
        // Without a document identifier the serial is not written either, and the paste can then
        // match by primary keys only.
        if (!context.documentIdentifier().isEmpty())
            m_userInfo = {{DocumentIdentifierKey, context.documentIdentifier()},
                          {ObjectSerialKey, qulonglong(object->serial())}};
        return;
    }
    m_userInfo.clear();
    const QStringList ignored = entity->userInfoValuesForKey(IgnoredKeysKey);
    const QStringList copied = entity->userInfoValuesForKey(CopiedKeysKey);
    for (const AttributeDescription* attribute : entity->attributes()) {
        if (ignored.contains(attribute->name()))
            continue;
        const QVariant value = object->valueForKey(attribute->name());
        if (!isMissing(value))
            m_properties.insert(attribute->name(), storedValue(entity, attribute->name(), value));
    }
    for (const RelationshipDescription* relationship : entity->relationships()) {
        const QString& key = relationship->name();
        if (ignored.contains(key))
            continue;
        // An optional relationship with the Nullify rule gives proxies; make it required, give it
        // another delete rule or list its key among the copied keys, and the related objects are
        // copied whole.
        const bool proxy =
            relationship->isOptional() && relationship->deleteRule() == DeleteRule::Nullify && !copied.contains(key);
        // Upgrading goes one way. An object first met by reference becomes full when a later
        // relationship copies it whole, but a full copy stays full when it is met again by
        // reference, so the outcome does not depend on the order of the relationships.
        auto counterpartOf = [&](ManagedObject* related) {
            RelationalPasteboardObject* copy = context.copyOf(related);
            if (!copy) {
                copy = context.make(related->entity()->name(), proxy);
                copy->copyPropertiesFromObject(related, context);
            } else if (copy->isProxy() && !proxy) {
                copy->setIsProxy(false);
                copy->copyPropertiesFromObject(related, context);
            }
            return objectValue(copy);
        };
        if (relationship->isToMany()) {
            const QList<ManagedObject*> related = object->objectsForKey(key);
            if (related.isEmpty())
                continue;
            TypedStreamSet set;
            for (ManagedObject* r : related)
                if (!r->isDeleted())
                    set.elements.append(counterpartOf(r));
            m_properties.insert(key, QVariant::fromValue(set));
        } else {
            auto* related = objectAs<ManagedObject>(object->valueForKey(key));
            if (related && !related->isDeleted())
                m_properties.insert(key, counterpartOf(related));
        }
    }
    m_requiredRelationshipKeys = entity->userInfoValuesForKey(RequiredKeysKey);
}

ManagedObject* RelationalPasteboardObject::counterpart(ObjectContext& objectContext,
                                                       RelationalPasteboardContext& context) {
    // A proxy never causes an insertion; when its lookup fails the caller gets null and has to
    // cope with that.
    if (m_isProxy)
        return fetchObjectInManagedObjectContext(objectContext, *this, context);
    return insertIntoManagedObjectContext(objectContext, context);
}

ManagedObject* RelationalPasteboardObject::insertIntoManagedObjectContext(ObjectContext& objectContext,
                                                                          RelationalPasteboardContext& context) {
    // A skipped object is recorded with null, so hasPasted is asked first: pasted alone could not
    // tell skipped from not yet tried. A second visit returns the same answer without noting the
    // reason again.
    if (context.hasPasted(this))
        return context.pasted(this);
    // Required relationships first: an object that would lack one is not made at all. The model's own
    // requirements hold whatever the archive says.
    if (const EntityDescription* entity = objectContext.model().entity(m_entityName))
        for (const QString& key : entity->userInfoValuesForKey(RequiredKeysKey))
            if (!m_requiredRelationshipKeys.contains(key))
                m_requiredRelationshipKeys.append(key);
    for (const QString& key : m_requiredRelationshipKeys) {
        const QVariant value = m_properties.value(key);
        RelationalPasteboardObject* related = nested(value);
        // A nested full copy counts as present just by being there. Whether it can be made is
        // known only when it is inserted in turn, so pastePropertiesToObject tests that case
        // again.
        bool present = related != nullptr ||
                       (value.metaType() == QMetaType::fromType<TypedStreamSet>() &&
                        !value.value<TypedStreamSet>().elements.isEmpty()) ||
                       (value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty());
        // Presence in the archive is not enough for a proxy: it must match an object in the target
        // context, so it is looked up now and once more when the property is set.
        if (related && related->isProxy())
            present = fetchObjectInManagedObjectContext(objectContext, *related, context) != nullptr;
        if (!present) {
            const QString reason =
                QStringLiteral("A pasted %1 was left out: its \"%2\" was not found.").arg(m_entityName, key);
            log::warning(reason);
            context.noteSkipped(reason);
            context.setPasted(this, nullptr);
            return nullptr;
        }
    }
    ManagedObject* object = objectContext.insert(m_entityName);
    pastePropertiesToObject(object, context);
    return object;
}

void RelationalPasteboardObject::pastePropertiesToObject(ManagedObject* object, RelationalPasteboardContext& context) {
    // Recorded before the loop, since a nested object may refer back to this one; counterpart then
    // returns the object under construction instead of inserting a second.
    context.setPasted(this, object);
    ObjectContext& objectContext = *object->managedObjectContext();
    const EntityDescription* entity = object->entity();
    for (auto it = m_properties.constBegin(); it != m_properties.constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        if (RelationalPasteboardObject* related = nested(value)) {
            ManagedObject* target = related->counterpart(objectContext, context);
            object->setValueForKey(objectValue(target), key);
            if (!target && m_requiredRelationshipKeys.contains(key)) {
                objectContext.deleteObject(object);
                return;
            }
        } else if (value.metaType() == QMetaType::fromType<TypedStreamSet>() ||
                   (entity->relationship(key) && value.typeId() == QMetaType::QVariantList)) {
            // A plain list is read as related objects only where the entity has a relationship of
            // that name; for an attribute it falls through and is set as a value.
            const QVariantList elements = value.metaType() == QMetaType::fromType<TypedStreamSet>()
                                              ? value.value<TypedStreamSet>().elements
                                              : value.toList();
            for (const QVariant& element : elements)
                if (RelationalPasteboardObject* related = nested(element))
                    if (ManagedObject* target = related->counterpart(objectContext, context))
                        object->addObjectForKey(key, target);
        } else {
            object->setValueForKey(pastedValue(entity->attribute(key), value), key);
        }
    }
}

ManagedObject* RelationalPasteboardObject::fetchObjectInManagedObjectContext(
    ObjectContext& objectContext, const RelationalPasteboardObject& proxy, const RelationalPasteboardContext& context) {
    const EntityDescription* entity = objectContext.model().entity(proxy.entityName());
    if (!entity)
        return nullptr;
    // In the document it was copied from, the proxy names its object.
    const QString document = proxy.userInfo().value(DocumentIdentifierKey).toString();
    // Serials count only within one document: serial 7 copied from another document is ignored
    // here and the primary keys decide.
    if (!document.isEmpty() && document == context.documentIdentifier()) {
        const quint64 serial = proxy.userInfo().value(ObjectSerialKey).toULongLong();
        ManagedObject* object = objectContext.objectWithSerial(serial);
        // A stale serial is not an error: if the object is deleted, gone or of an unrelated
        // entity, the search goes on by primary keys.
        if (object && !object->isDeleted() && object->entity()->isKindOf(entity))
            return object;
    }
    // Without key values there is no condition to narrow the fetch, so the proxy matches nothing.
    if (proxy.properties().isEmpty())
        return nullptr;
    QList<Predicate> conditions;
    for (auto it = proxy.properties().constBegin(); it != proxy.properties().constEnd(); ++it) {
        if (!it.value().isValid())
            Exception::raise(ExceptionName::InternalInconsistency,
                             QStringLiteral("Proxy entity \"%1\" returned nil for primary key \"%2\".")
                                 .arg(proxy.entityName(), it.key()));
        // Values go through pastedValue so that decimal keys are compared as Decimal and not as
        // their archived text.
        conditions.append(Predicate::withFormat(QStringLiteral("%K == %@"),
                                                {it.key(), pastedValue(entity->attribute(it.key()), it.value())}));
    }
    FetchRequest request(proxy.entityName());
    request.setPredicate(conditions.size() == 1 ? conditions.first() : Predicate::andPredicate(conditions));
    const QList<ManagedObject*> found = objectContext.executeFetch(request);
    if (found.size() > 1) {
        // Pasting onto a guess could file money under the wrong account: ambiguity matches nothing.
        log::warning(QStringLiteral("Pasteboard proxy for entity \"%1\" returned %2 objects matching predicate \"%3\". "
                                    "Ensure this class enforces uniqueness when any of its primary keys are modified.")
                         .arg(proxy.entityName())
                         .arg(found.size())
                         .arg(request.predicate()->format()));
        return nullptr;
    }
    return found.isEmpty() ? nullptr : found.first();
}

QList<TypedStreamClass> RelationalPasteboardObject::archiveClassChain() const {
    return {{ArchiveClassName, 0}, {QStringLiteral("NSObject"), 0}};
}

void RelationalPasteboardObject::encodeContent(TypedStreamWriter& writer) const {
    // The values are positional: a reader has to take them in this order. Empty required keys and
    // user info are written as nil instead of being left out, so that the proxy flag stays the
    // fifth value.
    writer.encodeObject(m_entityName);
    writer.encodeObject(m_properties);
    writer.encodeObject(m_requiredRelationshipKeys.isEmpty() ? QVariant() : QVariant(m_requiredRelationshipKeys));
    writer.encodeObject(m_userInfo.isEmpty() ? QVariant() : QVariant(m_userInfo));
    writer.encodeObject(m_isProxy);
}

} // namespace wf
