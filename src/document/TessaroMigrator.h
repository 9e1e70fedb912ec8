#pragma once

#include "platform/core/Error.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wf {

class EntityDescription;
class ManagedObject;
class ObjectContext;
class ObjectModel;

// Copies a book kept under the previous object model into an empty context of the current one. The old store
// is opened whole into a context of its own (plain objects, no entity hooks); the copy then runs entity by
// entity, from the end of the model's list, in slices the caller drives. Each old object gets exactly one new
// object, made in its own entity's mapped entity however often it is reached; values go in as primitives.
class TessaroMigrator {
public:
    static inline const QString PreviousModelPath = QStringLiteral(":/model/AccountingDocument_tessaro.json");
    static std::shared_ptr<const ObjectModel> previousModel();
    // "LedgerTransactionTemplate" became "TemplateTransaction"; every other entity keeps its name.
    static QString entityNameForOldEntityName(const QString& name);

    struct Progress {
        double progress = 0;           // share of the objects copied
        std::optional<float> timeLeft; // none before the first estimate
    };

    TessaroMigrator();
    ~TessaroMigrator();
    TessaroMigrator(const TessaroMigrator&) = delete;
    TessaroMigrator& operator=(const TessaroMigrator&) = delete;

    // Reads the old store; false with the store's error when it does not load (the file is left as it is).
    bool open(const QString& path, Error* error);
    ObjectContext* oldContext() const { return m_old.get(); }

    // Prepares a copy into target (which must be empty), told of progress every max(1, total / 500) objects.
    void begin(ObjectContext& target, std::function<void(const Progress&)> progress = {});
    // Copies for up to budget seconds of the clock (at least one object); true once everything is copied.
    bool copySlice(double budget);
    // The whole copy at once.
    bool copyAll(ObjectContext& target, Error* error);
    // After the last slice: the new objects woken as if fetched, then checked: every relationship must agree
    // with its inverse. False with the reason when the copy is not consistent.
    bool finish(Error* error);

    qsizetype total() const { return m_total; }
    qsizetype copied() const { return m_copied; }
    // Attributes the new model lacks and no rule covers, and values it refuses, one line each, as logged: the
    // first KeptWarnings of them; the rest are counted and their number logged once when the copy finishes.
    static constexpr int KeptWarnings = 100;
    const QStringList& warnings() const { return m_warnings; }
    qsizetype warningCount() const { return m_warningCount; }

    // One object's attributes and relationships, onto its new object.
    void copyProperties(ManagedObject* oldObject, ManagedObject* newObject);

private:
    // How one old entity's objects go onto their new entity, slot by slot, worked out once per entity.
    struct Plan {
        std::vector<std::pair<int, int>> attributes;   // old slot, new slot
        std::vector<std::pair<int, QString>> unmapped; // old slot, key the new entity lacks
        std::vector<std::pair<int, int>> toOnes;
        std::vector<std::pair<int, int>> toManys; // those whose inverse is not a to-one
    };
    const Plan& planFor(const EntityDescription* oldEntity, const EntityDescription* newEntity);
    ManagedObject* newObjectFor(ManagedObject* oldObject);
    void copyAttribute(ManagedObject* newObject, const QString& key, const QVariant& value);
    void report();
    void warn(const QString& line);

    std::unique_ptr<ObjectContext> m_old;
    ObjectContext* m_target = nullptr;
    // By the old object, which lives in the old context for the whole copy: one new object each.
    QHash<const ManagedObject*, ManagedObject*> m_objectMap;
    std::function<void(const Progress&)> m_progress;
    // The old objects still to copy, by entity from the end of the model's list.
    std::vector<ManagedObject*> m_pending;
    qsizetype m_total = 0;
    qsizetype m_copied = 0;
    qsizetype m_step = 1;
    double m_start = 0;
    QStringList m_warnings;
    qsizetype m_warningCount = 0;
    QHash<const EntityDescription*, Plan> m_plans;
    QHash<const EntityDescription*, QString> m_entityNames;
};

} // namespace wf
