/*
 * Checks how settings kept under a domain move between the application-wide user defaults and
 * records held by a document's library. The global copy sits under one string made of domain,
 * space and name, such as "LedgerTransactionsView Columns", while the document's copy is found by
 * library, name and domain given separately. The fixture first removes the domain's global keys,
 * because the standard defaults are shared between tests while the document is made anew. The
 * tests then drive a PaneSettings and read both sides directly to see which one a call touched.
 */
#include "document/AccountingDocument.h"
#include "document/PaneSettings.h"
#include "model/AccountingLibrary.h"
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

class PaneSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        library = document->accountingLibrary();
        // The loop walks a separate list of keys, so removing entries from the defaults does not
        // disturb it.
        for (const QString& key : UserDefaults::standard().dictionaryRepresentation().keys())
            if (key.startsWith(domain))
                UserDefaults::standard().removeObject(key);
    }
    QVariant stored(const QString& key, const QString& inDomain) const {
        return ManagedObjectUserDefaults::userDefaultsValueForKey(library, key, inDomain);
    }

    const QString domain = QStringLiteral("LedgerTransactionsView");
    std::unique_ptr<AccountingDocument> document;
    // Points into what document owns, so it is good only as long as document lives.
    AccountingLibrary* library = nullptr;
};

TEST_F(PaneSettingsTest, WithoutTargetSettingsStayInTheUserDefaults) {
    // Seeds a document record with the same name but another value, so that reading "global" below
    // proves the record is not consulted while no target is set.
    ManagedObjectUserDefaults::setUserDefaultsValue(library, QStringLiteral("document"), "Columns", domain);
    PaneSettings settings(domain);
    settings.setValue(QStringLiteral("global"), "Columns");
    EXPECT_EQ(UserDefaults::standard().objectForKey(domain + " Columns").toString(), "global");
    EXPECT_EQ(settings.value("Columns").toString(), "global");
    EXPECT_FALSE(settings.savesLocally());
    settings.setSavesLocally(true); // no target: nothing changes
    EXPECT_FALSE(settings.savesLocally());

    // Without a target, choosing the document writes every value back under its own key.
    UserDefaults::standard().setObject(7, domain + " Width");
    EXPECT_TRUE(settings.saveLocally().isEmpty());
    EXPECT_EQ(UserDefaults::standard().objectForKey(domain + " Width").toInt(), 7);
    EXPECT_FALSE(stored("Width", domain).isValid());
}

TEST_F(PaneSettingsTest, NullDomainUsesBareKeys) {
    PaneSettings settings;
    settings.setValue(0.5, "PrintInfoTopMargin");
    EXPECT_EQ(UserDefaults::standard().objectForKey("PrintInfoTopMargin").toDouble(), 0.5);
    PaneSettings::registerDefault(3, "PrintInfoOrientation", QString());
    // Nothing was set for this key, so the 3 can come only from the registered default.
    EXPECT_EQ(settings.value("PrintInfoOrientation").toInt(), 3);
    // The bare key lacks the domain prefix that SetUp sweeps away, so it must be removed here or
    // it would remain for later tests.
    UserDefaults::standard().removeObject("PrintInfoTopMargin");
}

TEST_F(PaneSettingsTest, ScopeToTheDocumentCopiesTheDomainsKeysAndBackAgain) {
    PaneSettings settings(domain);
    settings.setTarget(library);
    EXPECT_FALSE(settings.savesLocally()); // no "AcceptsUserDefaults": global
    UserDefaults::standard().setObject(QStringLiteral("Payee Memo"), domain + " TransactionCompletionKeys");
    // Prefix and space with nothing after them leave an empty name, which must not become a
    // record.
    UserDefaults::standard().setObject(QStringLiteral("skipped"), domain + " ");
    UserDefaults::standard().setObject(QByteArray("raw"), domain + " Blob");
    UserDefaults::standard().setObject(QStringLiteral("other"), "LedgerView Columns");
    PaneSettings::registerDefault(12, "FontSize", domain);

    // Only the raw bytes under "Blob" earn a warning. The empty name is passed over silently, and
    // "LedgerView Columns" belongs to another domain, so neither adds to the count of 1.
    const QStringList warnings = settings.saveLocally();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith("Warning: "));
    EXPECT_TRUE(warnings.first().contains(domain + " Blob"));
    EXPECT_TRUE(settings.savesLocally());
    EXPECT_EQ(stored("TransactionCompletionKeys", domain).toString(), "Payee Memo");
    EXPECT_EQ(stored("FontSize", domain).toInt(), 12); // registered defaults are copied too
    EXPECT_FALSE(stored("", domain).isValid());
    EXPECT_FALSE(stored("Blob", domain).isValid());
    EXPECT_FALSE(stored("Columns", domain).isValid());

    // Local reads and writes now go to the document.
    settings.setValue(QStringLiteral("Memo"), "TransactionCompletionKeys");
    EXPECT_EQ(settings.value("TransactionCompletionKeys").toString(), "Memo");
    // The global value survives the local write, which is why "Payee Memo" comes back once
    // saveGlobally has run.
    EXPECT_EQ(UserDefaults::standard().objectForKey(domain + " TransactionCompletionKeys").toString(), "Payee Memo");

    // Back to all documents: every record of the domain goes, another domain's and the domain-less stay.
    ManagedObjectUserDefaults::setUserDefaultsValue(library, QStringLiteral("kept"), "Columns", "LedgerView");
    ManagedObjectUserDefaults::setUserDefaultsValue(library, QStringLiteral("secret"), "Password", QString());
    settings.saveGlobally();
    EXPECT_FALSE(settings.savesLocally());
    EXPECT_TRUE(ManagedObjectUserDefaults::defaultValuesForDomain(library, domain).isEmpty());
    EXPECT_EQ(settings.value("TransactionCompletionKeys").toString(), "Payee Memo");
    EXPECT_EQ(stored("Columns", "LedgerView").toString(), "kept");
    EXPECT_EQ(stored("Password", QString()).toString(), "secret");

    // This key belongs to another domain, so SetUp would not sweep it away.
    UserDefaults::standard().removeObject("LedgerView Columns");
}

TEST_F(PaneSettingsTest, GlobalScopeWithoutDomainDeletesNothing) {
    // A record without a domain matches the null domain of the settings below, so a deletion by
    // domain alone would take it along.
    ManagedObjectUserDefaults::setUserDefaultsValue(library, QStringLiteral("secret"), "Password", QString());
    PaneSettings settings;
    settings.setTarget(library);
    settings.saveGlobally();
    EXPECT_EQ(stored("Password", QString()).toString(), "secret");
}

} // namespace
