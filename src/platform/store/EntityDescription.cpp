/*
 * Answers questions about an entity by walking up its chain of parents or by looking a property up
 * by name. The typed lookups and the slot lookup all go through property(), so they agree on what
 * a name means.
 */
#include "platform/store/EntityDescription.h"

namespace wf {

// Starts at the entity itself, so each entity is a kind of itself. Entities are compared by
// address, not by name, and null gives false.
bool EntityDescription::isKindOf(const EntityDescription* other) const {
    for (const EntityDescription* e = this; e; e = e->m_parent)
        if (e == other)
            return true;
    return false;
}

const PropertyDescription* EntityDescription::property(const QString& name) const {
    return m_byName.value(name, nullptr);
}

const AttributeDescription* EntityDescription::attribute(const QString& name) const {
    const PropertyDescription* p = property(name);
    // The kind is tested before the cast, so the name of a relationship gives null here.
    return p && p->isAttribute() ? static_cast<const AttributeDescription*>(p) : nullptr;
}

const RelationshipDescription* EntityDescription::relationship(const QString& name) const {
    const PropertyDescription* p = property(name);
    return p && !p->isAttribute() ? static_cast<const RelationshipDescription*>(p) : nullptr;
}

int EntityDescription::slotForKey(const QString& name) const {
    const PropertyDescription* p = property(name);
    return p ? p->slot() : -1;
}

QStringList EntityDescription::userInfoValuesForKey(const QString& key) const {
    QStringList values;
    for (const EntityDescription* entity = this; entity; entity = entity->m_parent) {
        const QVariant entry = entity->m_userInfo.value(key);
        // An entity without the key, or with a value that is not a string, adds nothing, but its
        // parents are still asked.
        if (entry.typeId() != QMetaType::QString)
            continue;
        for (const QString& item : entry.toString().split(QLatin1Char(',')))
            if (const QString trimmed = item.trimmed(); !trimmed.isEmpty())
                values.append(trimmed);
    }
    return values;
}

} // namespace wf
