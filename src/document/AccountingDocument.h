#pragma once

#include "document/Document.h"
#include "document/DocumentKeychain.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PrintInfo.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace wf {

class AccountingLibrary;
class CalendarEventSource;
class EntityArrayController;
class RemoteBackup;
class DocumentInteraction;
class ManagedObject;
class RemoteBackupTransfer;
class UnmatchedUnitsNotice;

// One open set of books: its default contents, its single library, the open and save roads with version
// stamps and backups of older files, the password that gates it, its timers and its look-ups.
class AccountingDocument : public Document {
    Q_OBJECT
    // Windows that know the document only as an object read its page settings by this name.
    Q_PROPERTY(wf::PrintInfo printInfo READ printInfo WRITE setPrintInfo)
public:
    static constexpr qint64 CurrentDocumentVersion = 3;
    static constexpr qint64 CurrentApplicationVersion = 40;
    // A store without "ApplicationVersion" was last saved by this release.
    static constexpr qint64 UnstampedApplicationVersion = 28;
    // Identifies a document (its keychain item) across saves and copies of its file.
    static inline const QString DocumentIdentifierKey = QStringLiteral("DocumentIdentifier");
    static inline const QString DocumentPasswordKey = QStringLiteral("DocumentPassword");
    static inline const QString LastDocumentURLKey = QStringLiteral("LastDocumentURL");
    static inline const QString DebugReloadReportsKey = QStringLiteral("DebugReloadReports");
    static inline const QString RemoteBackupOnSaveKey = QStringLiteral("DotMacBackupOnSave");
    static inline const QString AutoSaveIntervalKey = QStringLiteral("DocumentAutoSaveInterval");
    static inline const QString CalendarEventsCheckIntervalKey = QStringLiteral("CalendarEventsCheckInterval");
    // Saves slower than this (in seconds, binary and XML stores) show the tip about the SQL store.
    static constexpr double SlowSaveSeconds = 5.0;

    // The code of the user's own currency, when set; else the locale's.
    static inline const QString InternationalCurrencyKey = QStringLiteral("NSInternationalCurrencyString");
    // The currency list, one currency a line under a line of keys of Currency.
    static inline const QString CurrencyListPath = QStringLiteral(":/Currencies.csv");
    // The home currency a new document starts with, by keys of Currency: the user's currency when the currency
    // list has it, else the Canadian dollar.
    static QVariantMap defaultHomeCurrency();

    // Registers the document's user defaults ("CalendarEventsCheckInterval" 10); idempotent.
    static void registerDefaults();

    explicit AccountingDocument(QObject* parent = nullptr);
    ~AccountingDocument() override;

    // A new untitled document of the type with the default contents; it shows the setup assistant first.
    static std::unique_ptr<AccountingDocument> makeUntitled(const QString& typeName,
                                                            DocumentInteraction* interaction = nullptr);
    // The document of a file, read through the open road; null with *error when it cannot be opened.
    static std::unique_ptr<AccountingDocument> open(const QString& path, Error* error,
                                                    DocumentInteraction* interaction = nullptr);
    // The open failed as the user chose or was already told (a newer file's alert, an upgrade cancelled): no
    // second alert.
    static bool isUserCancelled(const Error& error);

    // Settings written since the document matched its file (the window's and the panes', kept in the file
    // without undo): no edit of the books, they go with the next save, and with a close that asks nothing.
    bool hasUnsavedSettings() const;

    // The page settings of this run: kept in memory only, never in the file.
    const PrintInfo& printInfo() const { return m_printInfo; }
    void setPrintInfo(const PrintInfo& info) { m_printInfo = info; }

    DocumentInteraction& interaction() const { return *m_interaction; }
    void setInteraction(DocumentInteraction* interaction);

    // The document's single library, fetched once. Raises when the document does not hold exactly one.
    AccountingLibrary* accountingLibrary();
    bool showsSetupWindow() const { return m_showsSetupWindow; }
    void setShowsSetupWindow(bool shows) { m_showsSetupWindow = shows; }
    bool batchMode() const { return m_batchMode; }
    // Turning batch mode on rebuilds the menus first; turning it off rebuilds nothing (the next change does).
    void setBatchMode(bool batch);
    // Asks for the document menus to be rebuilt, unless in batch mode; a locked document's menus are emptied.
    void updateMenus();

    // The observation record: each (object, key) pair once, dropped when unregistered.
    void observeObject(ManagedObject* object, const QString& key, std::function<void()> changed);
    void removeObservedObject(ManagedObject* object, const QString& key);
    void removeAllObservedObjects();
    bool isObserving(const ManagedObject* object, const QString& key) const;

    // New contents.
    void loadDefaultDateRanges();
    void loadDefaultReports();
    // Deletes every account of every ledger.
    void resetData();
    // Deletes every setting kept in the document except its password.
    void resetUserDefaults();

    // First windows: the setup assistant, the password window or the main window.
    void makeWindowControllers();
    // The setup assistant closed, on its last page or not.
    void handleSetupWindowWillClose(bool onLastPage);

    // Password. A locked document (a password not yet given) shows and changes nothing.
    QString documentPassword() const;
    void setDocumentPassword(const QString& password);
    bool isDocumentPassword(const QString& password) const;
    bool isLocked() const { return m_locked; }
    const QString& unlockingPassword() const { return m_unlockingPassword; }
    // The keychain copy of this document's password.
    DocumentKeychain& keychain() { return m_keychain; }
    const DocumentKeychain& keychain() const { return m_keychain; }
    // The identifier naming this document's keychain item, made when the document first needs one.
    QString documentIdentifier();
    // Gives the password to a locked document: true when it passed (the document is then unlocked).
    bool unlock(const QString& password);

    // Errors. The store's validation errors (codes 1024 to 2047 of its domain) are presented with a
    // description and the one recovery option "Show Details"; any other error passes as it is.
    Error willPresentError(const Error& error);
    void presentError(const Error& error);
    // Option 0 opens the error finder on the error. An error is never recovered this way: answers false.
    // A save refused because another program changed the file (StoreError::FileChangedSinceRead) is presented as
    // the file changed by another program, with the options Save Anyway (the whole document written afresh over
    // the file), Revert and Cancel; it is recovered by the first two (true when they succeed; a failure of theirs
    // is presented).
    enum ChangedFileOption { ChangedFileSaveAnyway, ChangedFileRevert, ChangedFileCancel };
    bool attemptRecoveryFromError(const Error& error, int optionIndex);

    // Look-ups.
    QList<ManagedObject*> objectsForRelation(const QString& key);
    ManagedObject* fetchObjectWithValue(const QVariant& value, const QString& key, const QString& entityName);

    // Element access by the keys "accounts", "budgets", "calendars", "calendarEvents", "currencies", "journals",
    // "journalEntries", "ledgers", "ledgerTransactions", "scheduledTransactions" and "securities": one controller
    // per key, made on first use; null for any other key.
    EntityArrayController* scriptingArrayControllerForKey(const QString& key);
    ManagedObject* valueAtIndex(qsizetype index, const QString& key);
    // Inserts a new object of the entity at the end of the key's elements; null for an entity the key does not
    // hold.
    ManagedObject* insertNewValue(const QString& entityName, const QString& key);
    bool removeValueAtIndex(qsizetype index, const QString& key);
    // The object's place among the document's elements of the key, or -1.
    qsizetype indexSpecifier(const ManagedObject* object, const QString& key);

    // Versions and metadata.
    // Which repairs a file last saved by the given release needs after reading.
    struct FixUps {
        bool currencies = false;
        bool investments = false;
        bool reports = false;
        bool operator==(const FixUps&) const = default;
    };
    static FixUps fixUpsForApplicationVersion(qint64 applicationVersion, bool debugReloadReports);
    void fixCADCurrencyAccountsForDocumentVersion(qint64 applicationVersion);
    void fixInvestmentGainsForDocumentVersion(qint64 applicationVersion);
    void fixReportsForDocumentVersion(qint64 applicationVersion);

    bool revertToContentsOfURL(const QString& path, const QString& typeName, Error* error) override;
    void close() override;
    bool keepBackupFile() const override;

    // Timers.
    void installAutoSaveTimer();
    void installCalendarEventsTimer();
    QTimer* autoSaveTimer() const { return m_autoSaveTimer.get(); }
    QTimer* calendarEventTimer() const { return m_calendarEventTimer.get(); }
    bool isAutoSaving() const { return m_isAutoSaving; }
    void handleAutoSaveTimer();
    // Enters everything that has fallen due; answers how many occurrences were entered.
    int processPendingCalendarEvents();
    // Where due events come from: the document's calendars, unless another source is set.
    void setCalendarEventSource(std::unique_ptr<CalendarEventSource> source);
    CalendarEventSource* calendarEventSource() const { return m_calendarEventSource.get(); }

    // Remote backup after a save ("DotMacBackupOnSave").
    bool remoteBackupPending() const { return m_remoteBackupPending; }
    RemoteBackup& remoteBackup();

signals:
    // The document menus must be rebuilt.
    void menusNeedUpdate();

protected:
    bool readFromURL(const QString& path, const QString& typeName, Error* error) override;
    bool writeToURL(const QString& path, const QString& typeName, SaveOperation operation,
                    const QString& originalContentsURL, Error* error) override;
    void contextDidChange(ObjectContext* previous) override;

private:
    friend class RemoteBackup;
    void fillDefaultContents();
    void observeContext();
    void handleContextDidChange(const Notification& notification);
    void stampVersions();
    void didUnlock();
    // The file now holds the books as they stand: their password is the file's.
    void noteFilePassword();
    // The context refuses every change while the document is locked.
    void refuseChangesWhileLocked();
    void scheduleRemoteBackup();

    DocumentInteraction* m_interaction;
    std::map<QString, std::unique_ptr<EntityArrayController>> m_scriptingArrayControllers;
    std::unique_ptr<CalendarEventSource> m_calendarEventSource;
    std::unique_ptr<RemoteBackup> m_remoteBackup;
    PrintInfo m_printInfo;
    std::unique_ptr<QTimer> m_calendarEventTimer;
    std::unique_ptr<QTimer> m_autoSaveTimer;
    bool m_isAutoSaving = false;
    bool m_remoteBackupPending = false;
    bool m_batchMode = false;
    bool m_showsSetupWindow = false;
    bool m_locked = false;
    bool m_offerResetOnUnlock = false;
    AccountingLibrary* m_cachedLibrary = nullptr;
    QString m_unlockingPassword;
    // The password of the document's file as this document last read or wrote it; null for none or unknown.
    QString m_filePassword;
    DocumentKeychain m_keychain{[this] { return documentIdentifier(); }};
    NotificationObservation m_contextObservation;
    std::unique_ptr<UnmatchedUnitsNotice> m_unmatchedUnitsNotice;
    struct ObservedObject {
        ManagedObject* object;
        QString key;
        ObservationToken token;
    };
    std::vector<ObservedObject> m_observedObjects;
};

} // namespace wf
