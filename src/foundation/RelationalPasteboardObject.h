#pragma once

#include "platform/core/Object.h"
#include "platform/core/TypedStreamCodable.h"

#include <QStringList>
#include <QVariantMap>

namespace wf {

class EntityDescription;
class ManagedObject;
class ObjectContext;
class RelationshipDescription;
class RelationalPasteboardContext;

// The archivable form of one managed object for copy and paste: its entity, its attribute values, and its
// relationships, whose objects are copied whole (nested pasteboard objects) or referred to by proxies that
// hold only their primary keys. The object model's entity user info says which keys identify an object
// ("primaryKeys"), which are not copied ("ignoredPasteboardKeys") and which relationships a pasted object
// needs ("requiredRelationshipKeys").
class RelationalPasteboardObject : public Object, public TypedStreamCodable {
public:
    static inline const QString ArchiveClassName = QStringLiteral("RelationalPasteboardObject");
    static inline const QString PrimaryKeysKey = QStringLiteral("primaryKeys");
    static inline const QString IgnoredKeysKey = QStringLiteral("ignoredPasteboardKeys");
    static inline const QString RequiredKeysKey = QStringLiteral("requiredRelationshipKeys");
    // Relationships copied whole although they only refer: a leg's entry travels with the leg.
    static inline const QString CopiedKeysKey = QStringLiteral("copiedPasteboardKeys");
    // Proxy user info: the document and object the proxy was made from.
    static inline const QString DocumentIdentifierKey = QStringLiteral("DocumentIdentifier");
    static inline const QString ObjectSerialKey = QStringLiteral("ObjectSerial");

    RelationalPasteboardObject(QString entityName, bool isProxy);

    // The object's counterpart in the context, or a new full copy owned by the context.
    static RelationalPasteboardObject* pasteboardObjectForObject(ManagedObject* object,
                                                                 RelationalPasteboardContext& context);
    // The object made or found for this one; null when it was skipped for a missing required relationship.
    ManagedObject* insertIntoManagedObjectContext(ObjectContext& objectContext, RelationalPasteboardContext& context);
    void copyPropertiesFromObject(ManagedObject* object, RelationalPasteboardContext& context);
    void pastePropertiesToObject(ManagedObject* object, RelationalPasteboardContext& context);
    // The existing object a proxy stands for: by object id in the same document, else by its primary keys;
    // none when nothing, or more than one object, matches.
    static ManagedObject* fetchObjectInManagedObjectContext(ObjectContext& objectContext,
                                                            const RelationalPasteboardObject& proxy,
                                                            const RelationalPasteboardContext& context);

    const QString& entityName() const { return m_entityName; }
    void setEntityName(const QString& name) { m_entityName = name; }
    const QVariantMap& properties() const { return m_properties; }
    void setProperties(const QVariantMap& properties) { m_properties = properties; }
    QVariant propertyValueForKey(const QString& key) const { return m_properties.value(key); }
    void setPropertyValue(const QVariant& value, const QString& key) { m_properties.insert(key, value); }
    const QStringList& requiredRelationshipKeys() const { return m_requiredRelationshipKeys; }
    void setRequiredRelationshipKeys(const QStringList& keys) { m_requiredRelationshipKeys = keys; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariantMap& userInfo) { m_userInfo = userInfo; }
    bool isProxy() const { return m_isProxy; }
    void setIsProxy(bool isProxy) { m_isProxy = isProxy; }

    // Whether a copy refers to the relationship's objects by proxy (optional, cleared by a deletion, not listed
    // among the entity's copied keys) rather than copying them whole.
    static bool copiesByReference(const EntityDescription* entity, const RelationshipDescription* relationship);

    // A value of the properties: a nested object, or nothing.
    static RelationalPasteboardObject* nested(const QVariant& value);

    QString className() const override { return ArchiveClassName; }
    QList<TypedStreamClass> archiveClassChain() const override;
    void encodeContent(TypedStreamWriter& writer) const override;

private:
    ManagedObject* counterpart(ObjectContext& objectContext, RelationalPasteboardContext& context);

    QString m_entityName;
    QVariantMap m_properties;
    QStringList m_requiredRelationshipKeys;
    QVariantMap m_userInfo;
    bool m_isProxy = false;
};

} // namespace wf
