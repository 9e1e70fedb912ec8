/*
 * Builds one small dollar book with yen, dinar and euro accounts, saves it, opens it in the
 * program's own windows and checks that the figures on screen are ones the books hold, written at
 * their currency's places. ShownFigures is the judge: it is built from the open document's
 * library, and each test reads a window, page or report through it. Where a screen derives sums
 * the books do not store, such as running worths, budget totals or a pending import, the test adds
 * them to ShownFigures before reading. Its count of figures read is compared before and after, so
 * a screen that shows nothing cannot pass unnoticed. Since balances, reports and imports finish in
 * the event loop, each reading waits for its screen to settle first.
 */
#include "app/support/ProgramWindows.h"
#include "app/support/ReportPageTexts.h"
#include "app/support/RoadTest.h"
#include "app/support/ShownFigures.h"
#include "document/AccountingDocument.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/BudgetsViewController.h"
#include "library/ui/LedgerViewController.h"
#include "model/AccountType.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/CapitalGainsManager.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransactionGroup.h"
#include "model/Security.h"
#include "model/TransactionType.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "register/support/RegisterBooks.h"
#include "register/ui/CurrencyTranslationView.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterInspectorView.h"
#include "register/ui/RegisterLibraryPane.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/SplitTransactionWindowController.h"
#include "reports/Report.h"
#include "reports/ui/PageContentView.h"
#include "reports/ui/ReportViewController.h"
#include "support/EventLoop.h"
#include "translators/Translator.h"
#include "translators/ui/ImportWindowController.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/GroupedMenu.h"
#include "uikit/ui/OutlineViewAdditions.h"
#include "uikit/ui/PagesView.h"
#include "uikit/ui/PopUpInspectorPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::RegisterBooks;
using wf::test::ShownFigures;

namespace {

// Gives null when the name fetches nothing that is a LedgerAccount. The row readers below depend
// on that to tell account rows from headings and totals, so no heading in the lists may share an
// account's name.
LedgerAccount* accountNamed(AccountingDocument& document, const QString& name) {
    return dynamic_cast<LedgerAccount*>(document.fetchObjectWithValue(name, "name", "LedgerAccount"));
}

// An entry of legs given as (account, amount in its currency); a foreign leg beside home ones takes its home
// worth from them.
JournalEntry* entry(RegisterBooks& books, const QDate& day, const char* name,
                    const QList<std::pair<LedgerAccount*, double>>& legs, double foreignWorth = 0) {
    // The amounts are signed and are not checked to balance here, so the caller must pass legs
    // that cancel out at home.
    auto* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
    books.library->generalJournal()->addJournalEntriesObject(e);
    e->setDate(QDateTime(day, QTime(12, 0)));
    for (auto [account, amount] : legs) {
        auto* leg = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        leg->setAccount(account);
        leg->setAmount(amount);
        leg->setName(QString::fromUtf8(name));
        // The worth is passed without a sign and takes that of the leg's amount: the Souk leg of
        // -12.345 dinars with a worth of 40.74 is set to -40.74. With the default of 0 no worth is
        // set, as for the dinners, whose two legs are both in yen. All foreign legs of one entry
        // would get the same worth, so a call that passes one should have a single foreign leg.
        if (foreignWorth != 0 && account->currency() != books.library->homeCurrency())
            leg->setBaseCurrencyAmount(amount < 0 ? -foreignWorth : foreignWorth);
    }
    return e;
}

// The rate is the home worth of one unit, so 0.00736 makes 7,463 yen worth 54.93 dollars. The
// places decide how a figure must be written: none for yen, three for dinar.
Currency* currency(RegisterBooks& books, const char* name, const char* code, double rate, int places) {
    Currency* c = books.currency(QString::fromUtf8(name), QString::fromUtf8(code), rate);
    c->setDecimalPlaces(places);
    c->setEnabled(true);
    return c;
}

// A dollar book with yen (no places) and dinar (three places) accounts whose figures show their places: a split,
// a group of yen rows, a trade, a budget with a yen line, and a euro card charged at 1.20 and paid off at 1.25.
std::unique_ptr<RegisterBooks> makeShownFiguresBooks() {
    // The default is in place only while the books are constructed, and is removed straight after
    // so that it does not leak into books made later in the same process.
    UserDefaults::standard().setObject(QStringLiteral("USD"), AccountingDocument::InternationalCurrencyKey);
    auto made = std::make_unique<RegisterBooks>();
    UserDefaults::standard().removeObject(AccountingDocument::InternationalCurrencyKey);
    RegisterBooks& books = *made;
    Currency* yen = currency(books, "Japanese yen", "JPY", 0.00736, 0);
    Currency* dinar = currency(books, "Kuwaiti dinar", "KWD", 3.3, 3);
    Currency* euro = currency(books, "Euro", "EUR", 1.20, 2);
    // A null currency leaves the account with the one books.account() gave it.
    auto account = [&](const char* name, FourCharCode type, Currency* in) {
        LedgerAccount* a = books.account(QString::fromUtf8(name), type);
        if (in)
            a->setCurrency(in);
        return a;
    };
    LedgerAccount* yenBank = account("Yen", AccountType::Bank, yen);
    LedgerAccount* dinarBank = account("Dinar", AccountType::Bank, dinar);
    LedgerAccount* yenCash = account("Yen Cash", AccountType::Cash, yen);
    LedgerAccount* yenFood = account("Yen Food", AccountType::Expense, yen);
    LedgerAccount* card = account("Euro Card", AccountType::CreditCard, euro);
    LedgerAccount* travel = account("Travel", AccountType::Expense, nullptr);
    LedgerAccount* broker = account("Broker", AccountType::Investment, nullptr);

    // Both legs are in dollars, so no worth is passed. Checking starts with 10,000 to pay for the
    // purchases that follow.
    entry(books, QDate(2026, 3, 1), "Pay", {{books.checking, 10000}, {books.savings, -10000}});
    // The worths below are the amount times the rate, rounded to cents: 7,463 yen at 0.00736 is
    // 54.92768, booked as 54.93, and 11,797 yen is 86.82592, booked as 86.83. If a rate or an
    // amount changes, the dollar leg and the worth must change with it.
    entry(books, QDate(2026, 3, 2), "Yen buy", {{yenBank, 7463}, {books.checking, -54.93}}, 54.93);
    entry(books, QDate(2026, 3, 2), "Yen cash", {{yenCash, 11797}, {books.checking, -86.83}}, 86.83);
    entry(books, QDate(2026, 3, 3), "Dinar buy", {{dinarBank, 1000}, {books.checking, -3300}}, 3300);
    // The dinar payments end in a third decimal that is not zero, so a figure cut or rounded to
    // two places no longer matches the books. After both, the account holds 1000 - 12.345 - 20.125
    // = 967.530, a balance the rules test looks for by value.
    entry(books, QDate(2026, 3, 4), "Souk", {{dinarBank, -12.345}, {books.groceries, 40.74}}, 40.74);
    // The dollar legs add up to the worth, 33.21 + 33.20 = 66.41, which is 20.125 at 3.3 rounded
    // to cents. With three legs this is the entry the split window is opened on.
    entry(books, QDate(2026, 3, 5), "Market", {{dinarBank, -20.125}, {books.groceries, 33.21}, {books.rent, 33.20}},
          66.41);
    auto* tokyo = books.context->insert<LedgerTransactionGroup>(LedgerTransactionGroup::EntityName);
    tokyo->setName(QStringLiteral("Tokyo"));
    tokyo->setAccount(yenBank);
    tokyo->setExpanded(true);
    // Only the bank side of each dinner joins the group, since the group belongs to the yen bank
    // account; the food legs stay single. The group comes to -3,250 yen, which leaves 7,463 -
    // 3,250 = 4,213 in the account.
    for (auto [day, amount] : {std::pair{6, 1250.0}, std::pair{7, 2000.0}}) {
        JournalEntry* meal = entry(books, QDate(2026, 3, day), "Dinner", {{yenBank, -amount}, {yenFood, amount}});
        for (LedgerTransaction* leg : meal->transactions())
            if (leg->account() == yenBank)
                leg->setTransactionGroup(tokyo);
    }
    Security* acme = Security::insertNew(books.context, Security::Kind::Stock);
    acme->setName(QStringLiteral("Acme"));
    acme->setSymbol(QStringLiteral("ACME"));
    acme->setCurrency(books.library->homeCurrency());
    acme->setLibrary(books.library);
    // first() is taken to be the broker leg because that leg is listed first; swapping the two
    // would turn the checking leg into the trade.
    LedgerTransaction* trade =
        entry(books, QDate(2026, 3, 8), "Acme", {{broker, 255}, {books.checking, -255}})->transactions().first();
    trade->setTransactionType(TransactionType::TradeShares);
    // The details are asked for once the leg has its trade type. Units times price, 10 at 25.5,
    // must equal the 255 booked on the leg.
    if (InvestmentTransaction* details = trade->investmentTransaction()) {
        details->setSecurity(acme);
        details->setUnits(10);
        details->setUnitPrice(25.5);
    }
    // The card overdrawn at 1.20 and paid off at 1.25.
    entry(books, QDate(2026, 3, 9), "Hotel", {{travel, 120}, {card, -100}}, 120);
    // The charge has to be processed while the euro still stands at 1.20. Raising the rate first
    // would leave no difference between charge and payment.
    books.context->processPendingChanges();
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    euro->setExchangeRate(1.25);
    // The card ends at nil in euros, -100 + 100, while its legs are worth -120 and 125 at home.
    // That gap of 5 dollars is what the gains manager books in the second pass below, and it
    // brings one more heading into the source list.
    entry(books, QDate(2026, 3, 10), "Pay card", {{card, 100}, {books.checking, -125}}, 125);

    auto* budget = books.context->insert<Budget>(Budget::EntityName);
    budget->setName(QStringLiteral("Household"));
    budget->setLibrary(books.library);
    // One budget line is in dollars and one in yen, so the budget's group rows have to add up
    // worths at home rather than plain amounts.
    for (auto [line, amount] : {std::pair{books.rent, 100.0}, std::pair{yenFood, 20000.0}}) {
        auto* b = books.context->insert<BudgetAmount>(BudgetAmount::EntityName);
        b->setAccount(line);
        b->setFrequency(fourCC("Mnth"));
        b->setAmount(amount);
        b->setType(BudgetAmount::FlatAmount);
        b->setBudget(budget);
    }
    books.context->processPendingChanges();
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    return made;
}

// Writes the book to disk for the fixture to open; the books in memory are gone once this returns,
// so the tests see only what was saved and read back. A failed save is recorded without stopping,
// because a function that returns a value cannot use the ASSERT macros, and the path is returned
// either way.
QString makeShownFiguresBook(const QTemporaryDir& dir) {
    const std::unique_ptr<RegisterBooks> made = makeShownFiguresBooks();
    RegisterBooks& books = *made;
    const QString path = dir.filePath(QStringLiteral("Figures.ledger"));
    Error error;
    if (!books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// The reading rules on the sweep's own book: what each text must be faulted for, and what passes.
TEST(ShownFiguresRules, EachTextIsReadInItsCurrencyAndFoundInTheBooks) {
    const std::unique_ptr<RegisterBooks> books = makeShownFiguresBooks();
    const ShownFigures figures(books->library);
    // The second field is the currency for a text that carries none of its own; a code written in
    // the text wins over it, as "KWD 967.530" passes even when read as USD.
    struct Case {
        const char* text;
        const char* uncoded;
        bool faulted;
    };
    // The same digits pass or fail by currency and places. 7,463 is held in yen, so it passes as
    // JPY, fails as USD, and fails as JPY once written 7,463.00. 1,000.00 fails as USD because the
    // book holds that amount only in dinars. 100.00 fails as USD although the Rent budget line is
    // 100: budget amounts are not among the figures until a test adds them. Dates, page numbers
    // and counts are not read as figures at all.
    for (const Case& c : std::initializer_list<Case>{
             {"12.345", "KWD", false},      {"(12.345)", "KWD", false},        {"KWD 967.530", "USD", false},
             {"12.35", "KWD", true},        {"(12.34)", "USD", true},          {"1,000.00", "USD", true},
             {"JPY 7,463", "USD", false},   {"7,463", "JPY", false},           {"7,463", "USD", true},
             {"7,463.00", "JPY", true},     {"$241,200.00", "JPY", true},      {"$1,200.00", "JPY", true},
             {"-116.35 USD", "JPY", true},  {"(10,000.00)", "USD", false},     {"EUR 100.00", "USD", false},
             {"100.00", "USD", true},       {"54.93", "USD", false},           {"Mar 12, 2026", "USD", false},
             {"Page 2 of 3", "USD", false}, {"4 accounts", "JPY", false},      {"3/12/2026", "KWD", false},
             {"Dinar buy", "USD", false},   {"Souk 12.345 KWD", "USD", false}, {"Souk 12.34", "USD", true}}) {
        EXPECT_EQ(!figures.faults(QString::fromUtf8(c.text), QString::fromLatin1(c.uncoded)).isEmpty(), c.faulted)
            << c.text << " read as " << c.uncoded;
    }
}

// Opens the saved book afresh for each test. The helpers bring a screen up, wait until it has
// settled and hand it to ShownFigures along with the currency its uncoded figures are in.
class ShownFiguresSweep : public test::RoadTest {
protected:
    // The day given, 20 March 2026, lies after every entry of the book, 1 to 10 March, and after
    // the payment of 12 March that the import test brings in.
    ShownFiguresSweep() : RoadTest(QDateTime(QDate(2026, 3, 20), QTime(9, 0)), makeShownFiguresBook) {}

    void SetUp() override {
        window = program.open(path);
        ASSERT_TRUE(window);
        window->window()->resize(1400, 900);
        // Read from the document just opened, not from the books that were saved, and before a
        // test has changed anything. The import test counts on these earlier amounts.
        figures = std::make_unique<ShownFigures>(document().accountingLibrary());
    }

    AccountingDocument& document() const { return *program.document; }

    // Waits until the window's current view controller is a Pane. On a timeout it records a
    // failure and returns null, so callers still have to check the pointer.
    template <class Pane> Pane* shown() {
        Pane* pane = nullptr;
        EXPECT_TRUE(runEventLoopUntil([&] {
            pane = dynamic_cast<Pane*>(window->viewController());
            return pane != nullptr;
        }));
        return pane;
    }

    // The register chosen in the source list, its groups open and its balances walked.
    LedgerTransactionsPane* showRegister(OutlineItem* row) {
        // The row is selected in the source list, as a user would choose it, so the pane comes up
        // by the program's own path.
        OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {row->pointer()});
        auto* registerPane = shown<RegisterLibraryPane>();
        LedgerTransactionsPane* pane = registerPane ? registerPane->registerView() : nullptr;
        // Every register of the book has rows.
        if (!pane || !runEventLoopUntil([&] { return pane->isVisible() && !pane->visibleRows().isEmpty(); }))
            return nullptr;
        pane->outlineView()->expandAll();
        auto& tree = *pane->controller().outlineController();
        // The three running balances are worked out over turns of the event loop. Reading the rows
        // before all of them are done would check cells that are still being filled.
        EXPECT_TRUE(runEventLoopUntil([&] {
            return !tree.isRunningBalanceWalking("balance") && !tree.isRunningBalanceWalking("clearedBalance") &&
                   !tree.isRunningBalanceWalking("currentBalance");
        }));
        test::runTurns(3);
        return pane;
    }

    // Figures without a code in a register are in its accounts' currency when they share one, else at home.
    QString registerCurrency(const QSet<LedgerAccount*>& accounts) const {
        // The codes are gathered in a set, so several yen accounts count as one currency. Yen and
        // Dinar together give two codes and fall back to USD, and so does an empty set of
        // accounts.
        QSet<QString> codes;
        for (const LedgerAccount* a : accounts)
            codes << figures->code(a);
        return codes.size() == 1 ? *codes.begin() : figures->home();
    }

    void checkWindow(QWidget* shownWindow, const QString& uncoded, const std::string& where) {
        test::checkShownFigures(*figures, shownWindow, uncoded, where);
    }

    // The inspector, shown from the menu, read for each row in turn: a leg's figures are in its own currency, the
    // translation in the currency chosen beside it.
    void checkInspector(LedgerTransactionsPane* pane, const std::string& where) {
        // One action both shows and hides the inspector, so it must be hidden on entry, and the
        // toggle at the end leaves it hidden for the next register.
        ASSERT_TRUE(program.router.sendAction("toggleInspectorShown:", {}, pane->outlineView()));
        RegisterInspectorView* inspector = pane->inspectorView();
        ASSERT_TRUE(runEventLoopUntil([&] { return inspector && inspector->isVisible(); }));
        CurrencyTranslationView* translation = inspector->currencyTranslationView();
        for (OutlineItem* item : pane->visibleRows()) {
            // Rows that are not transactions, such as the Tokyo group, have no leg to compare with
            // and are passed over.
            auto* leg = objectAs<LedgerTransaction>(item->object());
            if (!leg)
                continue;
            pane->setSelectedItems({item->pointer()});
            test::runTurns(2);
            // Widgets listed here are read by their own entry instead of the leg's currency. The
            // rate field is a ratio rather than an amount in the leg's currency, and the
            // translated value follows the pop-up.
            QHash<const QWidget*, QString> fields{{translation->exchangeRateOutlet(), QString()}};
            // The pop-up's text is compared with both name and code, so either way of listing
            // currencies works. If neither matches, the translated value gets no entry of its own.
            const QString chosen = translation->currenciesPopUpButton()->currentText();
            for (Currency* c : document().accountingLibrary()->currencies())
                if (c->name() == chosen || c->currencyCode() == chosen)
                    fields.insert(translation->translatedValueOutlet(), c->currencyCode());
            test::checkShownFigures(*figures, inspector, figures->code(leg->account()),
                                    where + " inspector, " + leg->name().toStdString() + " in " +
                                        leg->account()->name().toStdString(),
                                    {}, fields);
        }
        ASSERT_TRUE(program.router.sendAction("toggleInspectorShown:", {}, pane->outlineView()));
        test::runTurns(2);
    }

    // A row of the accounts summary holds its account's balance (in its own currency, or its worth at home); a
    // total, what its accounts are worth at home, even where they share a currency of their own.
    test::RowReader summaryRow() {
        // Called for a single cell, but the row is known by the text in its first column,
        // whichever column is being read. The reader keeps a pointer to the fixture and must not
        // outlive the test.
        return [this](const QAbstractItemModel& model, const QModelIndex& index) {
            const QString name = model.index(index.row(), 0, index.parent()).data().toString();
            QList<LedgerAccount*> accounts;
            if (LedgerAccount* account = accountNamed(document(), name))
                accounts << account;
            else if (name.endsWith(QStringLiteral(" Total"))) {
                // A type's total sums the rows beside it; a class's, every account of the list.
                const bool typeTotal = index.parent().isValid();
                const QModelIndex parent = typeTotal ? index.parent() : QModelIndex();
                for (int r = 0; r < model.rowCount(parent); ++r) {
                    const QModelIndex row = model.index(r, 0, parent);
                    if (LedgerAccount* a = accountNamed(document(), row.data().toString()))
                        accounts << a;
                    if (!typeTotal)
                        for (int c = 0; c < model.rowCount(row); ++c)
                            if (LedgerAccount* a = accountNamed(document(), model.index(c, 0, row).data().toString()))
                                accounts << a;
                }
            } else
                return test::RowReading{figures->home()};
            // These are the figures this one row may show. The Yen row, for example, has its
            // balance of 4,213 yen and its worth in dollars, whereas a total gets the dollar sum
            // alone.
            test::ShownFigures::Figures own;
            Decimal worth;
            for (const LedgerAccount* a : accounts)
                worth = worth + figures->worthAtHome(a);
            test::ShownFigures::put(own, figures->home(), worth);
            // accounts cannot be empty here: a name without the suffix gets this far only if an
            // account was found for it.
            if (!name.endsWith(QStringLiteral(" Total")))
                test::ShownFigures::put(own, figures->code(accounts.first()), figures->balance(accounts.first()));
            return test::RowReading{figures->home(), own};
        };
    }

    test::ProgramWindows program;
    AccountingLibraryWindowController* window = nullptr;
    // Holds on to the open document's library, so it is declared after program and destroyed
    // before it. A test that changes the book replaces it.
    std::unique_ptr<ShownFigures> figures;
};

// Every register: each account's, each heading's of the source list; the split of the dinar market in its
// pop-up.
TEST_F(ShownFiguresSweep, EveryRegisterShowsFiguresTheBooksHoldAtTheirPlaces) {
    // Headings are swept as well as accounts, since a heading's register mixes the accounts
    // beneath it and may have to show its figures at home.
    QList<OutlineItem*> rows;
    for (const char* top : {"Accounts", "TempAccounts"}) {
        OutlineItem* accounts = window->sourceList().topLevelItem(QString::fromLatin1(top));
        ASSERT_TRUE(accounts) << top;
        for (const OutlineItemPtr& heading : accounts->items()) {
            // My Accounts opens the accounts summary.
            if (heading->items().isEmpty())
                continue;
            rows << heading.get();
            for (const OutlineItemPtr& row : heading->items())
                rows << row.get();
        }
    }
    // Five headings and eleven accounts, and the heading of the gains the card's payment booked.
    ASSERT_GE(rows.size(), 16);
    qsizetype registers = 0;
    for (OutlineItem* row : rows) {
        LedgerTransactionsPane* pane = showRegister(row);
        if (!pane) {
            // A row without a register is recorded and the sweep goes on, so one run names all
            // such rows; the count at the end must then match the rows.
            ADD_FAILURE() << "no register for " << row->object().toString().toStdString();
            continue;
        }
        ++registers;
        auto* registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        const QSet<LedgerAccount*> shownAccounts = registerPane->accounts();
        QStringList names;
        for (const LedgerAccount* a : shownAccounts)
            names << a->name();
        names.sort();
        const std::string where = "register of " + names.join(QStringLiteral(", ")).toStdString();
        // Must come before the window is read: a running balance over several accounts depends on
        // which of them are shown together, so it is added for this very set.
        figures->addRunningWorths(shownAccounts);
        const int read = figures->figuresRead();
        checkWindow(window->window(), registerCurrency(shownAccounts), where);
        // An investment register shows a trade's units and price, and no cash moved.
        const bool trades = std::all_of(shownAccounts.begin(), shownAccounts.end(),
                                        [](const LedgerAccount* a) { return a->type() == AccountType::Investment; });
        EXPECT_TRUE(trades || figures->figuresRead() > read) << where << " shows no figure";
        checkInspector(pane, where);
        // Only the register of Dinar alone goes on to the split window; the heading that also
        // covers Dinar shows other accounts beside it.
        if (shownAccounts.size() != 1 || (*shownAccounts.begin())->name() != QStringLiteral("Dinar"))
            continue;
        OutlineItemList market;
        for (OutlineItem* item : pane->visibleRows())
            if (pane->cellText(item, "name") == QStringLiteral("Market"))
                market << item->pointer();
        // The row is found by its name, so the test needs exactly one leg called Market in this
        // register.
        ASSERT_EQ(market.size(), 1);
        pane->setSelectedItems(market);
        ASSERT_TRUE(program.router.sendAction("toggleSplitTransactionWindowShown:", {}, pane->outlineView()));
        RegisterSplitWindow* split = pane->splitWindow();
        ASSERT_TRUE(runEventLoopUntil([&] { return split->isShown(); }));
        test::runTurns(3);
        checkWindow(split->controller()->window(), figures->code(*shownAccounts.begin()), "Dinar split");
        // The same action closes the window again, so the next register starts without it.
        ASSERT_TRUE(program.router.sendAction("toggleSplitTransactionWindowShown:", {}, pane->outlineView()));
        test::runTurns(3);
    }
    EXPECT_EQ(registers, rows.size());
    test::expectBookInvariants(document());
}

// A yen row copied and pasted into a dollar register: the pasted leg keeps its worth, and what both registers show
// is what the books then hold.
TEST_F(ShownFiguresSweep, AYenRowPastedIntoADollarRegisterShowsFiguresTheBooksHold) {
    auto registerOf = [&](const char* name) {
        OutlineItem* row = window->sourceList().itemForObject(accountNamed(document(), QString::fromLatin1(name)));
        return row ? showRegister(row) : nullptr;
    };
    LedgerTransactionsPane* pane = registerOf("Yen");
    ASSERT_TRUE(pane);
    OutlineItemList bought;
    for (OutlineItem* item : pane->visibleRows())
        if (pane->cellText(item, "name") == QStringLiteral("Yen buy"))
            bought << item->pointer();
    ASSERT_EQ(bought.size(), 1);
    pane->setSelectedItems(bought);
    ASSERT_TRUE(program.router.sendAction("copy:", {}, pane->outlineView()));
    pane = registerOf("Savings");
    ASSERT_TRUE(pane);
    // Counted before the paste, so that the wait below ends when exactly one row has been added.
    const qsizetype rows = pane->visibleRows().size();
    ASSERT_TRUE(program.router.sendAction("paste:", {}, pane->outlineView()));
    ASSERT_TRUE(runEventLoopUntil([&] { return pane->visibleRows().size() == rows + 1; }));
    for (const char* name : {"Savings", "Yen"}) {
        pane = registerOf(name);
        ASSERT_TRUE(pane);
        // The paste put new legs in the book, which the figures read at set-up do not know. They
        // are read again before each register, and registerCurrency also uses the new ones.
        figures = std::make_unique<ShownFigures>(document().accountingLibrary());
        checkWindow(window->window(), registerCurrency({accountNamed(document(), QString::fromLatin1(name))}),
                    std::string("register of ") + name + " after the paste");
    }
    test::expectBookInvariants(document());
}

// The accounts summary, and the budget over this year with its yen line.
TEST_F(ShownFiguresSweep, TheSummaryAndTheBudgetShowFiguresTheBooksHoldAtTheirPlaces) {
    window->loadLedgers();
    auto* summary = shown<LedgerViewController>();
    ASSERT_TRUE(summary);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return !summary->summary().tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); }));
    for (QTreeView* list : window->window()->findChildren<QTreeView*>())
        list->expandAll();
    test::runTurns(3);
    test::checkShownFigures(*figures, window->window(), figures->home(), "accounts summary", summaryRow());
    // The count starts at nil for each test, so any value above it comes from the summary. It then
    // serves as the starting point for the budget check.
    const int read = figures->figuresRead();
    EXPECT_GT(read, 0) << "the summary shows no figure";

    Budget* household = nullptr;
    for (Budget* budget : document().accountingLibrary()->budgets())
        if (budget->name() == QStringLiteral("Household"))
            household = budget;
    ASSERT_TRUE(household);
    // What the budget holds over the year: each line's twelve months, what was spent, what is left, and the
    // worth of each at home, added up over the lines of each group.
    QList<std::array<Decimal, 3>> worths;
    for (BudgetAmount* line : household->budgetAmounts()) {
        const QString code = figures->code(line->account());
        Decimal spent;
        // Adds up the account's legs whatever their date, which equals the year's spending only
        // because every entry of the book falls in 2026.
        for (const Decimal& amount : figures->amounts(line->account()))
            spent = spent + amount;
        // Twelve months match the range focused on below, January to December; changing one means
        // changing the other. The yen line plans 20,000 x 12 = 240,000, has spent 1,250 + 2,000 =
        // 3,250 and has 236,750 left. Rent plans 1,200, has spent 33.20 and has 1,166.80 left.
        const Decimal planned = Decimal::fromDouble(line->amount()).multiplying(Decimal(12));
        const std::array<Decimal, 3> own{planned, spent, planned - spent};
        // The monthly amount is added too, next to the yearly figures, so a column that shows the
        // line as it was entered also passes.
        figures->addWithWorth(code, Decimal::fromDouble(line->amount()));
        for (const Decimal& figure : own)
            figures->addWithWorth(code, figure);
        worths.push_back({figures->worth(code, own[0]), figures->worth(code, own[1]), figures->worth(code, own[2])});
    }
    // The totals are sums of each line's worth at home, because yen and dollar amounts cannot be
    // added directly. The index runs over planned, spent and left, in the order of the array.
    for (int kind = 0; kind < 3; ++kind) {
        Decimal total;
        for (const auto& line : worths)
            total = total + line[kind];
        figures->add(figures->home(), total);
    }
    window->loadBudgets({household});
    auto* budgets = shown<BudgetsViewController>();
    ASSERT_TRUE(budgets);
    // Fixes the range to the year the figures above were worked out for, instead of leaving it to
    // the view's own choice.
    budgets->focusOnDateRange(CalendarDateInterval(QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                                                   QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))));
    for (QTreeView* list : window->window()->findChildren<QTreeView*>())
        list->expandAll();
    test::runTurns(3);
    // A line shows its account's currency; a group row, the home one.
    test::checkShownFigures(*figures, window->window(), figures->home(), "budgets",
                            [&](const QAbstractItemModel& model, const QModelIndex& index) {
                                const QString name = model.index(index.row(), 0, index.parent()).data().toString();
                                LedgerAccount* account = accountNamed(document(), name);
                                return test::RowReading{account ? figures->code(account) : figures->home()};
                            });
    EXPECT_GT(figures->figuresRead(), read) << "the budget shows no figure";
    test::expectBookInvariants(document());
}

// Each report the source list offers, run to its last page.
TEST_F(ShownFiguresSweep, EveryBuiltInReportShowsFiguresTheBooksHoldAtTheirPlaces) {
    OutlineItem* heading = window->sourceList().topLevelItem(QStringLiteral("Reports"));
    ASSERT_TRUE(heading);
    int reports = 0;
    for (const OutlineItemPtr& row : heading->items()) {
        // Rows under the heading that hold something other than a report are skipped and not
        // counted.
        auto* report = dynamic_cast<Report*>(toObject(row->object()));
        if (!report)
            continue;
        ++reports;
        OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {row});
        auto* pane = shown<ReportViewController>();
        ASSERT_TRUE(pane);
        // A report is filled in after its pane appears, so its pages are read only once loading
        // has ended.
        ASSERT_TRUE(runEventLoopUntil([&] { return pane->reportView()->isVisible() && !pane->isLoading(); }));
        const std::string where = report->title().toStdString() + " report";
        const int read = figures->figuresRead();
        for (const QString& text : test::reportPageTexts(*pane))
            figures->check(text, figures->home(), where);
        EXPECT_GT(figures->figuresRead(), read) << where;
    }
    // Keeps the test from passing when the heading is empty or its rows are no longer reports.
    EXPECT_GE(reports, 4);
    test::expectBookInvariants(document());
}

// The import action hands back no window, so the assistant is looked for among the application's
// top-level widgets. Hidden ones are skipped, and null means none is showing.
ImportWindowController* shownImportAssistant() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* assistant = dynamic_cast<ImportWindowController*>(WindowController::forWindow(widget)))
            if (widget->isVisible())
                return assistant;
    return nullptr;
}

// A QIF of one dinar payment read into the Dinar account: each page of the assistant, up to its summary.
TEST_F(ShownFiguresSweep, TheImportsPagesShowWhatWillBeBookedAtItsPlaces) {
    const QString qif = dir.filePath(QStringLiteral("Dinar.qif"));
    QFile file(qif);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first record names the account to import into, and the second is a payment of 12.345 to
    // Bazaar under the category Groceries. The amount uses all three dinar places, so rounding to
    // cents anywhere on the way would show.
    file.write("!Account\nNDinar\nTBank\n^\n!Type:Bank\nD03/12/2026\nT-12.345\nPBazaar\nLGroceries\n^\n");
    // Closed before the import starts, so that the text is on disk when the assistant reads it.
    file.close();
    LedgerAccount* dinar = accountNamed(document(), QStringLiteral("Dinar"));
    ASSERT_TRUE(dinar);
    // What the file will book: the payment, its worth, and the account's balance after it.
    Decimal balance;
    for (const Decimal& amount : figures->amounts(dinar))
        balance = balance + amount;
    const Decimal paid = Decimal::fromString(QStringLiteral("12.345")).value();
    figures->addWithWorth(QStringLiteral("KWD"), paid);
    // The balance after the payment is 967.530 - 12.345 = 955.185 dinars, which the book does not
    // hold yet and would be faulted for if it were not added here.
    figures->addWithWorth(QStringLiteral("KWD"), balance - paid);

    ASSERT_TRUE(program.router.sendAction("import:", {}, window->window()));
    ImportWindowController* assistant = shownImportAssistant();
    ASSERT_TRUE(assistant);
    assistant->fileFormatPopUpButton()->setCurrentIndex(1);
    // QComboBox sends activated only when a user picks an item, not on setCurrentIndex, so the
    // signal is sent by hand. The check that follows confirms that index 1 really is QIF.
    emit assistant->fileFormatPopUpButton()->activated(1);
    ASSERT_EQ(assistant->translator()->fileFormat(), Translator::QIF);
    // The answer for the file panel must be in place before the click that opens it.
    presenter.expectOpenPanel(qif);
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->translatorProgressIndicator()->value() == 1000; }));
    // Reading is awaited in two steps: first the bar at its full 1000, then, with the test's clock
    // moved on a second, the change of page.
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() != int(ImportPage::Reading); }));
    // Each page, read as the user reaches it, then Next.
    const int read = figures->figuresRead();
    while (assistant->currentPage() != int(ImportPage::Importing)) {
        const int page = assistant->currentPage();
        // Next may be disabled while a page is still being prepared, and a click on a disabled
        // button does nothing.
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant->nextPageButton()->isEnabled(); }));
        for (QTreeView* list : assistant->window()->findChildren<QTreeView*>())
            list->expandAll();
        test::runTurns(3);
        checkWindow(assistant->window(), QStringLiteral("KWD"), "import page " + std::to_string(page));
        assistant->nextPageButton()->click();
        // Waiting for the page to change keeps the loop from reading the same page twice, and a
        // page that never changes ends the test instead of looping for ever.
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() != page; }));
    }
    EXPECT_GT(figures->figuresRead(), read) << "the transactions page shows the payment";
    // The condition also drives the import: each time it finds the summary not yet reached, it
    // moves the clock on a quarter of a second.
    ASSERT_TRUE(runEventLoopUntil([&] {
        if (assistant->currentPage() == int(ImportPage::Summary))
            return true;
        clock.advance(0.25);
        return false;
    }));
    checkWindow(assistant->window(), QStringLiteral("KWD"), "import summary page");
    // The last click may delete the window as well as hide it. QPointer turns null when that
    // happens, so the wait accepts either; assistant itself is not used after the click.
    QPointer<QWidget> assistantWindow = assistant->window();
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !assistantWindow || !assistantWindow->isVisible(); }));
    // The figures were read before the import, so the account must now have exactly one leg more
    // than they list.
    EXPECT_EQ(figures->amounts(dinar).size() + 1, dinar->transactions().size());
    test::expectBookInvariants(document());
}

} // namespace
