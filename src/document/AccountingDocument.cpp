/*
 * Runs one accounting book as a document: it creates the starting objects or reads them from a
 * file, and ties the object context to menus, windows, password locking, error recovery and
 * look-ups by key. Work goes through one cached library object; when the context is replaced, that
 * cache, the observers and the array controllers are dropped and made anew. Dialogs and windows
 * are left to the interaction object. A new document must be filled before code asks for its
 * library, which raises unless exactly one exists. Unlocking lets the context accept changes again
 * before it runs the work that waited.
 */
#include "document/AccountingDocument.h"

#include "document/CalendarEventSource.h"
#include "document/DocumentInteraction.h"
#include "document/DocumentPassword.h"
#include "document/DocumentRelation.h"
#include "document/EntityArrayController.h"
#include "document/ModelCalendarEventSource.h"
#include "document/RemoteBackup.h"
#include "document/UnmatchedUnitsNotice.h"
#include "model/AccountingLibrary.h"
#include "model/ChequeTemplate.h"
#include "model/Currency.h"
#include "model/DocumentModel.h"
#include "model/Journal.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/ManagedObjectUserDefaults.h"
#include "model/ReportTemplate.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/StoreError.h"
#include "reports/ReportTemplateReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>
#include <algorithm>

namespace wf {

namespace {

QString localized(const char* text) { return localizedString(QString::fromUtf8(text)); }

} // namespace

// Each constructed document calls this, so a default registered earlier is left alone; without the
// check every new document would put 10 back over it.
void AccountingDocument::registerDefaults() {
    UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.registeredDefaults().contains(CalendarEventsCheckIntervalKey))
        defaults.registerDefaults({{CalendarEventsCheckIntervalKey, 10}});
}

// The base class is given the model first, because observeContext() needs the context. The library
// is not asked for here: a fresh context holds none, and accountingLibrary() would raise.
AccountingDocument::AccountingDocument(QObject* parent)
    : Document(documentModel(), parent), m_interaction(&DocumentInteraction::none()) {
    registerDefaults();
    m_calendarEventSource = std::make_unique<ModelCalendarEventSource>(*this);
    observeContext();
    installAutoSaveTimer();
    installCalendarEventsTimer();
}

// The callbacks on observed objects capture this, so they are dropped here, while the members they
// use still exist.
AccountingDocument::~AccountingDocument() {
    removeAllObservedObjects();
    m_autoSaveTimer.reset();
    m_calendarEventTimer.reset();
    m_unlockingPassword.fill(QLatin1Char('\0'));
    m_filePassword.fill(QLatin1Char('\0'));
}

// Null selects the shared none() object, so m_interaction can be called throughout without a null
// check.
void AccountingDocument::setInteraction(DocumentInteraction* interaction) {
    m_interaction = interaction ? interaction : &DocumentInteraction::none();
}

// Interaction and file type are set before the contents, so code that runs during filling already
// finds them. The result holds one library and is marked to open with the setup assistant.
std::unique_ptr<AccountingDocument> AccountingDocument::makeUntitled(const QString& typeName,
                                                                     DocumentInteraction* interaction) {
    auto document = std::make_unique<AccountingDocument>();
    document->setInteraction(interaction);
    document->setFileType(typeName);
    document->fillDefaultContents();
    return document;
}

// Detection on the file itself goes before its extension: the suffix is consulted when detection
// gives Unknown, and Binary is tried when the suffix gives Unknown too. A failed read destroys the
// half-made document and returns null, with error handed to readFromFile() for the reason.
std::unique_ptr<AccountingDocument> AccountingDocument::open(const QString& path, Error* error,
                                                             DocumentInteraction* interaction) {
    auto document = std::make_unique<AccountingDocument>();
    document->setInteraction(interaction);
    StoreKind kind = PersistentStore::detect(path);
    if (kind == StoreKind::Unknown)
        kind = storeKindForExtension(QFileInfo(path).suffix());
    if (!document->readFromFile(path, fileTypeForStoreKind(kind == StoreKind::Unknown ? StoreKind::Binary : kind),
                                error))
        return nullptr;
    return document;
}

// Builds the least a book needs: one library, a home currency, a general ledger in that currency
// and a general journal, then the optional members, date ranges and reports. It expects an empty
// context, since a second library would make later look-ups raise.
void AccountingDocument::fillDefaultContents() {
    ObjectContext& context = *managedObjectContext();
    // The books a new document starts with are no step of the user's: Undo never takes them away.
    const UndoManager::Paused paused(context.undoManager());
    auto* library = context.insert<AccountingLibrary>(AccountingLibrary::EntityName);
    // Caching the library now lets the loaders called below get it from accountingLibrary()
    // without a fetch.
    m_cachedLibrary = library;

    auto* currency = context.insert<Currency>(Currency::EntityName);
    const QVariantMap home = defaultHomeCurrency();
    currency->setName(home.value(Currency::Key::name).toString());
    currency->setCurrencyCode(home.value(Currency::Key::currencyCode).toString());
    currency->setCurrencySymbol(home.value(Currency::Key::currencySymbol).toString());
    currency->setDecimalPlaces(home.value(Currency::Key::decimalPlaces).toInt());
    currency->setExchangeRate(1.0);
    currency->setIsHomeCurrency(true);
    library->addCurrenciesObject(currency);
    library->setHomeCurrency(currency);

    auto* ledger = context.insert<Ledger>(Ledger::EntityName);
    ledger->setName(localized("General Ledger"));
    ledger->setBaseCurrency(currency);
    library->addLedgersObject(ledger);
    library->setGeneralLedger(ledger);

    auto* journal = context.insert<Journal>(Journal::EntityName);
    journal->setName(localized("General Journal"));
    library->addJournalsObject(journal);
    library->setGeneralJournal(journal);

    // Budgets and calendars join the library as soon as the model has them.
    const struct {
        const char* entity;
        const char* relationship;
        const char* name;
    } members[] = {{"Budget", "budgets", "My Budget"}, {"Calendar", "calendars", "Default"}};
    // Both the entity and the library's relationship are checked first, so a model that lacks
    // either one skips that member and leaves no object without an owner.
    for (const auto& m : members) {
        const QString entity = QString::fromLatin1(m.entity);
        const QString key = QString::fromLatin1(m.relationship);
        if (!context.model().entity(entity) || !library->entity()->relationship(key))
            continue;
        ManagedObject* object = context.insert(entity);
        object->setValueForKey(localized(m.name), QStringLiteral("name"));
        library->addObjectForKey(key, object);
    }

    loadDefaultDateRanges();
    loadDefaultReports();
    // Called for its side effect: the new store gets its identifier in the metadata now, and the
    // returned text is not needed.
    documentIdentifier();
    // Pending insertions are handled while undo is still paused. Left until after the pause ends,
    // they could be recorded as a step the user can undo.
    context.processPendingChanges();
    // makeWindowControllers() reads this flag and opens the setup assistant in place of the main
    // window.
    m_showsSetupWindow = true;
}

void AccountingDocument::loadDefaultDateRanges() {
    ObjectContext& context = *managedObjectContext();
    AccountingLibrary* library = accountingLibrary();
    const QString entity = QStringLiteral("CalendarDateRange");
    const QString key = QStringLiteral("dateRanges");
    if (!context.model().entity(entity) || !library->entity()->relationship(key))
        return;
    // Offset gives the start relative to the current unit and duration the length in units. "Past
    // 30 Days" has offset -29 and duration 30, so it starts 29 days back and ends with today;
    // "Past Two Weeks" has -1 and 2, which is last week and this one. The gaps between sort
    // indexes keep the ranges in three groups.
    const struct {
        const char* title;
        int duration;
        int offset;
        FourCharCode unit;
        int sortedIndex;
    } ranges[] = {
        {"Today", 1, 0, fourCC("CUDy"), 0},
        {"Yesterday", 1, -1, fourCC("CUDy"), 1},
        {"This Week", 1, 0, fourCC("CUWk"), 10},
        {"This Month", 1, 0, fourCC("CUMn"), 11},
        {"This Year", 1, 0, fourCC("CUYr"), 12},
        {"Past Two Weeks", 2, -1, fourCC("CUWk"), 20},
        {"Past 30 Days", 30, -29, fourCC("CUDy"), 21},
        {"Past Two Months", 2, -1, fourCC("CUMn"), 22},
        {"Last Year", 1, -1, fourCC("CUYr"), 23},
    };
    for (const auto& r : ranges) {
        ManagedObject* range = context.insert(entity);
        range->setValueForKey(localized(r.title), QStringLiteral("title"));
        range->setValueForKey(r.duration, QStringLiteral("duration"));
        // A zero offset is not written, so the attribute keeps whatever default the model gives
        // it.
        if (r.offset != 0)
            range->setValueForKey(r.offset, QStringLiteral("offset"));
        range->setValueForKey(qint64(r.unit), QStringLiteral("calendarUnit"));
        range->setValueForKey(r.sortedIndex, QStringLiteral("sortedIndex"));
        library->addObjectForKey(key, range);
    }
}

// Takes the currency code from the user's setting, then from the system locale, and looks it up in
// the currency list. Canadian dollars are the answer when there is no code, the list cannot be
// opened, no row matches or the matching row is disabled, so the caller gets a usable map in each
// case.
QVariantMap AccountingDocument::defaultHomeCurrency() {
    const QVariantMap canadian{{Currency::Key::name, QStringLiteral("Canadian dollar")},
                               {Currency::Key::currencyCode, QStringLiteral("CAD")},
                               {Currency::Key::currencySymbol, QStringLiteral("$")},
                               {Currency::Key::decimalPlaces, 2}};
    QString code = UserDefaults::standard().stringForKey(InternationalCurrencyKey);
    if (code.isEmpty())
        code = QLocale::system().currencySymbol(QLocale::CurrencyIsoCode);
    QFile file(CurrencyListPath);
    if (code.isEmpty() || !file.open(QIODevice::ReadOnly))
        return canadian;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first line names the columns, so their order in the list is free. If it has no code
    // column, codeColumn is -1 and the loop below does not run.
    const QStringList keys = lines.value(0).split(QLatin1Char(','));
    const qsizetype codeColumn = keys.indexOf(Currency::Key::currencyCode);
    QVariantMap found;
    for (qsizetype i = 1; i < lines.size() && codeColumn >= 0; ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        // Rows are split at every comma, with no quoting. A row whose field count differs from the
        // header's is passed over, which also keeps the two index look-ups within range.
        if (fields.size() != keys.size() || fields[codeColumn] != code)
            continue;
        // The loop does not stop at a match, so when a code is listed twice the last row wins.
        // Clearing first keeps values of the earlier row out.
        found.clear();
        for (qsizetype k = 0; k < keys.size(); ++k)
            found.insert(keys[k], fields[k]);
        // Fields are read as text; the number of decimals is turned into an integer here, and
        // becomes 0 if the column is absent or not numeric.
        found.insert(Currency::Key::decimalPlaces, found.value(Currency::Key::decimalPlaces).toInt());
    }
    // A listed currency that is not enabled is no choice.
    if (found.isEmpty() || (found.contains(Currency::Key::enabled) && found.value(Currency::Key::enabled).toInt() == 0))
        return canadian;
    return found;
}

// Answers from the cache while the cached object is not deleted, and otherwise fetches. None and
// several are both treated as a broken book and raise, so callers use the result without a null
// check but must be ready for the exception.
AccountingLibrary* AccountingDocument::accountingLibrary() {
    if (m_cachedLibrary && !m_cachedLibrary->isDeleted())
        return m_cachedLibrary;
    const QList<ManagedObject*> found =
        managedObjectContext()->executeFetch(FetchRequest(AccountingLibrary::EntityName));
    if (found.size() != 1)
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Error: document \"%1\" should have one and only one accounting library, "
                                        "instead of %2")
                             .arg(displayName(), QString::number(found.size())));
    m_cachedLibrary = static_cast<AccountingLibrary*>(found.last());
    return m_cachedLibrary;
}

// Entering batch mode refreshes the menus first, because updateMenus() does nothing once the flag
// is set. Leaving it refreshes nothing, so a caller that wants current menus must call
// updateMenus() afterwards. Repeating the same value has no effect.
void AccountingDocument::setBatchMode(bool batch) {
    if (batch && !m_batchMode)
        updateMenus();
    m_batchMode = batch;
}

void AccountingDocument::updateMenus() {
    if (m_batchMode)
        return;
    emit menusNeedUpdate();
}

// Runs for the first context and again for each one that replaces it. Assigning the new
// observation and notice releases those tied to the context before.
void AccountingDocument::observeContext() {
    m_contextObservation = NotificationObservation(ObjectContext::ObjectsDidChangeNotification, managedObjectContext(),
                                                   [this](const Notification& n) { handleContextDidChange(n); });
    m_unmatchedUnitsNotice = std::make_unique<UnmatchedUnitsNotice>(*managedObjectContext(), m_interaction);
}

// However many objects one notification carries, the menus are rebuilt at most once, at the end.
// Changes to other kinds of object cause no rebuild here.
void AccountingDocument::handleContextDidChange(const Notification& notification) {
    // Only accounts and cheque templates are listed by name: their insertions, deletions and (for those
    // inserted while the document is open) renamings rebuild the menus.
    auto listed = [](const QVariant& value) {
        Object* object = toObject(value);
        return dynamic_cast<LedgerAccount*>(object) || dynamic_cast<ChequeTemplate*>(object)
                   ? static_cast<ManagedObject*>(object)
                   : nullptr;
    };
    const QString name = QStringLiteral("name");
    bool changed = false;
    for (const QVariant& value : notification.userInfo.value(ObjectContext::InsertedObjectsKey).toList())
        if (ManagedObject* object = listed(value)) {
            observeObject(object, name, [this] { updateMenus(); });
            changed = true;
        }
    for (const QVariant& value : notification.userInfo.value(ObjectContext::DeletedObjectsKey).toList())
        if (ManagedObject* object = listed(value)) {
            // The list of observations holds plain pointers, so an entry has to go when its object
            // is deleted.
            removeObservedObject(object, name);
            changed = true;
        }
    if (changed)
        updateMenus();
}

// Keeps one observation per object and key: a second request for the same pair is ignored together
// with its callback. The entry owns what addObserver() returns, so erasing the entry is what ends
// the observation.
void AccountingDocument::observeObject(ManagedObject* object, const QString& key, std::function<void()> changed) {
    if (!object || isObserving(object, key))
        return;
    m_observedObjects.push_back(
        {object, key, object->addObserver(key, [changed = std::move(changed)](const KeyValueChange&) { changed(); })});
}

void AccountingDocument::removeObservedObject(ManagedObject* object, const QString& key) {
    std::erase_if(m_observedObjects, [&](const ObservedObject& o) { return o.object == object && o.key == key; });
}

void AccountingDocument::removeAllObservedObjects() { m_observedObjects.clear(); }

bool AccountingDocument::isObserving(const ManagedObject* object, const QString& key) const {
    return std::any_of(m_observedObjects.begin(), m_observedObjects.end(),
                       [&](const ObservedObject& o) { return o.object == object && o.key == key; });
}

// The order matters. Everything that points into the old context is dropped first, then the new
// context is observed, and the last call fills the cache again. That call also raises at once if
// the new contents do not hold exactly one library.
void AccountingDocument::contextDidChange(ObjectContext* previous) {
    Q_UNUSED(previous);
    // The objects observed belonged to the context that went.
    removeAllObservedObjects();
    m_cachedLibrary = nullptr;
    m_scriptingArrayControllers.clear();
    observeContext();
    accountingLibrary();
}

// Chooses one of three ways to open: setup assistant, password prompt or main window. The first
// two return early, so pending calendar events are not processed until later; for a locked book
// didUnlock() does that.
void AccountingDocument::makeWindowControllers() {
    m_interaction->hideSplashWindow();
    if (m_showsSetupWindow) {
        m_interaction->showSetupAssistant(*this);
        managedObjectContext()->processPendingChanges();
        // Holds back menu rebuilds while the assistant works on the book.
        // handleSetupWindowWillClose() ends this.
        setBatchMode(true);
        return;
    }
    if (m_locked) {
        // Nothing of a locked document shows until its password is given: its menus are emptied.
        updateMenus();
        m_interaction->showPasswordVerification(*this);
        return;
    }
    m_interaction->showMainWindow(*this);
    updateMenus();
    processPendingCalendarEvents();
}

void AccountingDocument::handleSetupWindowWillClose(bool onLastPage) {
    // Pending changes are handled while batch mode is still on, so the notifications they cause do
    // not rebuild the menus one by one; a single rebuild follows below. If the assistant is closed
    // before its last page, neither the main window nor that rebuild follows.
    managedObjectContext()->processPendingChanges();
    setBatchMode(false);
    if (onLastPage) {
        m_interaction->showMainWindow(*this);
        updateMenus();
        // What fell due while the assistant stood waited for the main window.
        m_interaction->showScheduledTransactionsMessages();
    }
}

// Removes the accounts of every ledger but keeps the ledgers, journals and currencies themselves.
void AccountingDocument::resetData() {
    // A locked document's context refuses the first change; nothing is taken apart before that.
    managedObjectContext()->checkAcceptsChanges();
    QList<LedgerAccount*> accounts;
    for (Ledger* ledger : accountingLibrary()->ledgers()) {
        // The accounts are collected before the ledger is emptied, since afterwards it could no
        // longer name them. Deletion waits until all ledgers have let go, so no ledger still lists
        // an account that is being deleted.
        accounts += ledger->accounts();
        ledger->setAccounts({});
    }
    for (LedgerAccount* account : accounts)
        managedObjectContext()->deleteObject(account);
    managedObjectContext()->processPendingChanges();
}

// Works in two passes. The first goes through every entity that has the settings relationship,
// detaches each value from its owner and deletes it; the second deletes the values left over that
// no owner led to. The library's password record is spared in both.
void AccountingDocument::resetUserDefaults() {
    ObjectContext& context = *managedObjectContext();
    AccountingLibrary* library = accountingLibrary();
    const QString key = ManagedObjectUserDefaults::RelationshipKey;
    auto isPassword = [](ManagedObject* value) {
        // The password is not a user setting: resetting the settings never unprotects the books.
        return value->valueForKey(QStringLiteral("key")).toString() == DocumentPasswordKey &&
               value->valueForKey(QStringLiteral("domain")).toString().isEmpty();
    };
    QSet<ManagedObject*> kept;
    for (const EntityDescription* entity : context.model().entities()) {
        const RelationshipDescription* relationship = entity->relationship(key);
        // A relationship inherited from a parent entity is skipped here, because the fetch for the
        // parent is counted on to bring in those owners. Handling both would visit the same owners
        // twice.
        if (!relationship || (entity->parent() && entity->parent()->relationship(key)))
            continue;
        for (ManagedObject* owner : context.executeFetch(FetchRequest(entity->name())))
            for (ManagedObject* value : owner->objectsForKey(key)) {
                if (owner == library && isPassword(value)) {
                    kept.insert(value);
                    continue;
                }
                owner->removeObjectForKey(key, value);
                context.deleteObject(value);
            }
    }
    // The password test is repeated beside the kept set, so a password record that is not attached
    // to the library also survives this pass.
    for (ManagedObject* value : context.executeFetch(FetchRequest(QStringLiteral("UserDefaultsValue"))))
        if (!kept.contains(value) && !isPassword(value))
            context.deleteObject(value);
}

// --- Password ---

QString AccountingDocument::documentPassword() const {
    // Reading can fill the library cache, which is why a const method casts its constness away.
    // The result is the stored digest, not the password as typed, and is empty for an unprotected
    // book.
    auto* self = const_cast<AccountingDocument*>(this);
    return ManagedObjectUserDefaults::userDefaultsValueForKey(self->accountingLibrary(), DocumentPasswordKey, {})
        .toString();
}

// Stores a digest of the new password, or an invalid value for an empty one, which takes the
// protection off. A locked document ignores the call, so the password cannot be replaced by
// someone who has not given it.
void AccountingDocument::setDocumentPassword(const QString& password) {
    if (m_locked)
        return;
    const QVariant stored = password.isEmpty() ? QVariant() : QVariant(DocumentPassword::digest(password));
    {
        // No undo step: an Undo would change the protection unseen, and leave the unlocking password and the
        // keychain copy naming a password the book no longer has.
        const UndoManager::Paused paused(undoManager());
        ManagedObjectUserDefaults::setUserDefaultsValue(accountingLibrary(), stored, DocumentPasswordKey, {});
    }
    m_unlockingPassword = password;
    // With undo paused the change leaves no step behind, so the edit has to be noted separately
    // for the document to count as changed.
    noteEditWithoutUndo();
}

// Inserted, updated and deleted objects are all searched, because changing a setting can show up
// as any of the three. A context without changes answers false before the lists are built.
bool AccountingDocument::hasUnsavedSettings() const {
    const ObjectContext* context = managedObjectContext();
    if (!context || !context->hasChanges())
        return false;
    auto holdsSetting = [](const QList<ManagedObject*>& objects) {
        return std::any_of(objects.begin(), objects.end(),
                           [](const ManagedObject* o) { return dynamic_cast<const UserDefaultsValue*>(o); });
    };
    return holdsSetting(context->insertedObjects()) || holdsSetting(context->updatedObjects()) ||
           holdsSetting(context->deletedObjects());
}

// False for a null password and also for a book that has none stored. Callers that want to let an
// unprotected book through must test for that themselves, as unlock() does.
bool AccountingDocument::isDocumentPassword(const QString& password) const {
    if (password.isNull())
        return false;
    const QString stored = documentPassword();
    return !stored.isEmpty() && DocumentPassword::verify(password, stored);
}

// Returns the identifier in the store metadata, and makes one when it is absent or does not parse
// as a UUID. Asking can therefore change the metadata; later calls return the same text.
QString AccountingDocument::documentIdentifier() {
    ObjectContext& context = *managedObjectContext();
    QString identifier = context.metadata().value(DocumentIdentifierKey).toString();
    if (identifier.isEmpty() || QUuid::fromString(identifier).isNull()) {
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
        StoreMetadata metadata = context.metadata();
        metadata.insert(DocumentIdentifierKey, identifier);
        context.setMetadata(metadata);
    }
    return identifier;
}

// On a book that is not locked this changes nothing and just answers whether the password would
// do, which is also true when none is set. On a locked one, a wrong password returns false and
// leaves the lock as it was.
bool AccountingDocument::unlock(const QString& password) {
    if (!m_locked)
        return isDocumentPassword(password) || documentPassword().isEmpty();
    if (!isDocumentPassword(password))
        return false;
    m_unlockingPassword = password;
    // The flag is cleared before the next calls because refuseChangesWhileLocked() reads it, and
    // didUnlock() may reset settings, which the context would otherwise refuse.
    m_locked = false;
    noteFilePassword();
    refuseChangesWhileLocked();
    didUnlock();
    return true;
}

// Brings the context in line with m_locked: a reason text makes it refuse changes, and a null
// string lifts that. It must be called after each change of the flag, which has no effect on the
// context by itself.
void AccountingDocument::refuseChangesWhileLocked() {
    managedObjectContext()->setRefusesChanges(
        m_locked ? QStringLiteral("The document is locked until its password is given.") : QString());
}

// Catches up on what waited for the password: the offered reset of settings, the menus, the
// calendar events and the autosave timer. The reset flag is cleared before the question is asked,
// so the offer is made once whatever the answer.
void AccountingDocument::didUnlock() {
    if (m_offerResetOnUnlock) {
        m_offerResetOnUnlock = false;
        if (m_interaction->confirmResetSettings(*this))
            resetUserDefaults();
    }
    updateMenus();
    processPendingCalendarEvents();
    if (m_autoSaveTimer && !m_autoSaveTimer->isActive())
        m_autoSaveTimer->start();
}

// --- Errors ---

Error AccountingDocument::willPresentError(const Error& error) {
    // Handled apart from the validation errors below because it offers its own three choices. The
    // domain is compared as well as the code, since codes are only unique within one domain.
    if (error.domain == ErrorDomain::Cocoa && error.code == StoreError::FileChangedSinceRead) {
        Error replaced(error.domain, error.code, error.userInfo);
        const QString path = error.userInfo.value(ErrorKey::FilePath).toString();
        replaced.userInfo.insert(ErrorKey::LocalizedDescription,
                                 localized("The document \"%1\" could not be saved: its file \"%2\" was changed by "
                                           "another program since you opened or last saved it.")
                                     .arg(displayName(), QDir::toNativeSeparators(path)));
        replaced.userInfo.insert(ErrorKey::LocalizedRecoverySuggestion,
                                 localized("Save Anyway replaces that file with this document. Revert discards your "
                                           "changes and opens the file as it is now."));
        // Naming this document as the attempter is what brings the user's choice back to
        // attemptRecoveryFromError(). That method gets an index into the options list below, so
        // the order of the texts must match its constants.
        replaced.userInfo.insert(ErrorKey::RecoveryAttempter, QVariant::fromValue(static_cast<QObject*>(this)));
        replaced.userInfo.insert(ErrorKey::LocalizedRecoveryOptions,
                                 QStringList{localized("Save Anyway"), localized("Revert"), localized("Cancel")});
        return replaced;
    }
    // Codes 1024 to 2047 are Cocoa's range for validation errors. Errors outside it, or from
    // another domain, pass through unchanged and get no "Show Details" button.
    if (error.domain != ErrorDomain::Cocoa || error.code < 1024 || error.code > 2047)
        return error;
    // Code 1560 stands for several validation errors at once, so its text is made from the number
    // of detailed errors: with three in the list it reads "3 validation errors have occurred". A
    // single error keeps its own description.
    const QString description = error.code == 1560
                                    ? localized("%1 validation errors have occurred")
                                          .arg(error.userInfo.value(ErrorKey::DetailedErrors).toList().size())
                                    : error.localizedDescription();
    Error replaced(error.domain, error.code, error.userInfo);
    replaced.userInfo.insert(ErrorKey::LocalizedDescription, description);
    replaced.userInfo.insert(ErrorKey::RecoveryAttempter, QVariant::fromValue(static_cast<QObject*>(this)));
    replaced.userInfo.insert(ErrorKey::LocalizedRecoveryOptions, QStringList{localized("Show Details")});
    return replaced;
}

void AccountingDocument::presentError(const Error& error) { m_interaction->presentError(willPresentError(error)); }

// Receives the option picked in the dialog that willPresentError() prepared. True means the
// problem is gone: the file was replaced or the document reverted. Cancel and "Show Details" both
// return false.
bool AccountingDocument::attemptRecoveryFromError(const Error& error, int optionIndex) {
    if (error.domain == ErrorDomain::Cocoa && error.code == StoreError::FileChangedSinceRead) {
        Error failed;
        bool recovered = false;
        if (optionIndex == ChangedFileSaveAnyway) {
            recovered = saveDocumentReplacing(&failed);
        } else if (optionIndex == ChangedFileRevert) {
            recovered = revertToContentsOfURL(fileURL(), fileType(), &failed);
        } else {
            return false;
        }
        // A recovery that fails is reported through presentError() again, so if the file has
        // changed once more the user gets the same three choices anew.
        if (!recovered)
            presentError(failed);
        return recovered;
    }
    if (optionIndex == 0)
        m_interaction->showErrorFinder(*this, error);
    return false;
}

// --- Look-ups ---

QList<ManagedObject*> AccountingDocument::objectsForRelation(const QString& key) {
    // Gathers the objects a relation key stands for by walking from the library, sometimes over
    // two steps: transactions, for instance, are the journal entries of each journal. An unknown
    // key gives an empty list.
    QList<ManagedObject*> result;
    AccountingLibrary* library = accountingLibrary();
    auto membersOf = [](const QList<ManagedObject*>& owners, const QString& relationship) {
        QList<ManagedObject*> members;
        for (ManagedObject* owner : owners)
            if (owner->entity()->relationship(relationship))
                members += owner->objectsForKey(relationship);
        return members;
    };
    QList<ManagedObject*> accounts;
    for (LedgerAccount* account : library->accounts())
        accounts.append(account);
    if (key == DocumentRelation::Accounts)
        result = accounts;
    else if (key == DocumentRelation::CalendarEvents)
        result = membersOf(membersOf({library}, QStringLiteral("calendars")), QStringLiteral("calendarEvents"));
    else if (key == DocumentRelation::Currencies)
        result = membersOf({library}, QStringLiteral("currencies"));
    else if (key == DocumentRelation::Entries)
        result = membersOf(accounts, QStringLiteral("transactions"));
    else if (key == DocumentRelation::ScheduledTransactions)
        result = membersOf(accounts, QStringLiteral("scheduledTransactions"));
    else if (key == DocumentRelation::Journals)
        result = membersOf({library}, QStringLiteral("journals"));
    else if (key == DocumentRelation::Transactions)
        result = membersOf(membersOf({library}, QStringLiteral("journals")), QStringLiteral("journalEntries"));
    // A set: each object once.
    QList<ManagedObject*> unique;
    // Objects can be reached through more than one owner. The set drops repeats while the list
    // keeps the order of first appearance, and deleted objects are left out.
    QSet<ManagedObject*> seen;
    for (ManagedObject* o : result)
        if (!o->isDeleted() && !seen.contains(o)) {
            seen.insert(o);
            unique.append(o);
        }
    return unique;
}

// Finds an object by comparing one attribute without regard to case or accents, so "cafe" matches
// "Café". The value must be valid. When several match, the last one fetched is returned; null
// means no match or a fetch that raised, and in the second case the error has been presented.
ManagedObject* AccountingDocument::fetchObjectWithValue(const QVariant& value, const QString& key,
                                                        const QString& entityName) {
    WF_ASSERT(value.isValid());
    FetchRequest request(entityName);
    // The typed text is compared as it stands: no wildcards.
    request.setPredicate(Predicate::withFormat(QStringLiteral("%K ==[cd] %@"), {key, value}));
    QList<ManagedObject*> found;
    try {
        found = managedObjectContext()->executeFetch(request);
    } catch (const Exception& e) {
        presentError(Error::withDescription(ErrorDomain::Program, 0, e.reason()));
        return nullptr;
    }
    return found.isEmpty() ? nullptr : found.last();
}

// --- Element access ---

EntityArrayController* AccountingDocument::scriptingArrayControllerForKey(const QString& key) {
    // Maps each key that scripts may use to the entity behind it. A key outside this table gets no
    // controller, and the element methods below then answer null, false or -1.
    static const QHash<QString, QString> entities = {
        {DocumentRelation::Accounts, QStringLiteral("LedgerAccount")},
        {QStringLiteral("budgets"), QStringLiteral("Budget")},
        {QStringLiteral("calendars"), QStringLiteral("Calendar")},
        {DocumentRelation::CalendarEvents, QStringLiteral("CalendarEvent")},
        {DocumentRelation::Currencies, QStringLiteral("Currency")},
        {DocumentRelation::Journals, QStringLiteral("Journal")},
        {QStringLiteral("journalEntries"), QStringLiteral("JournalEntry")},
        {QStringLiteral("ledgers"), QStringLiteral("Ledger")},
        {QStringLiteral("ledgerTransactions"), QStringLiteral("LedgerTransaction")},
        {DocumentRelation::ScheduledTransactions, QStringLiteral("ScheduledTransaction")},
        {QStringLiteral("securities"), QStringLiteral("Security")},
    };
    const QString entity = entities.value(key);
    if (entity.isEmpty() || !managedObjectContext()->model().entity(entity))
        return nullptr;
    // The reference points into the map, so a controller made on first use is stored there and
    // reused. Each one works on the current context, which is why contextDidChange() clears the
    // map; returned pointers must not be kept past that.
    std::unique_ptr<EntityArrayController>& controller = m_scriptingArrayControllers[key];
    if (!controller)
        controller = std::make_unique<EntityArrayController>(*managedObjectContext(), entity);
    return controller.get();
}

ManagedObject* AccountingDocument::valueAtIndex(qsizetype index, const QString& key) {
    EntityArrayController* controller = scriptingArrayControllerForKey(key);
    return controller ? controller->objectAtIndex(index) : nullptr;
}

// Returns null for a locked document before the controller is touched, as well as for an unknown
// key. Reading through valueAtIndex() has no such check.
ManagedObject* AccountingDocument::insertNewValue(const QString& entityName, const QString& key) {
    if (m_locked)
        return nullptr;
    EntityArrayController* controller = scriptingArrayControllerForKey(key);
    return controller ? controller->insertNewObject(entityName) : nullptr;
}

bool AccountingDocument::removeValueAtIndex(qsizetype index, const QString& key) {
    if (m_locked)
        return false;
    EntityArrayController* controller = scriptingArrayControllerForKey(key);
    return controller && controller->removeObjectAtIndex(index);
}

// The position of an object among the elements of a key, or -1 when the key or the object is
// missing.
qsizetype AccountingDocument::indexSpecifier(const ManagedObject* object, const QString& key) {
    EntityArrayController* controller = scriptingArrayControllerForKey(key);
    return controller && object ? controller->indexOfObject(object) : -1;
}

// --- Report templates ---

void AccountingDocument::loadDefaultReports() {
    // Turns each built-in template into a report object of the library. One bad template is logged
    // and skipped, so the others still load and a new document can still be made.
    ObjectContext& context = *managedObjectContext();
    AccountingLibrary* library = accountingLibrary();
    const QString key = QStringLiteral("reportTemplates");
    for (const ReportTemplateReader::BuiltInTemplate& builtIn : ReportTemplateReader::builtInTemplates()) {
        // An identifier names a resource file: it never reaches outside the folder of reports.
        const QString& identifier = builtIn.identifier;
        if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')) || identifier.contains(QLatin1String("..")) ||
            identifier.contains(QChar(0))) {
            log::write(log::Level::Note, QStringLiteral("Ignoring undefined report template \"%1\"").arg(identifier));
            continue;
        }
        auto* report = context.insert<ReportTemplate>(ReportTemplate::EntityName);
        // Without an index of its own the template keeps the model's default instead of whatever
        // the unused field holds.
        if (builtIn.hasSortedIndex)
            report->setSortedIndex(builtIn.sortedIndex);
        report->setIdentifier(identifier);
        Error error;
        if (!ReportTemplateReader::loadContentsOfFile(report, builtIn.path, &error)) {
            // A template that does not read would be an empty report: it is left out, and said so.
            log::error(error.localizedDescription());
            // The report was inserted before its contents could be read, so a failure has to
            // delete it again. It joins the library after a successful read, so there is no
            // relationship to undo here.
            context.deleteObject(report);
            continue;
        }
        library->addObjectForKey(key, report);
    }
}

} // namespace wf
