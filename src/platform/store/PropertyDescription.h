#pragma once

#include <QString>
#include <QVariantMap>

namespace wf {

class EntityDescription;

// What attributes and relationships share. A sub-entity shares its parent's descriptions, and their
// slots are the same in both, because inherited properties always come first.
class PropertyDescription {
public:
    virtual ~PropertyDescription() = default;
    const QString& name() const { return m_name; }
    bool isOptional() const { return m_optional; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    // The entity that declares it (an ancestor for inherited properties).
    const EntityDescription* entity() const { return m_entity; }
    // Position among all properties of every entity that has it: objects keep one flat array.
    int slot() const { return m_slot; }
    // Position in the matching vector of an ObjectRecord (attributes, toOne or toMany); -1 when not stored.
    int recordIndex() const { return m_recordIndex; }
    virtual bool isAttribute() const = 0;

protected:
    friend class ObjectModel;
    friend class EntityDescription;
    QString m_name;
    bool m_optional = true;
    QVariantMap m_userInfo;
    const EntityDescription* m_entity = nullptr;
    int m_slot = -1;
    int m_recordIndex = -1;
};

} // namespace wf
