#include "document/AccountingDocument.h"
#include "document/CalendarEventSource.h"
#include "document/DocumentPassword.h"
#include "model/AccountingLibrary.h"
#include "model/ManagedObjectUserDefaults.h"
#include "support/DocumentFakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

const QString Composed = QStringLiteral("caf\u00e9");
const QString Decomposed = QStringLiteral("cafe\u0301");

TEST(DocumentPasswordTest, DigestsAreSaltedAndAcceptComposedAndDecomposedForms) {
    const QString first = DocumentPassword::digest(Composed);
    const QString second = DocumentPassword::digest(Composed);
    EXPECT_TRUE(DocumentPassword::isDigest(first));
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains(Composed));
    EXPECT_TRUE(DocumentPassword::verify(Decomposed, first));
    EXPECT_TRUE(DocumentPassword::verify(Composed, second));
    EXPECT_FALSE(DocumentPassword::verify(QStringLiteral("cafe"), first));
    EXPECT_FALSE(DocumentPassword::verify(QString(), first));
    // Older documents hold the password itself.
    EXPECT_TRUE(DocumentPassword::verify(Decomposed, Composed));
    EXPECT_FALSE(DocumentPassword::verify(QStringLiteral("caf"), Composed));
    EXPECT_FALSE(DocumentPassword::verify(QString(), QString()));
}

// Events that fall due once, for watching what a locked document enters.
class CountingEvents : public CalendarEventSource {
public:
    ManagedObject* event = nullptr;
    int entered = 0;
    QList<ManagedObject*> calendarEvents() override { return {event}; }
    QDateTime date(ManagedObject*) override { return entered ? QDateTime() : QDateTime(QDate(2000, 1, 1), QTime()); }
    int iterations(ManagedObject*) override { return 1; }
    void enterOccurrence(ManagedObject*) override { ++entered; }
    void advance(ManagedObject*) override {}
    void deleteEvent(ManagedObject*) override {}
};

class DocumentPasswordFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedInteraction ui;
    Installed<SecretStore, FakeSecretStore> keychain;

    std::unique_ptr<AccountingDocument> reopen(const QString& file) {
        Error error;
        auto document = AccountingDocument::open(file, &error, &ui);
        EXPECT_TRUE(document) << error.localizedDescription().toStdString();
        return document;
    }
    QString saveNew(const QString& name, const QString& password, bool inKeychain) {
        auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
        document->setDocumentPassword(password);
        document->setKeychainPassword(inKeychain ? password : QString());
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
        ui.calls.clear();
    }
    // Clearing one document's password removes only its own item.
    auto document = reopen(first);
    document->setDocumentPassword({});
    document->setKeychainPassword({});
    EXPECT_EQ(keychain->items.size(), 1);
    EXPECT_FALSE(reopen(second)->isLocked());
}

TEST_F(DocumentPasswordFixture, WithoutAKeychainTheDocumentAlwaysAsks) {
    const QString file = saveNew("Asks.ledger", Decomposed, true);
    {
        auto none = SecretStore::install(nullptr);
        auto document = reopen(file);
        EXPECT_TRUE(document->isLocked());
        EXPECT_TRUE(document->keychainPassword().isNull());
        SecretStore::install(std::move(none));
    }
    keychain->items.clear();
    auto document = reopen(file);
    ASSERT_TRUE(document->isLocked());
    EXPECT_FALSE(document->unlock(QStringLiteral("wrong")));
    EXPECT_TRUE(document->unlock(Composed));
    EXPECT_FALSE(document->isLocked());
    EXPECT_TRUE(keychain->items.isEmpty()) << "giving the password leaves the keychain alone";
}

TEST_F(DocumentPasswordFixture, LockedDocumentEntersListsAndSavesNothingUntilUnlocked) {
    const QString file = saveNew("Locked.ledger", QStringLiteral("secret"), false);
    auto document = reopen(file);
    ASSERT_TRUE(document->isLocked());
    auto events = std::make_unique<CountingEvents>();
    events->event = document->accountingLibrary();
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
    document->setDocumentPassword({});
    EXPECT_FALSE(document->documentPassword().isEmpty()) << "a locked document changes nothing";

    ASSERT_TRUE(document->unlock(QStringLiteral("secret")));
    EXPECT_EQ(counting->entered, 1);
    EXPECT_EQ(ui.listed, 1);
    EXPECT_GE(menus, 2);
    EXPECT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
}

TEST_F(DocumentPasswordFixture, OlderPlainPasswordOpensAndBecomesADigestOnlyWhenSetAgain) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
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
    EXPECT_EQ(opened->unlockingPassword(), "newer");
}

TEST_F(DocumentPasswordFixture, SettingsResetWaitsForThePasswordAndKeepsIt) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    document->setDocumentPassword(QStringLiteral("pw"));
    ManagedObjectUserDefaults::setUserDefaultsValue(document->accountingLibrary(), 1, "Width", "Pane");
    Error error;
    const QString file = dir.filePath("Reset.ledger");
    ASSERT_TRUE(document->saveToURL(file, Document::BinaryTypeName, SaveOperation::SaveAs, &error));

    ui.optionKeyDown = true;
    ui.resetAnswer = true;
    auto opened = reopen(file);
    EXPECT_FALSE(ui.calls.contains("offerReset"));
    ASSERT_TRUE(opened->unlock("pw"));
    EXPECT_TRUE(ui.calls.contains("offerReset"));
    EXPECT_FALSE(
        ManagedObjectUserDefaults::userDefaultsValueForKey(opened->accountingLibrary(), "Width", "Pane").isValid());
    EXPECT_TRUE(opened->isDocumentPassword("pw"));
}

} // namespace
