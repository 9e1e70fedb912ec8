#include "../support/RegisterTyping.h"
#include "../support/RegisterWindow.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "uikit/ui/OutlineItemModel.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// The checking register of a dollar book that also keeps a yen account (no places, 0.00736 dollars a yen) and
// a dinar account (three places, 3.30 dollars a dinar). Rows are typed key by key, as a user types them.
struct ForeignTransferWindow : test::RegisterWindow {
    LedgerAccount* yen = foreignAccount("Yen", currency("Japanese yen", "JPY", 0, 0.00736));
    LedgerAccount* dinar = foreignAccount("Dinar", currency("Kuwaiti dinar", "KWD", 3, 3.30));

    ForeignTransferWindow() : RegisterWindow(QDateTime(QDate(2026, 3, 10), QTime(9, 0))) {
        UserDefaults::standard().setBool(false, QStringLiteral("BatchEntryModeEnabled"));
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        open({1200, 300});
    }
    ~ForeignTransferWindow() { UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled")); }

    Currency* currency(const char* name, const char* code, int places, double rate) {
        Currency* c = books.currency(QString::fromLatin1(name), QString::fromLatin1(code), rate);
        c->setDecimalPlaces(places);
        c->setEnabled(true);
        return c;
    }
    LedgerAccount* foreignAccount(const char* name, Currency* c) {
        LedgerAccount* a = books.account(QString::fromLatin1(name), fourCC("Bank"));
        a->setCurrency(c);
        return a;
    }

    // 50 dollars from the checking account to the account, the far leg at the given rate in its currency.
    LedgerTransaction* transfer(LedgerAccount* to, double amount, double rate) {
        LedgerTransaction* from = books.entry(books.checking, nullptr, -50, QDate(2026, 3, 2), QStringLiteral("Move"));
        auto* leg = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        from->journalEntry()->addTransactionsObject(leg);
        leg->setName(QStringLiteral("Move"));
        leg->setAccount(to);
        leg->setAmount(amount);
        leg->setExchangeRate(rate);
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        return leg;
    }
    void show(LedgerAccount* account) {
        pane->controller().setAccounts({account});
        ASSERT_TRUE(pane->controller().reloadWithTimeout(86400));
    }
    OutlineItemPtr row(ManagedObject* object) {
        return pane->controller().outlineController()->itemForObject(objectValue(object));
    }
    test::RegisterTyping keys() {
        return {pane, [this](const QString& action) { return send(action); }};
    }
    static LedgerTransaction* legIn(const LedgerTransaction* leg, const LedgerAccount* account) {
        return test::RegisterTyping::legIn(leg, account);
    }
    // Balanced in dollars, to the cent, with nothing left without an account.
    static bool balancedInDollars(const LedgerTransaction* leg) {
        Decimal sum;
        for (const LedgerTransaction* l : leg->journalEntry()->transactions())
            sum = sum.adding(Decimal::fromDouble(l->baseCurrencyAmount()));
        return sum.isZero() && const_cast<LedgerTransaction*>(leg)->unassignedAmount() == 0.0;
    }
};

} // namespace

// A withdrawal of 50 dollars typed to the yen or the dinar account, the transfer column before the amount or
// after it: the far account receives 50 dollars' worth in its own currency and places.
TEST(ForeignTransferRegister, ATransferTypedToAForeignAccountReachesItInEitherColumnOrder) {
    struct Case {
        const char* far;
        double received;
    };
    for (const Case& c : {Case{"Yen", 6793}, Case{"Dinar", 15.152}})
        for (const bool transferFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.far) + (transferFirst ? ", transfer first" : ", amount first"));
            ForeignTransferWindow w;
            LedgerAccount* far = QString::fromLatin1(c.far) == QStringLiteral("Yen") ? w.yen : w.dinar;
            LedgerTransaction* leg = w.keys().typeTransfer(far, QStringLiteral("50"), transferFirst);
            ASSERT_TRUE(leg && leg->journalEntry());
            EXPECT_DOUBLE_EQ(leg->amount(), -50.0);
            EXPECT_EQ(leg->journalEntry()->transactions().size(), 2);
            LedgerTransaction* there = ForeignTransferWindow::legIn(leg, far);
            ASSERT_TRUE(there);
            EXPECT_DOUBLE_EQ(there->amount(), c.received);
            EXPECT_DOUBLE_EQ(there->baseCurrencyAmount(), 50.0);
            EXPECT_TRUE(ForeignTransferWindow::balancedInDollars(leg));
        }
}

// The transfer memorized, the yen's rate changed, and a new row filled from it by its payee: the row takes the
// memorized figures, 50 dollars and 6,793 yen, and balances in dollars at what the yen fetched.
TEST(ForeignTransferRegister, ARowFilledFromAMemorizedTransferBalances) {
    ForeignTransferWindow w;
    LedgerTransaction* first = w.keys().typeTransfer(w.yen, QStringLiteral("50"), true);
    ASSERT_TRUE(first && first->journalEntry());
    ASSERT_TRUE(runEventLoopUntil([&] { return !w.pane->controller().memorizer().isMemorizing(); }));
    w.yen->currency()->setExchangeRate(0.0075);

    LedgerTransaction* filled = w.keys().newRow(QStringLiteral("Exchange"));
    w.pane->endEditing(false);
    w.books.context->processPendingChanges();
    ASSERT_TRUE(filled && filled->journalEntry());
    ASSERT_NE(filled->journalEntry(), first->journalEntry());
    EXPECT_DOUBLE_EQ(filled->amount(), -50.0);
    LedgerTransaction* there = ForeignTransferWindow::legIn(filled, w.yen);
    ASSERT_TRUE(there);
    EXPECT_DOUBLE_EQ(there->amount(), 6793.0);
    EXPECT_TRUE(ForeignTransferWindow::balancedInDollars(filled));
}

// A row copied in one account's register and pasted into another's keeps what it was worth, 50 dollars, in the
// new account's currency and places, and its entry balances; Undo takes the paste back and Redo brings it again.
TEST(ForeignTransferRegister, APastedRowKeepsItsWorthWhateverTheCurrencies) {
    struct Case {
        const char* from;
        const char* to;
        double pasted; // the new leg's amount in the new account's currency
    };
    for (const Case& c : {Case{"Yen", "Savings", 50}, Case{"Savings", "Yen", 6793}, Case{"Yen", "Dinar", 15.152},
                          Case{"Dinar", "Yen", 6793}, Case{"Savings", "Rent", 50}}) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        ForeignTransferWindow w;
        auto account = [&](const char* name) {
            for (LedgerAccount* a : {w.yen, w.dinar, w.books.savings, w.books.rent})
                if (a->name() == QLatin1String(name))
                    return a;
            return static_cast<LedgerAccount*>(nullptr);
        };
        LedgerAccount* from = account(c.from);
        LedgerAccount* to = account(c.to);
        // Each far leg worth 50 dollars at a rate of the day, not the currency's rate of today.
        LedgerTransaction* copied = from == w.yen     ? w.transfer(from, 6250, 0.008)
                                    : from == w.dinar ? w.transfer(from, 15.385, 3.25)
                                                      : w.transfer(from, 50, 1);
        w.show(from);
        w.pane->setSelectedItems({w.row(copied)});
        ASSERT_TRUE(w.send(QStringLiteral("copy:")));
        w.show(to);
        ASSERT_TRUE(w.send(QStringLiteral("paste:")));
        const OutlineItemList selected = w.pane->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        auto* pasted = objectAs<LedgerTransaction>(selected.first()->object());
        ASSERT_TRUE(pasted && pasted->journalEntry());
        auto expectPasted = [&] {
            EXPECT_EQ(pasted->account(), to);
            EXPECT_DOUBLE_EQ(pasted->amount(), c.pasted);
            EXPECT_DOUBLE_EQ(pasted->baseCurrencyAmount(), 50);
            ASSERT_TRUE(ForeignTransferWindow::legIn(pasted, w.books.checking));
            EXPECT_DOUBLE_EQ(ForeignTransferWindow::legIn(pasted, w.books.checking)->amount(), -50);
            EXPECT_TRUE(ForeignTransferWindow::balancedInDollars(pasted));
        };
        expectPasted();
        EXPECT_EQ(w.books.undoManager()->undoActionName(), "Paste");
        ASSERT_TRUE(w.send(QStringLiteral("undo:")));
        EXPECT_TRUE(pasted->isDeleted());
        ASSERT_TRUE(w.send(QStringLiteral("redo:")));
        ASSERT_FALSE(pasted->isDeleted());
        expectPasted();
        EXPECT_FALSE(copied->isDeleted());
        EXPECT_EQ(copied->account(), from);
    }
}
