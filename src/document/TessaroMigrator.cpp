/*
 * Copies the objects of a book in the previous format into a context that uses the current model.
 * open() loads the old book, begin() lists its objects, copySlice() copies them in time-limited
 * pieces, and finish() wakes the new objects and checks their relationships; they must be called
 * in that order. m_objectMap ties each old object to its single new one, made when first needed,
 * whether its own turn comes or another object refers to it. Slot plans, worked out once per old
 * entity, decide what is copied where. Bad values become warnings, while broken relationships make
 * finish() fail.
 */
#include "document/TessaroMigrator.h"

#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/GraphConsistency.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/SlotLayout.h"
#include "platform/store/StoreError.h"

#include <algorithm>

namespace wf {

namespace {

// What becomes of an attribute the new entity no longer has: a new key, or none to drop it silently.
std::optional<std::optional<QString>> droppedKeyRule(const QString& entity, const QString& key) {
    using Rule = std::optional<std::optional<QString>>;
    // The two layers mean different things: an empty outer optional is "no rule", which makes the
    // caller warn, and an empty inner one is "drop silently". Returning std::nullopt here instead
    // would turn the drops into warnings.
    const Rule drop = std::optional<QString>();
    if (entity == QLatin1String("LedgerAccount") && (key == QLatin1String("zeroSuppressed") || key == "active"))
        return drop;
    if (entity == QLatin1String("ReportTemplate") && key == QLatin1String("name"))
        return std::optional<QString>(QStringLiteral("identifier"));
    if (entity == QLatin1String("ReportChartOutlet")) {
        if (key == QLatin1String("type"))
            return std::optional<QString>(QStringLiteral("chartType"));
        for (const char* dropped : {"dataMarkerType", "dataLabelPosition", "categorySpacing", "seriesSpacing",
                                    "rotationAngle", "shadowGranularity"})
            if (key == QLatin1String(dropped))
                return drop;
    }
    // This also applies to ReportChartOutlet, since the block above falls through for keys it does
    // not list.
    if (entity.startsWith(QLatin1String("Report")) && entity.endsWith(QLatin1String("Outlet")) &&
        (key == QLatin1String("xOffset") || key == QLatin1String("yOffset")))
        return drop;
    return std::nullopt;
}

} // namespace

std::shared_ptr<const ObjectModel> TessaroMigrator::previousModel() {
    // The model is read once per process. A failed read is kept too, so later calls return null
    // without trying or logging again.
    static const std::shared_ptr<const ObjectModel> model = [] {
        Error error;
        std::shared_ptr<const ObjectModel> read = ObjectModel::fromFile(PreviousModelPath, &error);
        if (!read)
            log::error(error.localizedDescription());
        return read;
    }();
    return model;
}

QString TessaroMigrator::entityNameForOldEntityName(const QString& name) {
    if (name == QLatin1String("LedgerTransactionTemplate"))
        return QStringLiteral("TemplateTransaction");
    return name;
}

TessaroMigrator::TessaroMigrator() = default;
TessaroMigrator::~TessaroMigrator() = default;

bool TessaroMigrator::open(const QString& path, Error* error) {
    std::shared_ptr<const ObjectModel> model = previousModel();
    if (!model) {
        setError(error, StoreError::readError(path, StoreError::FileReadCorruptFile,
                                              QStringLiteral("the previous object model cannot be read")));
        return false;
    }
    auto context = std::make_unique<ObjectContext>(model);
    // The old book is read only: nothing of it is undone or saved.
    context->setUndoManager(nullptr);
    if (!context->open(path, error))
        return false;
    // The new context replaces m_old only after it has opened, so a failed open leaves an earlier
    // book in place.
    m_old = std::move(context);
    return true;
}

void TessaroMigrator::begin(ObjectContext& target, std::function<void(const Progress&)> progress) {
    m_target = &target;
    m_progress = std::move(progress);
    m_objectMap.clear();
    m_pending.clear();
    m_copied = 0;
    if (m_old) {
        const auto& entities = m_old->model().entities();
        // From the end of the model's list to its start; each object once, in its own entity.
        for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
            FetchRequest request((*it)->name());
            request.setIncludesSubentities(false);
            for (ManagedObject* o : m_old->executeFetch(request))
                m_pending.push_back(o);
        }
        std::reverse(m_pending.begin(), m_pending.end()); // taken from the back
    }
    m_total = qsizetype(m_pending.size());
    // This gives roughly 500 reports however large the book is: 10000 objects report every 20.
    // Below 500 objects the division gives 0, and the minimum of 1 keeps the modulo in copySlice()
    // valid.
    m_step = std::max<qsizetype>(1, m_total / 500);
    m_start = Clock::current().now();
}

// Returns true when nothing is left to copy, so the caller repeats it until then. The budget, in
// seconds, is checked after each object; at least one is copied per call, and even a budget of 0
// moves forward.
bool TessaroMigrator::copySlice(double budget) {
    if (!m_target)
        return true;
    // Undo stays paused for the length of the slice, so copying the book does not become something
    // the user can undo.
    const UndoManager::Paused paused(m_target->undoManager());
    const double until = Clock::current().now() + budget;
    do {
        if (m_pending.empty())
            return true;
        ManagedObject* old = m_pending.back();
        m_pending.pop_back();
        if (m_copied % m_step == 0)
            report();
        copyProperties(old, newObjectFor(old));
        ++m_copied;
    } while (Clock::current().now() < until);
    return m_pending.empty();
}

bool TessaroMigrator::copyAll(ObjectContext& target, Error* error) {
    begin(target);
    while (!copySlice(1.0)) {
    }
    return finish(error);
}

void TessaroMigrator::report() {
    if (!m_progress)
        return;
    Progress p;
    p.progress = m_total > 0 ? double(m_copied) / double(m_total) : 0.0;
    // The estimate assumes a steady pace: a quarter done after 10 s gives 10 / 0.25 - 10 = 30 s
    // left. At 0 there is nothing to divide by.
    if (p.progress > 0) {
        const double elapsed = Clock::current().now() - m_start;
        p.timeLeft = float(elapsed / p.progress - elapsed);
    }
    m_progress(p);
}

// The new object is returned without its properties; those are copied when the old object's turn
// comes in copySlice(). Since nothing recurses here, cycles and long chains of references are
// harmless.
ManagedObject* TessaroMigrator::newObjectFor(ManagedObject* oldObject) {
    if (ManagedObject* made = m_objectMap.value(oldObject))
        return made;
    const EntityDescription* oldEntity = oldObject->entity();
    auto entity = m_entityNames.constFind(oldEntity);
    if (entity == m_entityNames.cend()) {
        const QString name = entityNameForOldEntityName(oldEntity->name());
        // No caller in copyProperties() or copySlice() catches this, so an entity without a
        // counterpart stops the migration instead of becoming a warning.
        if (!m_target->model().entity(name))
            Exception::raise(ExceptionName::InvalidArgument,
                             QStringLiteral("The entity \"%1\" has no place in this version.").arg(name));
        entity = m_entityNames.insert(oldEntity, name);
    }
    ManagedObject* made = m_target->insert(*entity);
    m_objectMap.insert(oldObject, made);
    return made;
}

void TessaroMigrator::copyAttribute(ManagedObject* newObject, const QString& key, const QVariant& value) {
    const EntityDescription* entity = newObject->entity();
    if (entity->attribute(key)) {
        newObject->setPrimitiveValueForKey(value, key);
        return;
    }
    // The rules are looked up by the new entity's name, so a rule for a renamed entity must use
    // the new name.
    if (const auto rule = droppedKeyRule(entity->name(), key)) {
        // A renamed key that the new entity does not have either is dropped without a warning.
        if (*rule && entity->attribute(**rule))
            newObject->setPrimitiveValueForKey(value, **rule);
        return;
    }
    const QString line = QStringLiteral("Warning: Ignoring exception raised while upgrading document: "
                                        "\"%1\" is not a property of the entity %2.")
                             .arg(key, entity->name());
    warn(line);
}

const TessaroMigrator::Plan& TessaroMigrator::planFor(const EntityDescription* oldEntity,
                                                      const EntityDescription* newEntity) {
    // The old entity alone is enough as key, because each old entity leads to one new entity. With
    // slot numbers stored, objects need no lookup by name for each property.
    auto found = m_plans.find(oldEntity);
    if (found != m_plans.end())
        return *found;
    Plan plan;
    for (const AttributeDescription* attribute : oldEntity->attributes()) {
        const int oldSlot = oldEntity->slotForKey(attribute->name());
        const int newSlot = newEntity->attribute(attribute->name()) ? newEntity->slotForKey(attribute->name()) : -1;
        if (oldSlot < 0)
            continue;
        if (newSlot >= 0)
            plan.attributes.emplace_back(oldSlot, newSlot);
        else
            plan.unmapped.emplace_back(oldSlot, attribute->name());
    }
    for (const RelationshipDescription* rel : oldEntity->relationships()) {
        const RelationshipDescription* newRel = newEntity->relationship(rel->name());
        const int oldSlot = oldEntity->slotForKey(rel->name());
        // A relationship that is gone, or that changed between to-one and to-many, is left out
        // without a warning, unlike an attribute without a rule.
        if (!newRel || oldSlot < 0 || newRel->isToMany() != rel->isToMany())
            continue;
        const int newSlot = newEntity->slotForKey(rel->name());
        if (!rel->isToMany())
            plan.toOnes.emplace_back(oldSlot, newSlot);
        // A to-many whose inverse is a to-one fills itself as each member's to-one is copied: the old store was
        // checked, as it loaded, to agree with its inverses.
        else if (!newRel->inverse() || newRel->inverse()->isToMany())
            plan.toManys.emplace_back(oldSlot, newSlot);
    }
    // copyProperties() holds on to this reference while it copies an object, so nothing it calls
    // may add another plan, which could move the stored ones.
    return *m_plans.insert(oldEntity, std::move(plan));
}

void TessaroMigrator::copyProperties(ManagedObject* oldObject, ManagedObject* newObject) {
    // Slot by slot, as primitives: no setter runs and nothing is observed while the book is copied.
    const Plan& plan = planFor(oldObject->entity(), newObject->entity());
    const SlotLayout* oldLayout = oldObject->m_layout;
    const SlotLayout* newLayout = newObject->m_layout;
    for (const auto& [oldSlot, newSlot] : plan.attributes) {
        const QVariant value = oldLayout->value(oldObject->m_storage, oldSlot);
        // An unset value is not written, so the new object keeps whatever it got when it was
        // inserted.
        if (!value.isValid())
            continue;
        // Each value has its own try block: one that is refused costs only itself, and the rest of
        // the object is still copied.
        try {
            newObject->rawSetAttribute(newSlot, value);
        } catch (const Exception& e) {
            const QString line =
                QStringLiteral("Warning: Ignoring exception raised while upgrading document: %1").arg(e.reason());
            warn(line);
        }
    }
    for (const auto& [oldSlot, key] : plan.unmapped) {
        const QVariant value = oldLayout->value(oldObject->m_storage, oldSlot);
        // Checking this first means that an attribute without a place is warned about only for
        // objects that hold a value in it.
        if (!value.isValid())
            continue;
        try {
            copyAttribute(newObject, key, value);
        } catch (const Exception& e) {
            const QString line =
                QStringLiteral("Warning: Ignoring exception raised while upgrading document: %1").arg(e.reason());
            warn(line);
        }
    }
    for (const auto& [oldSlot, newSlot] : plan.toOnes) {
        ManagedObject* target = oldLayout->toOne(oldObject->m_storage, oldSlot);
        if (!target)
            continue;
        ManagedObject* made = newObjectFor(target);
        // Setting one end can fill in the other, so this side may already be right when its turn
        // comes.
        if (newLayout->toOne(newObject->m_storage, newSlot) != made)
            newObject->setToOne(newSlot, made, true);
    }
    for (const auto& [oldSlot, newSlot] : plan.toManys)
        for (ManagedObject* member : oldObject->set(oldSlot)) {
            ManagedObject* made = newObjectFor(member);
            // With to-many on both sides the pair is met from each end; the check keeps the second
            // visit from inserting the member again.
            if (!newObject->set(newSlot).contains(made))
                newObject->insertMember(newSlot, made, true);
        }
}

void TessaroMigrator::warn(const QString& line) {
    // A hostile book may hold a wrong value in every object: past the first ones they are counted.
    if (++m_warningCount > KeptWarnings)
        return;
    m_warnings << line;
    log::warning(line);
}

bool TessaroMigrator::finish(Error* error) {
    // warn() counts past the limit without keeping the lines, so the difference is the number left
    // out of the log: three over the limit logs 3.
    if (m_warningCount > KeptWarnings)
        log::warning(QStringLiteral("Warning: %1 more values were left out while upgrading the document.")
                         .arg(m_warningCount - KeptWarnings));
    if (!m_target)
        return true;
    {
        const UndoManager::Paused paused(m_target->undoManager());
        // Objects are woken only after all are copied, so awakeFromFetch() finds values and
        // relationships in place. The check below comes afterwards and so covers any changes made
        // while waking.
        for (ManagedObject* made : std::as_const(m_objectMap))
            made->awakeFromFetch();
    }
    for (ManagedObject* made : std::as_const(m_objectMap)) {
        const QList<RelationshipFault> faults = GraphConsistency::faults(*made);
        if (!faults.isEmpty()) {
            setError(error, StoreError::readError(
                                m_old ? m_old->path() : QString(), StoreError::FileReadCorruptFile,
                                QStringLiteral("the upgraded %1 names an object through \"%2\" that does not name "
                                               "it back")
                                    .arg(made->entity()->name(), faults.first().key)));
            // The first fault ends the check. The copied objects are not removed from the target,
            // so after a failure the caller must not go on using it as a complete book.
            return false;
        }
    }
    return true;
}

} // namespace wf
