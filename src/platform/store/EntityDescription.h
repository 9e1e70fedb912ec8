#pragma once

#include "platform/store/AttributeDescription.h"
#include "platform/store/RelationshipDescription.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace wf {

class ObjectModel;

class EntityDescription {
public:
    const QString& name() const { return m_name; }
    // The class that makes its objects: a registered class, or PlainClassName.
    static inline const QString PlainClassName = QStringLiteral("NSManagedObject");
    const QString& className() const { return m_className; }
    const EntityDescription* parent() const { return m_parent; }
    bool isAbstract() const { return m_abstract; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    // A ","-separated list of the user info: this entity's items first, then its parent's, and so on up; items
    // trimmed, empty ones dropped, repetitions kept.
    QStringList userInfoValuesForKey(const QString& key) const;
    const ObjectModel* model() const { return m_model; }
    // Position in the model's entity list.
    int index() const { return m_index; }

    // Direct sub-entities, and this entity with all its descendants (what a fetch of it returns).
    const std::vector<const EntityDescription*>& subEntities() const { return m_subEntities; }
    const std::vector<const EntityDescription*>& selfAndDescendants() const { return m_selfAndDescendants; }
    bool isKindOf(const EntityDescription* other) const;

    // Every property, inherited ones first, in slot order.
    const std::vector<const PropertyDescription*>& properties() const { return m_properties; }
    int propertyCount() const { return int(m_properties.size()); }
    const std::vector<const AttributeDescription*>& attributes() const { return m_attributes; }
    const std::vector<const RelationshipDescription*>& relationships() const { return m_relationships; }
    // In ObjectRecord order.
    const std::vector<const AttributeDescription*>& storedAttributes() const { return m_stored; }
    const std::vector<const RelationshipDescription*>& toOneRelationships() const { return m_toOne; }
    const std::vector<const RelationshipDescription*>& toManyRelationships() const { return m_toMany; }

    // Null when absent.
    const PropertyDescription* property(const QString& name) const;
    const AttributeDescription* attribute(const QString& name) const;
    const RelationshipDescription* relationship(const QString& name) const;
    // -1 when the entity has no such property.
    int slotForKey(const QString& name) const;

private:
    friend class ObjectModel;
    QString m_name;
    QString m_className;
    QString m_parentName;
    const EntityDescription* m_parent = nullptr;
    bool m_abstract = false;
    QVariantMap m_userInfo;
    const ObjectModel* m_model = nullptr;
    int m_index = -1;
    std::vector<const EntityDescription*> m_subEntities;
    std::vector<const EntityDescription*> m_selfAndDescendants;

    // Owned: the properties this entity declares itself.
    std::vector<std::unique_ptr<AttributeDescription>> m_ownAttributes;
    std::vector<std::unique_ptr<RelationshipDescription>> m_ownRelationships;

    std::vector<const PropertyDescription*> m_properties;
    std::vector<const AttributeDescription*> m_attributes;
    std::vector<const RelationshipDescription*> m_relationships;
    std::vector<const AttributeDescription*> m_stored;
    std::vector<const RelationshipDescription*> m_toOne;
    std::vector<const RelationshipDescription*> m_toMany;
    QHash<QString, const PropertyDescription*> m_byName;
};

} // namespace wf
