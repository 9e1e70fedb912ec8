/*
 * Copies or merges each imported object into the user's books, in slices of one timer task under
 * one undo step. importInBackground queues the relations and starts the task; each importStep call
 * takes at most one object, and importDidTerminate closes or takes back the step. An object's
 * action decides whether it is copied, merged into its selected match or left out. Copying records
 * the new object as the match of its original, and later objects find their currency, account or
 * entry through these matches, so the order of the relations matters. Imported legs that lack a
 * counterpart can be completed from an earlier leg in the user's books.
 */
#include "translators/ImportController.h"
#include "translators/ImportControllerShared.h"

#include "document/AccountingDocument.h"
#include "foundation/Sorting.h"
#include "legacy/KXTimerTask.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LegValues.h"
#include "model/Security.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/RelationshipDescription.h"
#include "translators/Translator.h"

#include <QSet>
#include <algorithm>
#include <cmath>

// The import itself: objects copied or merged into the user's books, one undo step for the whole import.
namespace wf {

using namespace importcontroller;

namespace {
// A step of lot matching after the last object: the task's slice checks its clock between steps.
constexpr double GainsStepSeconds = 0.005;
} // namespace

// A null relation reads the setting of Accounts, which stands for all of them because a null
// relation in setAttributeAction writes the same action to the four it lists. A relation with no
// entry of its own falls back to the general conflict action.
FourCharCode ImportController::attributeActionForRelation(const QString& relation) const {
    return m_attributeActions.value(relation.isNull() ? Accounts : relation, m_conflictingAttributeAction);
}

void ImportController::setAttributeAction(FourCharCode action, const QString& relation) {
    const QStringList relations =
        relation.isNull() ? QStringList{Accounts, Currencies, Transactions, Entries} : QStringList{relation};
    for (const QString& r : relations) {
        // An action equal to the general one is stored as no entry at all, so that relation goes
        // on following the general action when it changes later. Only a deviating action is
        // pinned.
        if (action == m_conflictingAttributeAction)
            m_attributeActions.remove(r);
        else
            m_attributeActions.insert(r, action);
    }
}

// Prepares the queues, the undo step and the modal session, and only then starts the task, since
// importStep relies on all of them. Both documents must be set. Raises an exception while matching
// is still running, because the import reads the matches that matching is choosing.
void ImportController::importInBackground(bool inBackground) {
    if (isBusyMatchingObjects())
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Illegal attempt to import objects before matching is complete."));
    // Journals are matched afresh and in the foreground, so that their matches are settled before
    // the first object is copied.
    const QList<ManagedObject*> journals = objectsForRelation(Journals, m_importedDocument);
    unmatchObjects(journals);
    matchObjects(journals, false);
    takeLegsForImport();
    m_pendingObjects.clear();
    // The null string in front is a placeholder: importStep drops the first relation whenever no
    // objects are pending, so its first call drops the placeholder and loads Currencies. The rest
    // is in order of dependence: accounts look up the matches of their currencies, and the legs,
    // which Entries yields, look up those of their accounts and journal entries.
    m_pendingRelations = {QString(), Currencies, Accounts, Journals, Transactions, Entries};
    m_numberOfImportedObjects = 0;
    m_numberOfContentObjects = 0;
    for (const QString& relation : {Currencies, Accounts, Journals, Transactions, Entries})
        m_numberOfContentObjects += uint32_t(objectsForRelation(relation, m_importedDocument).size());
    if (UndoManager* undo = m_document->managedObjectContext()->undoManager()) {
        // Edits made before the import, in this turn of the event loop, stay an undo step of their own.
        m_importStep.emplace(undo, localizedString(QStringLiteral("Import")), UndoManager::Step::Separate);
        // Open only while the import's own work runs: what changes the books between its slices is no part of it.
        m_importStep->setAside();
    }
    auto task =
        KXTimerTask::create(shared_from_this(), &ImportController::importStep, &ImportController::importDidTerminate);
    // The import holds the books as a modal progress would: timers that would change them (scheduled
    // transactions, auto-save, other sliced work) wait until it ends; only its own slices run.
    m_importSession.emplace();
    // Read after the session has opened, so the depth allowed to the task includes the import's
    // own session.
    task->setModalDepthAllowed(ModalDepth::depth());
    setTimerTask(task);
    m_taskIsMatching = false;
    task->runInBackground(inBackground);
}

// Does one unit of work and returns true while more is left. With two currencies, the first call
// loads both and imports one, the second imports the other, and the third finds nothing pending
// and moves on to Accounts. A relation without objects just uses up a call. Once the relations
// have run out, further calls only match lots.
bool ImportController::importStep(KXTimerTask& task, bool willYield) {
    // Opens the import's undo step for the length of this call and is given null when the books
    // have no undo manager. It must be declared before any work that changes the books, or those
    // changes would fall outside the step.
    const UndoManager::Step::Slice slice(m_importStep ? &*m_importStep : nullptr);
    QString relation = m_pendingRelations.value(0);
    bool changed = false;
    ManagedObject* imported = nullptr;
    if (m_pendingObjects.isEmpty()) {
        if (!m_pendingRelations.isEmpty())
            m_pendingRelations.removeFirst();
        if (!m_pendingRelations.isEmpty()) {
            relation = m_pendingRelations.first();
            QList<ManagedObject*> objects = objectsForRelation(relation, m_importedDocument);
            // Legs are grouped by account name, so the progress caption stays on one account for a
            // run of legs. The sort is stable, which keeps legs of equally named accounts in their
            // former order; legs without an account compare as an empty name and come first.
            if (relation == Entries)
                std::stable_sort(objects.begin(), objects.end(), [](ManagedObject* a, ManagedObject* b) {
                    auto* x = static_cast<LedgerTransaction*>(a)->account();
                    auto* y = static_cast<LedgerTransaction*>(b)->account();
                    return (x ? x->name() : QString()) < (y ? y->name() : QString());
                });
            // Ids are queued rather than pointers, because the queue outlives this call and each
            // object is looked up again when its turn comes.
            for (ManagedObject* object : objects)
                m_pendingObjects << object->objectId();
            changed = true;
        }
    }
    if (!m_pendingObjects.isEmpty() && !m_pendingRelations.isEmpty()) {
        imported = importedObject(m_pendingObjects.first());
        if (imported) {
            if (willImportObject)
                willImportObject(imported);
            importObject(imported, relation);
        }
        // An id whose object can no longer be found is dropped and counted too, so the queue moves
        // on and the progress count still reaches its total.
        m_pendingObjects.removeFirst();
        ++m_numberOfImportedObjects;
    }
    // Progress is posted when the task is about to yield or a relation has just been loaded, not
    // for each object. When nothing was imported in this call, the caption gets a null object and
    // is the general one.
    if (willYield || changed) {
        QVariantMap info;
        info.insert(QStringLiteral("timeInterval"), qint64(task.startTime().secsTo(QDateTime::currentDateTime())));
        info.insert(QStringLiteral("currentIndex"), m_numberOfImportedObjects);
        info.insert(QStringLiteral("objectCount"), m_numberOfContentObjects);
        info.insert(QStringLiteral("caption"), importProgressCaptionWithObject(imported));
        NotificationCenter::defaultCenter().post(DidImportDataNotification, this, info);
    }
    if (!m_pendingRelations.isEmpty())
        return true;
    // The lots the import moved are matched into its step in its own slices, not all at once as it closes.
    if (m_importStep && m_document)
        if (const UndoManager* undo = m_document->managedObjectContext()->undoManager())
            return !CapitalGainsManager::sharedCapitalGainsManager().processGroupsWithUndo(undo, GainsStepSeconds);
    return false;
}

// Runs on success, failure and abort alike. The undo step is settled first, while the modal
// session still holds the books; the session and the task are let go before the notification is
// posted, so its observers find timerTask() empty.
void ImportController::importDidTerminate(KXTimerTask& task) {
    const int status = task.terminationStatus();
    if (m_importStep) {
        if (!m_document) {
            // The manager went away with its document: there is no step left to close.
            m_importStep->release();
        } else if (status != KXTimerTask::StatusSuccess) {
            // Half an import leaves entries without some of their legs: it takes itself back.
            m_importStep->abandon();
        }
        m_importStep.reset();
    }
    m_importSession.reset();
    m_timerTask.reset();
    QVariantMap info{{QStringLiteral("status"), status}};
    if (!task.terminationReason().isEmpty())
        info.insert(QStringLiteral("reason"), task.terminationReason());
    NotificationCenter::defaultCenter().post(DidFinishImportingNotification, this, info);
}

// Carries out the action chosen for one object; any action other than Create and Merge writes
// nothing. Autocompletion is decided on the imported leg but works on the copy, since the copy
// already has the user's account and entry, which the search for a template and the adding of legs
// need.
void ImportController::importObject(ManagedObject* object, const QString& relation) {
    const FourCharCode action = actionForObject(object);
    ManagedObject* concerned = nullptr;
    if (action == Create) {
        ManagedObject* copy = copyObject(object);
        concerned = copy;
        auto* leg = dynamic_cast<LedgerTransaction*>(object);
        if (relation == Entries && m_autocompletesTransactions && leg && shouldAutocompleteTransaction(leg))
            if (auto* copiedLeg = dynamic_cast<LedgerTransaction*>(copy))
                if (LedgerTransaction* templateLeg = autocompletionMatchForTransaction(copiedLeg))
                    autocompleteTransaction(copiedLeg, templateLeg);
    } else if (action == Merge) {
        ManagedObject* match = selectedMatchForObject(object);
        mergeObject(object, match, relation);
        concerned = match;
    }
    if (relation == Entries && concerned)
        markCleared(object, concerned);
}

// With the setting on, a leg without a cleared date gets its entry date, while a date it already
// has is kept. With the setting off, any date it has is removed.
void ImportController::markCleared(ManagedObject*, ManagedObject* concerned) {
    auto* leg = dynamic_cast<LedgerTransaction*>(concerned);
    if (!leg)
        return;
    if (m_clearsImportedTransactions) {
        if (!leg->clearedDate().isValid())
            leg->setClearedDate(entryDateOf(leg));
    } else {
        leg->setClearedDate(QDateTime());
    }
}

// Builds the copy in a fixed order: relationships, attributes, its place in the library, and last
// its registration as the selected match. References are translated from imported objects to the
// user's through the selected matches; an imported object must never be linked directly, since it
// belongs to the other document.
ManagedObject* ImportController::copyObject(ManagedObject* object) {
    const EntityDescription* entity = object->entity();
    ManagedObject* copy = m_document->managedObjectContext()->insert(entity->name());
    for (const RelationshipDescription* relationship : entity->relationships()) {
        const QString& name = relationship->name();
        if (!relationship->isToMany()) {
            auto* target = object->primitive<ManagedObject*>(name);
            if (!target)
                continue;
            ManagedObject* match = selectedMatchForObject(target);
            // These three kinds are copied on demand when nothing matches them. The nested call
            // registers its copy, so when two investments refer to the same security, the first
            // copies it and the second finds that copy as the match. Targets of other kinds are
            // left unset, with a warning unless the copy is itself an investment.
            if (!match && (dynamic_cast<InvestmentTransaction*>(target) || dynamic_cast<Security*>(target) ||
                           dynamic_cast<Currency*>(target)))
                match = copyObject(target);
            if (match)
                copy->setValueForKey(wrap(match), name);
            else if (!dynamic_cast<InvestmentTransaction*>(copy))
                log::warning(QStringLiteral("Warning: a match could not be found and will therefore be cleared when "
                                            "importing the property \"%1\" with values %2.")
                                 .arg(name, target->className()));
        } else {
            // Only members that already have a match are linked here. A member copied later makes
            // the link from its own side, as a leg does when it is placed in its entry.
            for (ManagedObject* member : object->objectsForKey(name))
                if (ManagedObject* match = selectedMatchForObject(member))
                    copy->addObjectForKey(name, match);
        }
    }
    QStringList attributes;
    for (const AttributeDescription* attribute : entity->attributes())
        if (!attribute->isTransient() && attribute->name() != u"realizedGain")
            attributes << attribute->name();
    if (dynamic_cast<LedgerTransaction*>(object)) {
        // Legs copy as the model copies them, over every stored attribute of their entity.
        copyLeg(object, copy, attributes);
    } else {
        for (const QString& name : attributes) {
            const QVariant value = object->primitiveValueForKey(name);
            // Empty values are not written, so whatever the insertion gave the new object stays in
            // place.
            if (!value.isNull() && value.isValid())
                copy->setValueForKey(value, name);
        }
    }
    // Placing has to follow the attributes, because a leg's amount must be there before it can be
    // set again in another currency.
    place(copy, object);
    setSelectedMatch(copy, object);
    return copy;
}

// Attaches a new copy to the object that owns its kind in the user's books; without this it would
// exist in the context but be missing from the library's collections. An investment has no
// collection to join, and its capital gains are marked for recalculation instead.
void ImportController::place(ManagedObject* copy, ManagedObject* original) {
    AccountingLibrary* library = m_document->accountingLibrary();
    if (auto* currency = dynamic_cast<Currency*>(copy)) {
        // The copy may have brought the flag along from the imported document, and the user's
        // books keep the home currency they have.
        currency->setIsHomeCurrency(false);
        library->addCurrenciesObject(currency);
    } else if (auto* investment = dynamic_cast<InvestmentTransaction*>(copy)) {
        CapitalGainsManager::sharedCapitalGainsManager().invalidateCapitalGainsObject(investment);
    } else if (auto* entry = dynamic_cast<JournalEntry*>(copy)) {
        library->generalJournal()->addJournalEntriesObject(entry);
    } else if (auto* account = dynamic_cast<LedgerAccount*>(copy)) {
        library->generalLedger()->addAccountsObject(account);
    } else if (auto* leg = dynamic_cast<LedgerTransaction*>(copy)) {
        auto* importedLeg = static_cast<LedgerTransaction*>(original);
        if (auto* entry = dynamic_cast<JournalEntry*>(selectedMatchForObject(importedLeg->journalEntry())))
            entry->addTransactionsObject(leg);
        // Split and transfer legs are amounts in the primary account's currency.
        JournalEntry* importedEntry = importedLeg->journalEntry();
        // The primary leg is asked for only when the imported leg has an entry. The primary itself
        // is left as it was copied; only the legs beside it are treated below.
        LedgerTransaction* primary = importedEntry ? importedLeg->primaryTransaction() : nullptr;
        if (primary && primary != importedLeg && primary->account() &&
            !UserDefaults::standard().boolForKey(SuppressForeignCurrencySplitsKey)) {
            auto* account = dynamic_cast<LedgerAccount*>(selectedMatchForObject(primary->account()));
            Currency* currency = account ? account->currency() : nullptr;
            // The number stays and the currency is passed with it. With USD as home currency and
            // the primary's matched account in EUR, a split of 50.00 is set as 50.00 EUR. In an
            // account held in the home currency nothing needs setting.
            if (currency && currency != homeCurrencyOf(m_document))
                leg->setAmount(leg->amountValue(), currency);
        }
    } else if (auto* security = dynamic_cast<Security*>(copy)) {
        library->addSecuritiesObject(security);
    } else {
        log::warning(
            QStringLiteral("Warning: copyObject: has no rule for objects of class '%1'.").arg(copy->className()));
    }
}

// Merges attributes only; the match keeps its relationships. An object without a match is copied
// instead. An empty imported value never erases the user's, and an empty user's value is filled in
// whatever the rule says, so the rule decides only where both sides have one.
void ImportController::mergeObject(ManagedObject* object, ManagedObject* match, const QString& relation) {
    if (!match) {
        copyObject(object);
        return;
    }
    const FourCharCode rule = attributeActionForRelation(relation);
    const bool isAccount = dynamic_cast<LedgerAccount*>(object) != nullptr;
    for (const AttributeDescription* attribute : object->entity()->attributes()) {
        const QString& name = attribute->name();
        // An account keeps the user's type even under the rule that overwrites, since the imported
        // type is passed over before any comparison.
        if (attribute->isTransient() || name == u"realizedGain" || (isAccount && name == u"type"))
            continue;
        const QVariant imported = object->primitiveValueForKey(name);
        const QVariant user = match->primitiveValueForKey(name);
        const bool userHas = !user.isNull() && user.isValid();
        const bool importedHas = !imported.isNull() && imported.isValid();
        if (!importedHas)
            continue;
        if (!userHas) {
            match->setValueForKey(imported, name);
        } else if (name == u"name" && Translator::isUntitledName(imported.toString())) {
            // A name the reader made up for an unnamed object says nothing about the user's.
            continue;
        } else if (rule == Create) {
            // Equal values are not written again, which spares the object a needless change.
            if (imported != user)
                match->setValueForKey(imported, name);
        } else if (rule == Merge && user.typeId() == QMetaType::QString && imported.typeId() == QMetaType::QString &&
                   user.toString().compare(imported.toString(), Qt::CaseInsensitive) != 0) {
            // Merge appends text and leaves values of other types alone. With the separator ";",
            // "Lunch" and "Cafe" become "Lunch; Cafe", while "Lunch" and "LUNCH" differ only in
            // case and stay as the user has them.
            match->setValueForKey(
                QStringLiteral("%1%2 %3").arg(user.toString(), m_appendSeparator, imported.toString()), name);
        }
    }
}

// True for a named leg with an account whose counterpart is unknown: it is alone in its entry, or
// one of the two legs has no account. An entry of three or more legs counts as complete and is
// left alone.
bool ImportController::shouldAutocompleteTransaction(LedgerTransaction* leg) const {
    if (leg->name().isEmpty() || !leg->account())
        return false;
    const JournalEntry* entry = leg->journalEntry();
    const QList<LedgerTransaction*> legs = entry ? entry->transactions() : QList<LedgerTransaction*>{leg};
    if (legs.size() == 1)
        return true;
    return legs.size() == 2 && (!legs[0]->account() || !legs[1]->account());
}

// Looks for an earlier leg of the same name, in accounts found by name rather than identity, so
// several accounts sharing a name all contribute. In entry date order, the first candidate with
// the same amount wins, otherwise the last one. With amounts -20, -35 and -20, a leg of -20 takes
// the first and a leg of -50 takes the third. Returns null when there is nothing to go by.
LedgerTransaction* ImportController::autocompletionMatchForTransaction(LedgerTransaction* leg) const {
    if (leg->name().isEmpty() || !leg->account())
        return nullptr;
    // The named legs of the user's accounts of the leg's account's name, in the book's order.
    const QString accountName = leg->account()->name();
    if (accountName.isEmpty())
        return nullptr;
    QList<LedgerTransaction*> candidates;
    for (ManagedObject* account : m_index.accountsNamed(accountName))
        for (ManagedObject* object : m_index.rangeWithin(m_index.legsOf(account), QStringLiteral("name"), leg->name()))
            candidates << static_cast<LedgerTransaction*>(object);
    if (candidates.isEmpty())
        return nullptr;
    sortByEntryDate(candidates);
    for (LedgerTransaction* candidate : candidates)
        if (candidate->amount() == leg->amount())
            return candidate;
    return candidates.last();
}

namespace {

// What an autocompleted entry takes of each other leg of its template; the account after the amounts, as
// the balancing expects.
const QStringList& autocompletedLegKeys() {
    static const QStringList keys{"amount",
                                  "cashValue",
                                  "chequeAddressLines",
                                  "capitalGainsMethod",
                                  "memo",
                                  "name",
                                  "originalAmount",
                                  "subordinate",
                                  "transactionType",
                                  "account",
                                  "originalCurrency",
                                  "realizedGain"};
    return keys;
}

} // namespace

// Adds a copy of every template leg except the template itself, whose part the imported leg plays.
// Does nothing unless both legs belong to an entry.
void ImportController::autocompleteTransaction(LedgerTransaction* leg, LedgerTransaction* templateLeg) {
    JournalEntry* entry = leg->journalEntry();
    JournalEntry* templateEntry = templateLeg->journalEntry();
    if (!entry || !templateEntry)
        return;
    for (LedgerTransaction* other : templateEntry->transactions()) {
        if (other == templateLeg)
            continue;
        auto* added = other->managedObjectContext()->insert<LedgerTransaction>(other->entity()->name());
        entry->addTransactionsObject(added);
        copyLeg(other, added, autocompletedLegKeys());
    }
    // The added legs carry the template's amounts, perhaps 20 against an imported -35, so
    // balancing waits until all of them are in the entry.
    leg->autobalance();
}

// Accepts null, which fails each cast and ends at the general caption. Objects of kinds not tested
// here, such as journals, get that caption too.
QString ImportController::importProgressCaptionWithObject(const ManagedObject* object) {
    if (dynamic_cast<const LedgerAccount*>(object))
        return localizedString(QStringLiteral("Importing accounts..."));
    if (auto* leg = dynamic_cast<const LedgerTransaction*>(object))
        return localizedString(QStringLiteral("Importing transactions for \"%1\""))
            .arg(leg->account() ? leg->account()->name() : QString());
    if (dynamic_cast<const Currency*>(object))
        return localizedString(QStringLiteral("Importing currencies..."));
    if (dynamic_cast<const JournalEntry*>(object))
        return localizedString(QStringLiteral("Importing journal entries..."));
    return localizedString(QStringLiteral("Importing..."));
}

} // namespace wf
