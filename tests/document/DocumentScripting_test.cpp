/*
 * Checks how scripts read and change a document through DocumentScripting. Keys lead either to
 * lists of elements, such as accounts and currencies, or to values of the library, and specifiers
 * name an element by key and index. New objects are made from entity names, and values are fitted
 * to the property they are meant for before they are set. The later tests show that a locked
 * document refuses scripted changes with null or false, and that an object of another document
 * does not fit a relationship.
 */
#include "document/AccountingDocument.h"
#include "document/DocumentScripting.h"
#include "document/EntityArrayController.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentFakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

class DocumentScriptingTest : public ::testing::Test {
protected:
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    // Refers to the document above, so it has to be declared after it: members are built in this
    // order and destroyed in reverse.
    DocumentScripting scripting{*document};

    Currency* homeCurrency() { return document->accountingLibrary()->homeCurrency(); }
};

TEST_F(DocumentScriptingTest, ValuesByKeyGoToElementsOrTheLibrary) {
    const QVariantList currencies = scripting.valueForKey("currencies").toList();
    ASSERT_EQ(currencies.size(), 1);
    EXPECT_EQ(toObject(currencies.first()), homeCurrency());
    EXPECT_EQ(toObject(scripting.valueForKey("homeCurrency")), homeCurrency()) << "not an element key: the library";
    EXPECT_FALSE(scripting.valueForKey("noSuchKey").isValid());

    auto* euro = document->managedObjectContext()->insert<Currency>(Currency::EntityName);
    document->accountingLibrary()->addCurrenciesObject(euro);
    // A single relationship of the library can be set by key, while the list of currencies below
    // can't be replaced.
    ASSERT_TRUE(scripting.takeValueForKey(objectValue(euro), "homeCurrency"));
    EXPECT_EQ(homeCurrency(), euro);

    Error error;
    EXPECT_FALSE(scripting.takeValueForKey(QVariantList{}, "currencies", &error))
        << "elements are never replaced whole";
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    // Still the home currency and the euro: the refused empty list has removed neither.
    EXPECT_EQ(document->accountingLibrary()->currencies().size(), 2);
    EXPECT_FALSE(scripting.takeValueForKey(1, "noSuchKey", &error));
}

TEST_F(DocumentScriptingTest, NewObjectsOnlyOfModelEntities) {
    // The entity name decides what is made. The name passed as a property is left for a later
    // step, so the new account starts without one.
    ManagedObject* account = scripting.newScriptingObjectOfClass("LedgerAccount", "accounts", {},
                                                                 {{"name", QStringLiteral("Ignored here")}});
    ASSERT_TRUE(account);
    EXPECT_EQ(account->entity()->name(), "LedgerAccount");
    EXPECT_EQ(account->managedObjectContext(), document->managedObjectContext());
    EXPECT_TRUE(account->valueForKey("name").toString().isEmpty()) << "properties are not applied here";
    for (const char* className : {"QObject", "", "Account"})
        EXPECT_EQ(scripting.newScriptingObjectOfClass(QString::fromLatin1(className), "accounts"), nullptr)
            << className;
}

TEST_F(DocumentScriptingTest, CopiesTakeTheEntityAndFittedPropertiesOnly) {
    Currency* home = homeCurrency();
    const qsizetype before = document->accountingLibrary()->currencies().size();
    Error error;
    // Each property is fitted by itself, and one that fails does not stop the copy: the text "3"
    // becomes the number 3, while the text for the rate, a currency given as the library, and the
    // unknown key are skipped.
    ManagedObject* copy = scripting.copyScriptingValue(home, "currencies",
                                                       {{"name", QStringLiteral("Copy")},
                                                        {"decimalPlaces", QStringLiteral("3")},
                                                        {"exchangeRate", QStringLiteral("not a number")},
                                                        {"library", objectValue(home)}, // not a library
                                                        {"noSuchKey", 1}},
                                                       &error);
    ASSERT_TRUE(copy) << error.localizedDescription().toStdString();
    auto* currency = dynamic_cast<Currency*>(copy);
    ASSERT_TRUE(currency);
    EXPECT_NE(currency, home);
    EXPECT_EQ(currency->name(), "Copy");
    EXPECT_EQ(currency->decimalPlaces(), 3);
    EXPECT_EQ(currency->exchangeRate(), 0.0) << "an unfitting value is left out";
    EXPECT_TRUE(currency->currencyCode().isEmpty()) << "the value's own attributes are not copied";
    EXPECT_EQ(currency->library(), nullptr);
    // The copy exists in the context but has not been added to the library, so the count stays the
    // same.
    EXPECT_EQ(document->accountingLibrary()->currencies().size(), before);
    EXPECT_EQ(scripting.copyScriptingValue(nullptr, "currencies", {}), nullptr);
}

TEST_F(DocumentScriptingTest, ScriptedPropertiesEvaluateSpecifiersAndRefuseUnfittingValues) {
    Ledger* ledger = document->accountingLibrary()->generalLedger();
    // A ledger becomes the pair "ledgers" and 0, and evaluating that pair has to lead back to the
    // same object.
    const ObjectSpecifier ledgerSpecifier = scripting.objectSpecifierForRelationKey(ledger, "ledgers");
    EXPECT_EQ(ledgerSpecifier, (ObjectSpecifier{"ledgers", 0}));
    EXPECT_EQ(scripting.evaluate(ledgerSpecifier), ledger);

    // Starts with just a class name; setting the properties is what creates the object and fills
    // it in. Index 7 is past the end, as the new document has one currency, so that specifier is
    // left out without failing the call.
    ScriptingObject account{"LedgerAccount"};
    ASSERT_TRUE(scripting.setScriptingProperties(
        account, {{"name", QStringLiteral("Cash")},
                  {"ledger", QVariant::fromValue(ledgerSpecifier)},
                  {"currency", QVariant::fromValue(ObjectSpecifier{"currencies", 7})}})); // names nothing: left out
    auto* made = dynamic_cast<LedgerAccount*>(account.object);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "Cash");
    EXPECT_EQ(made->ledger(), ledger);
    // Setting the account's ledger also has to put the account in the ledger's own list.
    EXPECT_TRUE(ledger->accounts().contains(made));
    EXPECT_EQ(scripting.objectSpecifierForRelationKey(made, "accounts").index,
              document->scriptingArrayControllerForKey("accounts")->indexOfObject(made));

    // An object that has its entity already is left as it is.
    ASSERT_TRUE(scripting.setScriptingProperties(account, {{"name", QStringLiteral("Other")}}));
    // The second call succeeds but changes nothing, so its properties are applied just when the
    // object is first made.
    EXPECT_EQ(made->name(), "Cash");

    const qsizetype accounts = scripting.valueForKey("accounts").toList().size();
    ScriptingObject unfitting{"LedgerAccount"};
    Error error;
    // A value of the wrong kind fails this whole call, unlike in copyScriptingValue, which skips
    // it. The account begun for it must be gone again, so the count of accounts is compared as
    // well.
    EXPECT_FALSE(scripting.setScriptingProperties(unfitting, {{"ledger", objectValue(homeCurrency())}}, &error));
    EXPECT_EQ(unfitting.object, nullptr);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(scripting.valueForKey("accounts").toList().size(), accounts) << "nothing kept";
    ScriptingObject unknown{"NoSuchClass"};
    EXPECT_FALSE(scripting.setScriptingProperties(unknown, {}, &error));
}

TEST(DocumentScriptingLocked, ALockedDocumentTakesNoScriptedChange) {
    QTemporaryDir dir;
    ScriptedInteraction ui;
    Installed<SecretStore, FakeSecretStore> keychain; // holds no copy of the password
    const QString file = dir.filePath("Locked.ledger");
    {
        auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
        document->setDocumentPassword(QStringLiteral("secret"));
        Error error;
        ASSERT_TRUE(document->saveToURL(file, Document::BinaryTypeName, SaveOperation::SaveAs, &error));
    }
    Error error;
    auto document = AccountingDocument::open(file, &error, &ui);
    ASSERT_TRUE(document && document->isLocked());
    DocumentScripting scripting(*document);
    // Counted before the refused calls, so that an object made and then abandoned in the context
    // would be noticed even though the caller gets null.
    const qsizetype objects = document->managedObjectContext()->registeredObjectCount();
    EXPECT_EQ(scripting.newScriptingObjectOfClass("Currency", "currencies"), nullptr);
    EXPECT_EQ(scripting.copyScriptingValue(document->accountingLibrary()->homeCurrency(), "currencies", {}), nullptr);
    ScriptingObject account{"LedgerAccount"};
    EXPECT_FALSE(scripting.setScriptingProperties(account, {}, &error));
    // An empty value would clear the home currency if it got through, which is why the currency is
    // checked again below.
    EXPECT_FALSE(scripting.takeValueForKey(QVariant(), "homeCurrency", &error));
    EXPECT_NE(document->accountingLibrary()->homeCurrency(), nullptr);
    EXPECT_EQ(document->managedObjectContext()->registeredObjectCount(), objects);
}

TEST(DocumentScriptingForeign, ObjectsOfAnotherDocumentNeverFitARelationship) {
    auto first = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto second = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    DocumentScripting scripting(*first);
    ManagedObject* account = scripting.newScriptingObjectOfClass("LedgerAccount", "accounts");
    // Both calls pass a home currency for the same key and account. The one difference is the
    // document it belongs to, so that alone must make the first result invalid.
    EXPECT_FALSE(
        scripting.coerceValueForKey(account, objectValue(second->accountingLibrary()->homeCurrency()), "currency")
            .isValid());
    EXPECT_EQ(toObject(scripting.coerceValueForKey(account, objectValue(first->accountingLibrary()->homeCurrency()),
                                                   "currency")),
              first->accountingLibrary()->homeCurrency());
}

} // namespace
