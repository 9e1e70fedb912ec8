#pragma once
// Books written under the previous object model, as the older program left them: a book of the current model
// copied back, entity and key renames undone, and saved by our own stores with an older document version.

#include "document/TessaroMigrator.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/StoreMetadata.h"

#include <QHash>

#include <memory>

namespace wf::test {

inline QString previousEntityName(const QString& name) {
    return name == QLatin1String("TemplateTransaction") ? QStringLiteral("LedgerTransactionTemplate") : name;
}

inline QString previousKey(const QString& entity, const QString& key) {
    if (entity == QLatin1String("ReportTemplate") && key == QLatin1String("identifier"))
        return QStringLiteral("name");
    if (entity == QLatin1String("ReportChartOutlet") && key == QLatin1String("chartType"))
        return QStringLiteral("type");
    return key;
}

// Every object of the current context copied into a new context of the previous model; the map is filled
// from new objects to old ones.
inline std::unique_ptr<ObjectContext> copyToPreviousModel(const ObjectContext& current,
                                                          QHash<const ManagedObject*, ManagedObject*>* map = nullptr) {
    auto old = std::make_unique<ObjectContext>(TessaroMigrator::previousModel());
    old->setUndoManager(nullptr);
    QHash<const ManagedObject*, ManagedObject*> made;
    QList<ManagedObject*> objects;
    for (const EntityDescription* entity : current.model().entities()) {
        FetchRequest request(entity->name());
        request.setIncludesSubentities(false);
        for (ManagedObject* o : current.executeFetch(request)) {
            objects << o;
            made.insert(o, old->insert(previousEntityName(entity->name())));
        }
    }
    for (ManagedObject* o : objects) {
        ManagedObject* copy = made.value(o);
        const QString entity = o->entity()->name();
        for (const AttributeDescription* attribute : o->entity()->attributes()) {
            const QVariant value = o->primitiveValueForKey(attribute->name());
            const QString key = previousKey(entity, attribute->name());
            if (value.isValid() && copy->entity()->attribute(key))
                copy->setPrimitiveValueForKey(value, key);
        }
        for (const RelationshipDescription* rel : o->entity()->relationships()) {
            if (!copy->entity()->relationship(rel->name()))
                continue;
            if (!rel->isToMany()) {
                if (auto* target = o->primitive<ManagedObject*>(rel->name()))
                    copy->setPrimitiveValueForKey(objectValue(made.value(target)), rel->name());
            } else if (!rel->inverse() || rel->inverse()->isToMany()) {
                for (ManagedObject* member : o->objectsForKey(rel->name()))
                    if (!copy->containsObjectForKey(rel->name(), made.value(member)))
                        copy->addObjectForKey(rel->name(), made.value(member));
            }
        }
    }
    if (map)
        *map = made;
    return old;
}

// The old context saved at path in the kind, stamped with an older document version.
inline bool savePreviousModelBook(ObjectContext& old, const QString& path, StoreKind kind, Error* error,
                                  qint64 documentVersion = 2) {
    StoreMetadata metadata = old.metadata();
    metadata.insert(MetadataKey::DocumentVersion, documentVersion);
    metadata.insert(MetadataKey::ApplicationVersion, 40);
    old.setMetadata(metadata);
    return old.saveAs(path, kind, error);
}

} // namespace wf::test
