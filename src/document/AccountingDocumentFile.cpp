#include "document/AccountingDocument.h"

#include "document/DocumentFiles.h"
#include "document/DocumentInteraction.h"
#include "document/RecentDocuments.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreFile.h"

#include <QFile>
#include <QFileInfo>

namespace wf {

namespace {

constexpr int UserCancelled = -128;

Error userCancelled() { return Error(ErrorDomain::OSStatus, UserCancelled); }

} // namespace

bool AccountingDocument::isUserCancelled(const Error& error) {
    return error.domain == ErrorDomain::OSStatus && error.code == UserCancelled;
}

bool AccountingDocument::readFromURL(const QString& path, const QString& typeName, Error* error) {
    const qint64 version = DocumentFiles::documentVersionAtURL(path);
    bool offerReset = false;
    if (version == -1) {
        // Unreadable metadata is damage, not age: the upgrade road would read nothing and save an empty book.
        setError(error, StoreError::readError(path, StoreError::FileReadCorruptFile,
                                              QStringLiteral("its version cannot be read")));
        return false;
    }
    if (version == CurrentDocumentVersion) {
        if (!Document::readFromURL(path, typeName, error))
            return false;
        offerReset = m_interaction->isOptionKeyDown();
    } else if (version > CurrentDocumentVersion) {
        m_interaction->runAlert({QStringLiteral("Unable to open document"),
                                 QStringLiteral("The document was previously saved with a version of Wrenfold that is "
                                                "not compatible with this release."),
                                 {}});
        setError(error, userCancelled());
        return false;
    } else {
        // A store that will not upgrade fails the open with its reason, the file untouched.
        Error failed;
        if (!m_interaction->runUpgradeAssistant(path, persistentStoreTypeForFileType(typeName), *managedObjectContext(),
                                                &failed)) {
            setError(error, failed ? failed : userCancelled());
            return false;
        }
    }

    m_cachedLibrary = nullptr;
    const qsizetype libraries =
        managedObjectContext()->executeFetch(FetchRequest(AccountingLibrary::EntityName)).size();
    if (libraries != 1) {
        setError(error, StoreError::readError(path, StoreError::FileReadCorruptFile,
                                              QStringLiteral("the document is damaged: it holds %1 accounting "
                                                             "libraries instead of one")
                                                  .arg(libraries)));
        return false;
    }

    // A protected document stays locked unless the password it was unlocked with, the one its file had when this
    // document last read or wrote it (a revert after a password change), or the keychain copy passes.
    m_locked = false;
    if (!documentPassword().isEmpty() && !isDocumentPassword(m_unlockingPassword)) {
        if (isDocumentPassword(m_filePassword))
            m_unlockingPassword = m_filePassword;
        else if (const QString copy = keychain().password(); isDocumentPassword(copy))
            m_unlockingPassword = copy;
        else
            m_locked = true;
    }
    noteFilePassword();

    if (offerReset) {
        // The settings reset waits for the password: a locked document changes nothing.
        if (m_locked)
            m_offerResetOnUnlock = true;
        else if (m_interaction->confirmResetSettings(*this))
            resetUserDefaults();
    }

    const qint64 applicationVersion = DocumentFiles::applicationVersionAtURL(path);
    {
        // The repairs of an older file are the document's own edit, not a step the user could undo.
        const UndoManager::Paused paused(undoManager());
        fixCADCurrencyAccountsForDocumentVersion(applicationVersion);
        fixInvestmentGainsForDocumentVersion(applicationVersion);
        fixReportsForDocumentVersion(applicationVersion);
    }
    const FixUps fixUps =
        fixUpsForApplicationVersion(applicationVersion, UserDefaults::standard().boolForKey(DebugReloadReportsKey));
    if (version < CurrentDocumentVersion || fixUps != FixUps{})
        noteEditWithoutUndo();
    // From here on every road that changes the books (imports, pastes, drops, scripts, the register) meets
    // the context's refusal while the password is not given.
    refuseChangesWhileLocked();
    return true;
}

AccountingDocument::FixUps AccountingDocument::fixUpsForApplicationVersion(qint64 applicationVersion,
                                                                           bool debugReloadReports) {
    return {applicationVersion < 30, applicationVersion <= 34, applicationVersion <= 35 || debugReloadReports};
}

void AccountingDocument::fixCADCurrencyAccountsForDocumentVersion(qint64 applicationVersion) {
    if (!fixUpsForApplicationVersion(applicationVersion, false).currencies)
        return;
    AccountingLibrary* library = accountingLibrary();
    Ledger* ledger = library->generalLedger();
    Currency* home = library->homeCurrency();
    if (!ledger)
        return;
    if (home)
        ledger->setPrimitiveValueForKey(objectValue(home), QStringLiteral("baseCurrency"));
    Currency* base = ledger->baseCurrency();
    for (LedgerAccount* account : ledger->accounts()) {
        const FourCharCode type = account->type();
        if ((type == AccountType::Income || type == AccountType::Expense) && account->currency() != base)
            account->setPrimitiveValueForKey(objectValue(base), QStringLiteral("currency"));
    }
}

void AccountingDocument::fixInvestmentGainsForDocumentVersion(qint64 applicationVersion) {
    if (!fixUpsForApplicationVersion(applicationVersion, false).investments)
        return;
    const QString entity = QStringLiteral("InvestmentTransaction");
    if (!managedObjectContext()->model().entity(entity))
        return;
    try {
        for (ManagedObject* leg : managedObjectContext()->executeFetch(FetchRequest(entity)))
            CapitalGainsManager::sharedCapitalGainsManager().invalidateCapitalGainsObject(leg);
    } catch (const Exception& e) {
        log::warning(QStringLiteral("Unable to queue investment transactions: %1").arg(e.reason()));
    }
}

void AccountingDocument::fixReportsForDocumentVersion(qint64 applicationVersion) {
    if (!fixUpsForApplicationVersion(applicationVersion, UserDefaults::standard().boolForKey(DebugReloadReportsKey))
             .reports)
        return;
    AccountingLibrary* library = accountingLibrary();
    const QString key = QStringLiteral("reportTemplates");
    if (!library->entity()->relationship(key))
        return;
    for (ManagedObject* report : library->objectsForKey(key))
        managedObjectContext()->deleteObject(report);
    loadDefaultReports();
    managedObjectContext()->processPendingChanges();
}

void AccountingDocument::stampVersions() {
    ObjectContext& context = *managedObjectContext();
    StoreMetadata metadata = context.metadata();
    metadata.insert(MetadataKey::DocumentVersion, qulonglong(CurrentDocumentVersion));
    metadata.insert(MetadataKey::ApplicationVersion, qulonglong(CurrentApplicationVersion));
    context.setMetadata(metadata);
    documentIdentifier();
}

bool AccountingDocument::writeToURL(const QString& path, const QString& typeName, SaveOperation operation,
                                    const QString& originalContentsURL, Error* error) {
    if (m_locked) {
        setError(error, StoreError::writeError(path, StoreError::FileWriteUnknown,
                                               QStringLiteral("the document is locked until its password is given")));
        return false;
    }
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();

    SaveOperation op = operation;
    QString original = originalContentsURL;
    QString backup;
    if (!original.isEmpty() && DocumentFiles::documentVersionAtURL(original) < CurrentDocumentVersion) {
        if (op == SaveOperation::Save) {
            // An older file is kept as a backup, and the upgraded book is written afresh in its place. The older
            // file stays at its path until the new one, written beside it, replaces it whole: whenever the save
            // stops, the path holds a whole book. So the backup is a second name made first, never a move.
            if (QFileInfo::exists(original)) {
                const QString candidate = DocumentFiles::uniqueBackupPathForURL(original);
                QString reason;
                if (!DocumentFiles::makeBackup(original, candidate, &reason)) {
                    setError(error, StoreError::writeError(path, StoreError::FileWriteUnknown,
                                                           QStringLiteral("the backup \"%1\" of the older file could "
                                                                          "not be made: %2")
                                                               .arg(QFileInfo(candidate).fileName(), reason)));
                    return false;
                }
                backup = candidate;
            }
            op = SaveOperation::SaveAs;
            original.clear();
        } else if (op == SaveOperation::SaveAs) {
            original.clear();
        }
    }

    // The stamps travel in the same write, also when nothing else changed.
    stampVersions();
    const double started = Clock::current().now();
    const bool written = writeContents(path, typeName, op, original, error);
    const double elapsed = Clock::current().now() - started;

    // A failed write left the older file in its place: a second name for it there is no use. (A copy stays, as
    // does a backup whose file is no longer the one at the path.)
    if (!written && !backup.isEmpty()) {
        const std::optional<FileStamp> kept = StoreFile::stampOf(backup);
        const std::optional<FileStamp> current = StoreFile::stampOf(originalContentsURL);
        if (kept && current && kept->isSameFile(*current))
            QFile::remove(backup);
    }
    if (written && operation != SaveOperation::SaveTo)
        noteFilePassword();
    if (written) {
        DocumentFiles::setFileCodes(path);
        if (!typeName.contains(QLatin1String("XML")) && operation != SaveOperation::SaveTo)
            RecentDocuments::setLastDocumentURL(path);
        if (operation != SaveOperation::SaveTo)
            RecentDocuments::noteDocument(path);
    }
    if (persistentStoreTypeForFileType(typeName) != StoreKind::SQLite && elapsed > SlowSaveSeconds)
        m_interaction->showTip(
            QStringLiteral("Optimizing the time it takes to save a document"),
            QStringLiteral("For documents with thousands of transactions, you can save your document more efficiently "
                           "by choosing \"Save As\" from the File menu and selecting the \"Wrenfold SQL Document\" "
                           "file format option."),
            QStringLiteral("FasterSaveTimeWithSQLFormat"));
    if (operation == SaveOperation::AutoSave || m_isAutoSaving)
        return written;
    if (written && UserDefaults::standard().boolForKey(RemoteBackupOnSaveKey) && !m_remoteBackupPending)
        scheduleRemoteBackup();
    return written;
}

bool AccountingDocument::keepBackupFile() const { return !m_isAutoSaving && Document::keepBackupFile(); }

void AccountingDocument::noteFilePassword() {
    m_filePassword.fill(QLatin1Char('\0'));
    m_filePassword = m_locked || documentPassword().isEmpty() ? QString() : m_unlockingPassword;
}

bool AccountingDocument::revertToContentsOfURL(const QString& path, const QString& typeName, Error* error) {
    if (!Document::revertToContentsOfURL(path, typeName, error)) {
        m_cachedLibrary = nullptr;
        return false;
    }
    updateMenus();
    return true;
}

void AccountingDocument::close() {
    if (isClosed())
        return;
    updateMenus();
    m_autoSaveTimer.reset();
    m_calendarEventTimer.reset();
    Document::close();
}

} // namespace wf
