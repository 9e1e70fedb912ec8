/*
 * Carries managed objects between documents as a typed stream of pasteboard objects. Copying
 * builds the root objects in one shared context and archives them as a list. Pasting decodes that
 * list into a new context, checks each decoded object against the model and the entities the
 * caller allows, and only then inserts the roots into the object context within one undo step.
 * When pasting cannot go through, the caller gets an empty optional and a filled error, and
 * objects already inserted are deleted again.
 */
#include "foundation/RelationalPasteboard.h"

#include "foundation/RelationalPasteboardObject.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/TypedStreamReader.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"

#include <cmath>

namespace wf {

namespace {

// Used twice: as the limit on objects decoded from one archive and as the limit on elements in one
// to-many value.
constexpr int MaxObjects = 100000;

// The sentence supplies its own full stop, so the reasons written here are fragments without one.
Error badArchive(const QString& reason) {
    return Error::withDescription(ErrorDomain::TypedStream, int(TypedStreamError::BadValue),
                                  QStringLiteral("The pasted data cannot be used: %1.").arg(reason));
}

// Bool is left out on purpose of this list: callers that also take a truth value test for it
// themselves.
bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Tells whether a decoded value has a type and range the attribute can take. Nothing is converted
// here; the value goes on as it was decoded, so a type that is not listed for an attribute is
// refused.
bool fitsAttribute(const AttributeDescription* attribute, const QVariant& value) {
    switch (attribute->type()) {
    case AttributeType::String:
        return value.typeId() == QMetaType::QString;
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: {
        if (value.typeId() == QMetaType::Bool)
            return true;
        if (!isInteger(value))
            return false;
        const qint64 n = value.toLongLong();
        // The smaller widths take the signed and the unsigned range together: for Integer16 that
        // is -32768 to 65535, so 40000 passes and 70000 does not.
        if (attribute->type() == AttributeType::Integer16)
            return n >= INT16_MIN && n <= UINT16_MAX;
        if (attribute->type() == AttributeType::Integer32)
            return n >= INT32_MIN && n <= UINT32_MAX;
        return value.typeId() != QMetaType::ULongLong || value.toULongLong() <= quint64(INT64_MAX);
    }
    case AttributeType::Boolean:
        return value.typeId() == QMetaType::Bool || isInteger(value);
    case AttributeType::Double:
        // Infinities and NaN are refused, while a whole number stored as an integer is good enough
        // for a Double attribute.
        return (value.typeId() == QMetaType::Double && std::isfinite(value.toDouble())) || isInteger(value);
    case AttributeType::Decimal: {
        // Decimals travel as their text: text that reads as no number would reach the setter as text.
        if (value.typeId() != QMetaType::QString)
            return false;
        const std::optional<Decimal> number = Decimal::fromString(value.toString());
        return number && !number->isNaN();
    }
    case AttributeType::Date:
        return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid();
    case AttributeType::Binary:
        return value.typeId() == QMetaType::QByteArray;
    case AttributeType::Transformable:
        return value.typeId() == QMetaType::QColor;
    }
    return false;
}

// Checks one decoded object against the model and the caller's entities.
bool validate(const RelationalPasteboardObject& object, const ObjectModel& model, const QSet<QString>& allowed,
              QString* reason) {
    // An abstract entity has no instances of its own, so it is refused just like a name the model
    // does not know.
    const EntityDescription* entity = model.entity(object.entityName());
    if (!entity || entity->isAbstract()) {
        *reason = QStringLiteral("unknown entity \"%1\"").arg(object.entityName());
        return false;
    }
    bool permitted = false;
    // Walks from the entity up through its parents, so allowing a parent entity also allows the
    // entities derived from it.
    for (const EntityDescription* e = entity; e && !permitted; e = e->parent())
        permitted = allowed.contains(e->name());
    if (!permitted) {
        *reason = QStringLiteral("entity \"%1\" is not pasted here").arg(object.entityName());
        return false;
    }
    const QStringList ignored = entity->userInfoValuesForKey(RelationalPasteboardObject::IgnoredKeysKey);
    const QStringList primary = entity->userInfoValuesForKey(RelationalPasteboardObject::PrimaryKeysKey);
    for (auto it = object.properties().constBegin(); it != object.properties().constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        const PropertyDescription* property = entity->property(key);
        // A key must exist in the model and must not be marked as ignored. A proxy only identifies
        // an object, so it may carry nothing beyond the entity's primary keys.
        if (!property || ignored.contains(key) || (object.isProxy() && !primary.contains(key))) {
            *reason = QStringLiteral("\"%1\" of %2 may not be pasted").arg(key, object.entityName());
            return false;
        }
        if (const AttributeDescription* attribute = entity->attribute(key)) {
            if (!fitsAttribute(attribute, value)) {
                *reason = QStringLiteral("\"%1\" of %2 has a value of the wrong type").arg(key, object.entityName());
                return false;
            }
            continue;
        }
        const RelationshipDescription* relationship = entity->relationship(key);
        // Only what a copy refers to (optional, cleared by a deletion) may stand for an object of the books: a
        // proxy anywhere else would tie the paste to an existing object it could take down with it.
        const bool byReference = RelationalPasteboardObject::copiesByReference(entity, relationship);
        // A related value must be a pasteboard object whose entity is the relationship's
        // destination or derived from it. Only the link is judged here; the related object's own
        // properties are checked when unarchive passes it to validate in turn.
        auto fitsDestination = [&](const QVariant& v) {
            const RelationalPasteboardObject* related = RelationalPasteboardObject::nested(v);
            const EntityDescription* target = related ? model.entity(related->entityName()) : nullptr;
            return target && target->isKindOf(relationship->destination()) && (byReference || !related->isProxy());
        };
        bool fits;
        // The type is tested as well as the elements, because toList() gives an empty list for a
        // value it cannot convert, and all_of accepts an empty list.
        if (relationship->isToMany()) {
            const QVariantList elements = value.toList();
            fits = value.typeId() == QMetaType::QVariantList && elements.size() <= MaxObjects &&
                   std::all_of(elements.begin(), elements.end(), fitsDestination);
        } else {
            fits = fitsDestination(value);
        }
        if (!fits) {
            *reason = QStringLiteral("\"%1\" of %2 does not lead to a %3")
                          .arg(key, object.entityName(), relationship->destination()->name());
            return false;
        }
    }
    // Required keys arrive as bare names apart from the property values, so the loop above has not
    // held them against the model.
    for (const QString& key : object.requiredRelationshipKeys())
        if (!entity->relationship(key)) {
            *reason = QStringLiteral("\"%1\" is not a relationship of %2").arg(key, object.entityName());
            return false;
        }
    return true;
}

} // namespace

// All roots are built with the same context, and they are archived as a list even when there is
// only one, since unarchive accepts no other outer form.
QByteArray RelationalPasteboard::archive(const QList<ManagedObject*>& objects, const QString& documentIdentifier) {
    RelationalPasteboardContext context;
    context.setDocumentIdentifier(documentIdentifier);
    QVariantList roots;
    for (ManagedObject* object : objects)
        roots.append(objectValue(RelationalPasteboardObject::pasteboardObjectForObject(object, context)));
    return TypedStreamWriter::archive(roots);
}

// Decodes and checks the data without touching any object context. The roots in the result are
// plain pointers to objects made through the pasteboard context, so the result carries that
// context along and both must be kept together.
std::optional<RelationalPasteboard::Unarchived> RelationalPasteboard::unarchive(const QByteArray& data,
                                                                                const ObjectModel& model,
                                                                                const QSet<QString>& allowedEntities,
                                                                                Error* error) {
    Unarchived result;
    result.context = std::make_unique<RelationalPasteboardContext>();
    RelationalPasteboardContext& context = *result.context;
    TypedStreamLimits limits;
    limits.allowedClasses = TypedStreamLimits::valueClasses();
    TypedStreamReader reader(data, limits);
    int made = 0;
    // Registers two steps for a pasted object: the first makes an empty one in the context, the
    // second reads its five fields and fills it in.
    reader.registerClass(
        RelationalPasteboardObject::ArchiveClassName,
        {[&](const TypedStreamClass&) -> QVariant {
             // The 100000th object is still made; the 100001st yields an empty value, which the
             // second step reports as LimitExceeded.
             if (++made > MaxObjects)
                 return {};
             return objectValue(context.make(QString(), false));
         },
         [&](TypedStreamReader& r, const TypedStreamClass&, const QVariant& created) -> QVariant {
             RelationalPasteboardObject* object = RelationalPasteboardObject::nested(created);
             if (!object) {
                 r.fail(TypedStreamError::LimitExceeded, QStringLiteral("Too many pasted objects."));
                 return {};
             }
             // The five reads take the fields in their stored order, so they cannot be rearranged
             // without changing the archive's format.
             const QVariant name = r.decodeObject();
             const QVariant properties = r.decodeObject();
             const QVariant required = r.decodeObject();
             const QVariant userInfo = r.decodeObject();
             const QVariant proxy = r.decodeObject();
             if (r.failed())
                 return {};
             // Name, properties and proxy flag must be present. Required keys and user info may be
             // missing and then count as empty, but a value of another type is an error.
             if (name.typeId() != QMetaType::QString || properties.typeId() != QMetaType::QVariantMap ||
                 (required.isValid() && required.typeId() != QMetaType::QVariantList) ||
                 (userInfo.isValid() && userInfo.typeId() != QMetaType::QVariantMap) ||
                 !(proxy.typeId() == QMetaType::Bool || isInteger(proxy))) {
                 r.fail(TypedStreamError::BadValue, QStringLiteral("A pasted object of the wrong form."));
                 return {};
             }
             QStringList keys;
             for (const QVariant& key : required.toList()) {
                 if (key.typeId() != QMetaType::QString) {
                     r.fail(TypedStreamError::BadValue, QStringLiteral("A required key that is not text."));
                     return {};
                 }
                 keys.append(key.toString());
             }
             // The fields are set only after all of them have passed, so an object whose reading
             // stopped early keeps the empty entity name it was made with.
             object->setEntityName(name.toString());
             object->setProperties(properties.toMap());
             object->setRequiredRelationshipKeys(keys);
             object->setUserInfo(userInfo.toMap());
             object->setIsProxy(proxy.toLongLong() != 0);
             return created;
         }});
    const QVariant root = reader.decodeObject();
    if (reader.failed()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    if (root.typeId() != QMetaType::QVariantList) {
        setError(error, badArchive(QStringLiteral("it holds no list of objects")));
        return std::nullopt;
    }
    for (const QVariant& element : root.toList()) {
        RelationalPasteboardObject* object = RelationalPasteboardObject::nested(element);
        // A proxy merely refers to an object, so at the top level it would leave nothing to copy.
        if (!object || object->isProxy()) {
            setError(error, badArchive(QStringLiteral("its list holds something else than copied objects")));
            return std::nullopt;
        }
        result.roots.append(object);
    }
    // Goes through everything the context made, not just the roots, because validate does not
    // descend into related objects.
    for (const auto& object : context.objects()) {
        QString reason;
        // An empty name marks an object that was made but not filled in. validate is then not
        // called and the reason stays empty, which selects the "never read" text below.
        if (object->entityName().isEmpty() || !validate(*object, model, allowedEntities, &reason)) {
            setError(error, badArchive(reason.isEmpty() ? QStringLiteral("an object was never read") : reason));
            return std::nullopt;
        }
    }
    return result;
}

// Runs in two stages: decoding and checking, which leave the object context alone, then inserting,
// which is undone if it fails. allowedEntities applies to every object in the data, rootEntities
// only to the top level, where an empty set means no restriction.
std::optional<RelationalPasteboard::Pasted> RelationalPasteboard::paste(const QByteArray& data, ObjectContext& context,
                                                                        const QSet<QString>& allowedEntities,
                                                                        const QString& documentIdentifier, Error* error,
                                                                        const QSet<QString>& rootEntities) {
    if (context.refusesChanges()) {
        setError(error, badArchive(context.changesRefusedReason()));
        return std::nullopt;
    }
    std::optional<Unarchived> unarchived;
    // Exceptions raised while decoding become an ordinary error, so the caller has one kind of
    // failure to handle.
    try {
        unarchived = unarchive(data, context.model(), allowedEntities, error);
    } catch (const Exception& e) {
        setError(error, badArchive(e.reason()));
        return std::nullopt;
    } catch (const std::exception& e) {
        setError(error, badArchive(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    if (!unarchived)
        return std::nullopt;
    RelationalPasteboardContext& pasting = *unarchived->context;
    // Set before the first insertion, because each root is inserted with this pasteboard context.
    pasting.setDocumentIdentifier(documentIdentifier);
    Pasted pasted;
    QString failure;
    {
        // Lives until the end of this block, so the insertions and any deletions after a failure
        // fall into the same step.
        const UndoManager::Step step(context.undoManager());
        try {
            for (RelationalPasteboardObject* root : unarchived->roots) {
                if (!rootEntities.isEmpty()) {
                    bool wanted = false;
                    for (const EntityDescription* e = context.model().entity(root->entityName()); e && !wanted;
                         e = e->parent())
                        wanted = rootEntities.contains(e->name());
                    if (!wanted) {
                        // An unwanted root is noted and passed over; it does not fail the paste,
                        // and the remaining roots still go in.
                        pasting.noteSkipped(QStringLiteral("A pasted %1 is not pasted here.").arg(root->entityName()));
                        continue;
                    }
                }
                // Insertion may give no object, or one that is already deleted; neither is listed
                // among the pasted objects.
                if (ManagedObject* object = root->insertIntoManagedObjectContext(context, pasting))
                    if (!object->isDeleted())
                        pasted.objects.append(object);
            }
        } catch (const Exception& e) {
            failure = e.reason();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            // Some text is needed even for an unknown exception, since non-empty text is what
            // starts the deletions below.
            failure = QStringLiteral("an unknown failure");
        }
        if (!failure.isEmpty()) {
            // All or nothing: what this paste made goes again, newest first, inside the same undo step.
            const QList<ManagedObject*> made = pasting.pastedObjects();
            // Walks a separate list, so deleting objects does not disturb the iteration.
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                try {
                    // Deleting one object can take others with it, so each is tested again just
                    // before its turn.
                    if (!(*it)->isDeleted())
                        context.deleteObject(*it);
                } catch (...) {
                    // The handler sits inside the loop, so one object that cannot be deleted is
                    // logged and the rest are still removed.
                    log::error(
                        QStringLiteral("A half-pasted %1 could not be taken back.").arg((*it)->entity()->name()));
                }
        }
    }
    if (!failure.isEmpty()) {
        setError(error, badArchive(failure));
        return std::nullopt;
    }
    // A paste can succeed with fewer objects than the data had roots, or with none; the notes tell
    // the caller what was left out.
    pasted.skipped = pasting.skipped();
    return pasted;
}

} // namespace wf
