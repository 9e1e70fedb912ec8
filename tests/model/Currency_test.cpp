/*
 * Exercises a currency as the rounding rule handed to decimal arithmetic, as a keyed record that
 * posts change notifications, and as an object that is ordered and saved. Most tests build a fresh
 * in-memory context, insert currencies into it and pass them to Decimal operations or change them
 * through setters. The notification tests start observing only after their setup calls, so the
 * recorded posts come from the steps under test alone. The persistence test carries nothing but a
 * serial number from the saved context to the reopened one.
 */
#include "model/Currency.h"
#include "model/DocumentModel.h"
#include "platform/core/Exception.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "support/TemporaryDocument.h"
#include "support/Values.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

struct Fixture {
    ObjectContext context{documentModel()};
    // Repeated calls insert separate currencies, by default sharing one name, so a test can ask
    // for a new one per case. Setting the name posts a notification, so observers belong after
    // this call.
    Currency* currency(int places, const QString& name = QStringLiteral("Dollar")) {
        auto* c = context.insert<Currency>(Currency::EntityName);
        c->setName(name);
        c->setDecimalPlaces(places);
        return c;
    }
};

TEST(CurrencyRounding, RoundsArithmeticBankersWayToItsPlaces) {
    Fixture f;
    struct Case {
        int places;
        const char* left;
        const char* right; // added; nullptr: only rounded
        const char* expected;
    };
    // The ties tell bankers' rounding from rounding half up: 0.02 + 0.005 = 0.025 goes down to the
    // even 0.02, while 0.01 + 0.005 = 0.015 goes up to 0.02. Sign makes no difference: -1.0015 at
    // three places becomes -1.002, whose last digit is even.
    const QList<Case> cases = {
        {2, "0.01", "0.005", "0.02"},  {2, "0.02", "0.005", "0.02"},      {2, "2.345", nullptr, "2.34"},
        {2, "2.355", nullptr, "2.36"}, {0, "2.5", nullptr, "2"},          {0, "3.5", nullptr, "4"},
        {3, "1.0005", nullptr, "1"},   {3, "-1.0015", nullptr, "-1.002"},
    };
    for (const Case& c : cases) {
        const Currency* currency = f.currency(c.places);
        const Decimal result = c.right ? dec(c.left).adding(dec(c.right), currency) : dec(c.left).rounding(*currency);
        EXPECT_EQ(result, dec(c.expected)) << c.left << " at " << c.places;
    }
}

TEST(CurrencyRounding, AnAmountIsNegligibleWhenItRoundsToZeroAtTheCurrencysPlaces) {
    Fixture f;
    struct Case {
        const char* amount;
        int places; // -1: no currency
        bool negligible;
    };
    const Case cases[] = {
        {"0", 2, true},      {"0.004", 2, true},   {"-0.005", 2, true}, // half a cent rounds to the even 0.00
        {"0.006", 2, false}, {"0.015", 2, false},  {"0.4", 0, true},
        {"0.6", 0, false},   {"1e-20", -1, false}, {"0", -1, true},
    };
    for (const Case& c : cases) {
        // Without a currency there are no places to round to, so only zero itself counts as
        // negligible and 1e-20 does not.
        const Currency* currency = c.places < 0 ? nullptr : f.currency(c.places);
        EXPECT_EQ(Currency::isNegligibleAmount(dec(c.amount), currency), c.negligible)
            << c.amount << " at " << c.places;
        // The double overload must agree even on ties. The double nearest 0.005 lies slightly
        // above it, so rounding its exact binary value would give 0.01; the short decimal figure
        // has to be recovered first.
        EXPECT_EQ(Currency::isNegligibleAmount(dec(c.amount).toDouble(), currency), c.negligible) << c.amount;
    }
    // A double's rounding noise is nothing; a figure past what a Decimal holds, or not a number, is not.
    EXPECT_TRUE(Currency::isNegligibleAmount(0.1 + 0.2 - 0.3, f.currency(2)));
    EXPECT_FALSE(Currency::isNegligibleAmount(1e300, f.currency(2)));
    EXPECT_FALSE(Currency::isNegligibleAmount(std::nan(""), f.currency(2)));
}

TEST(CurrencyRounding, RaisesOnDivisionByZeroAndOverflowButNotOnLostPrecision) {
    Fixture f;
    const Currency* currency = f.currency(2);
    EXPECT_EQ(currency->scale(), 2);
    EXPECT_EQ(f.currency(3)->scale(), 3);
    EXPECT_EQ(currency->roundingMode(), RoundingMode::Bankers);
    // One third cannot be held exactly, yet the quotient comes back rounded to 0.33 instead of
    // raising.
    EXPECT_EQ(Decimal(1).dividing(Decimal(3), currency), dec("0.33"));
    const QList<std::pair<std::function<void()>, QString>> raising = {
        {[&] { Decimal(1).dividing(Decimal(0), currency); }, ExceptionName::DivideByZero},
        {[&] { dec("99999999999999999999999999999999999999e127").multiplying(Decimal(10), currency); },
         ExceptionName::DecimalOverflow},
    };
    for (const auto& [operation, name] : raising) {
        try {
            operation();
            // Reached only if the operation returned normally. The failure is not fatal, so the
            // remaining case still runs.
            ADD_FAILURE() << "no exception for " << name.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), name);
        }
    }
}

TEST(CurrencyAttributes, StartAtZeroAndClearToTheirDefaults) {
    Fixture f;
    auto* c = f.context.insert<Currency>(Currency::EntityName);
    EXPECT_EQ(c->currencySymbolPosition(), 0u);
    EXPECT_FALSE(c->symbolFollowsAmount());
    EXPECT_EQ(c->decimalPlaces(), 0);
    EXPECT_EQ(c->exchangeRate(), 0.0);
    c->setCurrencySymbolPosition(CurrencyInterface::SymbolRight);
    c->setExchangeRate(1.25);
    c->setDecimalPlaces(2);
    c->setEnabled(true);
    EXPECT_TRUE(c->symbolFollowsAmount());

    QList<Notification> posted;
    // Declared after the list its callback appends to, so it is destroyed before that list. It
    // also starts after the setters above, which keeps the post from enabling the currency out of
    // the count.
    NotificationObservation observation(Notifying::DidUpdateNotification, &f.context,
                                        [&](const Notification& n) { posted.append(n); });
    for (const char* key : {"exchangeRate", "currencySymbolPosition", "decimalPlaces", "enabled", "isHomeCurrency",
                            "marked", "sortedIndex"})
        c->setValueForKey(QVariant(), QString::fromLatin1(key));
    EXPECT_EQ(c->exchangeRate(), 0.0);
    EXPECT_EQ(c->currencySymbolPosition(), CurrencyInterface::SymbolLeft);
    EXPECT_EQ(c->decimalPlaces(), 0);
    EXPECT_FALSE(c->enabled());
    // Clearing the flag goes through its setter, which posts.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].userInfo.value(Notifying::KeyKey).toString(), QStringLiteral("enabled"));
    EXPECT_EQ(posted[0].userInfo.value(Notifying::OldValueKey), QVariant(true));
    EXPECT_EQ(posted[0].userInfo.value(Notifying::NewValueKey), QVariant(false));
}

TEST(CurrencyAttributes, OnlyNameAndEnabledPost) {
    Fixture f;
    Currency* c = f.currency(2);
    QStringList keys;
    NotificationObservation observation(Notifying::DidUpdateNotification, &f.context, [&](const Notification& n) {
        keys.append(n.userInfo.value(Notifying::KeyKey).toString());
    });
    c->setName(QStringLiteral("Euro"));
    c->setComment(QStringLiteral("note"));
    c->setCurrencyCode(QStringLiteral("EUR"));
    c->setCurrencySymbol(QStringLiteral("€"));
    c->setCurrencySymbolPosition(CurrencyInterface::SymbolRight);
    c->setDecimalPlaces(3);
    c->setExchangeRate(1.1);
    c->setEnabled(true);
    c->setIsHomeCurrency(true);
    c->setMarked(true);
    c->setSortedIndex(4);
    c->setHighlightColour(Qt::red);
    // Twelve setters ran but two posts are expected, in call order. Enabling counts as a change
    // because a new currency starts disabled.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("name"), QStringLiteral("enabled")}));
}

TEST(CurrencyOrdering, ComparesNamesCaseSensitively) {
    Fixture f;
    Currency* upper = f.currency(2, QStringLiteral("Euro"));
    Currency* lower = f.currency(2, QStringLiteral("euro"));
    Currency* twin = f.currency(0, QStringLiteral("Euro"));
    // Capital E sorts before small e by character code, hence -1 here and 1 the other way round.
    EXPECT_EQ(upper->compare(lower), -1);
    EXPECT_EQ(lower->compare(upper), 1);
    // The twin has zero places instead of two, so a result of 0 means equal names, not equal
    // currencies.
    EXPECT_EQ(upper->compare(twin), 0);
}

TEST(CurrencyPersistence, KeepsItsValuesAndColourThroughASave) {
    TemporaryDocument file;
    quint64 serial = 0;
    {
        Fixture f;
        Currency* c = f.currency(2, QStringLiteral("Euro"));
        c->setCurrencyCode(QStringLiteral("EUR"));
        c->setExchangeRate(1.0834);
        c->setHighlightColour(QColor(200, 100, 50));
        // The serial is copied out because the pointer must not be used once the fixture's context
        // is gone; it finds the same currency after reopening.
        serial = c->serial();
        ASSERT_TRUE(file.save(f.context));
    }
    const auto context = file.reopen(documentModel());
    ASSERT_TRUE(context);
    auto* c = dynamic_cast<Currency*>(context->objectWithSerial(serial));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(c->decimalPlaces(), 2);
    EXPECT_EQ(c->exchangeRate(), 1.0834);
    EXPECT_FALSE(c->enabled());
    EXPECT_EQ(c->highlightColour(), QColor(200, 100, 50));
    // The reloaded currency must still drive rounding: 1.005 is a tie at two places and goes to
    // the even 1.00.
    EXPECT_EQ(dec("1.005").adding(dec("0"), c), dec("1"));
}

} // namespace
