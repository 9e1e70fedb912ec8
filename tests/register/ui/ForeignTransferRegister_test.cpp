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
