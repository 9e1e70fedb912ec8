/*
 * Checks how budgets get one line per account, how those lines disappear, and which values of an
 * account balance survive saving. Calling insertMissingAmounts compares the accounts with the
 * lines already there and returns only the lines it added, so it can be repeated as accounts are
 * created. A line depends on both its budget and its account: deleting either one removes it,
 * while the account outlives the budget. The balance test writes a document and opens it again to
 * separate stored values from those kept in memory.
 */
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/LedgerAccountBalance.h"
#include "platform/store/FetchRequest.h"
#include "support/LedgerBooks.h"
#include "support/TemporaryDocument.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// Adds the budget to the library, through which its accounts are reached. Each call makes another
// budget with the same name, so tests must tell them apart by pointer.
Budget* newBudget(LedgerBooks& books) {
    auto* budget = books.context->insert<Budget>(Budget::EntityName);
    budget->setName(QStringLiteral("My Budget"));
    books.library->addBudgetsObject(budget);
    return budget;
}

TEST(BudgetLines, EachAccountWithoutALineGetsOneAndNothingIsRemoved) {
    LedgerBooks books;
    Currency* cad = books.currency(QStringLiteral("CAD"), 1.0);
    Budget* budget = newBudget(books);
    // A budget made while there are no accounts has no lines.
    EXPECT_TRUE(budget->insertMissingAmounts().isEmpty());

    Ledger* general = books.ledger(QStringLiteral("General"), cad);
    Ledger* second = books.ledger(QStringLiteral("Second"), cad);
    LedgerAccount* bank = books.account(general, QStringLiteral("Bank"), fourCC("Bank"));
    LedgerAccount* food = books.account(general, QStringLiteral("Food"), fourCC("Expn"));
    LedgerAccount* rent = books.account(second, QStringLiteral("Rent"), fourCC("Expn"));

    // Called without a list, it covers the accounts of every ledger in the library: two from
    // General and one from Second.
    const QList<BudgetAmount*> first = budget->insertMissingAmounts();
    ASSERT_EQ(first.size(), 3);
    for (BudgetAmount* line : first) {
        EXPECT_EQ(line->frequency(), BudgetAmount::NoFrequency);
        EXPECT_EQ(line->type(), BudgetAmount::FlatAmount);
        EXPECT_EQ(line->budget(), budget);
    }
    first.first()->setAmount(12.345);

    // The pane's later call adds only the new account; a line the user removed the account from stays.
    LedgerAccount* fuel = books.account(second, QStringLiteral("Fuel"), fourCC("Expn"));
    // Bank, food and rent have their lines already, so just fuel gets one and the total goes from
    // 3 to 4.
    const QList<BudgetAmount*> later = budget->insertMissingAmounts();
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later.first()->account(), fuel);
    EXPECT_EQ(budget->budgetAmounts().size(), 4);
    // An account handed twice gets one line.
    Budget* other = newBudget(books);
    // Of the five entries handed over, the repeated bank and the null are skipped, which leaves
    // three lines. fuel is not in the list and gets none, and the lines of the first budget do not
    // count for this one.
    EXPECT_EQ(other->insertMissingAmounts({bank, bank, food, nullptr, rent}).size(), 3);
    // Compared as a set, because the order of the lines does not matter here. A line without an
    // account would show up as an extra null member.
    QSet<LedgerAccount*> lined;
    for (BudgetAmount* line : other->budgetAmounts())
        lined.insert(line->account());
    EXPECT_EQ(lined, (QSet<LedgerAccount*>{bank, food, rent}));
}

TEST(BudgetLines, ClearedValuesTakeTheirDefaultsAndAmountsStayUnrounded) {
    LedgerBooks books;
    auto* line = books.context->insert<BudgetAmount>(BudgetAmount::EntityName);
    line->setAmount(12.345);
    line->setFrequency(fourCC("Mnth"));
    line->setType(fourCC("Othr"));
    line->setMarked(true);
    line->setSortedIndex(3);
    // Compared exactly: the third decimal must not be rounded away to cents.
    EXPECT_EQ(line->amount(), 12.345);
    // Each value was set to something else first, so a key that ignored the invalid QVariant,
    // which stands for nil, would keep its old value and fail below.
    for (const QString& key : {BudgetAmount::Key::amount, BudgetAmount::Key::frequency, BudgetAmount::Key::type,
                               BudgetAmount::Key::marked, BudgetAmount::Key::sortedIndex})
        line->setValueForKey(QVariant(), key);
    EXPECT_EQ(line->amount(), 0.0);
    EXPECT_EQ(line->frequency(), BudgetAmount::NoFrequency);
    EXPECT_EQ(line->type(), BudgetAmount::FlatAmount);
    EXPECT_FALSE(line->marked());
    EXPECT_EQ(line->sortedIndex(), 0);
}

TEST(BudgetOwnership, LinesGoWithTheirBudgetOrTheirAccount) {
    LedgerBooks books;
    Currency* cad = books.currency(QStringLiteral("CAD"), 1.0);
    Ledger* general = books.ledger(QStringLiteral("General"), cad);
    LedgerAccount* bank = books.account(general, QStringLiteral("Bank"), fourCC("Bank"));
    LedgerAccount* food = books.account(general, QStringLiteral("Food"), fourCC("Expn"));
    Budget* budget = newBudget(books);
    budget->insertMissingAmounts();
    ASSERT_EQ(budget->budgetAmounts().size(), 2);

    // Deleting the account takes its line along, and the budget's own list must shrink too, or it
    // would still hold the deleted line.
    books.context->deleteObject(food);
    books.context->processPendingChanges();
    ASSERT_EQ(budget->budgetAmounts().size(), 1);
    BudgetAmount* bankLine = budget->budgetAmounts().first();
    EXPECT_EQ(bankLine->account(), bank);

    // The other direction: the remaining line goes with its budget, but the account it referred to
    // stays.
    books.context->deleteObject(budget);
    books.context->processPendingChanges();
    EXPECT_TRUE(bankLine->isDeleted());
    EXPECT_FALSE(bank->isDeleted());
}

TEST(AccountBalances, KindAndOrderLiveInMemoryOnly) {
    TemporaryDocument file;
    // Fixed in UTC, so the comparison after reopening does not depend on the time zone of the
    // machine.
    const QDateTime date(QDate(2008, 5, 15), QTime(12, 0), Qt::UTC);
    {
        LedgerBooks books;
        LedgerAccount* bank =
            books.account(books.ledger(QStringLiteral("General"), nullptr), QStringLiteral("Bank"), fourCC("Bank"));
        auto* balance = books.context->insert<LedgerAccountBalance>(LedgerAccountBalance::EntityName);
        balance->setName(QStringLiteral("Available"));
        balance->setDate(date);
        balance->setValue(1234.5);
        balance->setType(LedgerAccountBalance::Percentage);
        balance->setSortedIndex(2);
        balance->setAccount(bank);
        // Both values can be read back while the object is in memory, which makes the zeros after
        // reopening a matter of storage and not of the setters.
        EXPECT_EQ(balance->type(), LedgerAccountBalance::Percentage);
        EXPECT_EQ(balance->sortedIndex(), 2);
        Error error;
        EXPECT_TRUE(balance->validateValue(LedgerAccountBalance::Key::type, nullptr, &error));
        ASSERT_TRUE(file.save(*books.context));
    }
    const auto reopened = file.reopen(LedgerBooks::model());
    ASSERT_TRUE(reopened);
    auto* balance = onlyObject<LedgerAccountBalance>(*reopened, LedgerAccountBalance::EntityName);
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->name(), QStringLiteral("Available"));
    EXPECT_EQ(balance->date(), date);
    EXPECT_EQ(balance->value(), 1234.5);
    // The type and the sorted index come back as 0, unlike the name, date, value and account, so
    // code must not rely on finding them in a reopened document.
    EXPECT_EQ(balance->type(), 0u);
    EXPECT_EQ(balance->sortedIndex(), 0);
    // Stops the test before the next line would read a name through a null account.
    ASSERT_NE(balance->account(), nullptr);
    EXPECT_EQ(balance->account()->name(), QStringLiteral("Bank"));
}

} // namespace
