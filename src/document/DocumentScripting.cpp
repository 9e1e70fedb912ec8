/*
 * Carries out script-style reads and changes on a document, answering for its element lists and
 * passing other keys to the accounting library. New objects are inserted first and filled
 * afterwards: applyProperties sends each value through coerceValueForKey before the object's
 * setter sees it, and an object that cannot be filled is deleted again. Methods that change the
 * document check its lock before they touch the context. Exceptions raised by setters are caught
 * here and handed back as an Error.
 */
#include "document/DocumentScripting.h"

#include "document/AccountingDocument.h"
#include "document/EntityArrayController.h"
#include "model/AccountingLibrary.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/RelationshipDescription.h"

#include <QDateTime>

namespace wf {

namespace {

constexpr int KeyValueValidationError = 1024;
constexpr int FeatureUnsupportedError = 3328;

// The error is optional; without one, a failure shows only in the caller's return value.
void fail(Error* error, int code, const QString& description) {
    if (error)
        *error = Error::withDescription(ErrorDomain::Cocoa, code, description);
}

bool refuseWhenLocked(const AccountingDocument& document, Error* error) {
    if (!document.isLocked())
        return false;
    fail(error, FeatureUnsupportedError, QStringLiteral("The document is locked until its password is given."));
    return true;
}

QVariant convertedTo(const QVariant& value, QMetaType type) {
    if (value.metaType() == type)
        return value;
    QVariant converted = value;
    // A failed convert() can leave a null value of the target type, which would still count as
    // valid, so its result decides and failure becomes an invalid variant.
    return converted.convert(type) ? converted : QVariant();
}

QVariant coerceAttribute(const AttributeDescription& attribute, const QVariant& value) {
    switch (attribute.type()) {
    case AttributeType::String:
        return value.metaType() == QMetaType::fromType<QString>() ? value
                                                                  : convertedTo(value, QMetaType::fromType<QString>());
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: {
        bool ok = false;
        // The text "12" gives 12; "12a" clears ok and gives an invalid value instead of the 0 that
        // toLongLong returns.
        const qint64 number = value.toLongLong(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case AttributeType::Boolean:
        // canConvert looks at the type and not the content, so any text fits: "false", "0" and
        // empty text become false, other text true.
        return value.canConvert<bool>() ? QVariant(value.toBool()) : QVariant();
    case AttributeType::Double: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case AttributeType::Decimal: {
        if (value.metaType() == QMetaType::fromType<Decimal>())
            return value;
        // Through the text: a double's binary digits never reach a sum of money.
        const std::optional<Decimal> decimal = Decimal::fromString(value.toString());
        return decimal ? QVariant::fromValue(*decimal) : QVariant();
    }
    case AttributeType::Date: {
        // Text is read as an ISO 8601 date, so "2024-02-30" gives an invalid date and is turned
        // down.
        const QDateTime date = value.toDateTime();
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case AttributeType::Binary:
        return convertedTo(value, QMetaType::fromType<QByteArray>());
    case AttributeType::Transformable:
        return value;
    }
    return {};
}

} // namespace

QVariant DocumentScripting::valueForKey(const QString& key) {
    // Element keys are tried first, so they hide a library value of the same name.
    if (EntityArrayController* controller = m_document.scriptingArrayControllerForKey(key)) {
        QVariantList objects;
        for (ManagedObject* object : controller->arrangedObjects())
            objects.append(objectValue(object));
        return objects;
    }
    try {
        return m_document.accountingLibrary()->valueForKey(key);
    } catch (const Exception&) {
        // The document itself has no other scriptable values.
        return {};
    }
}

bool DocumentScripting::takeValueForKey(const QVariant& value, const QString& key, Error* error) {
    if (refuseWhenLocked(m_document, error))
        return false;
    if (m_document.scriptingArrayControllerForKey(key)) {
        fail(error, FeatureUnsupportedError,
             QStringLiteral("The elements \"%1\" are changed one at a time, never replaced all at once.").arg(key));
        return false;
    }
    try {
        m_document.accountingLibrary()->setValueForKey(value, key);
        return true;
    } catch (const Exception& e) {
        fail(error, KeyValueValidationError, e.reason());
        return false;
    }
}

ManagedObject* DocumentScripting::newScriptingObjectOfClass(const QString& className, const QString& key,
                                                            const QVariant& contents, const QVariantMap& properties) {
    Q_UNUSED(key);
    Q_UNUSED(contents);
    Q_UNUSED(properties);
    if (m_document.isLocked())
        return nullptr;
    ObjectContext& context = *m_document.managedObjectContext();
    const EntityDescription* entity = context.model().entity(className);
    // Tested before inserting, so an unknown or abstract class name gives null and leaves the
    // context unchanged.
    if (!entity || entity->isAbstract())
        return nullptr;
    return context.insert(className);
}

ManagedObject* DocumentScripting::copyScriptingValue(const ManagedObject* value, const QString& key,
                                                     const QVariantMap& properties, Error* error) {
    Q_UNUSED(key);
    // A missing value returns before the lock is tested and leaves the error unset; a locked
    // document fills it in.
    if (!value || refuseWhenLocked(m_document, error))
        return nullptr;
    ObjectContext& context = *m_document.managedObjectContext();
    // The entity is looked up by name in this document's own model, because the value may belong
    // to another context.
    const EntityDescription* entity = context.model().entity(value->entity()->name());
    if (!entity || entity->isAbstract()) {
        fail(error, KeyValueValidationError,
             QStringLiteral("The document has no entity named \"%1\".").arg(value->entity()->name()));
        return nullptr;
    }
    ManagedObject* copy = context.insert(entity->name());
    // Skip passes over values that do not fit, but a setter that raises still fails the copy, and
    // the partly filled object is then deleted.
    if (!applyProperties(copy, properties, UnfittingValue::Skip, error)) {
        context.deleteObject(copy);
        return nullptr;
    }
    return copy;
}

bool DocumentScripting::setScriptingProperties(ScriptingObject& object, const QVariantMap& properties, Error* error) {
    // Success here means only that the object exists: the properties are not looked at, and the
    // lock is not tested.
    if (object.object)
        return true;
    if (refuseWhenLocked(m_document, error))
        return false;
    ManagedObject* made = newScriptingObjectOfClass(object.className, {});
    // The lock was ruled out above, so null here means that the class names no concrete entity.
    if (!made) {
        fail(error, KeyValueValidationError,
             QStringLiteral("The document has no entity named \"%1\".").arg(object.className));
        return false;
    }
    QVariantMap evaluated;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // A specifier standing alone is resolved here, and one that names nothing is dropped with
        // a warning before the strict pass below. Specifiers inside a list are not looked at until
        // coerceValueForKey, where a single one that names nothing makes the whole list unfit and
        // so fails the call.
        if (it.value().metaType() != QMetaType::fromType<ObjectSpecifier>()) {
            evaluated.insert(it.key(), it.value());
            continue;
        }
        const ObjectSpecifier specifier = it.value().value<ObjectSpecifier>();
        if (ManagedObject* target = evaluate(specifier))
            evaluated.insert(it.key(), objectValue(target));
        else
            log::warning(
                QStringLiteral("Warning: setScriptingProperties: unable to evaluate %1").arg(specifier.description()));
    }
    if (!applyProperties(made, evaluated, UnfittingValue::Refuse, error)) {
        m_document.managedObjectContext()->deleteObject(made);
        return false;
    }
    // Set only once every property has been accepted, so after a failure the caller's object is
    // still without an entity and the call can be repeated.
    object.object = made;
    return true;
}

ManagedObject* DocumentScripting::evaluate(const ObjectSpecifier& specifier) {
    return m_document.valueAtIndex(specifier.index, specifier.key);
}

// The index is a position and not an identity: after the elements are reordered, "accounts[2]" may
// name another account.
ObjectSpecifier DocumentScripting::objectSpecifierForRelationKey(const ManagedObject* object, const QString& key) {
    return {key, m_document.indexSpecifier(object, key)};
}

QVariant DocumentScripting::coerceValueForKey(const ManagedObject* object, const QVariant& value, const QString& key) {
    // An invalid value stays invalid, so it cannot clear a property: applyProperties skips or
    // refuses it.
    if (!object || !value.isValid())
        return {};
    if (const AttributeDescription* attribute = object->entity()->attribute(key))
        return coerceAttribute(*attribute, value);
    if (const RelationshipDescription* relationship = object->entity()->relationship(key)) {
        // Accepts a specifier or an object value and gives null unless the target shares the
        // object's context and is of the relationship's destination entity.
        const auto fitting = [&](const QVariant& v) -> ManagedObject* {
            ManagedObject* target = v.metaType() == QMetaType::fromType<ObjectSpecifier>()
                                        ? evaluate(v.value<ObjectSpecifier>())
                                        : objectAs<ManagedObject>(v);
            // Only objects of this document: a reference into another one would dangle when it closes.
            if (!target || target->managedObjectContext() != object->managedObjectContext() ||
                !target->entity()->isKindOf(relationship->destination()))
                return nullptr;
            return target;
        };
        if (!relationship->isToMany())
            return objectValue(fitting(value));
        // A to-many key needs a list, even for one member; a lone object is not wrapped. An empty
        // list is valid and stands for no members.
        if (value.metaType() != QMetaType::fromType<QVariantList>())
            return {};
        QVariantList members;
        for (const QVariant& v : value.toList()) {
            ManagedObject* target = fitting(v);
            // One unfit member rejects the whole list: with two good members out of three the
            // result is invalid, not a list of two.
            if (!target)
                return {};
            members.append(objectValue(target));
        }
        return members;
    }
    // A key of the class alone takes the value as it stands; its setter converts it.
    const KeyValueTable::Accessor* accessor = object->keyTable().find(key);
    // An unknown key, or one whose accessor has no setter, ends as invalid.
    return accessor && accessor->set ? value : QVariant();
}

bool DocumentScripting::applyProperties(ManagedObject* object, const QVariantMap& properties, UnfittingValue unfitting,
                                        Error* error) {
    try {
        // The map is walked in key order, not the order a script gave, so setters must not depend
        // on one another's turn. The first failure stops the loop with earlier values already set,
        // which is why both callers delete the object when this returns false.
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            const QVariant value = coerceValueForKey(object, it.value(), it.key());
            if (value.isValid()) {
                object->setValueForKey(value, it.key());
            } else if (unfitting == UnfittingValue::Refuse) {
                fail(error, KeyValueValidationError,
                     QStringLiteral("The value for \"%1\" does not fit a %2.").arg(it.key(), object->entity()->name()));
                return false;
            }
        }
        return true;
    } catch (const Exception& e) {
        fail(error, KeyValueValidationError, e.reason());
        return false;
    }
}

} // namespace wf
