/*
 * Checks how the register shows accounts held outside the home currency. The fixture builds on the
 * shared register window, adds a yen and a dinar account, and writes entries whose two legs
 * balance in the home currency. A test plants entries, calls show to load the accounts and wait
 * for the running balances, then reads cells as text or sends mouse events to headers and cells.
 * Undo history is cleared after planting, so the register opens with nothing to undo.
 */
#include "../support/RegisterWindow.h"
#include "model/AccountType.h"
#include "model/CalendarDateInterval.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "register/ui/LedgerOutlineView.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace wf;

namespace {

using Register = LedgerTransactionsViewController;

// A book that keeps, beside its own currency, a yen card (no places, 0.0067 a yen) and a dinar account (three
// places, 3.25 a dinar).
struct ForeignFiguresWindow : test::RegisterWindow {
    // Members initialise in this order, after the base class has built the books: the currencies
    // come first, since the two accounts below take them as arguments.
    Currency* jpy = currency("Japanese yen", "JPY", 0, 0.0067);
    Currency* kwd = currency("Kuwaiti dinar", "KWD", 3, 3.25);
    LedgerAccount* yenCard = foreignAccount("Yen Card", AccountType::CreditCard, jpy);
    LedgerAccount* dinar = foreignAccount("Dinar", AccountType::Bank, kwd);

    // The base is given 10 March 2026, later than the entries planted here, which fall on 1 to 4
    // March.
    ForeignFiguresWindow() : RegisterWindow(QDateTime(QDate(2026, 3, 10), QTime(9, 0))) {}

    Currency* currency(const char* name, const char* code, int places, double rate) {
        Currency* c = books.currency(QString::fromLatin1(name), QString::fromLatin1(code), rate);
        c->setDecimalPlaces(places);
        c->setEnabled(true);
        return c;
    }
    LedgerAccount* foreignAccount(const char* name, FourCharCode type, Currency* c) {
        LedgerAccount* a = books.account(QString::fromLatin1(name), type);
        a->setCurrency(c);
        return a;
    }
    // An amount in the account's currency at its currency's rate, against an account of the book's currency.
    LedgerTransaction* entry(LedgerAccount* account, double amount, LedgerAccount* other, int day) {
        // The home leg starts at zero and gets its amount last, once the foreign leg has an
        // account, hence a currency, and an amount to convert. Ten thousand yen out at 0.0067 is
        // -67.00, so the home leg becomes 67.00 and the entry sums to zero in the home currency.
        LedgerTransaction* leg = books.entry(other, nullptr, 0, QDate(2026, 3, day));
        auto* far = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        leg->journalEntry()->addTransactionsObject(far);
        far->setAccount(account);
        far->setAmount(amount);
        leg->setAmount(-far->baseCurrencyAmount());
        return far;
    }
    // A failed assertion leaves just this helper, not the test that called it. The pane is opened
    // only if there is none yet; a later call swaps its accounts and reloads.
    void show(const QList<LedgerAccount*>& accounts) {
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        if (!pane)
            open({1400, 400});
        pane->controller().setAccounts(accounts);
        ASSERT_TRUE(pane->controller().reloadWithTimeout(86400));
        ASSERT_TRUE(settled());
    }
    // Running balances are worked out while the event loop turns, so cells read too early could
    // lack their figures. This runs the loop until none of the three balance keys is still
    // walking, and its result tells whether that came about.
    bool settled() {
        OutlineController& tree = *pane->controller().outlineController();
        return runEventLoopUntil([&] {
            for (const QString& key : {Register::BalanceKey, Register::ClearedBalanceKey, Register::CurrentBalanceKey})
                if (tree.isRunningBalanceWalking(key))
                    return false;
            return true;
        });
    }
    // Texts come in the order the rows stand on screen, so a comparison checks the sort as well as
    // the figures.
    QStringList column(const QString& identifier) {
        QStringList out;
        for (OutlineItem* row : pane->visibleRows())
            out << pane->cellText(row, identifier);
        return out;
    }
    // The rectangle is in the viewport's coordinates, which is why doubleClick sends its events to
    // the viewport and not to the view.
    QRect cellRect(OutlineItem* item, const QString& identifier) {
        return pane->outlineView()->visualRect(
            pane->model()->indexForItem(item, pane->model()->columnForIdentifier(identifier)));
    }
    void clickHeader(const QString& identifier) {
        QHeaderView* header = pane->outlineView()->header();
        const int logical = pane->model()->columnForIdentifier(identifier);
        // The middle of the section keeps the press clear of its edges, where a header takes a
        // drag for a resize.
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                        header->viewport()->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The held buttons are those after the event, so the release carries NoButton while
            // still naming the left button as its cause.
            QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &event);
        }
    }
    void doubleClick(OutlineItem* item, const QString& identifier) {
        QWidget* viewport = pane->outlineView()->viewport();
        const QPoint at = cellRect(item, identifier).center();
        // Qt delivers a double click as press, release, double click, release, and the view gets
        // the same four events here.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
    }
};

} // namespace

// Accounts in three currencies in one register: each row counts at what it is worth in the home currency, so
// the balances and the caption are sums of like amounts, in the home currency's places, sorted by date or by
// balance, and a date range opens at zero rather than at the yen before it; each row's own amount keeps its
// currency.
TEST(RegisterForeignFigures, ARegisterOfAccountsInSeveralCurrenciesAddsTheirHomeWorth) {
    ForeignFiguresWindow w;
    const QString home = w.books.library->homeCurrency()->currencyCode();
    w.entry(w.yenCard, -10000, w.books.groceries, 1); // 67.00
    w.books.entry(w.books.checking, w.books.rent, 3642.90, QDate(2026, 3, 2));
    w.entry(w.dinar, 10, w.books.rent, 3); // 32.50
    w.books.entry(w.books.savings, w.books.rent, -100, QDate(2026, 3, 4));
    w.show({w.books.checking, w.yenCard, w.dinar, w.books.savings});

    // Money out stands in the credit column and money in in the debit column, both without a sign.
    // The yen amount has no places and the 10 dinars show three.
    EXPECT_EQ(w.column("creditAmount"), (QStringList{"10,000 JPY", "", "", "100.00 " + home}));
    EXPECT_EQ(w.column("debitAmount"), (QStringList{"", "3,642.90 " + home, "10.000 KWD", ""}));
    // Worked through: -67.00, then +3,642.90 gives 3,575.90, then +32.50 gives 3,608.40, then
    // -100.00 gives 3,508.40.
    const QStringList balances{"-67.00 " + home, "3,575.90 " + home, "3,608.40 " + home, "3,508.40 " + home};
    EXPECT_EQ(w.column("balance"), balances);
    EXPECT_EQ(w.pane->balanceCaption(0), "Balance: 3,508.40 " + home);

    w.clickHeader(QStringLiteral("balance"));
    ASSERT_TRUE(w.settled());
    // Sorting moves the rows, but each keeps the figure it had in date order. The caption stays at
    // the closing 3,508.40 and does not follow the row that now stands last.
    EXPECT_EQ(w.column("balance"), (QStringList{balances[0], balances[3], balances[1], balances[2]}));
    EXPECT_EQ(w.pane->balanceCaption(0), "Balance: 3,508.40 " + home);

    w.clickHeader(QStringLiteral("date"));
    // The null end leaves the range open, so the entries of 2, 3 and 4 March remain.
    const CalendarDateInterval fromTheSecond(QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QDateTime());
    ASSERT_TRUE(w.send(QStringLiteral("focusOnDateRange:"), QVariant::fromValue(fromTheSecond)));
    ASSERT_TRUE(w.settled());
    // Without the yen row's -67.00 the last sum is 67.00 higher than before: 3,575.40 against
    // 3,508.40.
    EXPECT_EQ(w.column("balance"), (QStringList{"3,642.90 " + home, "3,675.40 " + home, "3,575.40 " + home}));
    EXPECT_EQ(w.pane->balanceCaption(0), "Balance: 3,575.40 " + home);
}

// A group of yen rows and a group of dinar rows show their sums and balances at their currency's places, and a
// cell opened for editing shows the amount as its cell does.
TEST(RegisterForeignFigures, GroupRowsAndCellEditorsShowTheirCurrencysPlaces) {
    // The figures make the places visible: 15.385 and 15.384 add to 30.769, which two places would
    // round to 30.77, and 7,463 and 7,462 yen add to 14,925 with no fraction.
    struct Case {
        const char* account;
        double first, second;
        const char *sum, *opened;
    };
    for (const Case& c :
         {Case{"Yen Card", 7463, 7462, "14,925", "7,463"}, Case{"Dinar", 15.385, 15.384, "30.769", "15.385"}}) {
        SCOPED_TRACE(c.account);
        // Each case gets a new window, so the group made for one currency is not there for the
        // next.
        ForeignFiguresWindow w;
        LedgerAccount* account = QString::fromLatin1(c.account) == w.dinar->name() ? w.dinar : w.yenCard;
        LedgerTransaction* first = w.entry(account, c.first, w.books.checking, 2);
        LedgerTransaction* second = w.entry(account, c.second, w.books.checking, 3);
        w.show({account});
        OutlineController& tree = *w.pane->controller().outlineController();
        w.pane->setSelectedItems({tree.itemForObject(objectValue(first)), tree.itemForObject(objectValue(second))});
        ASSERT_TRUE(w.send(QStringLiteral("groupSelection:")));
        // With no edit left open from the grouping, the editor looked at below can only be the one
        // the double click opens.
        w.pane->endEditing(true);
        ASSERT_TRUE(w.settled());
        OutlineItem* group = nullptr;
        for (OutlineItem* row : w.pane->visibleRows())
            if (row->expandable())
                group = row;
        ASSERT_TRUE(group);
        EXPECT_EQ(w.pane->cellText(group, "debitAmount"), c.sum);
        // The group holds all the rows of this register, so its balance equals its sum.
        EXPECT_EQ(w.pane->cellText(group, "balance"), c.sum);

        // The row is found by its transaction and must be on screen under its group, since the
        // click is aimed at the centre of its cell.
        w.doubleClick(tree.itemForObject(objectValue(first)).get(), QStringLiteral("debitAmount"));
        ASSERT_TRUE(w.pane->editor());
        EXPECT_EQ(w.pane->editor()->text(), c.opened);
        w.pane->endEditing(false);
    }
}
