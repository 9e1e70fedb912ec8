#pragma once

#include "platform/store/PropertyDescription.h"

#include <optional>

namespace wf {

enum class DeleteRule { Nullify, Cascade, Deny, NoAction };

class RelationshipDescription : public PropertyDescription {
public:
    const EntityDescription* destination() const { return m_destination; }
    // Null when the model names no inverse.
    const RelationshipDescription* inverse() const { return m_inverse; }
    bool isToMany() const { return m_toMany; }
    DeleteRule deleteRule() const { return m_deleteRule; }
    bool isAttribute() const override { return false; }

    // A to-many whose inverse is a to-one is kept by the inverse alone in stores that keep one side
    // (SQLite); they rebuild it on load.
    bool isDerivedFromInverse() const { return m_toMany && m_inverse && !m_inverse->isToMany(); }

    static QString deleteRuleName(DeleteRule rule);
    static std::optional<DeleteRule> deleteRuleFromName(const QString& name);

private:
    friend class ObjectModel;
    const EntityDescription* m_destination = nullptr;
    const RelationshipDescription* m_inverse = nullptr;
    QString m_destinationName;
    QString m_inverseName;
    bool m_toMany = false;
    DeleteRule m_deleteRule = DeleteRule::Nullify;
};

} // namespace wf
