#include "../support/FieldTyping.h"
#include "../support/RegisterWindow.h"
#include "model/CapitalGainsManager.h"
#include "register/ui/CurrencyTranslationView.h"
#include "register/ui/RegisterInspectorView.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Books in the home currency with accounts in yen (no places), euros (two) and dinars (three). Each foreign
// account holds a lot bought on the first of the month at a rate other than today's, so a leg that spends from
// it carries a currency gain.
struct TranslationWindow : test::RegisterWindow {
    Currency* home = books.library->homeCurrency();
    Currency* yen = currency("Japanese yen", "JPY", 0, 0.0102917);
    Currency* euro = currency("Euro", "EUR", 2, 1.1);
    Currency* dinar = currency("Kuwaiti dinar", "KWD", 3, 3.2474);
    LedgerAccount* yens = foreignAccount("Yen", yen);
    LedgerAccount* euros = foreignAccount("Euro", euro);
    LedgerAccount* dinars = foreignAccount("Dinar", dinar);

    TranslationWindow() : RegisterWindow(QDateTime(QDate(2026, 3, 10), QTime(9, 0))) {
        deposit(yens, 100000, 950.00);
        deposit(euros, 1000, 1050.00);
        deposit(dinars, 200, 640.00);
    }

    Currency* currency(const char* name, const char* code, int places, double rate) {
        Currency* c = books.currency(QString::fromLatin1(name), QString::fromLatin1(code), rate);
        c->setDecimalPlaces(places);
        c->setEnabled(true);
        return c;
    }
    LedgerAccount* foreignAccount(const char* name, Currency* c) {
        LedgerAccount* a = books.account(QString::fromLatin1(name), fourCC("Bank"));
        if (c)
            a->setCurrency(c);
        return a;
    }
    JournalEntry* entry(int day) {
        auto* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
        books.library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2026, 3, day), QTime(12, 0)));
        return e;
    }
    void deposit(LedgerAccount* account, double amount, double cost) {
        JournalEntry* e = entry(1);
        auto* in = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(in);
        in->setAccount(account);
        in->setAmount(amount);
        in->setBaseCurrencyAmount(cost);
        auto* out = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(out);
        out->setAccount(books.checking);
        out->setAmount(-cost);
    }
    // A transfer into one account from another as the register makes it: the amount, then the account it comes
    // from, whose leg the entry balances at the currencies' rates. Answers the leg of the given account.
    LedgerTransaction* transfer(LedgerAccount* to, LedgerAccount* from, double amount, LedgerAccount* legOf) {
        JournalEntry* e = entry(5);
        auto* in = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(in);
        in->setAccount(to);
        in->setAmount(amount);
        in->setTransferAccount(from);
        CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
        for (LedgerTransaction* leg : e->transactions())
            if (leg->account() == legOf)
                return leg;
        return nullptr;
    }
    // The register of the leg's account, its inspector open on the leg.
    CurrencyTranslationView* inspect(LedgerTransaction* leg) {
        open({1200, 500}, 86400);
        pane->controller().setAccounts({leg->account()});
        pane->controller().reloadWithTimeout(86400);
        books.undoManager()->removeAllActions();
        pane->toggleInspectorShown();
        pane->setSelectedItems({pane->controller().outlineController()->itemForObject(objectValue(leg))});
        return pane->inspectorView()->currencyTranslationView();
    }
    static Currency* accountCurrency(LedgerTransaction* leg) {
        return leg->account() ? leg->account()->currency() : nullptr;
    }
};

bool balancedWhole(LedgerTransaction* leg) { return leg->balanced() && leg->unassignedAmount() == 0.0; }

} // namespace

// A value typed in the pane, or a rate, is what the entry keeps: the leg in the currency typed takes it to the
// last place of that currency, whichever of a currency with no places, two or three the inspected leg is kept in,
// and the entry stays balanced. A figure in the home currency is the inspected leg's worth on the day.
TEST(CurrencyTranslationPane, ATypedFigureIsKeptInTheCurrencyTyped) {
    enum Field { Value, Rate };
    const struct {
        const char* name;
        const char* to;
        const char* from;
        double amount;
        bool inspectTo; // else the leg of the account the money comes from
        const char* typedIn;
        Field field;
        const char* typed;
        double kept; // the amount of the leg in the currency typed; in the home currency the inspected leg's worth
        const char* shown;
    } cases[] = {
        {"yen from dinars, dinars typed", "Yen", "Dinar", 30000, true, "KWD", Value, "95", -95, "95.000"},
        {"dinars to yen, yen typed", "Yen", "Dinar", 30000, false, "JPY", Value, "30,500", 30500, "30,500"},
        {"yen from euros, euros typed", "Yen", "Euro", 30000, true, "EUR", Value, "250.55", -250.55, "250.55"},
        {"euros to yen, yen typed", "Yen", "Euro", 30000, false, "JPY", Value, "29,999", 29999, "29,999"},
        {"euros from dinars, dinars typed", "Euro", "Dinar", 300, true, "KWD", Value, "95.125", -95.125, "95.125"},
        {"dinars to euros, euros typed", "Euro", "Dinar", 300, false, "EUR", Value, "300.25", 300.25, "300.25"},
        {"dinars from home, dinars typed", "Dinar", "Checking", 95.077, false, "KWD", Value, "95.125", 95.125,
         "95.125"},
        {"yen from home, home typed", "Yen", "Checking", 30000, true, nullptr, Value, "300.10", 300.10, "300.10"},
        {"yen from dinars, a rate typed", "Yen", "Dinar", 30000, true, "KWD", Rate, "316", -94.937, "94.937"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranslationWindow w;
        const auto named = [&](const char* name) {
            for (LedgerAccount* a : {w.yens, w.euros, w.dinars, w.books.checking})
                if (a->name() == QLatin1String(name))
                    return a;
            return static_cast<LedgerAccount*>(nullptr);
        };
        LedgerAccount* to = named(c.to);
        LedgerAccount* from = named(c.from);
        LedgerTransaction* leg = w.transfer(to, from, c.amount, c.inspectTo ? to : from);
        ASSERT_TRUE(leg);
        CurrencyTranslationView* view = w.inspect(leg);
        Currency* typedIn = w.home;
        for (Currency* currency : {w.yen, w.euro, w.dinar})
            if (c.typedIn && currency->currencyCode() == QLatin1String(c.typedIn))
                typedIn = currency;
        test::chooseTranslationCurrency(view, typedIn);
        ASSERT_EQ(view->controller().selectedCurrency(), typedIn);

        test::retype(c.field == Value ? view->translatedValueOutlet() : view->exchangeRateOutlet(),
                     QString::fromLatin1(c.typed));
        EXPECT_EQ(view->errorText(), QString());
        LedgerTransaction* holder = typedIn == w.home ? leg : nullptr;
        for (LedgerTransaction* other : leg->journalEntry()->transactions())
            if (!holder && !other->isRealizedGainTransaction() && TranslationWindow::accountCurrency(other) == typedIn)
                holder = other;
        ASSERT_TRUE(holder);
        EXPECT_EQ(typedIn == w.home ? holder->cashValue() : holder->amount(), c.kept);
        EXPECT_EQ(view->translatedValueOutlet()->text().toStdString(), c.shown);
        EXPECT_TRUE(balancedWhole(leg));
    }
}

// The pane shows each figure in the currency it names: a leg that spends dinars bought at another rate carries a
// gain in the home currency, which is neither part of what the dinars fetched in yen nor of their worth at home.
TEST(CurrencyTranslationPane, ALegWithAGainShowsWhatItFetchedInEachCurrency) {
    TranslationWindow w;
    LedgerTransaction* dinarLeg = w.transfer(w.yens, w.dinars, 30000, w.dinars);
    ASSERT_TRUE(dinarLeg);
    ASSERT_NE(dinarLeg->realizedGain(), 0.0) << "the dinars were bought at another rate";
    LedgerTransaction* yenLeg = nullptr;
    for (LedgerTransaction* other : dinarLeg->journalEntry()->transactions())
        if (other->account() == w.yens)
            yenLeg = other;
    ASSERT_TRUE(yenLeg);
    const double worth = yenLeg->baseCurrencyAmount();
    ASSERT_EQ(worth, 308.75);

    CurrencyTranslationView* view = w.inspect(dinarLeg);
    ASSERT_EQ(view->controller().selectedCurrency(), w.yen);
    EXPECT_EQ(view->translatedValueOutlet()->text().toStdString(), "30,000");
    test::chooseTranslationCurrency(view, w.home);
    EXPECT_EQ(view->translatedValueOutlet()->text().toStdString(), "308.75");
    // Typed again as it stands, the figure changes nothing.
    test::retype(view->translatedValueOutlet(), QStringLiteral("308.75"));
    EXPECT_EQ(dinarLeg->cashValue(), -308.75);
    EXPECT_EQ(yenLeg->amount(), 30000);
    EXPECT_TRUE(balancedWhole(dinarLeg));
}
