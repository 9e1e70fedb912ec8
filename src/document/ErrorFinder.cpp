#include "document/ErrorFinder.h"

#include "document/AccountingDocument.h"
#include "foundation/TimerQueue.h"
#include "model/AccountingLibrary.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/store/EntityConventions.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/GraphConsistency.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/StoreFile.h"
#include "platform/store/Validation.h"

#include <QStringEncoder>

#include <algorithm>
#include <limits>

namespace wf {

namespace {

Error finding(ManagedObject* object, int code, const QString& key, const QString& description) {
    return Error(ErrorDomain::AccountingValidation, code,
                 {{ErrorKey::ValidationObject, objectValue(object)},
                  {ErrorKey::ValidationKey, key},
                  {ErrorKey::LocalizedDescription, description}});
}

// The order a search checks an entity's objects in: by "date", else "journalEntry.date", else "name". Each key
// is read once, so a book's legs sort in a fraction of a slice.
void sortForSearch(const EntityDescription* entity, QList<ManagedObject*>& objects) {
    const QString date = QStringLiteral("date");
    const QString name = QStringLiteral("name");
    const bool byDate = entity->attribute(date) != nullptr;
    const bool byEntryDate = !byDate && entity->relationship(QStringLiteral("journalEntry"));
    if (byDate || byEntryDate) {
        std::vector<std::pair<qint64, ManagedObject*>> keyed;
        keyed.reserve(size_t(objects.size()));
        for (ManagedObject* o : objects) {
            ManagedObject* dated = byDate ? o : o->primitive<ManagedObject*>(QStringLiteral("journalEntry"));
            const QDateTime when = dated ? dated->primitiveValueForKey(date).toDateTime() : QDateTime();
            keyed.emplace_back(when.isValid() ? when.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), o);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 0; i < objects.size(); ++i)
            objects[i] = keyed[size_t(i)].second;
    } else if (entity->attribute(name)) {
        std::vector<std::pair<QString, ManagedObject*>> keyed;
        keyed.reserve(size_t(objects.size()));
        for (ManagedObject* o : objects)
            keyed.emplace_back(o->primitiveValueForKey(name).toString(), o);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 0; i < objects.size(); ++i)
            objects[i] = keyed[size_t(i)].second;
    }
}

bool hasAccountedLeg(LedgerTransaction* leg) {
    JournalEntry* entry = leg->journalEntry();
    if (!entry)
        return false;
    for (LedgerTransaction* other : entry->transactions())
        if (other->account())
            return true;
    return false;
}

QString describeValue(const QVariant& value) {
    if (Object* object = toObject(value))
        if (auto* managed = dynamic_cast<ManagedObject*>(object))
            return QStringLiteral("<%1 %2>").arg(managed->entity()->name()).arg(managed->serial());
    if (value.metaType() == QMetaType::fromType<Error>()) {
        const Error e = value.value<Error>();
        return QStringLiteral("Error Domain=%1 Code=%2").arg(e.domain).arg(e.code);
    }
    return value.toString();
}

} // namespace

ErrorFinder::ErrorFinder(AccountingDocument& document, QObject* parent) : QObject(parent), m_document(&document) {}

ErrorFinder::~ErrorFinder() {
    stop();
    if (m_document)
        if (UndoManager* undo = m_document->managedObjectContext()->undoManager())
            undo->removeAllActionsWithTarget(this);
}

float ErrorFinder::progress() const {
    if (!m_queue || m_queue->totalCount() == 0)
        return (m_searching || m_repairing) ? 0.0f : 100.0f;
    return float(m_queue->currentIndex()) / float(m_queue->totalCount()) * 100.0f;
}

void ErrorFinder::stop() {
    if (m_queue) {
        m_queue->invalidate();
        m_queue.reset();
    }
    if (m_repairing && m_repairStep) {
        // The repair stopped half way is still one step.
        m_repairStep.reset();
    }
    m_searching = false;
    m_repairing = false;
}

void ErrorFinder::clear() { m_rows.clear(); }

bool ErrorFinder::isFixable(const Error& error) {
    return error.domain == ErrorDomain::Cocoa && error.code >= 1024 && error.code <= 2047;
}

void ErrorFinder::addError(const Error& error) {
    for (const Error& e : Validation::detailedErrors(error))
        m_rows.append({e, Unrepaired});
}

void ErrorFinder::reloadWithError(const Error& error) {
    stop();
    m_rows.clear();
    if (!isFixable(error) || error.code == Validation::MultipleErrors) {
        addError(error);
    } else {
        const QVariant underlying = error.userInfo.value(ErrorKey::Underlying);
        addError(underlying.metaType() == QMetaType::fromType<Error>() ? underlying.value<Error>() : error);
    }
    notifyChanged();
}

// ---- Searching

QList<Error> ErrorFinder::checkObject(ManagedObject* object) {
    QList<Error> errors;
    if (!object || object->isDeleted())
        return errors;
    Error validation;
    if (!object->validateForUpdate(&validation))
        errors << Validation::detailedErrors(validation);
    const bool valid = errors.isEmpty();
    if (auto* entry = dynamic_cast<JournalEntry*>(object); entry && valid) {
        const QList<LedgerTransaction*> legs = entry->transactions();
        LedgerTransaction* primary = legs.isEmpty() ? nullptr : legs.first()->primaryTransaction();
        if (primary && primary->account() && !primary->balanced())
            errors << finding(object, UnbalancedEntry, JournalEntry::Key::transactions,
                              QObject::tr("is not balanced: its debits and credits differ by %1.")
                                  .arg(primary->unbalancedAmount().toString()));
    }
    // A leg of an entry with no account at all goes with its entry, which is listed for that.
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object); leg && valid && !leg->account() && hasAccountedLeg(leg))
        errors << finding(object, LegWithoutAccount, QStringLiteral("account"),
                          QObject::tr("has no account: it shows in no register."));
    for (const RelationshipFault& fault : GraphConsistency::faults(*object))
        errors << Error(ErrorDomain::AccountingValidation, InverseDisagrees,
                        {{ErrorKey::ValidationObject, objectValue(object)},
                         {ErrorKey::ValidationKey, fault.key},
                         {ErrorKey::ValidationValue, objectValue(fault.target)},
                         {ErrorKey::LocalizedDescription,
                          QObject::tr("names an object through \"%1\" that does not name it back.").arg(fault.key)}});
    return errors;
}

void ErrorFinder::find() {
    stop();
    if (!m_document)
        return;
    m_rows.clear();
    m_searching = true;
    m_queue = TimerQueue::create(this);
    m_queue->setDidProcessObjectSelector([this](TimerQueue&, const QVariant& item) {
        if (item.metaType() == QMetaType::fromType<QString>())
            searchEntity(item.toString());
        else
            searchObject(item);
    });
    m_queue->setDidSuspendSelector([this](TimerQueue&) { notifyChanged(); });
    m_queue->setDidFinishSelector([this](TimerQueue&) { searchDidEnd(); });
    // Root entities only: a fetch brings the objects of every sub-entity, so each object is checked once.
    QVariantList entities;
    for (const EntityDescription* entity : m_document->managedObjectContext()->model().entities())
        if (!entity->parent())
            entities << entity->name();
    m_queue->addObjects(entities);
    std::shared_ptr<TimerQueue> queue = m_queue;
    queue->beginProcessing();
}

void ErrorFinder::searchEntity(const QString& entityName) {
    ObjectContext& context = *m_document->managedObjectContext();
    const EntityDescription* entity = context.model().entity(entityName);
    if (!entity)
        return;
    QList<ManagedObject*> objects;
    try {
        objects = context.executeFetch(FetchRequest(entityName));
        sortForSearch(entity, objects);
    } catch (const Exception& e) {
        // A fetch that fails gives nothing to check; the search goes on.
        log::warning(QStringLiteral("The search of %1 failed: %2").arg(entityName, e.reason()));
        return;
    }
    QVariantList queued;
    queued.reserve(objects.size());
    for (ManagedObject* o : objects)
        queued << objectValue(o);
    m_queue->addObjects(queued);
}

void ErrorFinder::searchObject(const QVariant& item) {
    auto* object = objectAs<ManagedObject>(item);
    for (const Error& error : checkObject(object))
        m_rows.append({error, Unrepaired});
}

void ErrorFinder::searchDidEnd() {
    m_searching = false;
    m_queue.reset();
    notifyChanged();
    if (m_finished)
        m_finished();
}

// ---- Repairing

ManagedObject* ErrorFinder::validationObject(const Error& error) const {
    auto* named = objectAs<ManagedObject>(error.userInfo.value(ErrorKey::ValidationObject));
    if (!named || !m_document)
        return nullptr;
    return m_document->managedObjectContext()->objectWithId(named->objectId());
}

LedgerAccount* ErrorFinder::untitledAccount() {
    if (m_untitled && !m_untitled->isDeleted())
        return m_untitled;
    // One account for every leg a repair finds without one, as an import does.
    ObjectContext& context = *m_document->managedObjectContext();
    m_untitled = context.insert<LedgerAccount>(LedgerAccount::EntityName);
    m_untitled->setName(localizedString(QStringLiteral("untitled account")));
    m_document->accountingLibrary()->generalLedger()->addAccountsObject(m_untitled);
    return m_untitled;
}

int ErrorFinder::recover(const Error& error) {
    ManagedObject* object = validationObject(error);
    if (!object)
        return NoRecovery;
    // An earlier repair deleted it: nothing is left to mend.
    if (object->isDeleted())
        return Repaired;
    const QString key = error.userInfo.value(ErrorKey::ValidationKey).toString();
    if (error.domain == ErrorDomain::AccountingValidation) {
        switch (error.code) {
        case UnbalancedEntry: {
            auto* entry = dynamic_cast<JournalEntry*>(object);
            const QList<LedgerTransaction*> legs = entry ? entry->transactions() : QList<LedgerTransaction*>{};
            LedgerTransaction* primary = legs.isEmpty() ? nullptr : legs.first()->primaryTransaction();
            if (!primary)
                return RecoveryFailed;
            if (!primary->balanced())
                primary->autobalance();
            return primary->balanced() ? Repaired : RecoveryFailed;
        }
        case LegWithoutAccount: {
            auto* leg = dynamic_cast<LedgerTransaction*>(object);
            if (!leg)
                return RecoveryFailed;
            if (!leg->account())
                leg->setAccount(untitledAccount());
            return Repaired;
        }
        case InverseDisagrees: {
            auto* target = objectAs<ManagedObject>(error.userInfo.value(ErrorKey::ValidationValue));
            GraphConsistency::mend({object, key, target});
            for (const RelationshipFault& fault : GraphConsistency::faults(*object))
                if (fault.key == key && fault.target == target)
                    return RecoveryFailed;
            return Repaired;
        }
        default:
            break;
        }
    }
    bool hasRecovery = false;
    for (const auto& recovery : object->conventions().recoveries())
        if (recovery.code == error.code && recovery.key == key)
            hasRecovery = true;
    if (!hasRecovery)
        return NoRecovery;
    return object->attemptRecoveryFromError(error) ? Repaired : RecoveryFailed;
}

void ErrorFinder::repair() {
    if (!m_document || m_repairing || m_searching)
        return;
    stop();
    m_repairing = true;
    m_untitled = nullptr;
    m_statusesBefore.clear();
    QVariantList indexes;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_statusesBefore << m_rows[i].status;
        if (m_rows[i].status != Repaired)
            indexes << i;
    }
    // Every slice of the repair belongs to this one step.
    m_repairStep.emplace(m_document->managedObjectContext()->undoManager(), tr("Repair Errors"),
                         UndoManager::Step::Separate);
    m_queue = TimerQueue::create(this);
    m_queue->setDidProcessObjectSelector([this](TimerQueue&, const QVariant& index) { repairRow(index.toInt()); });
    m_queue->setDidSuspendSelector([this](TimerQueue&) { notifyChanged(); });
    m_queue->setDidFinishSelector([this](TimerQueue&) { repairDidEnd(); });
    m_queue->addObjects(indexes);
    std::shared_ptr<TimerQueue> queue = m_queue;
    queue->beginProcessing();
}

void ErrorFinder::repairRow(int index) {
    if (index < 0 || index >= m_rows.size())
        return;
    try {
        m_rows[index].status = recover(m_rows[index].error);
    } catch (const Exception& e) {
        log::warning(QStringLiteral("A repair failed: %1").arg(e.reason()));
        m_rows[index].status = RecoveryFailed;
    }
}

void ErrorFinder::repairDidEnd() {
    m_repairing = false;
    m_queue.reset();
    QList<int> after;
    for (const Row& row : m_rows)
        after << row.status;
    if (UndoManager* undo = m_document ? m_document->managedObjectContext()->undoManager() : nullptr) {
        // Undoing the repair reads its rows as they were before it.
        const QList<int> before = m_statusesBefore;
        registerStatuses(undo, before, after);
    }
    m_repairStep.reset();
    m_untitled = nullptr;
    notifyChanged();
    if (m_finished)
        m_finished();
}

void ErrorFinder::setStatuses(const QList<int>& statuses) {
    for (int i = 0; i < m_rows.size() && i < statuses.size(); ++i)
        m_rows[i].status = statuses[i];
    notifyChanged();
}

void ErrorFinder::notifyChanged() {
    if (m_changed)
        m_changed();
}

// ---- Texts

QString ErrorFinder::entityTitle(const Error& error) const {
    auto* named = objectAs<ManagedObject>(error.userInfo.value(ErrorKey::ValidationObject));
    const QString className = named ? named->className() : QString();
    if (className.isEmpty())
        return {};
    const QString key = QStringLiteral("Entity/%1").arg(className);
    const QString title = localizedString(key, QStringLiteral("AccountingDocument"));
    return title == key ? className : title;
}

QString ErrorFinder::problemDescription(const Error& error) const {
    const QString title = entityTitle(error);
    return title.isEmpty() ? error.localizedDescription()
                           : QStringLiteral("%1 %2").arg(title, error.localizedDescription());
}

int ErrorFinder::unrepairedCount() const {
    int n = 0;
    for (const Row& row : m_rows)
        if (row.status != Repaired)
            ++n;
    return n;
}

QString ErrorFinder::statusCaption() const {
    const int n = unrepairedCount();
    if (n > 1)
        return tr("%1 errors found").arg(n);
    if (n == 1)
        return tr("1 error found");
    return tr("No errors found");
}

QString ErrorFinder::reportText() const {
    QString text = QStringLiteral("(\n");
    for (const Row& row : m_rows) {
        text += QStringLiteral("    Error Domain=%1 Code=%2 \"%3\" Status=%4 UserInfo={\n")
                    .arg(row.error.domain)
                    .arg(row.error.code)
                    .arg(problemDescription(row.error))
                    .arg(row.status);
        for (auto it = row.error.userInfo.begin(); it != row.error.userInfo.end(); ++it)
            text += QStringLiteral("        %1 = %2;\n").arg(it.key(), describeValue(it.value()));
        text += QStringLiteral("    }\n");
    }
    text += QStringLiteral(")\n");
    return text;
}

bool ErrorFinder::saveReport(const QString& path, Error* error) const {
    const QByteArray bytes = reportText().toUtf8();
    return StoreFile::writeAtomically(
        path,
        [&bytes](QIODevice& out, QString* reason) {
            if (out.write(bytes) == bytes.size())
                return true;
            *reason = out.errorString();
            return false;
        },
        error);
}

QString ErrorFinder::proposedReportName(const QDateTime& when) {
    return QStringLiteral("Wrenfold Bug Report (%1).text").arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void ErrorFinder::registerStatuses(UndoManager* undo, const QList<int>& shown, const QList<int>& other) {
    QPointer<ErrorFinder> self(this);
    undo->registerUndo(this, [self, undo, shown, other] {
        if (!self)
            return;
        self->setStatuses(shown);
        self->registerStatuses(undo, other, shown);
    });
}

} // namespace wf
