#pragma once

#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/HeapGrowth.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectId.h"
#include "translators/ImportBookIndex.h"
#include "translators/ImportCandidates.h"
#include "translators/ImportChoices.h"
#include "translators/ImportCopier.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wf {

class AccountingDocument;
class Currency;
class JournalEntry;
class KXTimerTask;
class LedgerAccount;
class LedgerTransaction;
class ManagedObject;
class ObjectContext;

// Stands between the import document and the user's document: finds candidates in the user's books for each
// imported currency, account, journal and leg, keeps the match and action chosen for each (by object id), and
// then has its copier copy or merge every imported object, relation by relation, in the slices of one task. The
// whole import is one undo step, and holds the document while it runs: a modal session is open, so nothing else
// changes the books between its slices and the step holds the import's changes alone; a failed or aborted
// import takes its step back. Main thread only; held by a shared_ptr, since a running task keeps its controller
// alive.
class ImportController final : public std::enable_shared_from_this<ImportController>, public ImportChoices {
public:
    static constexpr FourCharCode Create = fourCC("Cret");
    static constexpr FourCharCode Merge = fourCC("Merg");
    static constexpr FourCharCode Ignore = fourCC("Ignr");

    static inline const QString DidSetActionNotification = QStringLiteral("ImportControllerDidSetActionNotification");
    static inline const QString DidSetSelectedMatchNotification =
        QStringLiteral("ImportControllerDidSetSelectedMatchNotification");
    static inline const QString DidMatchObjectsNotification =
        QStringLiteral("ImportControllerDidMatchObjectsNotification");
    static inline const QString DidFinishMatchingNotification =
        QStringLiteral("ImportControllerDidFinishMatchingNotification");
    static inline const QString DidImportDataNotification = QStringLiteral("ImportControllerDidImportDataNotification");
    static inline const QString DidFinishImportingNotification =
        QStringLiteral("ImportControllerDidFinishImportingNotification");
    static inline const QString SuppressForeignCurrencySplitsKey = QStringLiteral("SuppressForeignCurrencySplits");

    static std::shared_ptr<ImportController> create();
    ~ImportController();
    ImportController(const ImportController&) = delete;
    ImportController& operator=(const ImportController&) = delete;

    // Documents. Setting the user's document builds the indexes; both setters clear every choice.
    AccountingDocument* document() const { return m_document; }
    void setDocument(AccountingDocument* document);
    AccountingDocument* importedDocument() const { return m_importedDocument; }
    void setImportedDocument(AccountingDocument* document);

    // Settings, under "ImportController <key>".
    static QString userDefaultsNameForKey(const QString& key);
    void loadUserDefaults();
    QStringList matchingAttributesForRelation(const QString& relation) const {
        return m_matchingAttributes.value(relation);
    }
    void setMatchingAttributes(const QStringList& attributes, const QString& relation);
    bool clearsImportedTransactions() const override { return m_clearsImportedTransactions; }
    void setClearsImportedTransactions(bool on);
    bool importsNewTransactionsOnly() const { return m_importsNewTransactionsOnly; }
    void setImportsNewTransactionsOnly(bool on);
    bool recommendsAccountMatches() const { return m_recommendsAccountMatches; }
    void setRecommendsAccountMatches(bool on);
    bool recommendsCurrencyMatches() const { return m_recommendsCurrencyMatches; }
    void setRecommendsCurrencyMatches(bool on);
    bool recommendsTransactionMatches() const { return m_recommendsTransactionMatches; }
    void setRecommendsTransactionMatches(bool on);
    bool autocompletesTransactions() const override { return m_autocompletesTransactions; }
    void setAutocompletesTransactions(bool on);
    bool matchesClearedTransactions() const { return m_matchesClearedTransactions; }
    void setMatchesClearedTransactions(bool on);
    FourCharCode conflictingAttributeAction() const { return m_conflictingAttributeAction; }
    void setConflictingAttributeAction(FourCharCode action);
    uint32_t matchesNumberOfDaysBefore() const { return m_daysBefore; }
    void setMatchesNumberOfDaysBefore(uint32_t days);
    uint32_t matchesNumberOfDaysAfter() const { return m_daysAfter; }
    void setMatchesNumberOfDaysAfter(uint32_t days);

    // Relations and indexes.
    static QList<ManagedObject*> objectsForRelation(const QString& relation, AccountingDocument* document);
    // The user's objects of the relation with a value for the attribute, ascending; null when not built.
    const QVariantList* indexForRelation(const QString& relation, const QString& attribute) const;
    void rebuildIndexForRelation(const QString& relation, const QString& attribute);

    // Candidates.
    // Candidates, as ImportCandidates finds them; an object's own by the settings recommending matches.
    QList<ManagedObject*> matchesForObject(ManagedObject* object) const;
    const ImportCandidates& candidates() const { return m_candidates; }
    QList<ManagedObject*> findMatchesForObject(ManagedObject* object, const QString& relation) const {
        return m_candidates.findMatchesForObject(object, relation);
    }
    QList<ManagedObject*> matchesForAccount(LedgerAccount* account, bool strict) const {
        return m_candidates.matchesForAccount(account, strict);
    }
    QList<ManagedObject*> matchesForCurrency(Currency* currency, bool strict) const {
        return m_candidates.matchesForCurrency(currency, strict);
    }
    QList<ManagedObject*> matchesForTransaction(LedgerTransaction* leg, bool strict) const {
        return m_candidates.matchesForTransaction(leg, strict);
    }
    void reduceTransactionsByMatchingValue(QList<ManagedObject*>& legs, const QVariant& value,
                                           const QString& key) const {
        m_candidates.reduceTransactionsByMatchingValue(legs, value, key);
    }
    void reduceTransactionsByMatchingDate(QList<ManagedObject*>& legs, const QDateTime& date, LedgerAccount* account,
                                          const QString& keepOfxID = QString()) const {
        m_candidates.reduceTransactionsByMatchingDate(legs, date, account, keepOfxID);
    }
    QList<ManagedObject*> transactionsInWindow(const QDateTime& date, LedgerAccount* account) const {
        return m_candidates.transactionsInWindow(date, account);
    }
    bool configurationForJournalEntryMatchesEntry(JournalEntry* imported, JournalEntry* user) const {
        return m_candidates.configurationForJournalEntryMatchesEntry(imported, user);
    }
    void reduceTransactionsNotMatchingJournalEntry(QList<ManagedObject*>& legs, JournalEntry* imported) const {
        m_candidates.reduceTransactionsNotMatchingJournalEntry(legs, imported);
    }

    // Matches and actions.
    ManagedObject* firstUnusedMatchInArray(const QList<ManagedObject*>& candidates) const;
    ManagedObject* preferredMatchForObject(ManagedObject* object) const;
    void selectMatch(ManagedObject* match, ManagedObject* object);
    void setSelectedMatch(ManagedObject* match, ManagedObject* object) override;
    ManagedObject* selectedMatchForObject(const ManagedObject* object) const override;
    bool isSelectedObject(const ManagedObject* object) const;
    int numberOfObjectsForSelectedMatch(const ManagedObject* object) const;
    QList<ManagedObject*> objectsForSelectedMatch(const ManagedObject* object) const;
    FourCharCode actionForObject(const ManagedObject* object) const override;
    void setAction(FourCharCode action, ManagedObject* object);
    void unmatchObject(ManagedObject* object);
    void unmatchObjects(const QList<ManagedObject*>& objects);
    void clearAllMatches();
    void matchDefaultCurrencies();
    LedgerAccount* importAccount() const;
    void setImportAccount(LedgerAccount* account);
    void matchObjects(const QList<ManagedObject*>& objects, bool inBackground);
    bool isBusyMatchingObjects() const;
    // Matching in the background again where an abort left objects unmatched (a page turned before it ran).
    void resumeMatching();
    void matchAllTransactionsInBackground(bool inBackground);
    void unmatchAllTransactions();
    void remapTransactionsForJournalEntry(JournalEntry* entry);

    const std::shared_ptr<KXTimerTask>& timerTask() const { return m_timerTask; }
    void setTimerTask(std::shared_ptr<KXTimerTask> task);
    void abort();

    // The import.
    void importInBackground(bool inBackground);
    FourCharCode attributeActionForRelation(const QString& relation) const override;
    void setAttributeAction(FourCharCode action, const QString& relation);
    const QString& appendSeparator() const override { return m_appendSeparator; }
    void setAppendSeparator(const QString& separator) { m_appendSeparator = separator; }
    static QString importProgressCaptionWithObject(const ManagedObject* object);
    // What copies and merges the imported objects into the user's books.
    ImportCopier& copier() { return m_copier; }
    uint32_t numberOfContentObjects() const { return m_numberOfContentObjects; }
    uint32_t numberOfImportedObjects() const { return m_numberOfImportedObjects; }
    // For tests: called before each object is imported.
    std::function<void(ManagedObject*)> willImportObject;

private:
    ImportController();
    void saveValue(const QVariant& value, const QString& key, const QVariant& defaultValue);
    ManagedObject* userObject(const ObjectId& id) const;
    ManagedObject* importedObject(const ObjectId& id) const;
    ObjectId actionKey(const ManagedObject* object) const;
    QList<LedgerTransaction*> importedLegsOfAccount(LedgerAccount* account) const;
    bool matchingStep(KXTimerTask& task, bool willYield);
    void matchingDidTerminate(KXTimerTask& task);
    bool importStep(KXTimerTask& task, bool willYield);
    void importDidTerminate(KXTimerTask& task);
    // A slice begins by asking whether anything outside the import changed the user's books since the last one
    // ended (a timer may, between slices); from then on each object, before it is imported, has what it would
    // write into checked, and one that is gone stops the import, which takes itself back.
    void beginImportSlice();
    void endImportSlice();
    void checkTargetsOf(ManagedObject* imported) const;

    QPointer<AccountingDocument> m_document;
    // A revert of the books stops the work on them while their old context still stands.
    NotificationObservation m_documentReverted;
    QPointer<AccountingDocument> m_importedDocument;
    std::shared_ptr<KXTimerTask> m_timerTask;
    bool m_taskIsMatching = false;
    bool m_clearsImportedTransactions = true;
    // On unless the user turned it off: an import that matches nothing adds again what the books hold.
    bool m_importsNewTransactionsOnly = true;
    bool m_recommendsAccountMatches = true;
    bool m_recommendsCurrencyMatches = true;
    bool m_recommendsTransactionMatches = true;
    bool m_autocompletesTransactions = true;
    bool m_matchesClearedTransactions = false;
    FourCharCode m_conflictingAttributeAction = Create;
    uint32_t m_daysBefore = 28;
    uint32_t m_daysAfter = 28;
    QString m_appendSeparator = QStringLiteral(";");
    uint32_t m_numberOfContentObjects = 0;
    uint32_t m_numberOfImportedObjects = 0;
    QList<ObjectId> m_pendingObjects;
    QStringList m_pendingRelations;
    QHash<QString, QStringList> m_matchingAttributes;
    QHash<QString, FourCharCode> m_attributeActions;
    QHash<ObjectId, FourCharCode> m_objectActions; // imported object (a leg's entry) -> action
    QHash<ObjectId, ObjectId> m_selectedMatches;   // imported object -> user's object
    QHash<ObjectId, int> m_selectedObjects;        // user's object -> how many chose it
    // The user's books indexed for the search of candidates.
    ImportBookIndex m_index{m_matchingAttributes};
    ImportCopier m_copier{*this, m_index};
    ImportCandidates m_candidates{
        m_index, *this, m_document, {m_matchingAttributes, m_daysBefore, m_daysAfter, m_matchesClearedTransactions}};
    void takeLegsForImport();
    // The whole import is one undo step, however many turns of the event loop it takes, under one modal session;
    // set aside between its slices, the step holds the import's own changes only.
    std::optional<UndoManager::Step> m_importStep;
    std::optional<HeapGrowth> m_importHeap;
    std::optional<ModalSession> m_importSession;
    quint64 m_writesAtSliceEnd = 0; // the user's context's count of writes when the last slice ended
    bool m_sliceBegins = true;
    bool m_checksTargets = false;
};

} // namespace wf
