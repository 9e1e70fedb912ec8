/*
 * Checks how a document password is stored, checked and enforced. A password is kept as a salted
 * digest in the document and may have a copy in the keychain, which opens the document without
 * asking. Otherwise the document opens locked, and until unlock gets the right password it holds
 * back its main window, due events, saving and changes to the books. The fixture supplies a
 * temporary folder, a scripted user and a fake secret store; most tests save a document, open it
 * again from the file and compare what is possible before and after unlocking.
 */
#include "document/AccountingDocument.h"
#include "document/CalendarEventSource.h"
#include "document/DocumentPassword.h"
#include "document/DocumentScripting.h"
#include "foundation/RelationalPasteboard.h"
#include "model/AccountingLibrary.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/Exception.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/DocumentFakes.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// The same word in two Unicode forms: four code units with a single accented letter, or five with
// a plain e followed by a combining accent. Keyboards and files may deliver either, so a plain
// comparison of the two would refuse a correct password.
const QString Composed = QStringLiteral("caf\u00e9");
const QString Decomposed = QStringLiteral("cafe\u0301");

TEST(DocumentPasswordTest, DigestsAreSaltedAndAcceptComposedAndDecomposedForms) {
    const QString first = DocumentPassword::digest(Composed);
    const QString second = DocumentPassword::digest(Composed);
    EXPECT_TRUE(DocumentPassword::isDigest(first));
    // The same password gives two different digests because of the salt, so digests can't be
    // compared with each other; a password has to go through verify.
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains(Composed));
    EXPECT_TRUE(DocumentPassword::verify(Decomposed, first));
    EXPECT_TRUE(DocumentPassword::verify(Composed, second));
    EXPECT_FALSE(DocumentPassword::verify(QStringLiteral("cafe"), first));
    EXPECT_FALSE(DocumentPassword::verify(QString(), first));
    // Older documents hold the password itself.
    EXPECT_TRUE(DocumentPassword::verify(Decomposed, Composed));
    // A plain stored password must match in full, and an empty stored password accepts nothing,
    // not even an empty entry.
    EXPECT_FALSE(DocumentPassword::verify(QStringLiteral("caf"), Composed));
    EXPECT_FALSE(DocumentPassword::verify(QString(), QString()));
}

// Events that fall due once, for watching what a locked document enters.
class CountingEvents : public CalendarEventSource {
public:
    ManagedObject* event = nullptr;
    int entered = 0;
    QList<ManagedObject*> calendarEvents() override { return {event}; }
    // The date is long past, so the event is due at once. After the first entry an invalid date
    // ends it, which keeps the document from entering the same event again.
    QDateTime date(ManagedObject*) override { return entered ? QDateTime() : QDateTime(QDate(2000, 1, 1), QTime()); }
    int iterations(ManagedObject*) override { return 1; }
    bool enterOccurrence(ManagedObject*) override {
        ++entered;
        return true;
    }
    void advance(ManagedObject*) override {}
    void deleteEvent(ManagedObject*) override {}
};

class DocumentPasswordFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedInteraction ui;
    // Takes the place of the secret store while a test runs, so the tests can count, clear and
    // remove items without a real keychain.
    Installed<SecretStore, FakeSecretStore> keychain;

    // Opens with the scripted user, so that windows and questions are recorded in ui. A failure is
    // reported with its reason but still returns null, which the callers do not expect.
    std::unique_ptr<AccountingDocument> reopen(const QString& file) {
        Error error;
        auto document = AccountingDocument::open(file, &error, &ui);
        EXPECT_TRUE(document) << error.localizedDescription().toStdString();
        return document;
    }
    // Saves a new document and closes it on return, so a later reopen has to work from the file
    // and the keychain. Setting the document's password and setting its keychain copy are separate
    // steps; without inKeychain the copy is set to an empty string, which leaves no item.
    QString saveNew(const QString& name, const QString& password, bool inKeychain) {
        auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
        document->setDocumentPassword(password);
        document->keychain().set(inKeychain ? password : QString());
        Error error;
        EXPECT_TRUE(document->saveToURL(dir.filePath(name), Document::BinaryTypeName, SaveOperation::SaveAs, &error));
        return dir.filePath(name);
    }
};

TEST_F(DocumentPasswordFixture, KeychainCopyOpensWithoutAskingAndEachDocumentHasItsOwnItem) {
    const QString first = saveNew("First.ledger", Composed, true);
    const QString second = saveNew("Second.ledger", QStringLiteral("other"), true);
    EXPECT_EQ(keychain->items.size(), 2);
    for (const QString& file : {first, second}) {
        auto document = reopen(file);
        EXPECT_FALSE(document->isLocked());
        document->makeWindowControllers();
        EXPECT_TRUE(ui.calls.contains("main"));
        // Cleared so that the second document has to show its own main window and can't pass on
        // the entry left by the first.
        ui.calls.clear();
    }
    // Clearing one document's password removes only its own item.
    auto document = reopen(first);
    // The password in the document and the copy in the keychain are cleared separately. The item
    // count then falls from 2 to 1, and the other document must still open unlocked.
    document->setDocumentPassword({});
    document->keychain().set({});
    EXPECT_EQ(keychain->items.size(), 1);
    EXPECT_FALSE(reopen(second)->isLocked());
}

TEST_F(DocumentPasswordFixture, WithoutAKeychainTheDocumentAlwaysAsks) {
    const QString file = saveNew("Asks.ledger", Decomposed, true);
    {
        // Installing null hands back the fake store, which is kept here and put back at the end of
        // the block, since the rest of the test and the fixture still use it.
        auto none = SecretStore::install(nullptr);
        auto document = reopen(file);
        EXPECT_TRUE(document->isLocked());
        EXPECT_TRUE(document->keychain().password().isNull());
        SecretStore::install(std::move(none));
    }
    // Now there is a store but it holds no item, which must lead to the same question as having no
    // store.
    keychain->items.clear();
    auto document = reopen(file);
    ASSERT_TRUE(document->isLocked());
    EXPECT_FALSE(document->unlock(QStringLiteral("wrong")));
    // The document was saved with the decomposed form and is opened with the composed one.
    EXPECT_TRUE(document->unlock(Composed));
    EXPECT_FALSE(document->isLocked());
    EXPECT_TRUE(keychain->items.isEmpty()) << "giving the password leaves the keychain alone";
}

TEST_F(DocumentPasswordFixture, LockedDocumentEntersListsAndSavesNothingUntilUnlocked) {
    const QString file = saveNew("Locked.ledger", QStringLiteral("secret"), false);
    auto document = reopen(file);
    ASSERT_TRUE(document->isLocked());
    auto events = std::make_unique<CountingEvents>();
    // Any managed object will do as the event; the library is simply one that the document is sure
    // to have.
    events->event = document->accountingLibrary();
    // The document takes ownership of the source below, so a plain pointer is kept for reading the
    // count afterwards.
    CountingEvents* counting = events.get();
    document->setCalendarEventSource(std::move(events));
    int menus = 0;
    QObject::connect(document.get(), &AccountingDocument::menusNeedUpdate, [&] { ++menus; });

    document->makeWindowControllers();
    EXPECT_TRUE(ui.calls.contains("password"));
    EXPECT_FALSE(ui.calls.contains("main"));
    EXPECT_EQ(document->processPendingCalendarEvents(), 0);
    EXPECT_EQ(counting->entered, 0);
    EXPECT_EQ(ui.listed, 0);
    EXPECT_EQ(menus, 1) << "the locked document empties the menus";
    Error error;
    EXPECT_FALSE(document->saveDocument(&error));
    EXPECT_TRUE(error.localizedDescription().contains("locked"));
    // On a locked document this call is ignored without an exception, unlike the edits to the
    // books, which throw.
    document->setDocumentPassword({});
    EXPECT_FALSE(document->documentPassword().isEmpty()) << "a locked document changes nothing";

    // Unlocking catches up on what was held back: the due event is entered once, the listing
    // happens once, and the menus are updated at least once more.
    ASSERT_TRUE(document->unlock(QStringLiteral("secret")));
    EXPECT_EQ(counting->entered, 1);
    EXPECT_EQ(ui.listed, 1);
    EXPECT_GE(menus, 2);
    EXPECT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
}

TEST_F(DocumentPasswordFixture, OlderPlainPasswordOpensAndBecomesADigestOnlyWhenSetAgain) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    // Written straight into the library's settings, because setDocumentPassword would store a
    // digest and not the plain text this test needs.
    ManagedObjectUserDefaults::setUserDefaultsValue(document->accountingLibrary(), Composed,
                                                    AccountingDocument::DocumentPasswordKey, {});
    Error error;
    const QString file = dir.filePath("Legacy.ledger");
    ASSERT_TRUE(document->saveToURL(file, Document::BinaryTypeName, SaveOperation::SaveAs, &error));

    auto opened = reopen(file);
    ASSERT_TRUE(opened->isLocked());
    ASSERT_TRUE(opened->unlock(Decomposed));
    EXPECT_EQ(opened->documentPassword(), Composed) << "unlocking rewrites nothing";
    opened->setDocumentPassword(QStringLiteral("newer"));
    EXPECT_TRUE(DocumentPassword::isDigest(opened->documentPassword()));
    EXPECT_FALSE(opened->documentPassword().contains("newer"));
    EXPECT_TRUE(opened->isDocumentPassword("newer"));
    // The stored value no longer shows the password, yet the document can still give the plain
    // text that unlocks it for as long as it is open.
    EXPECT_EQ(opened->unlockingPassword(), "newer");
}

TEST_F(DocumentPasswordFixture, SettingsResetWaitsForThePasswordAndKeepsIt) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    document->setDocumentPassword(QStringLiteral("pw"));
    // An ordinary setting that the reset has to remove. The password lives in the same library
    // settings, so the reset must leave that one out.
    ManagedObjectUserDefaults::setUserDefaultsValue(document->accountingLibrary(), 1, "Width", "Pane");
    Error error;
    const QString file = dir.filePath("Reset.ledger");
    ASSERT_TRUE(document->saveToURL(file, Document::BinaryTypeName, SaveOperation::SaveAs, &error));

    ui.optionKeyDown = true;
    ui.resetAnswer = true;
    auto opened = reopen(file);
    // The option key was down while opening, but a reset offered now would change a document whose
    // password has not been given.
    EXPECT_FALSE(ui.calls.contains("offerReset"));
    ASSERT_TRUE(opened->unlock("pw"));
    EXPECT_TRUE(ui.calls.contains("offerReset"));
    EXPECT_FALSE(
        ManagedObjectUserDefaults::userDefaultsValueForKey(opened->accountingLibrary(), "Width", "Pane").isValid());
    EXPECT_TRUE(opened->isDocumentPassword("pw"));
}

// Every road that changes the books meets one refusal while the document is locked: the register's edits (a
// setter), inserts and deletes (imports, drops), pastes, scripts and resetting the data. Nothing changes, and
// after the password the same edits go through.
TEST_F(DocumentPasswordFixture, ALockedDocumentRefusesEveryChange) {
    QString file;
    {
        auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
        addAccount(*document, QStringLiteral("Cash"));
        document->setDocumentPassword(QStringLiteral("secret"));
        Error error;
        file = dir.filePath("Refuses.ledger");
        ASSERT_TRUE(document->saveToURL(file, Document::BinaryTypeName, SaveOperation::SaveAs, &error));
    }
    auto document = reopen(file);
    ASSERT_TRUE(document->isLocked());
    ObjectContext& context = *document->managedObjectContext();
    // Kept for comparison, because what matters is that a refused change leaves this state as it
    // was, whether or not opening had already set it.
    const bool changedBefore = context.hasChanges();
    // Fetches afresh from the context on each call, so that a stray insert or delete would show.
    // The names are sorted because the fetch asks for no order.
    auto accounts = [&] {
        QStringList names;
        for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerAccount::EntityName)))
            names << static_cast<LedgerAccount*>(o)->name();
        names.sort();
        return names;
    };
    const QStringList before = accounts();
    ASSERT_TRUE(before.contains("Cash"));
    // The first account is just a starting value; the loop replaces it with the one named "Cash",
    // which the check above has shown to exist.
    auto* cash = static_cast<LedgerAccount*>(context.executeFetch(FetchRequest(LedgerAccount::EntityName)).first());
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerAccount::EntityName)))
        if (static_cast<LedgerAccount*>(o)->name() == "Cash")
            cash = static_cast<LedgerAccount*>(o);
    Ledger* ledger = cash->ledger();
    ASSERT_TRUE(ledger);

    const struct {
        const char* road;
        std::function<void()> change;
    } roads[] = {
        {"an edit by a setter, as the register makes", [&] { cash->setName(QStringLiteral("Stolen")); }},
        {"an edit by key", [&] { cash->setValueForKey(QStringLiteral("Stolen"), QStringLiteral("name")); }},
        {"an insert, as imports and drops make", [&] { context.insert<LedgerAccount>(LedgerAccount::EntityName); }},
        {"a delete", [&] { context.deleteObject(cash); }},
        {"a relationship", [&] { ledger->removeAccountsObject(cash); }},
        {"resetting the data", [&] { document->resetData(); }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        try {
            // Each change has to throw. If it returns, the next line records a failure, and the
            // checks after the catch show whether anything was left half done.
            r.change();
            ADD_FAILURE() << "the change went through";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.reason().contains("locked")) << e.reason().toStdString();
        }
        EXPECT_EQ(accounts(), before);
        EXPECT_FALSE(cash->isDeleted());
        EXPECT_EQ(cash->ledger(), ledger);
        EXPECT_EQ(context.hasChanges(), changedBefore);
    }

    // A paste answers the refusal as its error and inserts nothing; a script makes nothing.
    auto source = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    // The archive comes from another, unlocked document, so making it does not touch the locked
    // one.
    const QByteArray archive =
        RelationalPasteboard::archive({addAccount(*source, QStringLiteral("Pasted"))}, source->documentIdentifier());
    Error error;
    EXPECT_FALSE(RelationalPasteboard::paste(archive, context, {"LedgerAccount", "Currency", "Ledger"},
                                             document->documentIdentifier(), &error));
    EXPECT_TRUE(error.localizedDescription().contains("locked")) << error.localizedDescription().toStdString();
    DocumentScripting scripting(*document);
    EXPECT_EQ(scripting.newScriptingObjectOfClass("LedgerAccount", "accounts", {}, {}), nullptr);
    EXPECT_EQ(accounts(), before);

    ASSERT_TRUE(document->unlock(QStringLiteral("secret")));
    cash->setName(QStringLiteral("Petty cash"));
    EXPECT_EQ(cash->name(), "Petty cash");
    // The same archive with the same arguments now goes in, which shows that the earlier refusal
    // came from the lock and not from the archive.
    EXPECT_TRUE(RelationalPasteboard::paste(archive, context, {"LedgerAccount", "Currency", "Ledger"},
                                            document->documentIdentifier(), &error))
        << error.localizedDescription().toStdString();
}

} // namespace
