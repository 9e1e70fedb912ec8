/*
 * Opens a register on one account of each listed type, enters a leg of 200 and a leg of -500
 * against checking, and compares what the pane shows. Only the expected column titles vary by
 * type; the cell amounts and running balances are the same for the whole table. The pane loads its
 * rows in the reload, but the balances are walked on the event loop, so the balance checks have to
 * wait for that walk.
 */
#include "model/AccountType.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "register/LedgerTransactionsViewController.h"
#include "support/FakeLedgerView.h"
#include "support/RegisterBooks.h"

#include <gtest/gtest.h>

using namespace wf;
using wf::test::FakeLedgerView;
using wf::test::RegisterBooks;

// Every register adds its debits and takes away its credits, whatever the account's type: the columns' titles say
// what a debit and a credit are to that type. A payment into a card is a debit (its Payment column); a salary is a
// credit to the income account (its Income column), so that account's balance reads below zero.
TEST(RegisterSigns, EveryTypeShowsDebitsLessCreditsUnderItsOwnTitles) {
    // The expected amounts stand outside this table because the type must not affect them. A row
    // added here is tested against the same 200, 500 and -300.
    const struct {
        FourCharCode type;
        const char* debitTitle;
        const char* creditTitle;
    } cases[] = {
        {AccountType::Cash, "Receipt", "Payment"},
        {AccountType::Bank, "Deposit", "Withdrawal"},
        {AccountType::Receivable, "Increase", "Decrease"},
        {AccountType::OtherAsset, "Increase", "Decrease"},
        {AccountType::CreditCard, "Payment", "Charge"},
        {AccountType::CreditLine, "Payment", "Advance"},
        {AccountType::Loan, "Payment", "Advance"},
        {AccountType::Payable, "Decrease", "Increase"},
        {AccountType::OtherLiability, "Decrease", "Increase"},
        {AccountType::Equity, "Decrease", "Increase"},
        {AccountType::Income, "Refund", "Income"},
        {AccountType::Expense, "Expense", "Rebate"},
    };
    for (const auto& c : cases) {
        // Books, view and pane are built anew for each type, so no leg or balance carries over.
        // The view is declared before the pane, which is given its address, and so is destroyed
        // after it.
        ManualClock clock{QDateTime(QDate(2026, 5, 4), QTime(9, 0))};
        ScopedClock scoped{clock};
        RegisterBooks books;
        FakeLedgerView view;
        LedgerAccount* account = books.account(QStringLiteral("Shown"), c.type);
        LedgerTransaction* paid = books.entry(account, books.checking, 200, QDate(2026, 5, 1));
        LedgerTransaction* taken = books.entry(account, books.checking, -500, QDate(2026, 5, 2));
        books.context->processPendingChanges();
        LedgerTransactionsViewController pane(books.document.get());
        pane.setView(&view);
        pane.setAccounts({account});
        ASSERT_TRUE(pane.reloadWithTimeout(86400));
        // A finished reload does not mean finished balances: the event loop has to turn until the
        // walk over the balance key ends, or the last two checks could read values not yet
        // computed.
        ASSERT_TRUE(runEventLoopUntil([&] {
            return !pane.outlineController()->isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey);
        }));
        const std::string type = std::to_string(c.type);
        EXPECT_EQ(pane.tableColumnWithIdentifier(QStringLiteral("debitAmount"))->title, QLatin1String(c.debitTitle))
            << type;
        EXPECT_EQ(pane.tableColumnWithIdentifier(QStringLiteral("creditAmount"))->title, QLatin1String(c.creditTitle))
            << type;
        OutlineItem& first = *pane.outlineController()->itemForObject(objectValue(paid));
        OutlineItem& second = *pane.outlineController()->itemForObject(objectValue(taken));
        // The sign picks the column and the cell drops it: the leg of -500 is expected as a plain
        // 500 under the credit title.
        EXPECT_EQ(pane.prepareCell(QStringLiteral("debitAmount"), first).value.value<Decimal>(), Decimal(200)) << type;
        EXPECT_EQ(pane.prepareCell(QStringLiteral("creditAmount"), second).value.value<Decimal>(), Decimal(500))
            << type;
        EXPECT_EQ(first.attributeValueForKey(QStringLiteral("balance")).value<Decimal>(), Decimal(200)) << type;
        // The balance runs in date order: 200 on 1 May, then 200 - 500 = -300 on 2 May, for
        // liabilities and income as for assets.
        EXPECT_EQ(second.attributeValueForKey(QStringLiteral("balance")).value<Decimal>(), Decimal(-300)) << type;
    }
}
