/*
 * Searches a document's books for objects that fail validation, entries out of balance, legs
 * without an account and one-sided relationships, and repairs those it knows how to. Both jobs
 * feed a timer queue that works in short slices: a search goes from entity names to a fetched
 * batch to single objects, a repair goes through row indexes. They share the rows, each an error
 * with its status, from which the texts and the report are built. A repair is one undo step, with
 * an inner step for each row that is taken back unless the row ends as Repaired.
 */
#include "document/ErrorFinder.h"

#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/CountText.h"
#include "foundation/MoneyFormatter.h"
#include "foundation/TimerQueue.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/EventGuard.h"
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

#include <QRegularExpression>
#include <QStringEncoder>

#include <algorithm>
#include <limits>

namespace wf {

namespace {

// A slice of the search or the repair ends by the clock, so the window answers between them.
constexpr double SliceSeconds = 0.035;

// The object and the key put here are what recover reads back later to find and mend the fault.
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
    // An entity with its own date is sorted by that; one that only belongs to a journal entry
    // takes the entry's date. With neither these nor a name, the fetched order stays.
    const bool byDate = entity->attribute(date) != nullptr;
    const bool byEntryDate = !byDate && entity->relationship(QStringLiteral("journalEntry"));
    if (byDate || byEntryDate) {
        std::vector<std::pair<qint64, ManagedObject*>> keyed;
        keyed.reserve(size_t(objects.size()));
        for (ManagedObject* o : objects) {
            ManagedObject* dated = byDate ? o : o->primitive<ManagedObject*>(QStringLiteral("journalEntry"));
            const QDateTime when = dated ? dated->primitiveValueForKey(date).toDateTime() : QDateTime();
            // An object without a valid date, or a leg without an entry, gets the smallest key and
            // so comes first.
            keyed.emplace_back(when.isValid() ? when.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), o);
        }
        // Equal dates are common, as the legs of one entry share theirs; a stable sort keeps them
        // in the order fetched.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 0; i < objects.size(); ++i)
            objects[i] = keyed[size_t(i)].second;
    } else if (entity->attribute(name)) {
        std::vector<std::pair<QString, ManagedObject*>> keyed;
        keyed.reserve(size_t(objects.size()));
        for (ManagedObject* o : objects)
            keyed.emplace_back(o->primitiveValueForKey(name).toString(), o);
        // Names compare by character code, not by language: "Zebra" comes before "apple".
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 0; i < objects.size(); ++i)
            objects[i] = keyed[size_t(i)].second;
    }
}

QString moneyText(const Decimal& amount, const Currency* currency) {
    return MoneyFormatter::amountText(amount, currency);
}

// The leg that names a transaction: the leg itself, else for an entry its first leg in an account.
LedgerTransaction* namingLeg(ManagedObject* object) {
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
        return leg;
    auto* entry = dynamic_cast<JournalEntry*>(object);
    if (!entry)
        return nullptr;
    // An entry none of whose legs has an account is still named, by its first leg; only an entry
    // without legs gives null.
    const QList<LedgerTransaction*> legs = entry->transactions();
    for (LedgerTransaction* leg : legs)
        if (leg->account())
            return leg;
    return legs.isEmpty() ? nullptr : legs.first();
}

// The currency a leg's amount is in: its account's, else (a leg without one) its transaction's first account's.
const Currency* currencyOfLeg(LedgerTransaction* leg) {
    if (leg->account())
        return leg->account()->currency();
    LedgerTransaction* other = leg->journalEntry() ? namingLeg(leg->journalEntry()) : nullptr;
    // The entry's naming leg may have no account either; then the leg's own base currency is the
    // last resort.
    return other && other->account() ? other->account()->currency() : leg->baseCurrency();
}

bool hasAccountedLeg(LedgerTransaction* leg) {
    JournalEntry* entry = leg->journalEntry();
    // A leg in no entry answers false, so checkObject does not report it as a leg without an
    // account.
    if (!entry)
        return false;
    for (LedgerTransaction* other : entry->transactions())
        if (other->account())
            return true;
    return false;
}

QString describeValue(const QVariant& value) {
    // Objects are written as entity and serial, for instance "<Ledger 12>", and a nested error as
    // its domain and code, so a report line stays short.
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

// Only reverts of this one document are listened for. The handler runs inside guarded, as it is
// called from a notification.
ErrorFinder::ErrorFinder(AccountingDocument& document, QObject* parent)
    : QObject(parent), m_document(&document),
      m_reverted(Document::DidRevertNotification, static_cast<const Document*>(&document),
                 [this](const Notification&) { guarded([this] { documentDidRevert(); }, "ErrorFinder::revert"); }) {}

void ErrorFinder::documentDidRevert() {
    // Read before stop and the clearing below wipe what it is read from. A finder that was
    // searching or showed rows searches again; one that showed nothing stays empty.
    const bool listed = m_searching || !m_rows.isEmpty();
    stop();
    m_rows.clear();
    // These pointers, and the untitled account, were taken from the books as they stood before the
    // revert, so none is carried over.
    m_fetched.clear();
    m_fetchedEntity = nullptr;
    m_untitled = nullptr;
    if (listed)
        find();
    notifyChanged();
}

ErrorFinder::~ErrorFinder() {
    stop();
    // The status changes registered for undo have this finder as their target, so they are removed
    // with it. If the document went first, there is no manager left to ask.
    if (m_document)
        if (UndoManager* undo = m_document->managedObjectContext()->undoManager())
            undo->removeAllActionsWithTarget(this);
}

float ErrorFinder::progress() const {
    // Without items to count, a running job reads 0 and an idle finder 100, which also avoids
    // dividing by zero. Otherwise item 50 of 200 reads 25.
    if (!m_queue || m_queue->totalCount() == 0)
        return (m_searching || m_repairing) ? 0.0f : 100.0f;
    return float(m_queue->currentIndex()) / float(m_queue->totalCount()) * 100.0f;
}

// Ends a search or a repair wherever it stands. The rows stay, and the finished callback is not
// called. It is safe to call when nothing runs.
void ErrorFinder::stop() {
    if (m_queue) {
        // Dropping the pointer is not enough: find and repair hold a second one while they start
        // the queue, so it must be told to stop.
        m_queue->invalidate();
        m_queue.reset();
    }
    if (m_repairing && m_repairStep) {
        // The manager went away with its document: there is no step left to close.
        if (!m_document)
            m_repairStep->release();
        // The repair stopped half way is still one step: each row it got to was repaired whole.
        m_repairStep.reset();
    }
    m_repairSession.reset();
    m_searching = false;
    m_repairing = false;
}

void ErrorFinder::clear() { m_rows.clear(); }

// This goes by domain and code alone. The finder's own findings are in another domain and answer
// false here, although recover mends them.
bool ErrorFinder::isFixable(const Error& error) {
    return error.domain == ErrorDomain::Cocoa && error.code >= 1024 && error.code <= 2047;
}

void ErrorFinder::addError(const Error& error) {
    // An error that combines several becomes one row for each of them.
    for (const Error& e : Validation::detailedErrors(error))
        m_rows.append({e, Unrepaired});
}

void ErrorFinder::reloadWithError(const Error& error) {
    stop();
    m_rows.clear();
    // A combined error goes to addError whole, to be split there. A single validation error gives
    // way to the error it wraps, if it wraps one; an error outside the validation range is listed
    // as it is.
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
    // An object may be deleted between being queued and being checked; it then has no findings.
    if (!object || object->isDeleted())
        return errors;
    Error validation;
    if (!object->validateForUpdate(&validation))
        errors << Validation::detailedErrors(validation);
    // The checks of balance and account are made only on an object that passed its validation. The
    // relationship check further down is made either way.
    const bool valid = errors.isEmpty();
    if (auto* entry = dynamic_cast<JournalEntry*>(object); entry && valid) {
        const QList<LedgerTransaction*> legs = entry->transactions();
        // Balance is asked of the primary transaction, reached through the first leg. An entry
        // without legs, or whose primary transaction has no account, is not listed as unbalanced.
        LedgerTransaction* primary = legs.isEmpty() ? nullptr : legs.first()->primaryTransaction();
        if (primary && primary->account() && !primary->balanced())
            errors << finding(object, UnbalancedEntry, JournalEntry::Key::transactions,
                              QObject::tr("is not balanced: its debits and credits differ by %1.")
                                  .arg(moneyText(primary->unbalancedAmount(), primary->account()->currency())));
    }
    // A leg of an entry with no account at all goes with its entry, which is listed for that.
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object); leg && valid && !leg->account() && hasAccountedLeg(leg))
        errors << finding(object, LegWithoutAccount, QStringLiteral("account"),
                          QObject::tr("has no account: it shows in no register."));
    // Both ends are kept in the finding: the object with its key, and the target as the value,
    // since recover needs all three to mend the link.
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
    // A new search also ends a repair under way; stop closes its undo step first.
    stop();
    if (!m_document)
        return;
    m_rows.clear();
    m_searching = true;
    m_queue = TimerQueue::create(this);
    m_queue->setProcessingInterval(SliceSeconds);
    m_queue->setModalScope(ModalScope::documentWork(m_document.data()));
    m_sliceBusy = false;
    m_fetched.clear();
    // The type of an item says what it is: a string is an entity to fetch, an int means a fetched
    // batch waits to be sorted, and anything else is an object to check.
    m_queue->setDidProcessObjectSelector([this](TimerQueue& queue, const QVariant& item) {
        // A fetch, or the order of what it brought, takes a good part of a slice: each begins a slice of its
        // own, so none runs on past the end of a slice already spent on other items.
        const bool fetches = item.metaType() == QMetaType::fromType<QString>();
        const bool orders = item.metaType() == QMetaType::fromType<int>();
        // The item goes back to the front before the slice ends, so it is the first of the next
        // slice and the order of the queue is kept.
        if ((fetches || orders) && m_sliceBusy) {
            queue.addObjectsToFront({item});
            queue.endSlice();
            return;
        }
        m_sliceBusy = true;
        if (fetches)
            searchEntity(item.toString());
        else if (orders)
            queueFetched();
        else
            searchObject(item);
    });
    m_queue->setDidSuspendSelector([this](TimerQueue&) {
        // A new slice starts unspent. Were this not cleared, a waiting fetch would be put back
        // again and again.
        m_sliceBusy = false;
        notifyChanged();
    });
    m_queue->setDidFinishSelector([this](TimerQueue&) { searchDidEnd(); });
    // Root entities only: a fetch brings the objects of every sub-entity, so each object is checked once.
    QVariantList entities;
    for (const EntityDescription* entity : m_document->managedObjectContext()->model().entities())
        if (!entity->parent())
            entities << entity->name();
    m_queue->addObjects(entities);
    // The member may be reset while the queue runs, by searchDidEnd or stop; this copy keeps the
    // queue alive until beginProcessing returns. The same is done in repair.
    std::shared_ptr<TimerQueue> queue = m_queue;
    queue->beginProcessing();
}

void ErrorFinder::searchEntity(const QString& entityName) {
    ObjectContext& context = *m_document->managedObjectContext();
    const EntityDescription* entity = context.model().entity(entityName);
    if (!entity)
        return;
    try {
        m_fetched = context.executeFetch(FetchRequest(entityName));
    } catch (const Exception& e) {
        // A fetch that fails gives nothing to check; the search goes on.
        log::warning(QStringLiteral("The search of %1 failed: %2").arg(entityName, e.reason()));
        return;
    }
    // One batch is held at a time, with the entity it belongs to. The marker goes to the front so
    // that queueFetched takes this batch before another entity's fetch replaces it.
    m_fetchedEntity = entity;
    // Ordered and queued as the next item.
    if (!m_fetched.isEmpty())
        m_queue->addObjectsToFront({QVariant::fromValue(0)});
}

void ErrorFinder::queueFetched() {
    // The batch is moved out first, so the member is empty again whether or not the sort succeeds.
    QList<ManagedObject*> objects = std::exchange(m_fetched, {});
    try {
        sortForSearch(m_fetchedEntity, objects);
    } catch (const Exception& e) {
        // The objects of this entity are then not checked at all; the other entities are.
        log::warning(QStringLiteral("The search of %1 failed: %2").arg(m_fetchedEntity->name(), e.reason()));
        return;
    }
    QVariantList queued;
    queued.reserve(objects.size());
    for (ManagedObject* o : objects)
        queued << objectValue(o);
    // The objects join at the end, behind the entity names still waiting, so objects fetched now
    // may be checked some slices later.
    m_queue->addObjects(queued);
}

void ErrorFinder::searchObject(const QVariant& item) {
    // An item that is no longer a managed object comes out null, and checkObject answers that with
    // no findings.
    auto* object = objectAs<ManagedObject>(item);
    for (const Error& error : checkObject(object))
        m_rows.append({error, Unrepaired});
}

void ErrorFinder::searchDidEnd() {
    // The state is settled before the callbacks run, so the finished callback may start a repair,
    // which is refused while a search is on.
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
    // The object is looked up again by its id in the document's context instead of using the
    // pointer stored in the error. Null means there is nothing to recover.
    return m_document->managedObjectContext()->objectWithId(named->objectId());
}

LedgerAccount* ErrorFinder::untitledAccount() {
    // The account is shared by the rows of one repair: repair forgets it at the start and
    // repairDidEnd at the end. One deleted meanwhile is replaced by a new one.
    if (m_untitled && !m_untitled->isDeleted())
        return m_untitled;
    // One account for every leg a repair finds without one, as an import does.
    // It is given a type, as an account the register makes for a new name is, so that the source list and the
    // summary place it and count what it holds; whole before the ledger lists it.
    ObjectContext& context = *m_document->managedObjectContext();
    m_untitled = context.insert<LedgerAccount>(LedgerAccount::EntityName);
    m_untitled->setName(localizedString(QStringLiteral("untitled account")));
    m_untitled->setType(AccountType::Expense);
    m_document->accountingLibrary()->generalLedger()->addAccountsObject(m_untitled);
    return m_untitled;
}

// Tries to mend one error and answers the row's new status. The finder's own codes are handled
// here, and the rest go to the recoveries the object's entity declares. Nothing is undone here on
// failure; repairRow does that.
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
            // An earlier row may already have balanced the entry. The balance is read again at the
            // end, and that reading decides the result, not the call to autobalance.
            if (!primary->balanced())
                primary->autobalance();
            // The balancing leg autobalance makes is in no account: the amount would show in no register.
            for (LedgerTransaction* leg : entry->transactions())
                if (!leg->account())
                    leg->setAccount(untitledAccount());
            return primary->balanced() ? Repaired : RecoveryFailed;
        }
        case LegWithoutAccount: {
            auto* leg = dynamic_cast<LedgerTransaction*>(object);
            if (!leg)
                return RecoveryFailed;
            // The repair of an unbalanced entry gives its legs an account too, so this leg may
            // have one by now; the row then counts as repaired without a change.
            if (!leg->account())
                leg->setAccount(untitledAccount());
            return Repaired;
        }
        case InverseDisagrees: {
            auto* target = objectAs<ManagedObject>(error.userInfo.value(ErrorKey::ValidationValue));
            // After mending, the object's faults are read afresh. The row fails only if the same
            // key still disagrees with the same target; other faults have rows of their own.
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
    // The declared recoveries are searched by code and key before one is tried, so that "no repair
    // known" can be told from "the repair failed".
    bool hasRecovery = false;
    for (const auto& recovery : object->conventions().recoveries())
        if (recovery.code == error.code && recovery.key == key)
            hasRecovery = true;
    if (!hasRecovery)
        return NoRecovery;
    return object->attemptRecoveryFromError(error) ? Repaired : RecoveryFailed;
}

void ErrorFinder::repair() {
    // A repair does not interrupt a search, as the rows are still growing then, nor does a second
    // one start over the first.
    if (!m_document || m_repairing || m_searching)
        return;
    stop();
    m_repairing = true;
    m_untitled = nullptr;
    m_statusesBefore.clear();
    QVariantList indexes;
    // The status of each row is kept, repaired or not, so that positions match the rows when an
    // undo puts them back. Only rows not yet repaired are queued, so repairing again retries those
    // that failed.
    for (int i = 0; i < m_rows.size(); ++i) {
        m_statusesBefore << m_rows[i].status;
        if (m_rows[i].status != Repaired)
            indexes << i;
    }
    // Every slice of the repair belongs to this one step.
    m_repairStep.emplace(m_document->managedObjectContext()->undoManager(), tr("Repair Errors"),
                         UndoManager::Step::Separate);
    // Open only while a row is repaired: what changes the books between the slices is no part of the repair.
    m_repairStep->setAside();
    // The repair holds the books as a modal progress would: nothing but its own slices changes them meanwhile.
    m_repairSession.emplace(m_document.data(), ModalDepth::Role::Document);
    m_queue = TimerQueue::create(this);
    m_queue->setProcessingInterval(SliceSeconds);
    m_queue->setModalScope(ModalScope::documentWork(m_document.data()));
    // The depth is read after the session above has begun, so the level allowed is the one the
    // repair itself runs at.
    m_queue->setModalDepthAllowed(ModalDepth::depth(ModalScope::documentWork(m_document.data())));
    m_queue->setDidProcessObjectSelector([this](TimerQueue&, const QVariant& index) { repairRow(index.toInt()); });
    m_queue->setDidSuspendSelector([this](TimerQueue&) { notifyChanged(); });
    m_queue->setDidFinishSelector([this](TimerQueue&) { repairDidEnd(); });
    m_queue->addObjects(indexes);
    std::shared_ptr<TimerQueue> queue = m_queue;
    queue->beginProcessing();
}

void ErrorFinder::repairRow(int index) {
    // The index was queued slices ago, so it is checked against the rows as they are now.
    if (index < 0 || index >= m_rows.size() || !m_document)
        return;
    // Resumes the repair's undo step for this row only and sets it aside again on the way out. The
    // row's own step below is declared later and so closes first, inside the repair's step.
    const UndoManager::Step::Slice slice(m_repairStep ? &*m_repairStep : nullptr);
    Row& row = m_rows[index];
    row.reason.clear();
    row.done.clear();
    // What the object was, read while it is there: a recovery that deletes it leaves that to say.
    ManagedObject* object = validationObject(row.error);
    const bool wasThere = object && !object->isDeleted();
    const QString subject = subjectOf(row.error);
    // Each row's recovery is whole or nothing: one that fails, throws or leaves a finding is taken back.
    UndoManager::Step step(m_document->managedObjectContext()->undoManager());
    try {
        row.status = recover(row.error);
        // Only a deletion made by this recovery gets the text; an object that was gone before
        // leaves the row with its usual description.
        if (row.status == Repaired && wasThere && object->isDeleted())
            row.done = deletionDescription(subject, row.error);
        if (row.status == Repaired) {
            // A recovery that reports success is not taken at its word: the object and its
            // transaction are checked again, and a new finding turns the row into a failure.
            if (const std::optional<Error> left = findingLeftBy(index)) {
                row.status = RecoveryFailed;
                row.reason = tr("Its repair left this: %1").arg(problemDescription(*left));
            }
        } else if (row.status == RecoveryFailed) {
            row.reason = tr("The repair did not mend it.");
        } else if (row.status == NoRecovery) {
            row.reason = tr("No repair is known for this error.");
        }
    } catch (const Exception& e) {
        log::warning(QStringLiteral("A repair failed: %1").arg(e.reason()));
        row.status = RecoveryFailed;
        row.reason = e.reason();
    }
    // This marks the step before it closes at the end of the scope. The row's status and reason
    // belong to the finder, not to the books, so they outlive the taking back.
    if (row.status != Repaired)
        step.abandon();
}

std::optional<Error> ErrorFinder::findingLeftBy(int index) const {
    ManagedObject* object = validationObject(m_rows[index].error);
    // When the recovery deleted the object, nothing of it is left to check.
    if (!object || object->isDeleted())
        return std::nullopt;
    // The object and the transaction it belongs to: a leg's entry and its legs, an entry's legs.
    QList<ManagedObject*> checked{object};
    // For a leg the entry is the one it belongs to now, after the recovery, which may be none;
    // then only the leg itself is checked.
    JournalEntry* entry = dynamic_cast<JournalEntry*>(object);
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
        entry = leg->journalEntry();
    if (entry) {
        if (!checked.contains(entry))
            checked << entry;
        for (LedgerTransaction* leg : entry->transactions())
            if (!checked.contains(leg))
                checked << leg;
    }
    // A finding that another unrepaired row lists is not held against this one. Otherwise two
    // errors on one entry would block each other: mending the first would leave the second, and so
    // be taken back, and the reverse. Errors of rows already repaired do count, so a repair that
    // brings one back is refused.
    auto listedElsewhere = [&](const Error& e) {
        for (int i = 0; i < m_rows.size(); ++i) {
            const Error& listed = m_rows[i].error;
            if (i != index && m_rows[i].status != Repaired && listed.domain == e.domain && listed.code == e.code &&
                validationObject(listed) == validationObject(e) &&
                listed.userInfo.value(ErrorKey::ValidationKey) == e.userInfo.value(ErrorKey::ValidationKey))
                return true;
        }
        return false;
    };
    for (ManagedObject* o : checked)
        for (const Error& e : checkObject(o))
            if (!listedElsewhere(e))
                return e;
    return std::nullopt;
}

void ErrorFinder::repairDidEnd() {
    m_repairing = false;
    m_queue.reset();
    QList<int> after;
    bool repairedAny = false;
    for (int i = 0; i < m_rows.size(); ++i) {
        after << m_rows[i].status;
        // Only a row that was not repaired before counts as mended by this run.
        repairedAny = repairedAny || (m_rows[i].status == Repaired && m_statusesBefore.value(i) != Repaired);
    }
    UndoManager* undo = m_document ? m_document->managedObjectContext()->undoManager() : nullptr;
    // Undoing the repair reads its rows as they were before it. A repair that mended nothing leaves no step.
    if (undo && repairedAny) {
        // The step is resumed so that the status change lands in it: one undo then takes back the
        // books and the rows together.
        if (m_repairStep)
            m_repairStep->resume();
        registerStatuses(undo, m_statusesBefore, after);
    }
    // As in stop: with the document gone, its undo manager is gone too, and the step must let go
    // of it before it is destroyed.
    if (m_repairStep && !m_document)
        m_repairStep->release();
    m_repairStep.reset();
    m_repairSession.reset();
    m_untitled = nullptr;
    notifyChanged();
    if (m_finished)
        m_finished();
}

void ErrorFinder::setStatuses(const QList<int>& statuses) {
    // The rows may have been replaced since the statuses were stored, so the loop ends with the
    // shorter of the two lists.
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
    // A missing translation comes back as the key itself; the class name reads better than
    // "Entity/...".
    return title == key ? className : title;
}

namespace {

// The store words its checks with the key itself ("The value -4.2 of exchangeRate is too small."): the user reads
// the key's words ("exchange rate") instead.
QString validationMessage(const Error& error) {
    QString text = error.localizedDescription();
    const QString key = error.userInfo.value(ErrorKey::ValidationKey).toString();
    // A key that is empty or already made of words leaves the message as it is.
    if (key.isEmpty() || key.contains(QLatin1Char(' ')))
        return text;
    QString words;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        // A run of capitals is one word ("ofxID" reads "ofx ID").
        if (c.isUpper() && i > 0 && !key.at(i - 1).isUpper())
            words += QLatin1Char(' ');
        words +=
            (c.isUpper() && (i + 1 >= key.size() || !key.at(i + 1).isUpper()) && (i == 0 || !key.at(i - 1).isUpper()))
                ? c.toLower()
                : c;
    }
    // The key is replaced as a whole word wherever it stands, so "name" leaves "rename" alone. It
    // is escaped because it becomes part of a pattern.
    text.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(key))), words);
    return text;
}

} // namespace

// Names what an error is about: the entity's title, the transaction between dashes, or both. The
// dash at the end leads into the message that problemDescription appends.
QString ErrorFinder::subjectOf(const Error& error) const {
    const QString title = entityTitle(error);
    const QString transaction = transactionDescription(validationObject(error));
    if (transaction.isEmpty())
        return title;
    // The texts go in with one arg call, so a payee holding "%1" is not filled in by mistake.
    return title.isEmpty() ? transaction
                           : QStringLiteral("%1 %2 %3 %2").arg(title, QString(QChar(0x2014)), transaction);
}

QString ErrorFinder::problemDescription(const Error& error) const {
    const QString subject = subjectOf(error);
    const QString message = validationMessage(error);
    return subject.isEmpty() ? message : QStringLiteral("%1 %2").arg(subject, message);
}

QString ErrorFinder::rowDescription(const Row& row) const {
    // The deletion text counts only while the row is Repaired. Undoing the repair changes the
    // status but leaves the text, and the row then reads as its error again.
    return row.status == Repaired && !row.done.isEmpty() ? row.done : problemDescription(row.error);
}

QString ErrorFinder::deletionDescription(const QString& subject, const Error& error) {
    QString reason = error.userInfo.value(ErrorKey::LocalizedFailureReason).toString().trimmed();
    if (reason.isEmpty())
        return tr("%1 deleted.").arg(subject);
    // The reason becomes the end of a sentence: "It has no legs" gives "... deleted, as it has no
    // legs." It is trimmed and not empty here, so there is a first letter to lower.
    reason[0] = reason[0].toLower();
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return tr("%1 deleted, as %2").arg(subject, reason);
}

QString ErrorFinder::transactionDescription(ManagedObject* object) {
    // The legs of a deleted object are not read. This is why repairRow takes the subject before it
    // runs the recovery.
    if (!object || object->isDeleted())
        return {};
    LedgerTransaction* leg = namingLeg(object);
    if (!leg)
        return {};
    QStringList parts;
    const QDateTime date = leg->journalEntry() ? leg->journalEntry()->date() : QDateTime();
    if (date.isValid())
        parts << CalendarDateFormatter::abbreviatedSystemDateFormatter().stringForObjectValue(date);
    // A leg without a name borrows that of its entry's naming leg. If that is empty too, the payee
    // is left out, as a missing date is; the amount is given in any case.
    QString payee = leg->name();
    if (payee.isEmpty() && leg->journalEntry())
        if (LedgerTransaction* named = namingLeg(leg->journalEntry()))
            payee = named->name();
    if (!payee.isEmpty())
        parts << QStringLiteral("%1%2%3").arg(QChar(0x201C), payee, QChar(0x201D));
    parts << moneyText(leg->amountValue(), currencyOfLeg(leg));
    return parts.join(QStringLiteral(", "));
}

QString ErrorFinder::statusDescription(const Row& row) {
    switch (row.status) {
    case Repaired:
        return tr("Repaired");
    case Unrepaired:
        return {};
    // Both kinds of failure end here and differ only in the reason that repairRow stored.
    default:
        return row.reason.isEmpty() ? tr("Not repaired.") : tr("Not repaired: %1").arg(row.reason);
    }
}

int ErrorFinder::unrepairedCount() const {
    int n = 0;
    // Rows not yet tried, rows that failed and rows without a known repair all count.
    for (const Row& row : m_rows)
        if (row.status != Repaired)
            ++n;
    return n;
}

QString ErrorFinder::statusCaption() const {
    const int n = unrepairedCount();
    // This also covers a list whose rows have all been repaired, not only an empty one.
    if (n == 0)
        return tr("No errors found");
    return countText(n, tr("%1 error found"), tr("%1 errors found"));
}

QString ErrorFinder::reportText() const {
    QString text = QStringLiteral("(\n");
    for (const Row& row : m_rows) {
        // One arg call: the texts are the user's and may hold "%1".
        text += QStringLiteral("    Error Domain=%1 Code=%2 \"%3\" Status=%4 UserInfo={\n")
                    .arg(row.error.domain, QString::number(row.error.code), problemDescription(row.error),
                         QString::number(row.status));
        if (!row.reason.isEmpty())
            text += QStringLiteral("        Reason = %1;\n").arg(row.reason);
        for (auto it = row.error.userInfo.begin(); it != row.error.userInfo.end(); ++it)
            text += QStringLiteral("        %1 = %2;\n").arg(it.key(), describeValue(it.value()));
        // Each row closes its own brace; a finder without rows still gives the two outer
        // parentheses.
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
            // A short write counts as a failure, and the device's own error becomes the reason.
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

// Registers the way back for a status change. Example: a repair turned a row from Unrepaired to
// Repaired, so shown holds the first and other the second. Undo shows Unrepaired and registers the
// pair swapped, which makes redo show Repaired, and so on in turn.
void ErrorFinder::registerStatuses(UndoManager* undo, const QList<int>& shown, const QList<int>& other) {
    // The action can outlast a single look at the finder, so it holds a guarded pointer and does
    // nothing once the finder is gone.
    QPointer<ErrorFinder> self(this);
    undo->registerUndo(this, [self, undo, shown, other] {
        if (!self)
            return;
        self->setStatuses(shown);
        self->registerStatuses(undo, other, shown);
    });
}

} // namespace wf
