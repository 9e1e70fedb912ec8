/*
 * Checks how the currency translation controller shows and edits the foreign side of a journal
 * leg, in books with a home currency, a euro at rate 2 and a pound at rate 3. Tests that show a
 * leg first build it, then call settle() so that the set-up leaves neither pending changes nor
 * undo steps, and only then hand it to the controller. Results are read from the controller's menu
 * and outlets, from the legs themselves, and from the undo manager.
 */
#include "model/Currency.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "register/CurrencyTranslationController.h"
#include "support/RegisterBooks.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// Made from text so that expected values are exact decimals and not rounded doubles.
Decimal amountOf(const char* text) { return Decimal::fromString(QString::fromLatin1(text)).value(); }

// Members are initialised in the order of their declaration, and it matters: the currencies need
// the books, the accounts need the currencies. The controller comes last and so is destroyed
// before the books whose legs it shows.
struct TranslationBooks {
    test::RegisterBooks books;
    Currency* home = books.library->homeCurrency();
    Currency* euro = currency("Euro", "EUR", 2.0);
    Currency* pound = currency("Pound", "GBP", 3.0);
    LedgerAccount* euros = foreignAccount("Euro cash", euro);
    LedgerAccount* pounds = foreignAccount("Pound cash", pound);
    CurrencyTranslationController controller;

    Currency* currency(const char* name, const char* code, double rate) {
        Currency* c = books.currency(QString::fromLatin1(name), QString::fromLatin1(code), rate);
        c->setEnabled(true);
        return c;
    }
    LedgerAccount* foreignAccount(const char* name, Currency* c) {
        LedgerAccount* a = books.account(QString::fromLatin1(name), fourCC("Bank"));
        a->setCurrency(c);
        return a;
    }
    // The amount is in the account's currency and baseAmount in the home currency, so 10 euros at
    // rate 2 go in as 10 and 20. Nothing here derives one from the other; the caller keeps them
    // consistent.
    LedgerTransaction* leg(JournalEntry* entry, LedgerAccount* account, double amount, double baseAmount) {
        auto* l = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(l);
        l->setAccount(account);
        l->setAmount(amount);
        l->setBaseCurrencyAmount(baseAmount);
        return l;
    }
    JournalEntry* entry() {
        auto* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
        books.library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
        return e;
    }
    // Gives -1 when the menu does not offer the currency, which tests also use to show that it is
    // gone.
    int itemOf(Currency* c) const {
        for (int i = 0; i < controller.menu().size(); ++i)
            if (controller.menu()[i].currency == c)
                return i;
        return -1;
    }
    // Pending changes are processed first, so that undo steps recorded on the way are removed as
    // well.
    void settle() {
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
    }
};

} // namespace

TEST(CurrencyTranslation, BaseOnlyLegsShowTheBaseCurrencyWithTheFieldsDisabled) {
    TranslationBooks t;
    LedgerTransaction* leg = t.books.entry(t.books.checking, t.books.groceries, -25, QDate(2026, 3, 1));
    t.settle();
    t.controller.setTransaction(leg);
    EXPECT_EQ(t.controller.selectedCurrency(), t.home);
    EXPECT_EQ(t.controller.menu().first().currency, t.home);
    // At least 1, because item 0 is the home currency.
    EXPECT_GE(t.itemOf(t.euro), 1) << "other enabled currencies are offered as the original one";
    const auto& o = t.controller.outlets();
    // The leg holds -25; the field shows the value without its sign.
    EXPECT_EQ(o.value, amountOf("25"));
    EXPECT_FALSE(o.fieldsEnabled);
    EXPECT_FALSE(o.rateEnabled);
    EXPECT_TRUE(o.popUpEnabled);
    // Anything but a leg counts as none: the menu keeps its first item and nothing is enabled.
    t.controller.setTransaction(t.books.checking);
    EXPECT_EQ(t.controller.menu().size(), 1);
    EXPECT_FALSE(t.controller.outlets().popUpEnabled);
}

TEST(CurrencyTranslation, TypedValuesTakeTheLegsSideAndZeroReturnsToTheBaseCurrency) {
    TranslationBooks t;
    LedgerTransaction* credit = t.books.entry(t.books.checking, t.books.groceries, -100, QDate(2026, 3, 1));
    t.settle();
    t.controller.setTransaction(credit);
    t.controller.selectMenuItem(t.itemOf(t.euro));
    ASSERT_TRUE(t.controller.isEditingOriginalCurrency());
    EXPECT_EQ(credit->originalCurrency(), t.euro);
    // An empty string means the input was accepted; otherwise the result is a message.
    EXPECT_EQ(t.controller.setTranslatedValue(QStringLiteral("40")), QString());
    EXPECT_EQ(credit->originalAmount(), -40) << "a positive value on a credit is stored negative";
    EXPECT_EQ(credit->amount(), -100);
    EXPECT_EQ(t.books.undoManager()->undoMenuItemTitle(), QStringLiteral("Undo Translated Value"));
    EXPECT_TRUE(t.controller.outlets().fieldsEnabled);
    // The rate follows from the two amounts, 100 / 40 = 2.5, and not from the euro's own rate of
    // 2.
    EXPECT_EQ(t.controller.outlets().rate, amountOf("2.5"));

    t.controller.setTranslatedValue(QStringLiteral("0"));
    EXPECT_EQ(credit->originalCurrency(), nullptr);
    EXPECT_EQ(t.controller.selectedCurrency(), t.home);
    EXPECT_FALSE(t.controller.isEditingOriginalCurrency());
    // One undo brings back both the currency and the amount that typing zero had cleared.
    t.books.undoManager()->undo();
    EXPECT_EQ(credit->originalCurrency(), t.euro);
    EXPECT_EQ(credit->originalAmount(), -40);
}

TEST(CurrencyTranslation, RatesThatDoNotReadOrAreNotAboveZeroChangeNothing) {
    TranslationBooks t;
    JournalEntry* e = t.entry();
    LedgerTransaction* leg = t.leg(e, t.euros, 10, 20);
    t.leg(e, t.books.groceries, -20, -20);
    t.settle();
    t.controller.setTransaction(leg);
    for (const char* typed : {"0", "-2", ""}) {
        // "0" and "-2" read as numbers and are ignored without a message; the empty text does not
        // read and returns one. The leg stays as it was in all three cases.
        EXPECT_EQ(t.controller.setExchangeRate(QString::fromLatin1(typed)).isEmpty(), QByteArray(typed) != "") << typed;
        EXPECT_EQ(leg->amount(), 10);
        EXPECT_EQ(leg->baseCurrencyAmount(), 20);
    }
    EXPECT_FALSE(t.controller.setExchangeRate(QStringLiteral("(")).isEmpty());
    EXPECT_FALSE(t.controller.setTranslatedValue(QStringLiteral("ten")).isEmpty());
    // settle() emptied the undo stack, so this shows that none of the rejected inputs recorded a
    // step.
    EXPECT_FALSE(t.books.undoManager()->canUndo());
}

// Three decimals are the minimum, and each # after them is an optional digit: none for 1.5, two
// for 12.25, five for 12345.678.
TEST(CurrencyTranslation, RateFormatGrowsForLongValuesAndSmallRates) {
    TranslationBooks t;
    EXPECT_EQ(CurrencyTranslationController::rateFormat(amountOf("1.5"), t.home, amountOf("2")),
              QStringLiteral("#,##0.000"));
    EXPECT_EQ(CurrencyTranslationController::rateFormat(amountOf("12.25"), t.home, amountOf("2")),
              QStringLiteral("#,##0.000##"));
    EXPECT_EQ(CurrencyTranslationController::rateFormat(amountOf("12.25"), t.home, amountOf("0.05")),
              QStringLiteral("#,##0.000####"))
        << "two more digits for the leading zeros of 0.05";
    EXPECT_EQ(CurrencyTranslationController::rateFormat(amountOf("12345.678"), t.home, amountOf("1")),
              QStringLiteral("#,##0.000#####"));
    // Has to exist before the call with the negative rate, whose log message it is to catch. The
    // format then falls back to the minimum.
    log::Capture capture;
    EXPECT_EQ(CurrencyTranslationController::rateFormat(amountOf("1"), t.home, amountOf("-1")),
              QStringLiteral("#,##0.000"));
    EXPECT_TRUE(capture.contains("Ignoring attempt to display invalid exchange rate value"));
}

TEST(CurrencyTranslation, ChangingTheShownLegsAccountRebuildsTheMenu) {
    TranslationBooks t;
    LedgerTransaction* leg = t.books.entry(t.books.checking, t.books.groceries, -30, QDate(2026, 3, 1));
    t.settle();
    t.controller.setTransaction(leg);
    // Establishes that the euro is on offer beforehand; without it the later -1 would prove
    // nothing.
    ASSERT_GE(t.itemOf(t.euro), 0);
    int changes = 0;
    t.controller.setChangeHandler([&] { ++changes; });
    // Changed on the leg and not through the controller, so the new menu shows that the controller
    // follows the model. The other leg stays in the home currency.
    leg->setAccount(t.euros);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(t.itemOf(t.euro), -1) << "the leg's own currency is no longer offered";
    EXPECT_EQ(t.controller.menu().first().currency, t.home);
    EXPECT_TRUE(t.controller.outlets().fieldsEnabled) << "the entry now mixes currencies";
}

TEST(CurrencyTranslation, RescalingFollowsEachLegsCurrency) {
    TranslationBooks t;
    // The edited leg in a foreign currency.
    JournalEntry* e = t.entry();
    // The home amounts balance: 20 + 16.65 + 6 = 42.65, with each foreign one at its currency's
    // rate, such as 5.55 * 3 = 16.65.
    LedgerTransaction* edited = t.leg(e, t.euros, 10, 20);
    LedgerTransaction* inPounds = t.leg(e, t.pounds, 5.55, 16.65);
    LedgerTransaction* inEuros = t.leg(e, t.euros, 3, 6);
    LedgerTransaction* inBase = t.leg(e, t.books.groceries, -42.65, -42.65);
    // The edited leg in the base currency.
    JournalEntry* f = t.entry();
    LedgerTransaction* domestic = t.leg(f, t.books.checking, 7, 7);
    LedgerTransaction* otherBase = t.leg(f, t.books.rent, -1, -1);
    LedgerTransaction* foreign = t.leg(f, t.euros, -3, -6);
    t.settle();

    t.controller.setTransaction(edited);
    t.controller.multiplyAmountsByRatio(amountOf("1.5"));
    // The exact products end in a half cent, and the expected values have the even last digit:
    // 5.55 * 1.5 = 8.325 gives 8.32, 16.65 * 1.5 = 24.975 gives 24.98, and -42.65 * 1.5 = -63.975
    // gives -63.98.
    EXPECT_EQ(inPounds->amount(), 8.32) << "another foreign currency: amount and cash value rounded by it";
    EXPECT_EQ(inPounds->cashValue(), 24.98);
    EXPECT_EQ(inEuros->amount(), 3) << "the edited leg's currency: the cash value alone";
    EXPECT_EQ(inEuros->cashValue(), 9);
    EXPECT_EQ(inBase->amount(), -63.98) << "the base currency: the amount";

    t.controller.setTransaction(domestic);
    // The same call with a home currency leg shown: -3 euros become -6, while the other home leg
    // keeps its -1.
    t.controller.multiplyAmountsByRatio(amountOf("2"));
    EXPECT_EQ(otherBase->amount(), -1) << "base legs of a base leg's entry stay";
    EXPECT_EQ(foreign->amount(), -6) << "foreign legs scale";
}
