/*
 * Builds an entity model from JSON and checks it. fromFile hands the file's bytes to fromJson,
 * which runs build on a new model. build reads the entities one by one, keeping parents,
 * destinations and inverses as plain names, and then link turns those names into pointers and
 * numbers the properties. The helpers report failure by returning false or null with a text in
 * reason, which build wraps in a single StoreError; the first failure ends the work.
 */
#include "platform/store/ObjectModel.h"

#include "platform/core/Decimal.h"
#include "platform/store/StoreError.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace wf {

namespace {

// ASCII only, and the first character must be a letter: "tax_2" passes, "2tax" and an empty name
// do not.
bool isIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Unknown keys are errors, so a misspelt "optinal" does not silently become a default.
bool checkKeys(const QJsonObject& object, std::initializer_list<const char*> allowed, const QString& where,
               QString* reason) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* k : allowed)
            known = known || it.key() == QLatin1String(k);
        if (!known) {
            *reason = QStringLiteral("unknown key \"%1\" in %2").arg(it.key(), where);
            return false;
        }
    }
    return true;
}

// Only a missing key gives the fallback. An explicit null is not undefined, so it is refused as
// not a boolean, unlike in readString.
bool readBool(const QJsonObject& object, const char* key, bool fallback, const QString& where, bool* out,
              QString* reason) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined()) {
        *out = fallback;
        return true;
    }
    if (!v.isBool()) {
        *reason = QStringLiteral("\"%1\" of %2 is not a boolean").arg(QLatin1String(key), where);
        return false;
    }
    *out = v.toBool();
    return true;
}

// A null counts as missing here. An optional string that is missing comes back empty, which
// callers take as "not given". Required means only that the key holds a string: "" passes, and
// entity and property names are checked further with isIdentifier.
bool readString(const QJsonObject& object, const char* key, bool required, const QString& where, QString* out,
                QString* reason) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        if (required) {
            *reason = QStringLiteral("%1 has no \"%2\"").arg(where, QLatin1String(key));
            return false;
        }
        out->clear();
        return true;
    }
    if (!v.isString()) {
        *reason = QStringLiteral("\"%1\" of %2 is not a string").arg(QLatin1String(key), where);
        return false;
    }
    *out = v.toString();
    return true;
}

// Without the key, out is left as it was; null is refused like any other value that is not an
// object.
bool readUserInfo(const QJsonObject& object, const QString& where, QVariantMap* out, QString* reason) {
    const QJsonValue v = object.value(QLatin1String("userInfo"));
    if (v.isUndefined())
        return true;
    if (!v.isObject()) {
        *reason = QStringLiteral("\"userInfo\" of %1 is not an object").arg(where);
        return false;
    }
    *out = v.toObject().toVariantMap();
    return true;
}

// Turns a JSON default into the variant kept for the attribute. The JSON kind must fit the type
// exactly, with no conversion of "5" to 5 or 1 to true. On false, out is untouched and the caller
// words the error.
bool convertDefault(const QJsonValue& v, AttributeType type, QVariant* out) {
    switch (type) {
    case AttributeType::String:
        if (!v.isString())
            return false;
        *out = v.toString();
        return true;
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: {
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        // toInteger gives the fallback for a number that is not whole, and the comparison then
        // fails: 2.5 yields the minimum, which is not 2.5. A default that really is the minimum
        // still compares equal and passes.
        const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
        if (double(i) != d)
            return false;
        const qint64 limit = type == AttributeType::Integer16   ? 0x7fff
                             : type == AttributeType::Integer32 ? 0x7fffffff
                                                                : std::numeric_limits<qint64>::max();
        // The lower bound is one further out than the upper: Integer16 takes -32768 to 32767.
        // Writing it as -limit - 1 keeps it from overflowing for Integer64, where the bounds are
        // those of qint64 itself. All three widths are stored as qint64.
        if (i > limit || i < -limit - 1)
            return false;
        *out = QVariant::fromValue<qint64>(i);
        return true;
    }
    case AttributeType::Boolean:
        if (!v.isBool())
            return false;
        *out = v.toBool();
        return true;
    case AttributeType::Double:
        if (!v.isDouble())
            return false;
        *out = v.toDouble();
        return true;
    case AttributeType::Decimal: {
        // Text, so that the value is exact.
        if (!v.isString())
            return false;
        const auto d = Decimal::fromString(v.toString());
        if (!d)
            return false;
        *out = QVariant::fromValue(*d);
        return true;
    }
    case AttributeType::Date: {
        if (!v.isString())
            return false;
        // Kept in UTC whatever offset the text carries: a time written 02:00+02:00 is stored as
        // 00:00.
        const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (!t.isValid())
            return false;
        *out = t.toUTC();
        return true;
    }
    // These types have no JSON form for a default, so a model that gives one is refused. A missing
    // or null default never gets here.
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return false;
    }
    return false;
}

} // namespace

ObjectModel::~ObjectModel() = default;

// The path also serves as the source name in errors, whether the file cannot be opened or its
// content is refused.
std::shared_ptr<const ObjectModel> ObjectModel::fromFile(const QString& path, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, StoreError::modelError(
                            path, QStringLiteral("the file cannot be opened (%1)").arg(file.errorString())));
        return nullptr;
    }
    return fromJson(file.readAll(), path, error);
}

std::shared_ptr<const ObjectModel> ObjectModel::fromJson(const QByteArray& json, const QString& sourceName,
                                                         Error* error) {
    // Mutable only while it is being built. The caller gets a const, fully linked model or null; a
    // half-built one is destroyed on return.
    std::shared_ptr<ObjectModel> model(new ObjectModel);
    if (!model->build(json, sourceName, error))
        return nullptr;
    return model;
}

bool ObjectModel::build(const QByteArray& json, const QString& sourceName, Error* error) {
    QString reason;
    // Captures reason by reference, so it reports whatever text was written last before the call.
    auto fail = [&] {
        setError(error, StoreError::modelError(sourceName, reason));
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Text that does not parse gives a null document; a top-level array parses but is not an
    // object. The two get different messages, since only the first has a parse offset.
    if (doc.isNull() || !doc.isObject()) {
        reason = doc.isNull()
                     ? QStringLiteral("not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset)
                     : QStringLiteral("the top level is not an object");
        return fail();
    }
    const QJsonObject root = doc.object();
    if (!checkKeys(root, {"name", "versionIdentifier", "entities"}, QStringLiteral("the model"), &reason) ||
        !readString(root, "name", true, QStringLiteral("the model"), &m_name, &reason) ||
        !readString(root, "versionIdentifier", true, QStringLiteral("the model"), &m_version, &reason))
        return fail();
    // A missing key is caught here too, as an undefined value is not an array. An empty list
    // passes and gives a model without entities.
    if (!root.value(QLatin1String("entities")).isArray()) {
        reason = QStringLiteral("the model has no \"entities\" list");
        return fail();
    }

    for (const QJsonValue& ev : root.value(QLatin1String("entities")).toArray()) {
        if (!ev.isObject()) {
            reason = QStringLiteral("an entity is not an object");
            return fail();
        }
        std::unique_ptr<EntityDescription> entity = readEntity(ev.toObject(), &reason);
        if (!entity)
            return fail();
        if (m_byName.contains(entity->m_name)) {
            reason = QStringLiteral("entity \"%1\" is declared twice").arg(entity->m_name);
            return fail();
        }
        entity->m_model = this;
        // The index is the entity's position in m_entities, so it must be taken before the push.
        // ObjectContext::Records relies on this: it sizes its lists by the number of entities and
        // looks them up by index.
        entity->m_index = int(m_entities.size());
        // The lookup and the list hold plain pointers into what m_entities owns. They must be
        // filled before the move below, after which entity is null.
        m_byName.insert(entity->m_name, entity.get());
        m_entityList.push_back(entity.get());
        m_entities.push_back(std::move(entity));
    }
    // Waits until all entities are read, as one may name a parent or destination that is declared
    // after it.
    if (!link(&reason))
        return fail();
    return true;
}

// Reads one entity with its own properties only; inherited ones are added by link. The text in
// where starts out general and takes the entity's name once that is known, so later errors can say
// which entity they mean.
std::unique_ptr<EntityDescription> ObjectModel::readEntity(const QJsonObject& eo, QString* reason) {
    auto entity = std::make_unique<EntityDescription>();
    QString where = QStringLiteral("an entity");
    if (!checkKeys(eo, {"name", "className", "parent", "abstract", "userInfo", "attributes", "relationships"}, where,
                   reason) ||
        !readString(eo, "name", true, where, &entity->m_name, reason))
        return nullptr;
    where = QStringLiteral("entity \"%1\"").arg(entity->m_name);
    if (!isIdentifier(entity->m_name)) {
        *reason = QStringLiteral("%1 is not a valid name").arg(where);
        return nullptr;
    }
    if (!readString(eo, "className", false, where, &entity->m_className, reason) ||
        !readString(eo, "parent", false, where, &entity->m_parentName, reason) ||
        !readBool(eo, "abstract", false, where, &entity->m_abstract, reason) ||
        !readUserInfo(eo, where, &entity->m_userInfo, reason))
        return nullptr;
    // An entity without a class of its own is made as a plain managed object.
    if (entity->m_className.isEmpty())
        entity->m_className = EntityDescription::PlainClassName;
    // Checked up front because toArray() gives an empty array for any other kind of value, and the
    // properties would vanish without an error.
    for (const char* list : {"attributes", "relationships"}) {
        const QJsonValue v = eo.value(QLatin1String(list));
        if (!v.isUndefined() && !v.isArray()) {
            *reason = QStringLiteral("\"%1\" of %2 is not a list").arg(QLatin1String(list), where);
            return nullptr;
        }
    }
    for (const QJsonValue& av : eo.value(QLatin1String("attributes")).toArray()) {
        // An item that is not an object becomes an empty one through toObject(), and is then
        // refused for having no "name". The relationships below work the same way.
        std::unique_ptr<AttributeDescription> attribute = readAttribute(av.toObject(), where, reason);
        if (!attribute)
            return nullptr;
        // The declaring entity. It stays so for inherited attributes, as descendants share this
        // description and do not copy it.
        attribute->m_entity = entity.get();
        entity->m_ownAttributes.push_back(std::move(attribute));
    }
    for (const QJsonValue& rv : eo.value(QLatin1String("relationships")).toArray()) {
        std::unique_ptr<RelationshipDescription> relationship = readRelationship(rv.toObject(), where, reason);
        if (!relationship)
            return nullptr;
        relationship->m_entity = entity.get();
        entity->m_ownRelationships.push_back(std::move(relationship));
    }
    return entity;
}

// Checks everything but the form and uniqueness of the name, which link does when it knows the
// inherited properties too. Attributes are optional and stored unless the model says otherwise.
std::unique_ptr<AttributeDescription> ObjectModel::readAttribute(const QJsonObject& ao, const QString& where,
                                                                 QString* reason) {
    auto attribute = std::make_unique<AttributeDescription>();
    QString typeName;
    if (!checkKeys(ao, {"name", "type", "optional", "transient", "default", "userInfo"}, where, reason) ||
        !readString(ao, "name", true, QStringLiteral("an attribute of %1").arg(where), &attribute->m_name, reason))
        return nullptr;
    const QString aw = QStringLiteral("attribute \"%1\" of %2").arg(attribute->m_name, where);
    if (!readString(ao, "type", true, aw, &typeName, reason) ||
        !readBool(ao, "optional", true, aw, &attribute->m_optional, reason) ||
        !readBool(ao, "transient", false, aw, &attribute->m_transient, reason) ||
        !readUserInfo(ao, aw, &attribute->m_userInfo, reason))
        return nullptr;
    const auto type = AttributeDescription::typeFromName(typeName);
    if (!type) {
        *reason = QStringLiteral("%1 has the unknown type \"%2\"").arg(aw, typeName);
        return nullptr;
    }
    attribute->m_type = *type;
    const QJsonValue dv = ao.value(QLatin1String("default"));
    // A null default means the same as none. The type has to be known first, since it decides how
    // the value is read.
    if (!dv.isUndefined() && !dv.isNull() && !convertDefault(dv, *type, &attribute->m_default)) {
        *reason = QStringLiteral("the default of %1 is not a %2").arg(aw, typeName);
        return nullptr;
    }
    return attribute;
}

// Leaves destination and inverse as names for link to resolve. Without the keys a relationship is
// to-one, optional and has no inverse.
std::unique_ptr<RelationshipDescription> ObjectModel::readRelationship(const QJsonObject& ro, const QString& where,
                                                                       QString* reason) {
    auto relationship = std::make_unique<RelationshipDescription>();
    QString ruleName;
    if (!checkKeys(ro, {"name", "destination", "toMany", "inverse", "deleteRule", "optional", "userInfo"}, where,
                   reason) ||
        !readString(ro, "name", true, QStringLiteral("a relationship of %1").arg(where), &relationship->m_name, reason))
        return nullptr;
    const QString rw = QStringLiteral("relationship \"%1\" of %2").arg(relationship->m_name, where);
    if (!readString(ro, "destination", true, rw, &relationship->m_destinationName, reason) ||
        !readString(ro, "inverse", false, rw, &relationship->m_inverseName, reason) ||
        !readString(ro, "deleteRule", false, rw, &ruleName, reason) ||
        !readBool(ro, "toMany", false, rw, &relationship->m_toMany, reason) ||
        !readBool(ro, "optional", true, rw, &relationship->m_optional, reason) ||
        !readUserInfo(ro, rw, &relationship->m_userInfo, reason))
        return nullptr;
    // With no rule named, the description keeps the delete rule it was constructed with.
    if (!ruleName.isEmpty()) {
        const auto rule = RelationshipDescription::deleteRuleFromName(ruleName);
        if (!rule) {
            *reason = QStringLiteral("%1 has the unknown delete rule \"%2\"").arg(rw, ruleName);
            return nullptr;
        }
        relationship->m_deleteRule = *rule;
    }
    return relationship;
}

// The order of the steps matters: laying out properties and collecting descendants both recurse
// along the parent tree and would not end on a cycle, and the inverses can be compared only when
// each one is resolved.
bool ObjectModel::link(QString* reason) {
    // Parents, with cycles refused.
    for (auto& e : m_entities) {
        if (e->m_parentName.isEmpty())
            continue;
        e->m_parent = entity(e->m_parentName);
        if (!e->m_parent) {
            *reason = QStringLiteral("entity \"%1\" names the unknown parent \"%2\"").arg(e->m_name, e->m_parentName);
            return false;
        }
    }
    for (auto& e : m_entities) {
        int steps = 0;
        // Without a cycle an entity has fewer ancestors than there are entities, so counting past
        // that number proves a loop. With two entities that are each other's parent, the third
        // step fails. An entity that merely descends from a loop is refused as well.
        for (const EntityDescription* p = e->m_parent; p; p = p->m_parent)
            if (++steps > int(m_entities.size())) {
                *reason = QStringLiteral("entity \"%1\" is its own ancestor").arg(e->m_name);
                return false;
            }
        if (e->m_parent)
            const_cast<EntityDescription*>(e->m_parent)->m_subEntities.push_back(e.get());
    }

    // Properties, parents before children so that inherited slots come first and agree.
    QSet<const EntityDescription*> done;
    // Lays out an entity after its parent, whatever the order of declaration. The done set is
    // needed as a parent may be reached through several children: a second pass over a root would
    // find its own names in m_byName and refuse them as duplicates.
    std::function<bool(EntityDescription*)> layOut = [&](EntityDescription* e) -> bool {
        if (done.contains(e))
            return true;
        if (e->m_parent) {
            auto* parent = const_cast<EntityDescription*>(e->m_parent);
            if (!layOut(parent))
                return false;
            // The lists hold pointers, so an inherited property is one description shared by the
            // whole line of descent. Its slot and record index, set at the declaring entity, fit
            // every descendant because these copies put it at the same position.
            e->m_attributes = parent->m_attributes;
            e->m_relationships = parent->m_relationships;
            e->m_properties = parent->m_properties;
            e->m_stored = parent->m_stored;
            e->m_toOne = parent->m_toOne;
            e->m_toMany = parent->m_toMany;
            e->m_byName = parent->m_byName;
        }
        auto add = [&](PropertyDescription* p) -> bool {
            if (!isIdentifier(p->m_name)) {
                *reason =
                    QStringLiteral("property \"%1\" of entity \"%2\" is not a valid name").arg(p->m_name, e->m_name);
                return false;
            }
            // The names of attributes, relationships and inherited properties share one space, so
            // a child cannot redeclare a property of its parent.
            if (e->m_byName.contains(p->m_name)) {
                *reason = QStringLiteral("entity \"%1\" has the property \"%2\" twice").arg(e->m_name, p->m_name);
                return false;
            }
            // Slots run on from the parent's and count attributes and relationships together:
            // after a parent with three properties, slots 0 to 2, the child's first gets slot 3.
            p->m_slot = int(e->m_properties.size());
            e->m_properties.push_back(p);
            e->m_byName.insert(p->m_name, p);
            return true;
        };
        for (auto& a : e->m_ownAttributes) {
            if (!add(a.get()))
                return false;
            e->m_attributes.push_back(a.get());
            // A transient attribute has a slot but no place in a record. With stored, transient,
            // stored the slots are 0, 1, 2 and the record indexes 0 and 1, which is why the loader
            // maps one to the other.
            if (!a->m_transient) {
                a->m_recordIndex = int(e->m_stored.size());
                e->m_stored.push_back(a.get());
            }
        }
        for (auto& r : e->m_ownRelationships) {
            if (!add(r.get()))
                return false;
            e->m_relationships.push_back(r.get());
            // To-one and to-many relationships are numbered apart, each from 0 in the root entity,
            // to match the separate toOne and toMany lists of a record.
            auto& list = r->m_toMany ? e->m_toMany : e->m_toOne;
            r->m_recordIndex = int(list.size());
            list.push_back(r.get());
        }
        done.insert(e);
        return true;
    };
    for (auto& e : m_entities)
        if (!layOut(e.get()))
            return false;

    // Destinations and inverses.
    for (auto& e : m_entities) {
        for (auto& r : e->m_ownRelationships) {
            const QString rw = QStringLiteral("relationship \"%1\" of entity \"%2\"").arg(r->m_name, e->m_name);
            r->m_destination = entity(r->m_destinationName);
            if (!r->m_destination) {
                *reason = QStringLiteral("%1 names the unknown destination \"%2\"").arg(rw, r->m_destinationName);
                return false;
            }
            // A relationship may go one way; it then has no inverse to check below.
            if (r->m_inverseName.isEmpty())
                continue;
            r->m_inverse = r->m_destination->relationship(r->m_inverseName);
            if (!r->m_inverse) {
                *reason = QStringLiteral("%1 names the inverse \"%2\", which \"%3\" does not have")
                              .arg(rw, r->m_inverseName, r->m_destinationName);
                return false;
            }
        }
    }
    // A loop of its own, because the inverse may belong to an entity whose relationships the loop
    // above resolves later.
    for (auto& e : m_entities) {
        for (auto& r : e->m_ownRelationships) {
            const RelationshipDescription* inverse = r->m_inverse;
            // The second test catches an inverse that points too low. If A declares r and B
            // inherits it, an inverse with destination B does find r, yet an A that is not a B
            // could not be its target. A relationship that names itself as inverse passes.
            if (inverse && (inverse->m_inverse != r.get() || !e->isKindOf(inverse->m_destination))) {
                *reason = QStringLiteral("relationship \"%1\" of entity \"%2\" and its inverse \"%3\" of \"%4\" do not "
                                         "name each other")
                              .arg(r->m_name, e->m_name, inverse->m_name, r->m_destinationName);
                return false;
            }
        }
    }

    // What a fetch of each entity covers: itself and every descendant, depth first.
    std::function<void(const EntityDescription*, std::vector<const EntityDescription*>&)> collect =
        [&](const EntityDescription* e, std::vector<const EntityDescription*>& out) {
            // The entity comes first, then each child's whole branch in order of declaration: A
            // with children B and C, and D under B, gives A, B, D, C.
            out.push_back(e);
            for (const EntityDescription* s : e->m_subEntities)
                collect(s, out);
        };
    for (auto& e : m_entities) {
        collect(e.get(), e->m_selfAndDescendants);
        // Abstract entities are left out of this list only; they still appear in the lists of
        // descendants.
        if (!e->m_abstract)
            m_concrete.push_back(e.get());
    }
    return true;
}

} // namespace wf
