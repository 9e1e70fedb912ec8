/*
 * Matches the objects of an imported document to those of the user's document, then copies them
 * over in slices of a timer task. Each imported object can have a selected match and an action,
 * kept by object id: the match is looked up again in the user's document at every use, and a
 * missing action means Create. Setting either document clears both; matching fills them, at once
 * or from a queue, and the import refuses to start while that queue is being worked off. The
 * import then goes relation by relation, currencies first and legs last, handing its objects to
 * m_copier within one undo step that is taken back unless the task ends in success. Matching and
 * import share one task slot and one queue of pending ids.
 */
#include "translators/ImportController.h"
#include "translators/ImportControllerShared.h"

#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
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
#include "model/Security.h"
#include "platform/core/Exception.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/RelationshipDescription.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace wf {

using namespace importcontroller;

// The controller has to be owned by a shared_ptr: resumeMatching() and importInBackground() call
// shared_from_this() to build their tasks.
std::shared_ptr<ImportController> ImportController::create() {
    return std::shared_ptr<ImportController>(new ImportController());
}

// The built-in attribute lists go in first, so that loadUserDefaults() replaces just those the
// user has stored. The list for Journals is not read back from the defaults and starts as "name"
// each time.
ImportController::ImportController() {
    m_matchingAttributes.insert(Accounts, {QStringLiteral("name"), QStringLiteral("accountNumber")});
    m_matchingAttributes.insert(Currencies, {QStringLiteral("currencyCode"), QStringLiteral("name")});
    m_matchingAttributes.insert(Entries,
                                {QStringLiteral("name"), QStringLiteral("amount"), QStringLiteral("chequeNumber")});
    m_matchingAttributes.insert(Journals, {QStringLiteral("name")});
    m_matchingAttributes.insert(Transactions, {});
    loadUserDefaults();
}

ImportController::~ImportController() {
    if (m_timerTask && m_timerTask->isRunning())
        m_timerTask->terminate();
    // The manager went away with its document: there is no step left to close.
    if (m_importStep && !m_document)
        m_importStep->release();
}

// Settings --------------------------------------------------------------------------------------------------

QString ImportController::userDefaultsNameForKey(const QString& key) {
    // Prefixes the key with the class name: "MatchesNumberOfDaysAfter" is stored as
    // "ImportController MatchesNumberOfDaysAfter". Loading and saving both go through here, so a
    // change of the prefix would lose the settings already stored.
    return QStringLiteral("ImportController %1").arg(key);
}

// A value equal to its default removes the key instead of storing it, so the defaults hold just
// what the user changed. With a default of 28 days, saving 14 writes 14 and saving 28 again
// removes the key.
void ImportController::saveValue(const QVariant& value, const QString& key, const QVariant& defaultValue) {
    if (value == defaultValue)
        UserDefaults::standard().removeObject(key);
    else
        UserDefaults::standard().setObject(value, key);
}

// Values pass through the public setters, so each one read is also saved again, and one that
// equals its default loses its key on the way. A setting with no stored value keeps what its
// member was initialised with.
void ImportController::loadUserDefaults() {
    UserDefaults& defaults = UserDefaults::standard();
    for (const QString& relation : {Accounts, Currencies, Transactions, Entries}) {
        const QVariant stored =
            defaults.objectForKey(userDefaultsNameForKey(QStringLiteral("MatchingAttributes %1").arg(relation)));
        if (stored.isValid())
            setMatchingAttributes(stored.toStringList(), relation);
    }
    // An invalid QVariant means nothing was stored, which the callers tell apart from a stored
    // false or 0 by testing isValid() rather than the value.
    auto stored = [&](const char* key) {
        return defaults.objectForKey(userDefaultsNameForKey(QString::fromLatin1(key)));
    };
    if (const QVariant v = stored("ConflictingAttributeAction"); v.isValid())
        setConflictingAttributeAction(FourCharCode(v.toUInt()));
    if (const QVariant v = stored("MatchesClearedTransactions"); v.isValid())
        setMatchesClearedTransactions(v.toBool());
    if (const QVariant v = stored("MatchesNumberOfDaysBefore"); v.isValid())
        setMatchesNumberOfDaysBefore(v.toUInt());
    if (const QVariant v = stored("MatchesNumberOfDaysAfter"); v.isValid())
        setMatchesNumberOfDaysAfter(v.toUInt());
    if (const QVariant v = stored("ClearsImportedTransactions"); v.isValid())
        setClearsImportedTransactions(v.toBool());
    if (const QVariant v = stored("AutocompletesTransactions"); v.isValid())
        setAutocompletesTransactions(v.toBool());
    if (const QVariant v = stored("ImportsNewTransactionsOnly"); v.isValid())
        setImportsNewTransactionsOnly(v.toBool());
}

// Unlike the other settings the list is stored even when it equals the one the constructor set up,
// as there is no default to compare it with here.
void ImportController::setMatchingAttributes(const QStringList& attributes, const QString& relation) {
    m_matchingAttributes.insert(relation, attributes);
    UserDefaults::standard().setObject(attributes,
                                       userDefaultsNameForKey(QStringLiteral("MatchingAttributes %1").arg(relation)));
}

// The default given here must equal the member's own initial value: a setting at its default
// leaves no key behind, so the next controller gets the value from the member alone.
#define WF_BOOL_SETTING(setter, member, key, defaultValue)                                                             \
    void ImportController::setter(bool on) {                                                                           \
        member = on;                                                                                                   \
        saveValue(on, userDefaultsNameForKey(QStringLiteral(key)), defaultValue);                                      \
    }
WF_BOOL_SETTING(setClearsImportedTransactions, m_clearsImportedTransactions, "ClearsImportedTransactions", true)
WF_BOOL_SETTING(setImportsNewTransactionsOnly, m_importsNewTransactionsOnly, "ImportsNewTransactionsOnly", true)
WF_BOOL_SETTING(setRecommendsAccountMatches, m_recommendsAccountMatches, "RecommendsAccountMatches", true)
WF_BOOL_SETTING(setRecommendsCurrencyMatches, m_recommendsCurrencyMatches, "RecommendsCurrencyMatches", true)
WF_BOOL_SETTING(setRecommendsTransactionMatches, m_recommendsTransactionMatches, "RecommendsTransactionMatches", true)
WF_BOOL_SETTING(setAutocompletesTransactions, m_autocompletesTransactions, "AutocompletesTransactions", true)
WF_BOOL_SETTING(setMatchesClearedTransactions, m_matchesClearedTransactions, "MatchesClearedTransactions", false)
#undef WF_BOOL_SETTING

void ImportController::setConflictingAttributeAction(FourCharCode action) {
    m_conflictingAttributeAction = action;
    // Saved as a plain uint, the type loadUserDefaults() reads back and converts to a
    // FourCharCode.
    saveValue(uint(action), userDefaultsNameForKey(QStringLiteral("ConflictingAttributeAction")), uint(Create));
}

void ImportController::setMatchesNumberOfDaysBefore(uint32_t days) {
    m_daysBefore = days;
    saveValue(int(days), userDefaultsNameForKey(QStringLiteral("MatchesNumberOfDaysBefore")), 28);
}

void ImportController::setMatchesNumberOfDaysAfter(uint32_t days) {
    m_daysAfter = days;
    saveValue(int(days), userDefaultsNameForKey(QStringLiteral("MatchesNumberOfDaysAfter")), 28);
}

// Documents and indexes --------------------------------------------------------------------------------------

QList<ManagedObject*> ImportController::objectsForRelation(const QString& relation, AccountingDocument* document) {
    // Without a document the list is empty, so callers can loop over the imported document's
    // objects before one is set.
    return document ? document->objectsForRelation(relation) : QList<ManagedObject*>();
}

// The old matches hold ids from the previous document and mean nothing in the new one, so they are
// cleared along with pointing the index and the copier at it. The observation ends the running
// task when this document is reverted, as its objects may then no longer be those the matches were
// chosen from.
void ImportController::setDocument(AccountingDocument* document) {
    m_document = document;
    m_documentReverted =
        document ? NotificationObservation(Document::DidRevertNotification, static_cast<const Document*>(document),
                                           [this](const Notification&) { abort(); })
                 : NotificationObservation();
    m_index.setDocument(document);
    m_copier.setDocument(document);
    clearAllMatches();
}

// The keys of matches and actions, and the pending ids, belong to the imported document; a new one
// starts with none.
void ImportController::setImportedDocument(AccountingDocument* document) {
    m_importedDocument = document;
    clearAllMatches();
}

const QVariantList* ImportController::indexForRelation(const QString& relation, const QString& attribute) const {
    return m_index.indexForRelation(relation, attribute);
}

void ImportController::rebuildIndexForRelation(const QString& relation, const QString& attribute) {
    m_index.rebuildIndexForRelation(relation, attribute);
}

void ImportController::takeLegsForImport() {
    // Legs the import itself files must not become candidates: the legs of every account an imported leg may
    // land in are taken before it starts.
    QSet<QString> names;
    // Both the imported name and the name of the selected match are collected, since a leg may
    // land in either account. The set keeps an account name shared by several from being looked up
    // twice.
    for (ManagedObject* object : objectsForRelation(Accounts, m_importedDocument)) {
        names.insert(static_cast<LedgerAccount*>(object)->name());
        if (auto* match = dynamic_cast<LedgerAccount*>(selectedMatchForObject(object)))
            names.insert(match->name());
    }
    // The legs returned are dropped on purpose: the call is made so that the index takes them now,
    // before the import adds its own.
    for (const QString& name : std::as_const(names))
        for (ManagedObject* account : m_index.accountsNamed(name))
            m_index.legsOf(account);
}

// Candidates -----------------------------------------------------------------------------------------------

QList<ManagedObject*> ImportController::matchesForObject(ManagedObject* object) const {
    if (auto* account = dynamic_cast<LedgerAccount*>(object))
        return m_candidates.matchesForAccount(account, m_recommendsAccountMatches);
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
        return m_candidates.matchesForTransaction(leg, m_recommendsTransactionMatches);
    if (auto* currency = dynamic_cast<Currency*>(object))
        return m_candidates.matchesForCurrency(currency, m_recommendsCurrencyMatches);
    if (dynamic_cast<Journal*>(object))
        return m_candidates.findMatchesForObject(object, Journals);
    log::warning(QStringLiteral("Warning: attempt to match unsupported class"));
    return {};
}

// Matches and actions --------------------------------------------------------------------------------------------

ManagedObject* ImportController::userObject(const ObjectId& id) const {
    // Ids from the two documents are not interchangeable: the values of m_selectedMatches are
    // resolved here, its keys and the pending ids in importedObject().
    return id.isNull() || !m_document ? nullptr : m_document->managedObjectContext()->objectWithId(id);
}

ManagedObject* ImportController::importedObject(const ObjectId& id) const {
    return id.isNull() || !m_importedDocument ? nullptr : m_importedDocument->managedObjectContext()->objectWithId(id);
}

// The legs of a journal entry share one action, kept under the entry's id, so an entry is merged,
// created or ignored as a whole. Setting Merge on one of two legs makes actionForObject() answer
// Merge for the other too. A leg without an entry is kept under its own id.
ObjectId ImportController::actionKey(const ManagedObject* object) const {
    if (auto* leg = dynamic_cast<const LedgerTransaction*>(object); leg && leg->journalEntry())
        return leg->journalEntry()->objectId();
    return object->objectId();
}

// Goes by the order of the candidates and passes over those some imported object has already
// chosen, so two equal imported legs do not both take the same leg of the books while another is
// free.
ManagedObject* ImportController::firstUnusedMatchInArray(const QList<ManagedObject*>& candidates) const {
    for (ManagedObject* candidate : candidates)
        if (!isSelectedObject(candidate))
            return candidate;
    return nullptr;
}

// Searches with recommendations on whatever the settings say, which matchesForObject() does not
// do. The object's present match is tested first: it counts as used, by this very object, so
// firstUnusedMatchInArray() would skip it and move the object to another candidate.
ManagedObject* ImportController::preferredMatchForObject(ManagedObject* object) const {
    QList<ManagedObject*> candidates;
    if (auto* account = dynamic_cast<LedgerAccount*>(object))
        candidates = matchesForAccount(account, true);
    else if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
        candidates = matchesForTransaction(leg, true);
    else if (auto* currency = dynamic_cast<Currency*>(object))
        candidates = matchesForCurrency(currency, true);
    else
        candidates = matchesForObject(object);
    if (ManagedObject* selected = selectedMatchForObject(object); selected && candidates.contains(selected))
        return selected;
    return firstUnusedMatchInArray(candidates);
}

// Sorted by entry date, so the legs queue up for matching, and claim unused candidates, in that
// order.
QList<LedgerTransaction*> ImportController::importedLegsOfAccount(LedgerAccount* account) const {
    QList<LedgerTransaction*> legs = account->transactions();
    sortByEntryDate(legs);
    return legs;
}

// Records the choice and carries it on to what depends on it. For an account, no match also
// unmatches its legs, while a match queues them for matching in the background when just new
// transactions are imported; an account with an OFX id then takes its match's name. For a leg set
// to Merge, the other legs of its entry are brought in line. Passing no match leaves the object's
// own action as it was; unmatchObject() resets that too.
void ImportController::selectMatch(ManagedObject* match, ManagedObject* object) {
    // Has to come before the legs are matched: Merge on an account puts its legs back to Create,
    // which would undo the Merge they get from their own matches.
    if (match)
        setAction(Merge, object);
    setSelectedMatch(match, object);
    if (auto* account = dynamic_cast<LedgerAccount*>(object)) {
        const QList<LedgerTransaction*> legs = importedLegsOfAccount(account);
        if (!match) {
            unmatchObjects(QList<ManagedObject*>(legs.begin(), legs.end()));
            return;
        }
        if (m_importsNewTransactionsOnly)
            matchObjects(QList<ManagedObject*>(legs.begin(), legs.end()), true);
        if (!account->ofxID().isEmpty())
            account->setName(static_cast<LedgerAccount*>(match)->name());
    } else if (auto* leg = dynamic_cast<LedgerTransaction*>(object); leg && actionForObject(leg) == Merge) {
        remapTransactionsForJournalEntry(leg->journalEntry());
    }
}

// Moves the usage counts along with the match but leaves the action alone. A leg sets its journal
// entry's match as well, to the entry of the matched leg or to none; the entry is not a leg
// itself, so the recursion stops there and the entry's notification goes out before the leg's.
void ImportController::setSelectedMatch(ManagedObject* match, ManagedObject* object) {
    const ObjectId key = object->objectId();
    ManagedObject* old = selectedMatchForObject(object);
    // The old match is released before the new one is counted, so choosing the same match again
    // goes 1, 0, 1 and changes nothing. With two imported objects on one match the count is 2, and
    // releasing one leaves it in use at 1.
    if (old) {
        const ObjectId oldId = old->objectId();
        if (--m_selectedObjects[oldId] <= 0)
            m_selectedObjects.remove(oldId);
    }
    if (match) {
        ++m_selectedObjects[match->objectId()];
        m_selectedMatches.insert(key, match->objectId());
    } else {
        m_selectedMatches.remove(key);
    }
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object); leg && leg->journalEntry()) {
        auto* matchedLeg = dynamic_cast<LedgerTransaction*>(match);
        setSelectedMatch(matchedLeg ? matchedLeg->journalEntry() : nullptr, leg->journalEntry());
    }
    // Listeners recognise a cleared match by the absence of "newValue"; "oldValue" is sent just
    // along with a new one.
    QVariantMap info;
    info.insert(QStringLiteral("object"), wrap(object));
    if (match) {
        info.insert(QStringLiteral("newValue"), wrap(match));
        if (old)
            info.insert(QStringLiteral("oldValue"), wrap(old));
    }
    NotificationCenter::defaultCenter().post(DidSetSelectedMatchNotification, this, info);
}

ManagedObject* ImportController::selectedMatchForObject(const ManagedObject* object) const {
    if (!object)
        return nullptr;
    // Gives null for an object without a match, and also once the user's document is gone, since
    // the id can then no longer be resolved.
    const auto it = m_selectedMatches.constFind(object->objectId());
    return it == m_selectedMatches.cend() ? nullptr : userObject(*it);
}

bool ImportController::isSelectedObject(const ManagedObject* object) const {
    return object && m_selectedObjects.value(object->objectId()) > 0;
}

int ImportController::numberOfObjectsForSelectedMatch(const ManagedObject* object) const {
    return object ? m_selectedObjects.value(object->objectId()) : 0;
}

// The reverse of selectedMatchForObject(). There is no index for this direction, so every selected
// match is scanned, and imported objects that can no longer be found are left out.
QList<ManagedObject*> ImportController::objectsForSelectedMatch(const ManagedObject* object) const {
    QList<ManagedObject*> objects;
    if (!object)
        return objects;
    for (auto it = m_selectedMatches.cbegin(); it != m_selectedMatches.cend(); ++it)
        if (it.value() == object->objectId())
            if (ManagedObject* imported = importedObject(it.key()))
                objects << imported;
    return objects;
}

FourCharCode ImportController::actionForObject(const ManagedObject* object) const {
    return object ? m_objectActions.value(actionKey(object), Create) : Create;
}

// Create is stored as no entry at all, which is what actionForObject() falls back on. An account
// hands its action down to its legs, except that Merge becomes Create for them: merging an account
// says nothing yet about which of its legs exist in the books. As legs keep their action under
// their entry, this reaches the entry's legs in other accounts too.
void ImportController::setAction(FourCharCode action, ManagedObject* object) {
    const ObjectId key = actionKey(object);
    if (action == Create)
        m_objectActions.remove(key);
    else
        m_objectActions.insert(key, action);
    if (auto* account = dynamic_cast<LedgerAccount*>(object))
        for (LedgerTransaction* leg : account->transactions())
            setAction(action == Merge ? Create : action, leg);
    NotificationCenter::defaultCenter().post(
        DidSetActionNotification, this,
        {{QStringLiteral("newValue"), QVariant::fromValue(uint(action))}, {QStringLiteral("object"), wrap(object)}});
}

// For an account just the actions of its legs go back to Create with it; their selected matches
// stay. To drop those as well, go through selectMatch() with no match.
void ImportController::unmatchObject(ManagedObject* object) {
    setSelectedMatch(nullptr, object);
    setAction(Create, object);
}

void ImportController::unmatchObjects(const QList<ManagedObject*>& objects) {
    for (ManagedObject* object : objects)
        unmatchObject(object);
}

// Works without notifications, so views showing matches are not told. Emptying the queue leaves a
// running matching task nothing more to do. The per-relation attribute actions are settings and
// stay.
void ImportController::clearAllMatches() {
    m_objectActions.clear();
    m_selectedMatches.clear();
    m_selectedObjects.clear();
    m_pendingObjects.clear();
}

void ImportController::matchDefaultCurrencies() {
    if (!m_document || !m_importedDocument)
        return;
    // Every currency starts as Ignore and just those that find a match turn to Merge, since
    // selectMatch() with no match leaves the action alone. If a file has two currencies and one is
    // found in the books, the other stays ignored and is not created unless the user asks for it.
    const QList<ManagedObject*> currencies = objectsForRelation(Currencies, m_importedDocument);
    for (ManagedObject* currency : currencies)
        setAction(Ignore, currency);
    matchObjects(currencies, false);
    // When one of the file's currencies is matched to the home currency of the books, it becomes
    // the home currency of the imported document as well; otherwise that document keeps the one it
    // has.
    Currency* home = homeCurrencyOf(m_document);
    Currency* importedHome = nullptr;
    for (ManagedObject* currency : currencies)
        if (home && selectedMatchForObject(currency) == home)
            importedHome = static_cast<Currency*>(currency);
    if (importedHome)
        m_importedDocument->accountingLibrary()->setHomeCurrency(importedHome);
}

// Answers just for a file with exactly one account; with none or several there is no single
// account the import goes into, and the result is null.
LedgerAccount* ImportController::importAccount() const {
    const QList<ManagedObject*> accounts = objectsForRelation(Accounts, m_importedDocument);
    return accounts.size() == 1 ? dynamic_cast<LedgerAccount*>(selectedMatchForObject(accounts.first())) : nullptr;
}

// Ties the file's account to one the user picked, or to none when null is passed. If the file has
// no account, one is made in its general ledger and the legs without an account are put into it;
// otherwise its first account is used.
void ImportController::setImportAccount(LedgerAccount* account) {
    if (!m_importedDocument)
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("An import document must be defined in order to associate a user-selected "
                                        "account with an account in the import document."));
    const QList<ManagedObject*> accounts = objectsForRelation(Accounts, m_importedDocument);
    LedgerAccount* imported = nullptr;
    if (accounts.isEmpty()) {
        imported = m_importedDocument->managedObjectContext()->insert<LedgerAccount>(LedgerAccount::EntityName);
        m_importedDocument->accountingLibrary()->generalLedger()->addAccountsObject(imported);
        // The Transactions relation holds JournalEntry objects; the legs, of class
        // LedgerTransaction, come under Entries.
        for (ManagedObject* object : objectsForRelation(Transactions, m_importedDocument))
            for (LedgerTransaction* leg : static_cast<JournalEntry*>(object)->transactions())
                if (!leg->account())
                    leg->setAccount(imported);
    } else {
        imported = static_cast<LedgerAccount*>(accounts.first());
    }
    // A file of bare transactions is a bank's statement: its account, made here or by the reader for orphaned
    // legs, would otherwise come into the books with no type and show in no group.
    if (imported->type() == 0)
        imported->setType(AccountType::Bank);
    // The picked account's name wins. With no account picked the name becomes "untitled" even if
    // the file gave one; with a picked account that has no name, the file's name is kept unless it
    // is empty too.
    if (account && !account->name().isEmpty())
        imported->setName(account->name());
    else if (!account || imported->name().isEmpty())
        imported->setName(localizedString(QStringLiteral("untitled")));
    // Clearing has to come before the account's match is selected, or it would wipe that as well.
    // It also drops the currency matches, which are therefore made again.
    clearAllMatches();
    matchDefaultCurrencies();
    selectMatch(account, imported);
}

// At once, each object gives up its match and chooses anew among the unused candidates. In the
// background the objects are queued without clearing, so one whose present match is still a
// candidate keeps it.
void ImportController::matchObjects(const QList<ManagedObject*>& objects, bool inBackground) {
    if (!inBackground) {
        for (ManagedObject* object : objects) {
            selectMatch(nullptr, object);
            selectMatch(preferredMatchForObject(object), object);
        }
        return;
    }
    for (ManagedObject* object : objects)
        m_pendingObjects << object->objectId();
    resumeMatching();
}

// Does nothing while matching already runs: the running task reads the same queue and comes to the
// objects added to it. Also picks up a queue left over from a matching that was aborted.
void ImportController::resumeMatching() {
    if (m_pendingObjects.isEmpty() || isBusyMatchingObjects())
        return;
    auto task = KXTimerTask::create(shared_from_this(), &ImportController::matchingStep,
                                    &ImportController::matchingDidTerminate);
    task->setModalScope(ModalScope::documentWork(m_document.data()));
    setTimerTask(task);
    m_taskIsMatching = true;
    task->launch();
}

// The task slot serves the import too, so a running task alone does not mean matching;
// m_taskIsMatching tells the two apart.
bool ImportController::isBusyMatchingObjects() const {
    return m_timerTask && m_timerTask->isRunning() && m_taskIsMatching;
}

// Handles one object a call and returns whether there was one, so the call that finds the queue
// empty is the one that ends the task: three objects take four calls.
bool ImportController::matchingStep(KXTimerTask&, bool willYield) {
    const bool had = !m_pendingObjects.isEmpty();
    if (had) {
        // The id is removed after the match is made. Selecting an account's match may queue its
        // legs meanwhile, but they go to the end, so the first id is still this one. An object no
        // longer in the document is skipped yet removed as well, or the queue would stand still.
        ManagedObject* object = importedObject(m_pendingObjects.first());
        if (object)
            selectMatch(preferredMatchForObject(object), object);
        m_pendingObjects.removeFirst();
    }
    // Posted once a slice rather than for each object, which keeps the views from updating more
    // often than they can be drawn.
    if (willYield)
        NotificationCenter::defaultCenter().post(DidMatchObjectsNotification, this, {});
    return had;
}

// The slot and the flag are cleared before the notification, so a listener may start the import
// from it without being turned away as busy.
void ImportController::matchingDidTerminate(KXTimerTask&) {
    m_timerTask.reset();
    m_taskIsMatching = false;
    NotificationCenter::defaultCenter().post(DidFinishMatchingNotification, this, {});
}

// Concerns just the accounts to be merged into one of the books, and does nothing when old
// transactions are to be imported as well.
void ImportController::matchAllTransactionsInBackground(bool inBackground) {
    if (!m_importsNewTransactionsOnly)
        return;
    for (ManagedObject* object : objectsForRelation(Accounts, m_importedDocument)) {
        if (actionForObject(object) != Merge)
            continue;
        const QList<LedgerTransaction*> legs = importedLegsOfAccount(static_cast<LedgerAccount*>(object));
        matchObjects(QList<ManagedObject*>(legs.begin(), legs.end()), inBackground);
    }
}

void ImportController::unmatchAllTransactions() {
    for (ManagedObject* object : objectsForRelation(Accounts, m_importedDocument))
        for (LedgerTransaction* leg : static_cast<LedgerAccount*>(object)->transactions())
            unmatchObject(leg);
}

// A journal entry has one match, so its matched legs must all point into that entry. If leg A has
// just been matched to a leg of entry E1 while leg B still points into E2, B is released from E2
// and given a leg of E1. Legs without a match are left without one.
void ImportController::remapTransactionsForJournalEntry(JournalEntry* entry) {
    if (!entry)
        return;
    auto* match = dynamic_cast<JournalEntry*>(selectedMatchForObject(entry));
    if (!match) {
        for (LedgerTransaction* leg : entry->transactions())
            if (selectedMatchForObject(leg))
                m_selectedMatches.remove(leg->objectId());
        return;
    }
    for (LedgerTransaction* leg : entry->transactions()) {
        auto* legMatch = dynamic_cast<LedgerTransaction*>(selectedMatchForObject(leg));
        if (!legMatch || legMatch->journalEntry() == match)
            continue;
        QList<ManagedObject*> candidates;
        for (LedgerTransaction* other : match->transactions())
            candidates << other;
        LedgerAccount* account =
            leg->account() ? dynamic_cast<LedgerAccount*>(selectedMatchForObject(leg->account())) : nullptr;
        reduceTransactionsByMatchingDate(candidates, entryDateOf(leg), account, leg->ofxID());
        // An unused leg is preferred, but one already taken is accepted: keeping the legs within
        // one entry counts for more here than giving each a leg of its own. When no candidate is
        // left, the leg loses its match.
        ManagedObject* chosen = firstUnusedMatchInArray(candidates);
        if (!chosen && !candidates.isEmpty())
            chosen = candidates.first();
        // Recorded without touching the entry's own match, which is the one being kept.
        if (--m_selectedObjects[legMatch->objectId()] <= 0)
            m_selectedObjects.remove(legMatch->objectId());
        if (chosen) {
            m_selectedMatches.insert(leg->objectId(), chosen->objectId());
            ++m_selectedObjects[chosen->objectId()];
        } else {
            m_selectedMatches.remove(leg->objectId());
        }
    }
}

// The slot holds one task, so starting another ends the one still running instead of leaving both
// at work on m_pendingObjects.
void ImportController::setTimerTask(std::shared_ptr<KXTimerTask> task) {
    if (m_timerTask && m_timerTask != task && m_timerTask->isRunning())
        m_timerTask->terminate();
    m_timerTask = std::move(task);
}

void ImportController::abort() {
    if (m_timerTask && m_timerTask->isRunning())
        m_timerTask->terminate();
}

// The import -------------------------------------------------------------------------------------------------

namespace {
// A step of lot matching after the last object: the task's slice checks its clock between steps.
constexpr double GainsStepSeconds = 0.005;
} // namespace

// A null relation stands for all of them and is answered with the action of Accounts; a relation
// without an action of its own follows the general conflicting-attribute action.
FourCharCode ImportController::attributeActionForRelation(const QString& relation) const {
    return m_attributeActions.value(relation.isNull() ? Accounts : relation, m_conflictingAttributeAction);
}

// An action equal to the general one is removed rather than stored, so the relation follows the
// general setting again when that changes later. A null relation sets all four.
void ImportController::setAttributeAction(FourCharCode action, const QString& relation) {
    const QStringList relations =
        relation.isNull() ? QStringList{Accounts, Currencies, Transactions, Entries} : QStringList{relation};
    for (const QString& r : relations) {
        if (action == m_conflictingAttributeAction)
            m_attributeActions.remove(r);
        else
            m_attributeActions.insert(r, action);
    }
}

// Needs both the user's document and finished matching. Everything opened here, the undo step, the
// heap and the session, is closed in importDidTerminate().
void ImportController::importInBackground(bool inBackground) {
    if (isBusyMatchingObjects())
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Illegal attempt to import objects before matching is complete."));
    const QList<ManagedObject*> journals = objectsForRelation(Journals, m_importedDocument);
    // Journals are matched afresh right before the import; unmatching first puts the action of one
    // that finds no match back to Create.
    unmatchObjects(journals);
    matchObjects(journals, false);
    takeLegsForImport();
    m_pendingObjects.clear();
    // importStep() drops the first relation whenever the queue is empty and then loads the next,
    // so a null one stands in front for the first call to drop. Legs come last, after the accounts
    // and journal entries they refer to.
    m_pendingRelations = {QString(), Currencies, Accounts, Journals, Transactions, Entries};
    m_numberOfImportedObjects = 0;
    m_numberOfContentObjects = 0;
    // The total for the progress display: 1 currency, 2 accounts, 1 journal, 10 journal entries
    // and 20 legs make 34, for which the heap is then prepared with 34 * 512 = 17408 bytes.
    for (const QString& relation : {Currencies, Accounts, Journals, Transactions, Entries})
        m_numberOfContentObjects += uint32_t(objectsForRelation(relation, m_importedDocument).size());
    if (UndoManager* undo = m_document->managedObjectContext()->undoManager()) {
        // Edits made before the import, in this turn of the event loop, stay an undo step of their own.
        m_importStep.emplace(undo, localizedString(QStringLiteral("Import")), UndoManager::Step::Separate);
        // Open only while the import's own work runs: what changes the books between its slices is no part of it.
        m_importStep->setAside();
    }
    // The copies and their undo come to a few hundred bytes an object: the heap is readied for them.
    constexpr size_t BytesPerObject = 512;
    m_importHeap.emplace();
    m_importHeap->prepare(size_t(m_numberOfContentObjects) * BytesPerObject);
    auto task =
        KXTimerTask::create(shared_from_this(), &ImportController::importStep, &ImportController::importDidTerminate);
    // The import holds the books as a modal progress would: timers that would change them (scheduled
    // transactions, auto-save, other sliced work) wait until it ends; only its own slices run.
    // It holds this book only: other books' windows and timers go on meanwhile.
    m_importSession.emplace(m_document.data(), ModalDepth::Role::Document);
    task->setModalScope(ModalScope::documentWork(m_document.data()));
    // Read after the session has been opened, so the depth includes the session's own level; read
    // before, it would hold back the import's slices along with the other timers.
    task->setModalDepthAllowed(ModalDepth::depth(ModalScope::documentWork(m_document.data())));
    setTimerTask(task);
    m_taskIsMatching = false;
    m_checksTargets = false;
    // Notes the write count before the first slice, so that a change made between here and that
    // slice is noticed too.
    endImportSlice();
    task->runInBackground(inBackground);
}

// Checks just at the first step of a slice whether the books were written to since the last slice
// ended: a count of 500 then and 503 now means something else changed them. From then on the
// targets are checked for the rest of the import, as a deletion may concern an object that comes
// much later.
void ImportController::beginImportSlice() {
    if (std::exchange(m_sliceBegins, false) && m_document &&
        m_document->managedObjectContext()->valueWrites() != m_writesAtSliceEnd)
        m_checksTargets = true;
}

void ImportController::endImportSlice() {
    m_sliceBegins = true;
    if (m_document)
        m_writesAtSliceEnd = m_document->managedObjectContext()->valueWrites();
}

// Raises if something this object would be merged into or attached to has been deleted, rather
// than let the copier add to it. Run just after a foreign change, since it walks all the object's
// relationships.
void ImportController::checkTargetsOf(ManagedObject* imported) const {
    auto gone = [](const ManagedObject* object) { return object && object->isDeleted(); };
    const ManagedObject* deleted = nullptr;
    // Null passes as not deleted, and the first deleted object found is the one the message names;
    // the object's own match is therefore looked at before its relations.
    auto check = [&](const ManagedObject* object) {
        if (!deleted && gone(object))
            deleted = object;
    };
    if (actionForObject(imported) == Merge)
        check(selectedMatchForObject(imported));
    for (const RelationshipDescription* relationship : imported->entity()->relationships()) {
        // To-one and to-many relationships are read differently, but for both it is the match of
        // the related object in the books that counts, not the imported object itself.
        if (!relationship->isToMany()) {
            if (auto* target = imported->primitive<ManagedObject*>(relationship->name()))
                check(selectedMatchForObject(target));
            continue;
        }
        for (ManagedObject* member : imported->objectsForKey(relationship->name()))
            check(selectedMatchForObject(member));
    }
    if (AccountingLibrary* library = m_document->accountingLibrary()) {
        check(library);
        check(library->findGeneralJournal());
        check(library->findGeneralLedger());
    }
    if (!deleted)
        return;
    QString what;
    if (auto* account = dynamic_cast<const LedgerAccount*>(deleted))
        what =
            localizedString(QStringLiteral("The account \u201C%1\u201D was deleted while the import was adding to it."))
                .arg(account->name());
    else if (auto* leg = dynamic_cast<const LedgerTransaction*>(deleted))
        what = localizedString(QStringLiteral("The transaction \u201C%1\u201D was deleted while the import was adding "
                                              "to it."))
                   .arg(leg->name());
    else if (auto* entry = dynamic_cast<const JournalEntry*>(deleted))
        what = localizedString(QStringLiteral("A transaction of %1 was deleted while the import was adding to it."))
                   .arg(CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(entry->date()));
    else
        what = localizedString(QStringLiteral("Something the import was adding to (%1) was deleted while it ran."))
                   .arg(deleted->entity()->name());
    Exception::raise(ExceptionName::Generic, what);
}

// Imports at most one object a call. The slice opens the undo step for this call alone; without an
// undo manager there is no step and null is passed.
bool ImportController::importStep(KXTimerTask& task, bool willYield) {
    const UndoManager::Step::Slice slice(m_importStep ? &*m_importStep : nullptr);
    beginImportSlice();
    QString relation = m_pendingRelations.value(0);
    bool changed = false;
    ManagedObject* imported = nullptr;
    // With the queue empty the finished relation is dropped and the next one loaded, and its first
    // object is imported in this same call. A relation without objects leaves the queue empty, and
    // the next call moves on.
    if (m_pendingObjects.isEmpty()) {
        if (!m_pendingRelations.isEmpty())
            m_pendingRelations.removeFirst();
        if (!m_pendingRelations.isEmpty()) {
            relation = m_pendingRelations.first();
            QList<ManagedObject*> objects = objectsForRelation(relation, m_importedDocument);
            if (relation == Entries) {
                // By their accounts' names, each leg's read once rather than at every comparison.
                std::vector<std::pair<QString, ManagedObject*>> keyed;
                keyed.reserve(size_t(objects.size()));
                for (ManagedObject* object : objects) {
                    const LedgerAccount* account = static_cast<LedgerTransaction*>(object)->account();
                    keyed.emplace_back(account ? account->name() : QString(), object);
                }
                // Groups the legs by account, so the progress caption stays with one account at a
                // time. Being stable, the sort keeps the document's order within an account; legs
                // without an account have an empty name and come first.
                std::stable_sort(keyed.begin(), keyed.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (qsizetype i = 0; i < objects.size(); ++i)
                    objects[i] = keyed[size_t(i)].second;
            }
            m_pendingObjects.reserve(m_pendingObjects.size() + objects.size());
            for (ManagedObject* object : objects)
                m_pendingObjects << object->objectId();
            changed = true;
        }
    }
    if (!m_pendingObjects.isEmpty() && !m_pendingRelations.isEmpty()) {
        // An object that is no longer found is skipped but still counted, so the progress reaches
        // its total.
        imported = importedObject(m_pendingObjects.first());
        if (imported) {
            if (willImportObject)
                willImportObject(imported);
            if (m_checksTargets)
                checkTargetsOf(imported);
            m_copier.importObject(imported, relation);
        }
        m_pendingObjects.removeFirst();
        ++m_numberOfImportedObjects;
    }
    // Posted at the end of a slice and when a new relation begins, so a short relation is
    // announced too. If no object was imported in this call the caption is the general one.
    if (willYield || changed) {
        QVariantMap info;
        info.insert(QStringLiteral("timeInterval"), qint64(task.startTime().secsTo(QDateTime::currentDateTime())));
        info.insert(QStringLiteral("currentIndex"), m_numberOfImportedObjects);
        info.insert(QStringLiteral("objectCount"), m_numberOfContentObjects);
        info.insert(QStringLiteral("caption"), importProgressCaptionWithObject(imported));
        NotificationCenter::defaultCenter().post(DidImportDataNotification, this, info);
    }
    // Once both queues are empty the step is still called until processGroupsWithUndo() reports
    // that it is done, with 0.005 seconds given to each call.
    bool more = !m_pendingRelations.isEmpty();
    // The lots the import moved are matched into its step in its own slices, not all at once as it closes.
    if (!more && m_importStep && m_document)
        if (const UndoManager* undo = m_document->managedObjectContext()->undoManager())
            more = !CapitalGainsManager::sharedCapitalGainsManager().processGroupsWithUndo(undo, GainsStepSeconds);
    // Comes after the lots have been worked on, so that the import's own writes are in the count
    // and are not taken for someone else's at the next slice.
    if (willYield)
        endImportSlice();
    return more;
}

// The order matters: the undo step is abandoned or closed first, the pending changes are announced
// next, and just then does the session let go of the books. The slot is cleared before the
// notification, so a listener finds no import under way.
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
    // The last slice's changes are announced while the session still holds the books: the open windows take
    // them as they took the rest, and settle once as it ends.
    if (m_document)
        m_document->managedObjectContext()->processPendingChanges();
    m_importSession.reset();
    m_importHeap.reset();
    m_timerTask.reset();
    QVariantMap info{{QStringLiteral("status"), status}};
    if (!task.terminationReason().isEmpty())
        info.insert(QStringLiteral("reason"), task.terminationReason());
    NotificationCenter::defaultCenter().post(DidFinishImportingNotification, this, info);
}

// Null and journals get the general caption. The quoted name for a leg is that of its account,
// empty if it has none.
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
