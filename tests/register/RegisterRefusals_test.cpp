#include "model/Currency.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "register/LedgerTransactionsViewController.h"
#include "support/FakeLedgerView.h"
#include "support/RegisterBooks.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::FakeLedgerView;
using wf::test::RegisterBooks;

namespace {

// A euro account's register showing one leg whose exchange rate may be edited.
struct RefusalsRegister {
    ManualClock clock{QDateTime(QDate(2026, 5, 4), QTime(9, 0))};
    ScopedClock scoped{clock};
    RegisterBooks books;
    FakeLedgerView view;
    LedgerAccount* euros = nullptr;
    LedgerTransaction* leg = nullptr;
    std::unique_ptr<LedgerTransactionsViewController> pane;

    RefusalsRegister() {
        Currency* euro = books.currency(QStringLiteral("Euro"), QStringLiteral("EUR"), 0.5);
        euros = books.account(QStringLiteral("Euro cash"), fourCC("Bank"));
        euros->setCurrency(euro);
        leg = books.entry(euros, nullptr, 100, QDate(2026, 5, 1), QStringLiteral("Market"));
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        pane = std::make_unique<LedgerTransactionsViewController>(books.document.get());
        pane->setView(&view);
        pane->setAccounts({euros});
        EXPECT_TRUE(pane->reloadWithTimeout(86400));
        EXPECT_TRUE(runEventLoopUntil([&] {
            return !pane->outlineController()->isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey);
        }));
    }
    OutlineItem& row() { return *pane->outlineController()->itemForObject(objectValue(leg)); }
};

} // namespace

// A rate of nothing or less, or no number, never reaches the books: the text stays with the reason.
TEST(RegisterRefusals, ExchangeRatesOfNothingOrLessOrNoNumberStayInTheCellWithTheReason) {
    RefusalsRegister r;
    ASSERT_TRUE(r.leg->allowsEditingExchangeRate());
    ASSERT_TRUE(r.pane->shouldEditColumn(QStringLiteral("exchangeRate"), r.row()));
    const double rate = r.leg->exchangeRate();
    const double base = r.leg->baseCurrencyAmount();
    const struct {
        const char* typed;
        bool saysWhy; // the register's own reason rather than the number reader's
    } cases[] = {{"0", true}, {"0.0000", true}, {"-2", true}, {"-0.5", true}, {"abc", false}};
    for (const auto& c : cases) {
        const auto result =
            r.pane->editing().commitEditedText(r.row(), QStringLiteral("exchangeRate"), QLatin1String(c.typed));
        EXPECT_FALSE(result.accepted) << c.typed;
        EXPECT_FALSE(result.error.isEmpty()) << c.typed;
        if (c.saysWhy)
            EXPECT_EQ(result.error, QStringLiteral("An exchange rate must be a number greater than zero.")) << c.typed;
        EXPECT_DOUBLE_EQ(r.leg->exchangeRate(), rate) << c.typed;
        EXPECT_DOUBLE_EQ(r.leg->baseCurrencyAmount(), base) << c.typed;
        EXPECT_FALSE(r.books.undoManager()->canUndo()) << c.typed;
    }
    // A rate above nothing is taken.
    const auto taken = r.pane->editing().commitEditedText(r.row(), QStringLiteral("exchangeRate"), QStringLiteral("2"));
    EXPECT_TRUE(taken.accepted) << taken.error.toStdString();
    EXPECT_DOUBLE_EQ(r.leg->exchangeRate(), 2);
    EXPECT_TRUE(r.books.undoManager()->canUndo());
}

// A value the books refuse while it is committed reaches the cell with their reason, and nothing is committed:
// no change, no undo step, no line that swallows it.
TEST(RegisterRefusals, AValueTheBooksRefuseShowsTheirReasonAndCommitsNothing) {
    RefusalsRegister r;
    const log::Capture logged;
    // The subaccount is an object: a typed name is no value the leg takes.
    const auto result =
        r.pane->editing().commitEditedText(r.row(), QStringLiteral("subaccount"), QStringLiteral("Groceries"));
    EXPECT_FALSE(result.accepted);
    EXPECT_TRUE(result.error.contains(QStringLiteral("subaccount"))) << result.error.toStdString();
    EXPECT_FALSE(r.leg->valueForKey(QStringLiteral("subaccount")).isValid() &&
                 !r.leg->valueForKey(QStringLiteral("subaccount")).isNull());
    EXPECT_FALSE(r.books.undoManager()->canUndo());
    EXPECT_FALSE(logged.contains(QStringLiteral("Ignoring uncaught exception")));
    // The refusal is logged once, as the error it is, under one prefix.
    const QStringList refusals = logged.lines().filter(result.error);
    ASSERT_EQ(refusals.size(), 1) << logged.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refusals.first().startsWith(QStringLiteral("Error: "))) << refusals.first().toStdString();
    EXPECT_FALSE(refusals.first().contains(QStringLiteral("Note:"))) << refusals.first().toStdString();
    EXPECT_EQ(refusals.first().count(QStringLiteral("Error:")), 1) << refusals.first().toStdString();
    // A key the leg does not have at all commits nothing and says nothing.
    const auto unknown = r.pane->editing().commitEditedText(r.row(), QStringLiteral("noSuchKey"), QStringLiteral("x"));
    EXPECT_TRUE(unknown.accepted);
    EXPECT_FALSE(r.books.undoManager()->canUndo());
}

// Typed money is read exactly; a figure the books would keep rounded is refused in the cell with the reason.
TEST(RegisterRefusals, AmountsTheBooksCannotKeepExactlyAreRefusedAndTheRestKeptToTheCent) {
    RefusalsRegister r;
    const QString column = r.leg->amount() < 0 ? QStringLiteral("creditAmount") : QStringLiteral("debitAmount");
    ASSERT_TRUE(r.pane->shouldEditColumn(column, r.row()));
    const struct {
        const char* typed;
        bool taken;
        double stored;
    } cases[] = {
        {"123456789012345678901234567890", false, 0}, {"1e400", false, 0},     {"0.1234567890123456789", false, 0},
        {"123456789012.34", true, 123456789012.34},   {"12.50*3", true, 37.5}, {"0.10", true, 0.1},
    };
    for (const auto& c : cases) {
        const double before = r.leg->amount();
        const auto result = r.pane->editing().commitEditedText(r.row(), column, QLatin1String(c.typed));
        EXPECT_EQ(result.accepted, c.taken) << c.typed;
        if (!c.taken) {
            EXPECT_FALSE(result.error.isEmpty()) << c.typed;
            EXPECT_EQ(r.leg->amount(), before) << c.typed;
            continue;
        }
        EXPECT_EQ(std::abs(r.leg->amount()), c.stored) << c.typed;
        EXPECT_EQ(Decimal::fromDouble(std::abs(r.leg->amount())).toString(), Decimal::fromDouble(c.stored).toString());
    }
    const auto refused =
        r.pane->editing().commitEditedText(r.row(), column, QStringLiteral("123456789012345678901234567890"));
    EXPECT_TRUE(refused.error.contains(QStringLiteral("exactly"))) << refused.error.toStdString();
    // A pasted page is refused with the limit it passed.
    const auto pasted =
        r.pane->editing().commitEditedText(r.row(), QStringLiteral("name"), QString(5000, QLatin1Char('x')));
    EXPECT_FALSE(pasted.accepted);
    EXPECT_TRUE(pasted.error.contains(QStringLiteral("096")) && pasted.error.contains(QStringLiteral("characters")))
        << pasted.error.toStdString();
}
