/*
 * Exercises the life of an accounting document on real files in a temporary directory: new books,
 * the road an open takes by the version stamps, saves and their backups, reverts, save conflicts,
 * scripting look-ups and error presentation. The usual path writes a file, by a real save or with
 * chosen metadata, opens it again and then checks the document, the calls it made on a scripted
 * user interaction, or the stamps and bytes on disk. User defaults, the backup function and the
 * store's fault injector are shared by the whole process, so whatever a test changes there has to
 * be put back before the next one runs.
 */
#include "document/AccountingDocument.h"
#include "document/DocumentFiles.h"
#include "document/RecentDocuments.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarDateRange.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/StoreError.h"
#include "support/DocumentFakes.h"
#include "support/EventLoop.h"
#include "support/LocalTime.h"
#include "support/TestClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// GoogleTest builds a new fixture for each test, so files and recorded calls do not carry over
// from one to the next. The process-wide settings do carry over, which is why TearDown exists.
class AccountingDocumentTest : public ::testing::Test {
protected:
    // As the first member it is destroyed last, and the directory goes with it. The documents are
    // locals of the test bodies, so they are gone before their files are.
    QTemporaryDir dir;
    // Documents get its address, so it has to outlive them; as a fixture member it does. Its calls
    // pile up through a test, and a test that cares just about later ones clears the list first.
    ScriptedInteraction ui;
    Installed<SecretStore, FakeSecretStore> keychain;

    // Runs also when an ASSERT has left the test body early, so a failing test does not hand its
    // settings to the next. Writing an empty value under a key is how the tests unset it.
    void TearDown() override {
        for (const QString& key : {AccountingDocument::DebugReloadReportsKey, RecentDocuments::LastDocumentURLKey,
                                   RecentDocuments::RecentDocumentsKey, Document::KeepsBackupFileKey})
            UserDefaults::standard().setObject({}, key);
        // With an empty function the document code makes its backups in its own way again, which
        // the tests of older files count on.
        DocumentFiles::setBackupFunction({});
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A saved current document.
    QString savedDocument(const QString& name, const QString& type = Document::BinaryTypeName) {
        // The document lives just as long as this helper, so whatever a test opens from the
        // returned path comes from the file and not from objects still in memory.
        auto document = AccountingDocument::makeUntitled(type, &ui);
        Error error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
        // functions that return void.
        EXPECT_TRUE(document->saveToURL(path(name), type, SaveOperation::SaveAs, &error))
            << error.localizedDescription().toStdString();
        return path(name);
    }
    // A file written with the given metadata, as earlier releases did.
    QString olderDocument(const QString& name, const StoreMetadata& metadata) {
        // The contents are those of a new document of today; the metadata alone makes the file
        // look older. An empty map leaves the file without a document version and without an
        // application version. Writing to a name already in use puts the older file back in its
        // place.
        auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
        EXPECT_TRUE(writeWithMetadata(*document, path(name), StoreKind::Binary, metadata));
        return path(name);
    }
};

// Looks at the new document in two stages: first its books, which are there before any window is
// made, then the calls and the batch mode as the setup assistant opens and closes.
TEST_F(AccountingDocumentTest, NewDocumentHasItsDefaultContentsAndShowsTheSetupAssistant) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    AccountingLibrary* library = document->accountingLibrary();
    // ASSERT and not EXPECT, since the next line takes the first element and an empty list has
    // none.
    ASSERT_EQ(library->currencies().size(), 1);
    Currency* cad = library->currencies().first();
    EXPECT_EQ(cad->currencyCode(), "CAD");
    EXPECT_EQ(cad->name(), "Canadian dollar");
    EXPECT_EQ(library->homeCurrency(), cad);
    // The general ledger and journal are made at once, so reads that never create find them.
    ASSERT_EQ(library->ledgers().size(), 1);
    ASSERT_NE(library->findGeneralLedger(), nullptr);
    EXPECT_EQ(library->findGeneralLedger()->baseCurrency(), cad);
    EXPECT_EQ(library->journals().size(), 1);
    ASSERT_NE(library->findGeneralJournal(), nullptr);
    EXPECT_EQ(library->findGeneralJournal()->name(), "General Journal");
    EXPECT_TRUE(document->showsSetupWindow());
    const QList<ManagedObject*> budgets = library->objectsForKey("budgets");
    ASSERT_EQ(budgets.size(), 1);
    EXPECT_EQ(budgets.first()->valueForKey("name").toString(), "My Budget");
    EXPECT_EQ(library->objectsForKey("dateRanges").size(), 9);
    QStringList reports;
    for (ManagedObject* report : library->objectsForKey("reportTemplates"))
        reports << report->valueForKey("identifier").toString();
    // Sorted before comparing, so the test holds the library to the set of four reports and not to
    // the order in which it returns them.
    reports.sort();
    EXPECT_EQ(reports, (QStringList{"BalanceSheet", "IncomeAndExpense", "NetWorth", "TransactionsByAccount"}));

    int menus = 0;
    QObject::connect(document.get(), &AccountingDocument::menusNeedUpdate, [&] { ++menus; });
    document->makeWindowControllers();
    // The whole list is compared, so a main window opened this early would fail here too: "main"
    // would be a third entry.
    EXPECT_EQ(ui.calls, (QStringList{"hideSplash", "setup"}));
    // Batch mode stays on while the assistant is open and is off again once it closes, even when
    // it closes early.
    EXPECT_TRUE(document->batchMode());
    // Closing the assistant early opens no main window; on its last page it does.
    document->handleSetupWindowWillClose(false);
    EXPECT_FALSE(ui.calls.contains("main"));
    EXPECT_FALSE(document->batchMode());
    // The same document is told a second time that the assistant closed, now from its last page.
    // The list is not cleared in between, so the check above, that "main" was absent, is what
    // makes its presence here mean something.
    document->handleSetupWindowWillClose(true);
    EXPECT_TRUE(ui.calls.contains("main"));
    // At least one, because the test fixes that the menus are told and not how often.
    EXPECT_GE(menus, 1);
}

// The setting is written before the document is made, because the home currency is settled while
// the new books are built. A code the list does not have, such as XTS, ends in the same Canadian
// dollar as no setting at all.
TEST_F(AccountingDocumentTest, NewDocumentsHomeCurrencyIsTheUsersWhenTheListHasIt) {
    const struct {
        QString code; // the user's currency; empty: none set (the tests' C locale has none)
        QString name, symbol;
        int places;
    } cases[] = {
        {"EUR", "Euro", "€", 2},
        {"JPY", "Japanese yen", "¥", 0},
        {"XTS", "Canadian dollar", "$", 2}, // not in the list
        {"", "Canadian dollar", "$", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // The empty case stores an invalid QVariant and not an empty string, which leaves the
        // setting unset, just as the fixture's TearDown does with its keys.
        UserDefaults::standard().setObject(c.code.isEmpty() ? QVariant() : QVariant(c.code),
                                           AccountingDocument::InternationalCurrencyKey);
        auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
        AccountingLibrary* library = document->accountingLibrary();
        // One currency in every case: with EUR set, the euro takes the place of the Canadian
        // dollar and is not added beside it.
        ASSERT_EQ(library->currencies().size(), 1);
        Currency* home = library->homeCurrency();
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->name(), c.name);
        EXPECT_EQ(home->currencySymbol(), c.symbol);
        EXPECT_EQ(home->decimalPlaces(), c.places);
        EXPECT_EQ(home->exchangeRate(), 1.0);
        EXPECT_EQ(library->findGeneralLedger()->baseCurrency(), home);
    }
    // TearDown does not cover this key, so it is cleared here. A currency left behind would change
    // the home currency of the new documents in later tests.
    UserDefaults::standard().setObject({}, AccountingDocument::InternationalCurrencyKey);
}

// The edited mark counts the undo manager's steps, from the state of the file: settings and other changes made
// without undo are no edit, and the new books are no step Undo could take away.
TEST_F(AccountingDocumentTest, EditedMarkCountsStepsFromTheSavedState) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    UndoManager* undo = document->undoManager();
    // Collects each change of the mark in order. The list is compared as a whole further down,
    // which also catches a signal sent when the mark did not change.
    QList<bool> told;
    QObject::connect(document.get(), &Document::documentEditedChanged, [&](bool edited) { told << edited; });
    // A few turns of the event loop let changes that are still open in this turn settle, so an
    // edit mark that came late would be seen by the checks below.
    runTurns(2);
    EXPECT_FALSE(document->isDocumentEdited()) << "a new document holds no edit";
    EXPECT_FALSE(undo->canUndo()) << "Undo never takes away the new books";

    // The step is open while the guard lives and is closed when the lambda returns, so the mark
    // can be checked right after a call, without running the event loop.
    auto rename = [&](const QString& name) {
        UndoManager::Step step(undo, "Rename");
        document->accountingLibrary()->generalJournal()->setName(name);
    };
    {
        // The braces end the pause before the event loop runs and before the first rename, which
        // has to be recorded as a step.
        const UndoManager::Paused paused(undo);
        ManagedObjectUserDefaults::setUserDefaultsValue(document->accountingLibrary(), "200", "BrowserWidth",
                                                        "AccountingLibraryWindow");
    }
    runTurns(2);
    EXPECT_FALSE(document->isDocumentEdited()) << "a setting written without undo";
    rename("Daybook");
    EXPECT_TRUE(document->isDocumentEdited());
    Error error;
    ASSERT_TRUE(document->saveToURL(path("Mark.ledger"), Document::BinaryTypeName, SaveOperation::SaveAs, &error));
    EXPECT_FALSE(document->isDocumentEdited());
    { UndoManager::Step nothing(undo, "Nothing"); }
    EXPECT_FALSE(document->isDocumentEdited()) << "a step that left the saved books as they were";
    // Counted in steps: the file was saved at one step, undo goes back to none, and redo returns
    // to one. The second rename makes two and its undo one again, so the mark goes out whenever
    // the count is back at one.
    undo->undo();
    EXPECT_TRUE(document->isDocumentEdited()) << "undone past the save";
    undo->redo();
    EXPECT_FALSE(document->isDocumentEdited()) << "redone back to the saved state";
    rename("Cash book");
    undo->undo();
    EXPECT_FALSE(document->isDocumentEdited()) << "undone back to the saved state";
    // Six changes: rename, save, undo, redo, rename, undo. The empty step in between is missing
    // from the list because it left the mark as it was.
    EXPECT_EQ(told, (QList<bool>{true, false, true, false, true, false}));

    // An edit still open in this turn counts for whoever asks (closing, saving all).
    document->accountingLibrary()->generalJournal()->setName("Open");
    EXPECT_TRUE(document->isDocumentEdited());
    runTurns(2);
    EXPECT_TRUE(document->isDocumentEdited());

    ASSERT_TRUE(document->saveDocument(&error));
    rename("Before revert");
    ASSERT_TRUE(document->revertToContentsOfURL(document->fileURL(), document->fileType(), &error));
    EXPECT_FALSE(document->isDocumentEdited()) << "reverted";
    // Asked for through the document again and not through the pointer taken at the start, because
    // the revert reads into a new context and the steps that count from here on are that one's.
    EXPECT_FALSE(document->undoManager()->canUndo());
    {
        UndoManager::Step step(document->undoManager(), "Rename");
        document->accountingLibrary()->generalJournal()->setName("After revert");
    }
    EXPECT_TRUE(document->isDocumentEdited()) << "the new context's steps count";
}

// The files differ in nothing but the version stamp. An absent version and 2 go through the
// upgrade, 3 opens straight away and 4 is refused with an alert. The text "3" is an error although
// its digits would fit: the stamp has to be a number, and text is not converted.
TEST_F(AccountingDocumentTest, DocumentVersionDecidesTheOpenRoad) {
    struct Case {
        const char* name;
        QVariant version; // invalid: absent
        bool upgrades;
        bool opens;
        int errorCode;
    } cases[] = {
        {"absent", QVariant(), true, true, 0},
        {"two", QVariant(qulonglong(2)), true, true, 0},
        {"three", QVariant(qulonglong(3)), false, true, 0},
        {"four", QVariant(qulonglong(4)), false, false, -128},
        {"text", QVariant(QStringLiteral("3")), false, false, 259},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreMetadata metadata;
        // For the absent case the key is left out altogether, which differs from writing it with
        // an invalid value.
        if (c.version.isValid())
            metadata.insert(MetadataKey::DocumentVersion, c.version);
        const QString file = olderDocument(QString::fromLatin1(c.name) + ".ledger", metadata);
        // The cases share one list of calls. Without this, the upgrade of "two" would still be
        // there when "three" checks that none took place.
        ui.calls.clear();
        ui.upgrade = copyingUpgrade;
        // New for each case, so that the expected code 0 of a file that opens is not spoiled by
        // the error of the case before.
        Error error;
        auto document = AccountingDocument::open(file, &error, &ui);
        EXPECT_EQ(document != nullptr, c.opens);
        EXPECT_EQ(ui.calls.contains("upgrade"), c.upgrades);
        EXPECT_EQ(error.code, c.errorCode);
        if (c.errorCode == -128)
            EXPECT_TRUE(ui.calls.contains("alert:Unable to open document"));
    }
}

// A file that cannot be read has to stay apart from one that is merely old. Both lack a usable
// version, but only the old one may be handed to the upgrade.
TEST_F(AccountingDocumentTest, DamagedFilesFailWithReadErrorsNeverTheUpgradeRoad) {
    QFile garbage(path("garbage.ledger"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a store at all");
    // Closing writes the buffered bytes out, so the reads that follow see the whole text.
    garbage.close();
    // The answer -1 means the version could not be read. If garbage were reported like a file
    // without a stamp, opening it would take the upgrade road.
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(garbage.fileName()), -1);
    Error error;
    EXPECT_EQ(AccountingDocument::open(garbage.fileName(), &error, &ui), nullptr);
    EXPECT_FALSE(ui.calls.contains("upgrade"));
    // The same code as for a version stamp of the wrong type: both count as a file that cannot be
    // read.
    EXPECT_EQ(error.code, 259);

    // A file gone after its version was read.
    const QString gone = savedDocument("gone.ledger");
    ui.upgrade = [&](const QString& p, StoreKind k, ObjectContext& c) { return copyingUpgrade(p, k, c); };
    QFile::remove(gone);
    EXPECT_EQ(AccountingDocument::open(gone, &error, &ui), nullptr);
    EXPECT_TRUE(error);
}

// A new document already has its library, so one more insert makes two. The version stamp is the
// current one, so the file passes the version check and is refused for the number of its libraries
// alone.
TEST_F(AccountingDocumentTest, NotExactlyOneLibraryIsADamagedDocument) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    document->managedObjectContext()->insert(AccountingLibrary::EntityName);
    ASSERT_TRUE(writeWithMetadata(*document, path("two.ledger"), StoreKind::Binary,
                                  {{MetadataKey::DocumentVersion, qulonglong(3)}}));
    Error error;
    EXPECT_EQ(AccountingDocument::open(path("two.ledger"), &error, &ui), nullptr);
    EXPECT_TRUE(error.localizedDescription().contains("damaged"));
}

// The cases stand on both sides of each limit. The first flag is set up to version 29, the second
// up to 34 and the third up to 35, so 30, 35 and 36 are the versions at which one drops out. The
// debug setting brings back the third flag alone, even at 40, where no flag is set otherwise.
TEST_F(AccountingDocumentTest, ApplicationVersionChoosesTheFixUps) {
    using F = AccountingDocument::FixUps;
    struct Case {
        qint64 version;
        bool debugReload;
        F expected;
    } cases[] = {
        {28, false, {true, true, true}},    {29, false, {true, true, true}},   {30, false, {false, true, true}},
        {34, false, {false, true, true}},   {35, false, {false, false, true}}, {36, false, {false, false, false}},
        {40, false, {false, false, false}}, {40, true, {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(AccountingDocument::fixUpsForApplicationVersion(c.version, c.debugReload), c.expected);
    }
    // A file without an application version counts as 28, which is below all the limits, so it
    // gets all three fix-ups.
    EXPECT_EQ(DocumentFiles::applicationVersionAtURL(olderDocument("unstamped.ledger", {})), 28);
}

// The same books, with an income account in US dollars under a ledger whose base is the Canadian
// dollar, are written three times and differ only in the application version. Opened as version 29
// the account moves to CAD; as 30 and as 36 it keeps USD. The limit is the one at which the first
// fix-up flag drops out.
TEST_F(AccountingDocumentTest, UnstampedApplicationVersionMovesIncomeAccountsToTheBaseCurrency) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    ObjectContext& context = *document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    auto* usd = context.insert<Currency>(Currency::EntityName);
    usd->setCurrencyCode("USD");
    library->addCurrenciesObject(usd);
    auto* income = context.insert<LedgerAccount>(LedgerAccount::EntityName);
    income->setName("Salary");
    income->setType(AccountType::Income);
    income->setCurrency(usd);
    library->generalLedger()->addAccountsObject(income);
    // The document stays in memory and is written again in each round, so a fix-up made while
    // opening one file cannot reach the next: it changes the opened copy.
    for (qint64 version : {29, 30, 36}) {
        const QString file = path(QStringLiteral("v%1.ledger").arg(version));
        ASSERT_TRUE(writeWithMetadata(
            *document, file, StoreKind::Binary,
            {{MetadataKey::DocumentVersion, qulonglong(3)}, {MetadataKey::ApplicationVersion, qulonglong(version)}}));
        Error error;
        auto opened = AccountingDocument::open(file, &error, &ui);
        ASSERT_TRUE(opened) << error.localizedDescription().toStdString();
        const QList<LedgerAccount*> accounts = opened->accountingLibrary()->generalLedger()->accounts();
        ASSERT_EQ(accounts.size(), 1);
        EXPECT_EQ(accounts.first()->currency()->currencyCode(), version < 30 ? "CAD" : "USD");
        // Up to version 35 the report templates are read anew on opening, which edits the document.
        EXPECT_FALSE(opened->isDocumentEdited() && version > 35);
    }
}

// Saves an upgraded document onto the file it came from. The old file has to survive unchanged
// under a backup name while the original name gets the new version.
TEST_F(AccountingDocumentTest, OlderFileSavedInPlaceIsMovedAsideOnceWritten) {
    const QString file = olderDocument("Books.ledger", {{MetadataKey::DocumentVersion, qulonglong(2)}});
    // Read before the document is opened, because after the save this path holds the new file.
    const QByteArray oldBytes = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ui.upgrade = copyingUpgrade;
    Error error;
    auto document = AccountingDocument::open(file, &error, &ui);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(file), 3);
    QFile backup(path("Books Backup.ledger"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // Comparing the bytes shows that the backup is the old file itself and not the same books
    // written out again. The version 2 read from it below says the same of its stamp.
    EXPECT_EQ(backup.readAll(), oldBytes);
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(backup.fileName()), 2);

    // The backup name is taken: the next is Backup2.
    olderDocument("Books.ledger", {{MetadataKey::DocumentVersion, qulonglong(2)}});
    // The older file has been written over the saved one, so this open goes through the upgrade
    // again and its save needs a backup once more.
    auto again = AccountingDocument::open(file, &error, &ui);
    ASSERT_TRUE(again && again->saveDocument(&error));
    EXPECT_TRUE(QFileInfo::exists(path("Books Backup2.ledger")));
    // With "Books Backup" and "Books Backup2" both taken, the next free name ends in 3. The first
    // backup has no number, so the counting starts at 2.
    EXPECT_EQ(DocumentFiles::uniqueBackupPathForURL(file), path("Books Backup3.ledger"));
}

// Saving under another name leaves the older file where it is, so there is nothing to move aside.
// It keeps version 2, while the new file, here also of another store type, is stamped with 3.
TEST_F(AccountingDocumentTest, SaveAsOfAnOlderDocumentMakesNoBackup) {
    const QString file = olderDocument("Old.ledger", {{MetadataKey::DocumentVersion, qulonglong(2)}});
    ui.upgrade = copyingUpgrade;
    Error error;
    auto document = AccountingDocument::open(file, &error, &ui);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->saveToURL(path("New.ledgersql"), Document::SQLTypeName, SaveOperation::SaveAs, &error));
    EXPECT_FALSE(QFileInfo::exists(path("Old Backup.ledger")));
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(file), 2);
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(path("New.ledgersql")), 3);
}

// Saves one document three times in a row: first the backup fails, then the write after it, and at
// last both succeed. The old file still has version 2 after each failure, so every attempt starts
// from the same state on disk.
TEST_F(AccountingDocumentTest, FailedBackupStopsTheSaveAndChangesNothing) {
    const QString file = olderDocument("Keep.ledger", {{MetadataKey::DocumentVersion, qulonglong(2)}});
    ui.upgrade = copyingUpgrade;
    Error error;
    auto document = AccountingDocument::open(file, &error, &ui);
    ASSERT_TRUE(document);
    // Takes the place of the real backup step. Returning false reports the failure, and the text
    // put into the reason has to reach the user together with the name of the backup file.
    DocumentFiles::setBackupFunction([](const QString&, const QString&, QString* reason) {
        *reason = QStringLiteral("No space left on device");
        return false;
    });
    EXPECT_FALSE(document->saveDocument(&error));
    EXPECT_TRUE(error.localizedDescription().contains("Keep Backup.ledger"));
    EXPECT_TRUE(error.localizedDescription().contains("No space left on device"));
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(file), 2);
    EXPECT_FALSE(QFileInfo::exists(path("Keep Backup.ledger")));

    // A write that fails after the backup leaves the older file where it was, and no backup beside it.
    DocumentFiles::setBackupFunction({});
    // Returning true makes the store's write fail. The injector works on the whole process, so it
    // is removed right after the one save it is meant for.
    PersistentStore::setFaultInjector([](const QString&) { return true; });
    EXPECT_FALSE(document->saveDocument(&error));
    PersistentStore::setFaultInjector({});
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(file), 2);
    EXPECT_FALSE(QFileInfo::exists(path("Keep Backup.ledger")));

    // Where the file system has no links, the backup is a whole copy; the save then goes through.
    DocumentFiles::setBackupFunction(
        [](const QString& from, const QString& to, QString*) { return QFile::copy(from, to); });
    ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(file), 3);
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(path("Keep Backup.ledger")), 2);
}

// Each file type begins with a file that has a document version but neither an application version
// nor an identifier. Whatever else the metadata holds after the save was therefore put there by
// that save.
TEST_F(AccountingDocumentTest, EverySaveStampsTheVersionsAndNotesTheLastDocument) {
    for (const QString& type : {Document::BinaryTypeName, Document::SQLTypeName, Document::XMLTypeName}) {
        SCOPED_TRACE(type.toStdString());
        // Emptied in each round, so a path found afterwards comes from this round's save. The XML
        // round needs it most: an XML file is not noted as the last document, and the path of the
        // SQL round would hide that.
        UserDefaults::standard().setObject({}, RecentDocuments::LastDocumentURLKey);
        const StoreKind kind = Document::persistentStoreTypeForFileType(type);
        const QString file = path("Stamped." + Document::extensionForStoreKind(kind));
        // An unchanged current document written without stamps gets them on its next save.
        auto fresh = AccountingDocument::makeUntitled(type);
        ASSERT_TRUE(writeWithMetadata(*fresh, file, kind, {{MetadataKey::DocumentVersion, qulonglong(3)}}));
        Error error;
        auto document = AccountingDocument::open(file, &error, &ui);
        ASSERT_TRUE(document);
        // Without an application version its report templates are read anew on opening, which edits it.
        EXPECT_TRUE(document->isDocumentEdited());
        ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
        const StoreMetadata metadata = *DocumentFiles::readMetadata(file, nullptr);
        EXPECT_EQ(metadata.value(MetadataKey::DocumentVersion).toLongLong(), 3);
        EXPECT_EQ(metadata.value(MetadataKey::ApplicationVersion).toLongLong(), 40);
        EXPECT_FALSE(metadata.value(AccountingDocument::DocumentIdentifierKey).toString().isEmpty());
        const QString last = UserDefaults::standard().stringForKey(RecentDocuments::LastDocumentURLKey);
        EXPECT_EQ(last, kind == StoreKind::XML ? QString() : file);
    }
}

// The file kept beside holds the book as it was before the save, and the saved file the edit, whichever way the
// store writes (a new file renamed into place, or SQLite writing into its own), also at the second save.
TEST_F(AccountingDocumentTest, KeepsTheOldFileBesideWhenAsked) {
    // Switched on before the first document is saved and left on for all three store kinds;
    // TearDown clears it again.
    UserDefaults::standard().setObject(true, Document::KeepsBackupFileKey);
    for (StoreKind kind : {StoreKind::Binary, StoreKind::SQLite, StoreKind::XML}) {
        SCOPED_TRACE(int(kind));
        const QString extension = Document::extensionForStoreKind(kind);
        const QString file = savedDocument("Kept." + extension, Document::fileTypeForStoreKind(kind));
        const QString kept = path("Kept~." + extension);
        // Opens the file in a document of its own, so the name comes from the disk and not from
        // the document under test. If the open fails, the error text is returned instead, and the
        // failed comparison then shows the reason.
        const auto journalName = [&](const QString& at) {
            Error error;
            auto reopened = AccountingDocument::open(at, &error, &ui);
            return reopened ? reopened->accountingLibrary()->generalJournal()->name() : error.localizedDescription();
        };
        Error error;
        auto document = AccountingDocument::open(file, &error, &ui);
        ASSERT_TRUE(document) << error.localizedDescription().toStdString();
        const QString original = document->accountingLibrary()->generalJournal()->name();
        // The kept file stays one save behind. After the first save the file says "First" and the
        // kept one has the original name; after the second they say "Second" and "First". The
        // second round shows that an existing kept file is replaced.
        for (const QString& name : {QStringLiteral("First"), QStringLiteral("Second")}) {
            const QString before = document->accountingLibrary()->generalJournal()->name();
            {
                UndoManager::Step step(document->undoManager(), "Rename");
                document->accountingLibrary()->generalJournal()->setName(name);
            }
            ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
            EXPECT_EQ(journalName(kept), before);
            EXPECT_EQ(journalName(file), name);
        }
        // Guards the test itself: if the journal were called "First" from the start, the first
        // rename would change nothing and the two files could not be told apart.
        EXPECT_NE(original, "First");
    }
}

// Both types are made equally slow, so the format alone decides whether the tip is shown.
TEST_F(AccountingDocumentTest, SlowBinarySavesShowTheTip) {
    TestClock clock;
    for (const QString& type : {Document::BinaryTypeName, Document::SQLTypeName}) {
        auto document = AccountingDocument::makeUntitled(type, &ui);
        // The list is shared by both rounds, and the tip shown for the binary file must not be
        // found when the SQL one is checked.
        ui.calls.clear();
        // Used here as a hook into the write and not to break it: it moves the test clock on by
        // six seconds and returns false, which lets the write go on. The save seems slow without
        // the test having to wait.
        PersistentStore::setFaultInjector([&](const QString&) {
            clock.advance(6.0);
            return false;
        });
        Error error;
        const QString file =
            path("Slow." + Document::extensionForStoreKind(Document::persistentStoreTypeForFileType(type)));
        EXPECT_TRUE(document->saveToURL(file, type, SaveOperation::SaveAs, &error));
        PersistentStore::setFaultInjector({});
        EXPECT_EQ(ui.calls.contains("tip:FasterSaveTimeWithSQLFormat"), type == Document::BinaryTypeName);
    }
}

// The setting is put on the library object before the save, so it belongs to the books. Opening
// with the option key down and the offer accepted has to hand back a library without it.
TEST_F(AccountingDocumentTest, ResettingSettingsIsOfferedWithOptionAndKeepsThePassword) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    AccountingLibrary* library = document->accountingLibrary();
    ManagedObjectUserDefaults::setUserDefaultsValue(library, QStringLiteral("wide"), "Columns", "Window");
    Error error;
    ASSERT_TRUE(document->saveToURL(path("Reset.ledger"), Document::BinaryTypeName, SaveOperation::SaveAs, &error));

    // Set after the file was written by a document made without this interaction, so the key and
    // the answer concern just the open below.
    ui.optionKeyDown = true;
    ui.resetAnswer = true;
    auto opened = AccountingDocument::open(path("Reset.ledger"), &error, &ui);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(ui.calls.contains("offerReset"));
    EXPECT_FALSE(
        ManagedObjectUserDefaults::userDefaultsValueForKey(opened->accountingLibrary(), "Columns", "Window").isValid());
}

TEST_F(AccountingDocumentTest, RevertReadsIntoAFreshContextAndReloadsTheWindows) {
    const QString file = savedDocument("Revert.ledger");
    Error error;
    auto document = AccountingDocument::open(file, &error, &ui);
    ASSERT_TRUE(document);
    // Needed while the revert runs, to see whether the old objects are still there. Afterwards the
    // pointer is only compared: the old context need not exist any more, so nothing may be called
    // through it.
    ObjectContext* before = document->managedObjectContext();
    document->accountingLibrary()->generalJournal()->setName("Changed");
    int menus = 0;
    QObject::connect(document.get(), &AccountingDocument::menusNeedUpdate, [&] { ++menus; });
    // The windows are told once, while the objects they let go of are still there.
    QStringList told;
    // The second argument ties the observation to this document, given as its Document base, so a
    // revert of another document would not be counted.
    const NotificationObservation reverted(
        Document::DidRevertNotification, static_cast<const Document*>(document.get()), [&](const Notification&) {
            // Put together inside the handler, because both facts matter at that moment: the
            // document already shows the new journal name, and the old context still has its
            // objects. A second notification would add a second entry and fail the comparison
            // below.
            told << document->accountingLibrary()->generalJournal()->name() +
                        (before->registeredObjectCount() > 0 ? " beside the old objects" : "");
        });
    ASSERT_TRUE(document->revertToContentsOfURL(file, Document::BinaryTypeName, &error));
    EXPECT_NE(document->managedObjectContext(), before);
    EXPECT_EQ(document->accountingLibrary()->managedObjectContext(), document->managedObjectContext());
    EXPECT_EQ(document->accountingLibrary()->generalJournal()->name(), "General Journal");
    EXPECT_EQ(told, QStringList{"General Journal beside the old objects"});
    EXPECT_GE(menus, 1);
    EXPECT_FALSE(document->isDocumentEdited());
}

// Another copy of the program saved the file since this one opened it: the save is refused and presented as the
// file changed by another program, with Save Anyway, Revert and Cancel.
TEST_F(AccountingDocumentTest, FileChangedByAnotherCopyOffersSaveAnywayRevertOrCancel) {
    for (const QString& type : {Document::BinaryTypeName, Document::SQLTypeName, Document::XMLTypeName}) {
        SCOPED_TRACE(type.toStdString());
        const QString file = savedDocument("Shared " + type, type);
        Error error;
        // Both documents read the file in the same state, so the save of either one makes the
        // other's reading out of date.
        auto mine = AccountingDocument::open(file, &error, &ui);
        auto theirs = AccountingDocument::open(file, &error, &ui);
        ASSERT_TRUE(mine && theirs);
        auto journalName = [&](AccountingDocument& d) { return d.accountingLibrary()->generalJournal()->name(); };
        // Opens the file once more at each call and so reports what a third reader would find. An
        // empty string stands for a file that did not open.
        auto nameOnDisk = [&] {
            auto reopened = AccountingDocument::open(file, nullptr, &ui);
            return reopened ? journalName(*reopened) : QString();
        };
        mine->accountingLibrary()->generalJournal()->setName("Mine");
        ASSERT_TRUE(mine->saveDocument(&error)) << error.localizedDescription().toStdString();
        theirs->accountingLibrary()->generalJournal()->setName("Theirs");
        ASSERT_FALSE(theirs->saveDocument(&error));
        ASSERT_EQ(error.code, StoreError::FileChangedSinceRead);

        // The refusal is turned into an error that carries the choices and names this document as
        // the one to carry them out. That is why the answer comes back to attemptRecoveryFromError
        // on the same document.
        const Error shown = theirs->willPresentError(error);
        EXPECT_TRUE(shown.localizedDescription().contains(QDir::toNativeSeparators(file)));
        EXPECT_TRUE(shown.localizedDescription().contains("changed by another program"));
        EXPECT_EQ(shown.userInfo.value(ErrorKey::LocalizedRecoveryOptions).toStringList(),
                  (QStringList{"Save Anyway", "Revert", "Cancel"}));
        EXPECT_EQ(shown.userInfo.value(ErrorKey::RecoveryAttempter).value<QObject*>(), theirs.get());

        // Cancel counts as not recovered, hence false, and touches neither side: the edit stays in
        // memory and "Mine" in the file.
        EXPECT_FALSE(theirs->attemptRecoveryFromError(shown, AccountingDocument::ChangedFileCancel));
        EXPECT_TRUE(theirs->isDocumentEdited());
        EXPECT_EQ(nameOnDisk(), "Mine");

        int told = 0;
        const NotificationObservation reverted(Document::DidRevertNotification,
                                               static_cast<const Document*>(theirs.get()),
                                               [&](const Notification&) { ++told; });
        // Besides dropping the edit, this reads the file anew, so the document is level with the
        // disk again. The next refusal can come only from a save made after this point.
        EXPECT_TRUE(theirs->attemptRecoveryFromError(shown, AccountingDocument::ChangedFileRevert));
        EXPECT_EQ(journalName(*theirs), "Mine");
        EXPECT_FALSE(theirs->isDocumentEdited());
        EXPECT_EQ(told, 1);

        // Both change it again, the first saves; Save Anyway puts the second one's book in the file, whole.
        theirs->accountingLibrary()->generalJournal()->setName("Theirs");
        mine->accountingLibrary()->generalJournal()->setName("Mine again");
        ASSERT_TRUE(mine->saveDocument(&error));
        ASSERT_FALSE(theirs->saveDocument(&error));
        // The second refusal has its own error, so it is prepared for presentation again. Recovery
        // returns true once the file is written, and "Theirs" then stands where "Mine again" was.
        EXPECT_TRUE(theirs->attemptRecoveryFromError(theirs->willPresentError(error),
                                                     AccountingDocument::ChangedFileSaveAnyway));
        EXPECT_FALSE(theirs->isDocumentEdited());
        EXPECT_EQ(nameOnDisk(), "Theirs");
        // The forced save is in turn a change the first document has not read, so now that one is
        // refused. Save Anyway overrides a single save and does not switch the check off.
        mine->accountingLibrary()->generalJournal()->setName("Mine, stale");
        EXPECT_FALSE(mine->saveDocument(&error));
        EXPECT_EQ(error.code, StoreError::FileChangedSinceRead);
    }
}

// The characters * and ? must be taken as they are. Read as patterns, "A*" would also match
// "Apples", and "A?ples" would find it where nothing may be found.
TEST_F(AccountingDocumentTest, LookUpsCompareLiterally) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    ObjectContext& context = *document->managedObjectContext();
    for (const char* name : {"A*", "Apples", "a*"}) {
        auto* account = context.insert<LedgerAccount>(LedgerAccount::EntityName);
        account->setName(QString::fromLatin1(name));
        document->accountingLibrary()->generalLedger()->addAccountsObject(account);
    }
    // Either "A*" or "a*" may come back, which is why the name is put in lower case before it is
    // compared. "Apples" would still fail.
    ManagedObject* found = document->fetchObjectWithValue(QStringLiteral("A*"), "name", LedgerAccount::EntityName);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->valueForKey("name").toString().toLower(), "a*");
    EXPECT_EQ(document->fetchObjectWithValue(QStringLiteral("A?ples"), "name", LedgerAccount::EntityName), nullptr);
    EXPECT_EQ(document->objectsForRelation("accounts").size(), 3);
    EXPECT_EQ(document->objectsForRelation("currencies").size(), 1);
    EXPECT_EQ(document->objectsForRelation("journals").size(), document->accountingLibrary()->journals().size());
    EXPECT_TRUE(document->objectsForRelation("budgets").isEmpty()); // no relation of that name
}

// Elements are addressed by a key and a position. A key without a controller, such as
// reportTemplates, yields null, and asking twice for one that has it yields the same controller.
TEST_F(AccountingDocumentTest, ElementsByKeyInObjectIdOrder) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    ASSERT_TRUE(document->scriptingArrayControllerForKey("calendars"));
    EXPECT_EQ(document->scriptingArrayControllerForKey("calendars"),
              document->scriptingArrayControllerForKey("calendars"));
    EXPECT_EQ(document->scriptingArrayControllerForKey("reportTemplates"), nullptr);
    // A new document already holds its home currency at position 0, so these two get 1 and 2, and
    // position 3 lies past the end and gives null.
    ManagedObject* first = document->insertNewValue("Currency", "currencies");
    ManagedObject* second = document->insertNewValue("Currency", "currencies");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(document->insertNewValue("Journal", "currencies"), nullptr) << "only the key's own entity";
    EXPECT_EQ(document->valueAtIndex(1, "currencies"), first);
    EXPECT_EQ(document->indexSpecifier(second, "currencies"), 2);
    EXPECT_EQ(document->valueAtIndex(3, "currencies"), nullptr);
    // Once position 1 is removed the later currency moves up from 2 to 1, so a position kept from
    // before no longer fits. The removed object is marked as deleted but can still be asked about
    // it.
    ASSERT_TRUE(document->removeValueAtIndex(1, "currencies"));
    EXPECT_TRUE(first->isDeleted());
    EXPECT_EQ(document->indexSpecifier(second, "currencies"), 1);
    ManagedObject* calendar = document->accountingLibrary()->objectsForKey("calendars").first();
    EXPECT_EQ(document->indexSpecifier(calendar, "calendars"), 0);
}

// A template read from the file is not marked as inserted, while one made during the open is,
// because it has not been saved yet; that tells reloaded reports from stored ones. The number
// stays at four in both rounds, so reloading replaces the old set and does not add to it. Version
// 35 is the last to be reloaded.
TEST_F(AccountingDocumentTest, OlderReleasesGetTheirReportsReloaded) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    for (qint64 version : {35, 36}) {
        const QString file = path(QStringLiteral("Reports%1.ledger").arg(version));
        ASSERT_TRUE(writeWithMetadata(
            *document, file, StoreKind::Binary,
            {{MetadataKey::DocumentVersion, qulonglong(3)}, {MetadataKey::ApplicationVersion, qulonglong(version)}}));
        Error error;
        auto opened = AccountingDocument::open(file, &error, &ui);
        ASSERT_TRUE(opened);
        const QList<ManagedObject*> reports = opened->accountingLibrary()->objectsForKey("reportTemplates");
        EXPECT_EQ(reports.size(), 4);
        const bool reloaded =
            std::all_of(reports.begin(), reports.end(), [](ManagedObject* r) { return r->isInserted(); });
        EXPECT_EQ(reloaded, version == 35);
    }
}

// The timer's handler is called directly, so no time has to pass. The first document is edited but
// has no file, and the second has both, which is what an auto-save needs.
TEST_F(AccountingDocumentTest, AutoSaveSavesOnlyEditedDocumentsWithAFile) {
    auto untitled = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    {
        UndoManager::Step step(untitled->undoManager(), "Rename");
        untitled->accountingLibrary()->generalJournal()->setName("Edited");
    }
    untitled->handleAutoSaveTimer();
    EXPECT_TRUE(untitled->isDocumentEdited()) << "never saved: nowhere to save it";
    const QString file = savedDocument("Auto.ledger");
    // Switched on so that the missing "Auto~.ledger" further down says something about the
    // auto-save. With the setting off, no save would be expected to leave that file.
    UserDefaults::standard().setObject(true, Document::KeepsBackupFileKey);
    Error error;
    auto document = AccountingDocument::open(file, &error, &ui);
    ASSERT_TRUE(document);
    // Changed outside any explicit step and in the same turn as the auto-save, which has to notice
    // the edit all the same.
    document->accountingLibrary()->generalJournal()->setName("Edited");
    document->handleAutoSaveTimer();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(QFileInfo::exists(path("Auto~.ledger"))) << "an auto-save keeps no backup file";
    auto reopened = AccountingDocument::open(file, &error, &ui);
    EXPECT_EQ(reopened->accountingLibrary()->generalJournal()->name(), "Edited");
}

TEST_F(AccountingDocumentTest, SavingCommitsOpenEditorsButAutoSaveLeavesThemAlone) {
    const QString file = savedDocument("Editors.ledger");
    Error error;
    auto document = AccountingDocument::open(file, &error, &ui);
    ASSERT_TRUE(document);
    Journal* journal = document->accountingLibrary()->generalJournal();
    QString typed = "Typed";
    bool readable = true;
    int commits = 0;
    // Plays the part of a cell being typed in. A save calls it to bring the text into the books:
    // true means the text was taken over, false that it could not be read. The returned token is
    // what removes the editor again.
    const int token = document->addEditor([&] {
        ++commits;
        if (readable)
            journal->setName(typed);
        return readable;
    });
    EXPECT_TRUE(document->hasOpenEditors());
    // An edit made outside the open editor gives the auto-save something to write. Without it,
    // zero commits could just mean that there was nothing to save.
    journal->setUserDescription("changed");
    document->handleAutoSaveTimer();
    EXPECT_EQ(commits, 0) << "an autosave never pulls text out of the cell being typed in";

    // An editor whose text cannot be read stops the save and the file stays as it was.
    readable = false;
    // Taken after the auto-save above, which may have written the file itself, so a later time
    // could come only from the save that has to be refused.
    const QDateTime written = QFileInfo(file).lastModified();
    EXPECT_FALSE(document->saveDocument(&error));
    EXPECT_TRUE(error.localizedDescription().contains("not saved"));
    EXPECT_EQ(QFileInfo(file).lastModified(), written);

    readable = true;
    ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
    document->removeEditor(token);
    EXPECT_FALSE(document->hasOpenEditors());
    // One commit for the refused save and one for the save that went through; the auto-save asked
    // for none.
    EXPECT_EQ(commits, 2);
    auto reopened = AccountingDocument::open(file, &error, &ui);
    EXPECT_EQ(reopened->accountingLibrary()->generalJournal()->name(), "Typed");
}

// Looks at both ends: the account is marked as deleted in its context, and the ledger's list no
// longer holds it.
TEST_F(AccountingDocumentTest, ResetDataDeletesEveryAccount) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto* account = document->managedObjectContext()->insert<LedgerAccount>(LedgerAccount::EntityName);
    document->accountingLibrary()->generalLedger()->addAccountsObject(account);
    document->resetData();
    EXPECT_TRUE(account->isDeleted());
    EXPECT_TRUE(document->accountingLibrary()->generalLedger()->accounts().isEmpty());
}

// Needs neither a document nor an interaction, so it is a plain TEST with its own directory and
// does not use the fixture.
TEST(DocumentFilesTest, ValidDocumentURLs) {
    QTemporaryDir dir;
    // Makes the folders on the way as well, for names such as ".Trash/Books.ledger". The single
    // byte is no readable store, so the paths accepted below are accepted without their contents
    // being a valid document.
    auto touch = [&](const QString& name) {
        const QString p = dir.filePath(name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return p;
    };
    // Without an extension the type code has to speak for the file. Not every file system keeps
    // such a code, so the table asks whether it can be read back and expects a valid path only if
    // it can.
    const QString bare = touch("NoExtension");
    DocumentFiles::setFileTypeCode(bare, fourCC("WrfS"));
    // The codes written by setFileCodes, which gets nothing but the path, do not make a file
    // without an extension a valid document.
    const QString written = touch("Written");
    DocumentFiles::setFileCodes(written);
    const QString unreadable = touch("Locked.ledger");
    QFile(unreadable).setPermissions({});
    // The extension has to match in letter case too, so "Books.LEDGER" is refused. The two trash
    // folders are refused by their names in the path, although they lie inside the test's own
    // directory.
    struct Case {
        QString path;
        bool valid;
    } cases[] = {
        {touch("Books.ledger"), true},
        {touch("Books.ledgersql"), true},
        {touch("Books.ledgerxml"), true},
        {touch("Books.LEDGER"), false},
        {touch("Books.txt"), false},
        {touch(".Trash/Books.ledger"), false},
        {touch(".Trash-1000/files/Books.ledger"), false},
        {bare, DocumentFiles::fileTypeCode(bare) == fourCC("WrfS")},
        {written, false},
        {dir.filePath("Missing.ledger"), false},
        {QStringLiteral("http://example.com/Books.ledger"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(DocumentFiles::isValidDocumentURL(c.path), c.valid);
    }
    // The desktop's trash.
    const QString trash = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                              .filePath("Trash/files/Books.ledger");
    QDir().mkpath(QFileInfo(trash).path());
    QFile t(trash);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    EXPECT_FALSE(DocumentFiles::isValidDocumentURL(trash));
    // This file lies outside the temporary directory, so it is not cleaned up with it and has to
    // be removed here.
    QFile::remove(trash);
    // A user with full rights can read the file even with all its permissions taken away. The
    // check is made only where the file really cannot be read.
    if (QFileInfo(unreadable).isReadable() == false)
        EXPECT_FALSE(DocumentFiles::isValidDocumentURL(unreadable));
}

} // namespace

// The table marks out which errors get the button: in the Cocoa domain codes 1024, 1560 and 1570
// do, while 1023 and 2048 pass unchanged. So does 1560 in another domain, which shows that the
// code alone is not enough.
TEST_F(AccountingDocumentTest, ValidationErrorsArePresentedWithShowDetails) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    const Error one = Error::withDescription(ErrorDomain::Cocoa, 1570, "Name is required.");
    // Holds two detailed errors, which is where the 2 in the expected description comes from. The
    // entry "Other" has no part in the presentation and is there to show that unrelated details
    // are kept.
    const Error two(
        ErrorDomain::Cocoa, 1560,
        {{ErrorKey::DetailedErrors, QVariantList{QVariant::fromValue(one), QVariant::fromValue(one)}}, {"Other", 7}});
    const struct {
        const char* name;
        Error error;
        QString description; // empty: passes unchanged
    } cases[] = {
        {"several at once", two, "2 validation errors have occurred"},
        {"one", one, "Name is required."},
        {"first validation code", Error(ErrorDomain::Cocoa, 1024), "The operation couldn't be completed."},
        {"below", Error::withDescription(ErrorDomain::Cocoa, 1023, "x"), {}},
        {"above", Error::withDescription(ErrorDomain::Cocoa, 2048, "x"), {}},
        {"another domain", Error::withDescription(ErrorDomain::AccountingValidation, 1560, "x"), {}},
    };
    for (const auto& c : cases) {
        const Error shown = document->willPresentError(c.error);
        if (c.description.isEmpty()) {
            EXPECT_EQ(shown, c.error) << c.name;
            continue;
        }
        EXPECT_EQ(shown.domain, c.error.domain) << c.name;
        EXPECT_EQ(shown.code, c.error.code) << c.name;
        EXPECT_TRUE(shown.localizedDescription().startsWith(c.description)) << c.name;
        EXPECT_EQ(shown.userInfo.value(ErrorKey::LocalizedRecoveryOptions).toStringList(), QStringList{"Show Details"});
        EXPECT_EQ(shown.userInfo.value(ErrorKey::RecoveryAttempter).value<QObject*>(), document.get());
        // Every entry of the original error has to be found again in the one shown. The
        // description is left out because it may have been reworded, as it is for the error that
        // holds several.
        for (auto it = c.error.userInfo.begin(); it != c.error.userInfo.end(); ++it)
            if (it.key() != ErrorKey::LocalizedDescription)
                EXPECT_EQ(shown.userInfo.value(it.key()), it.value()) << c.name << " keeps " << it.key().toStdString();
    }
    ui.errorFinder.clear();
    // The number is the position of the button. Show Details is the only one, at 0, so 1 opens
    // nothing. Showing the details repairs nothing, hence false for 0 as well, but the finder then
    // receives the error with all its details.
    EXPECT_FALSE(document->attemptRecoveryFromError(two, 1));
    EXPECT_TRUE(ui.errorFinder.isEmpty());
    EXPECT_FALSE(document->attemptRecoveryFromError(two, 0)) << "never recovered";
    ASSERT_EQ(ui.errorFinder.size(), 1);
    EXPECT_EQ(ui.errorFinder[0], two);
}

// The named ranges of a new document, each as the interval it covers on a fixed day (Wednesday 17 March
// 2027, 10:30), in the order the menus list them.
TEST_F(AccountingDocumentTest, NewDocumentsNamedRangesCoverTheirIntervalsOnAFixedDay) {
    // Zone and clock are fixed before the document is made and stay so for the whole test. The
    // ranges come out the same whether their days are worked out at creation or when they are
    // asked for.
    const ScopedTimeZone zone("UTC");
    const TestClock clock(local(2027, 3, 17, 10, 30));
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    QList<CalendarDateRange*> ranges;
    for (ManagedObject* object : document->accountingLibrary()->objectsForKey("dateRanges"))
        ranges << static_cast<CalendarDateRange*>(object);
    // The position in the menus is stored with each range, so the ranges are put in that order
    // here and the test does not depend on how the library returns them.
    std::sort(ranges.begin(), ranges.end(), [](CalendarDateRange* a, CalendarDateRange* b) {
        return a->sortedIndex().toInt() < b->sortedIndex().toInt();
    });
    // Times are written to the second, to show that a range runs to 23:59:59 of its last day. Past
    // 30 Days counts today: 13 days from 16 to 28 February and 17 in March make 30. Past Two Weeks
    // is the seven days before today and the seven that begin with it, the 10th to the 23rd.
    QStringList seen;
    for (CalendarDateRange* range : ranges)
        seen << QStringLiteral("%1: %2 to %3")
                    .arg(range->title(), range->startDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         range->endDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // A week counts from the day itself.
    EXPECT_EQ(seen, (QStringList{"Today: 2027-03-17 00:00:00 to 2027-03-17 23:59:59",
                                 "Yesterday: 2027-03-16 00:00:00 to 2027-03-16 23:59:59",
                                 "This Week: 2027-03-17 00:00:00 to 2027-03-23 23:59:59",
                                 "This Month: 2027-03-01 00:00:00 to 2027-03-31 23:59:59",
                                 "This Year: 2027-01-01 00:00:00 to 2027-12-31 23:59:59",
                                 "Past Two Weeks: 2027-03-10 00:00:00 to 2027-03-23 23:59:59",
                                 "Past 30 Days: 2027-02-16 00:00:00 to 2027-03-17 23:59:59",
                                 "Past Two Months: 2027-02-01 00:00:00 to 2027-03-31 23:59:59",
                                 "Last Year: 2026-01-01 00:00:00 to 2026-12-31 23:59:59"}));
}
