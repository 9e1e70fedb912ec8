#pragma once

#include "platform/core/Error.h"
#include "platform/store/EntityDescription.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QJsonObject;

namespace wf {

// The entities of one object model, read from a JSON file (docs/object-model.md). Immutable once loaded;
// several models (the current one and an older one) can be loaded side by side.
class ObjectModel {
public:
    ObjectModel(const ObjectModel&) = delete;
    ObjectModel& operator=(const ObjectModel&) = delete;
    ~ObjectModel();

    // path may be a Qt resource (":/model/AccountingDocument.json"). Null and *error set on any failure.
    static std::shared_ptr<const ObjectModel> fromFile(const QString& path, Error* error);
    // sourceName names the model in errors.
    static std::shared_ptr<const ObjectModel> fromJson(const QByteArray& json, const QString& sourceName, Error* error);

    const QString& name() const { return m_name; }
    // Changes whenever the stored shape of the entities changes.
    const QString& versionIdentifier() const { return m_version; }
    const std::vector<const EntityDescription*>& entities() const { return m_entityList; }
    // The entities that have objects of their own (not abstract), in model order: what stores write.
    const std::vector<const EntityDescription*>& concreteEntities() const { return m_concrete; }
    // Null when absent.
    const EntityDescription* entity(const QString& name) const { return m_byName.value(name, nullptr); }

private:
    ObjectModel() = default;
    bool build(const QByteArray& json, const QString& sourceName, Error* error);
    // One entity of the JSON and its own properties; null and *reason on a fault.
    static std::unique_ptr<EntityDescription> readEntity(const QJsonObject& object, QString* reason);
    static std::unique_ptr<AttributeDescription> readAttribute(const QJsonObject& object, const QString& where,
                                                               QString* reason);
    static std::unique_ptr<RelationshipDescription> readRelationship(const QJsonObject& object, const QString& where,
                                                                     QString* reason);
    bool link(QString* reason);

    QString m_name;
    QString m_version;
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    std::vector<const EntityDescription*> m_entityList;
    std::vector<const EntityDescription*> m_concrete;
    QHash<QString, const EntityDescription*> m_byName;
};

} // namespace wf
