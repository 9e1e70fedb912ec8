/*
 * Checks how securities are created, cleared, linked and stored; a test that needs books builds
 * its own. The creation tests go from a kind to the entity and C++ class that insertNew produces,
 * and from a QIF type string to a kind. The relationship tests set one side of a link and read the
 * other, and delete a security to see which objects go with it. The storage test saves one bond,
 * lets its books go out of scope and compares the values read back from the file.
 */
#include "model/DebtSecurity.h"
#include "model/MutualFundSecurity.h"
#include "model/OptionSecurity.h"
#include "model/Security.h"
#include "model/StockSecurity.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "support/InvestmentBooks.h"
#include "support/LedgerBooks.h"
#include "support/LegRecorders.h"
#include "support/TemporaryDocument.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

TEST(SecurityCreation, EachKindInsertsItsOwnEntityAndClass) {
    LedgerBooks books;
    // Ties a kind to the entity name and runtime class expected of it. isClass is a plain function
    // pointer, so the lambdas below can fill it only while they capture nothing.
    struct Case {
        Security::Kind kind;
        QString entity;
        bool (*isClass)(Security*);
    };
    // Plain is compared by typeid because a dynamic_cast to Security would also succeed for every
    // subclass and let a wrong kind pass.
    const QList<Case> cases = {
        {Security::Kind::Plain, QStringLiteral("Security"), [](Security* s) { return typeid(*s) == typeid(Security); }},
        {Security::Kind::Stock, QStringLiteral("StockSecurity"),
         [](Security* s) { return dynamic_cast<StockSecurity*>(s) != nullptr; }},
        {Security::Kind::Debt, QStringLiteral("DebtSecurity"),
         [](Security* s) { return dynamic_cast<DebtSecurity*>(s) != nullptr; }},
        {Security::Kind::MutualFund, QStringLiteral("MutualFundSecurity"),
         [](Security* s) { return dynamic_cast<MutualFundSecurity*>(s) != nullptr; }},
        {Security::Kind::Option, QStringLiteral("OptionSecurity"),
         [](Security* s) { return dynamic_cast<OptionSecurity*>(s) != nullptr; }},
    };
    for (const Case& c : cases) {
        Security* security = Security::insertNew(books.context.get(), c.kind);
        // Stops the test on null, since the checks below dereference the object.
        ASSERT_NE(security, nullptr) << c.entity.toStdString();
        EXPECT_EQ(security->entity()->name(), c.entity);
        EXPECT_TRUE(c.isClass(security)) << c.entity.toStdString();
        // A creator sets the currency and the library itself.
        EXPECT_EQ(security->currency(), nullptr);
        EXPECT_EQ(security->library(), nullptr);
    }
    // A fetch of "Security" finds every kind.
    EXPECT_EQ(books.context->executeFetch(FetchRequest(Security::EntityName)).size(), cases.size());
}

TEST(SecurityCreation, QifTypesChooseTheKindExactlyAfterTrimming) {
    // Only outer white space is forgiven: "  CD\t" is still Debt, but "Mutual Fund" differs in
    // case and "MUTUALFUND" lacks the inner space, so both fall back to Stock, as a null string
    // does.
    const QList<std::pair<QString, Security::Kind>> cases = {
        {QStringLiteral("BOND"), Security::Kind::Debt},
        {QStringLiteral("  CD\t"), Security::Kind::Debt},
        {QStringLiteral("MUTUAL FUND"), Security::Kind::MutualFund},
        {QStringLiteral("Mutual Fund"), Security::Kind::Stock},
        {QStringLiteral("MUTUALFUND"), Security::Kind::Stock},
        {QStringLiteral("Stock"), Security::Kind::Stock},
        {QString(), Security::Kind::Stock},
    };
    for (const auto& [type, kind] : cases)
        EXPECT_EQ(Security::kindForQifType(type), kind) << type.toStdString();
}

TEST(SecurityAttributes, ClearedValuesTakeTheirDefaultsAndSettersPostNothing) {
    LedgerBooks books;
    Security* security = Security::insertNew(books.context.get(), Security::Kind::Stock);
    // The log starts after the insertion, so only what the six setters below post could show up in
    // it.
    NotificationLog log(books.context.get());
    security->setName(QStringLiteral("Acme"));
    security->setSymbol(QStringLiteral("ACME"));
    security->setLastQuotePrice(12.5);
    security->setEnabled(true);
    security->setMarked(true);
    security->setSortedIndex(4);
    EXPECT_TRUE(log.entries.isEmpty());

    // An invalid QVariant clears a value. Each of these keys was given something other than its
    // default above, so a default read afterwards shows that the clearing took effect.
    for (const QString& key :
         {Security::Key::lastQuotePrice, Security::Key::enabled, Security::Key::marked, Security::Key::sortedIndex})
        security->setValueForKey(QVariant(), key);
    EXPECT_EQ(security->lastQuotePrice(), 0.0);
    EXPECT_FALSE(security->enabled());
    EXPECT_FALSE(security->marked());
    EXPECT_EQ(security->sortedIndex(), 0);
    EXPECT_EQ(security->valueForKey(Security::Key::name).toString(), QStringLiteral("Acme"));
}

TEST(SecurityRelationships, CurrencyAndLibraryKeepInversesAndOwnedObjectsGoWithTheSecurity) {
    LedgerBooks books;
    Currency* usd = books.currency(QStringLiteral("USD"), 1.25);
    Security* security = Security::insertNew(books.context.get(), Security::Kind::Stock);
    security->setCurrency(usd);
    // This link is made from the library's side and read from the security's; the currency link is
    // made on the security and looked up in the currency.
    books.library->addSecuritiesObject(security);
    EXPECT_EQ(security->library(), books.library);
    EXPECT_TRUE(usd->containsObjectForKey(QStringLiteral("securities"), security));

    ManagedObject* price = books.context->insert(QStringLiteral("SecurityPrice"));
    ManagedObject* order = books.context->insert(QStringLiteral("OpenInvestmentOrder"));
    ManagedObject* assetClass = books.context->insert(QStringLiteral("SecurityAssetClass"));
    security->addHistoricalPricesObject(price);
    security->addOpenOrdersObject(order);
    security->setAssetClass(assetClass);
    // Nothing set this on the price directly: the value is the inverse kept by
    // addHistoricalPricesObject.
    EXPECT_EQ(price->primitive<ManagedObject*>(QStringLiteral("security")), security);

    // A new price leaves the currency alone and the currency leaves the price alone.
    security->setLastQuotePrice(3.0);
    EXPECT_EQ(usd->exchangeRate(), 1.25);

    books.context->deleteObject(security);
    // Pending changes are processed first so that the checks see the settled graph: prices and
    // orders go with the security, while the asset class and the currency stay.
    books.context->processPendingChanges();
    EXPECT_TRUE(price->isDeleted());
    EXPECT_TRUE(order->isDeleted());
    EXPECT_FALSE(assetClass->isDeleted());
    EXPECT_FALSE(usd->isDeleted());
    EXPECT_FALSE(usd->containsObjectForKey(QStringLiteral("securities"), security));
}

TEST(SecurityStorage, KindsAndValuesSurviveSavingAndOpening) {
    // Declared outside the block because the file must outlive the books saved into it. Those
    // books are destroyed at the closing brace, so the later checks see only what was stored.
    TemporaryDocument file;
    {
        LedgerBooks books;
        Security* bond = Security::insertNew(books.context.get(), Security::Kind::Debt);
        bond->setName(QStringLiteral("Savings bond"));
        // 101.25 has an exact binary form, so it can be compared after reopening without a
        // tolerance.
        bond->setLastQuotePrice(101.25);
        bond->setEnabled(true);
        bond->setHighlightColour(QColor(Qt::red));
        bond->setCurrency(books.currency(QStringLiteral("CAD"), 1.0));
        books.library->addSecuritiesObject(bond);
        ASSERT_TRUE(file.save(*books.context));
    }
    const auto reopened = file.reopen(LedgerBooks::model());
    ASSERT_TRUE(reopened);
    // The entity name covers every kind, while the template argument asks for the class that the
    // Debt kind was created with.
    auto* bond = onlyObject<DebtSecurity>(*reopened, Security::EntityName);
    ASSERT_TRUE(bond);
    ASSERT_NE(bond, nullptr);
    EXPECT_EQ(bond->name(), QStringLiteral("Savings bond"));
    EXPECT_EQ(bond->lastQuotePrice(), 101.25);
    EXPECT_TRUE(bond->enabled());
    EXPECT_EQ(bond->highlightColour(), QColor(Qt::red));
    ASSERT_NE(bond->currency(), nullptr);
    EXPECT_EQ(bond->currency()->currencyCode(), QStringLiteral("CAD"));
    EXPECT_NE(bond->library(), nullptr);
}

TEST(SecurityRelationships, ASecurityListsTheTradesOfItAndTheirChangesLeaveIt) {
    // Declared before the books and therefore destroyed after them, so the manager is there for as
    // long as the trades are.
    ScopedCapitalGainsManager manager;
    InvestmentBooks books;
    Security* acme = books.security(QStringLiteral("ACME"));
    Security* other = books.security(QStringLiteral("OTHR"));
    InvestmentTransaction* buy = books.trade(acme, 1, 10, 5.0);
    EXPECT_EQ(acme->investmentTransactions(), QList<InvestmentTransaction*>{buy});
    // A new quote or currency leaves the trade as it is.
    const double amount = buy->primitive<double>(QStringLiteral("units"));
    acme->setLastQuotePrice(7.5);
    acme->setCurrency(books.usd);
    EXPECT_EQ(buy->primitive<double>(QStringLiteral("units")), amount);
    // Only the trade is changed here; both securities' lists have to follow from it.
    buy->setSecurity(other);
    EXPECT_TRUE(acme->investmentTransactions().isEmpty());
    EXPECT_EQ(other->investmentTransactions(), QList<InvestmentTransaction*>{buy});
}

} // namespace
