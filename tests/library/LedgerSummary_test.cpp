#include "document/AccountingDocument.h"
#include "document/PaneSettings.h"
#include "foundation/FourCharCodeFormatting.h"
#include "library/LedgerSummary.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/TestClock.h"
#include "support/Values.h"

#include <gtest/gtest.h>

using namespace wf;
using wf::test::addAccount;
using wf::test::dec;

namespace {

QDateTime summaryDay(int month, int day) { return QDateTime(QDate(2024, month, day), QTime(12, 0)); }

class SummaryTest : public ::testing::Test, public LedgerSummary::Listener {
protected:
    void SetUp() override {
        document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        context = document->managedObjectContext();
        summary = std::make_unique<LedgerSummary>(context);
        summary->setListener(this);
    }
    void TearDown() override { summary.reset(); }

    LedgerAccount* account(const QString& name, FourCharCode type, LedgerAccount* parent = nullptr) {
        LedgerAccount* a = addAccount(*document, name, type);
        if (parent)
            a->setParentAccount(parent);
        return a;
    }
    LedgerTransaction* leg(LedgerAccount* into, double amount, QDateTime date = summaryDay(1, 5)) {
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        entry->setDate(date);
        auto* l = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(l);
        l->setAccount(into);
        l->setAmount(amount);
        return l;
    }
    // Loads in full and walks the balances to the end.
    void load() {
        ASSERT_TRUE(summary->reload(std::numeric_limits<double>::infinity()));
        walk();
    }
    void walk() {
        context->processPendingChanges();
        for (int i = 0; i < 1000 && summary->tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); ++i)
            summary->tree().handleRunningBalanceTimer(LedgerSummary::BalanceKey);
    }
    static QString amount(const std::optional<MoneyValue>& value) {
        return value && value->amount() ? value->amount()->toString() : QStringLiteral("-");
    }
    QString balanceOf(LedgerAccount* a) const { return amount(summary->balance({summary->accountRow(a), false})); }
    QString typeTotal(FourCharCode type) const { return amount(summary->balance({summary->typeRow(type), true})); }
    QString classTotal(FourCharCode c) const { return amount(summary->balance({summary->classRow(c), true})); }
    // The names of a list's rows, top level then children of expandable rows, as the view would show them open.
    QStringList listNames(int tag) const {
        QStringList names;
        std::function<void(const LedgerSummary::Row&, int)> walkRows = [&](const LedgerSummary::Row& row, int depth) {
            for (int i = 0; i < summary->numberOfChildren(tag, row); ++i) {
                const LedgerSummary::Row child = summary->child(tag, row, i);
                names << QString(depth, QLatin1Char(' ')) + summary->value(child, LedgerSummary::NameColumn).toString();
                if (!child.total && depth == 0)
                    walkRows(child, depth + 1);
            }
        };
        walkRows({}, 0);
        return names;
    }

    void summaryDidReload() override { ++reloads; }
    void summaryNeedsDisplay() override { ++displays; }
    void summaryBalancesDidChange() override { ++balanceChanges; }

    test::TestClock clock;
    std::unique_ptr<AccountingDocument> document;
    ObjectContext* context = nullptr;
    std::unique_ptr<LedgerSummary> summary;
    int reloads = 0, displays = 0, balanceChanges = 0;
};

TEST_F(SummaryTest, EmptyBooksShowOnlyClassTotals) {
    load();
    EXPECT_EQ(listNames(0), QStringList{"Asset Total"});
    EXPECT_EQ(listNames(1), QStringList{"Liability Total"});
    EXPECT_EQ(summary->numberOfChildren(2, {}), 1);
    EXPECT_FALSE(summary->value(summary->child(0, {}, 0), LedgerSummary::BalanceKey).isValid());
    EXPECT_FALSE(summary->netWorth());
}

TEST_F(SummaryTest, BalancesOverAllDatesAndOverARange) {
    LedgerAccount* bank = account("Checking", AccountType::Bank);
    LedgerAccount* cash = account("Wallet", AccountType::Cash);
    leg(bank, 100, summaryDay(1, 5));
    leg(bank, 50, summaryDay(3, 1));
    leg(bank, -30, summaryDay(2, 10));
    leg(cash, 20, summaryDay(1, 7));
    context->processPendingChanges();

    // No time at all: nothing added, then the call without limit completes.
    EXPECT_FALSE(summary->reload(0));
    EXPECT_FALSE(summary->isLoaded());
    ASSERT_TRUE(summary->reload(std::numeric_limits<double>::infinity()));
    walk();
    EXPECT_EQ(balanceOf(bank), "120");
    EXPECT_EQ(classTotal(AccountType::AssetClass), "140");
    EXPECT_EQ(listNames(0),
              (QStringList{"Cash", " Wallet", " Cash Total", "Bank", " Checking", " Bank Total", "Asset Total"}));
    EXPECT_EQ(summary->value(summary->child(0, {}, 0), LedgerSummary::BalanceKey).toString(), "1 account");

    summary->setDateRange(CalendarDateInterval(summaryDay(2, 1), summaryDay(2, 29)));
    load();
    EXPECT_EQ(balanceOf(bank), "-30");
    EXPECT_EQ(balanceOf(cash), "-"); // no leg in the range
    // An account with a sub-account lists its legs in date order, where the February leg restarts the sum.
    account("Joint", AccountType::Bank, bank);
    load();
    EXPECT_EQ(balanceOf(bank), "-30");
    OutlineItem* row = summary->accountRow(bank);
    QStringList order;
    for (const OutlineItemPtr& item : row->items())
        if (auto* l = objectAs<LedgerTransaction>(item->object()))
            order << QString::number(l->amount());
    EXPECT_EQ(order, (QStringList{"100", "-30", "50"}));
    EXPECT_EQ(summary->subtitle(), CalendarDateInterval(summaryDay(2, 1), summaryDay(2, 29))
                                       .localizedDescription(CalendarDateInterval::FullStyle, 0));
}

TEST_F(SummaryTest, SubAccountsAreCountedOnceAndTotalsAddAccounts) {
    LedgerAccount* house = account("House", AccountType::OtherAsset);
    LedgerAccount* roof = account("Roof", AccountType::OtherAsset, house);
    LedgerAccount* card = account("Visa", AccountType::CreditCard);
    leg(house, 100);
    leg(roof, 50);
    leg(card, -300);
    leg(card, 0.1);
    load();
    EXPECT_EQ(summary->accountRow(roof)->container(), summary->accountRow(house));
    EXPECT_EQ(balanceOf(house), "150");
    EXPECT_EQ(balanceOf(roof), "50");
    EXPECT_EQ(typeTotal(AccountType::OtherAsset), "150");
    EXPECT_EQ(classTotal(AccountType::AssetClass), "150");
    EXPECT_EQ(classTotal(AccountType::LiabilityClass), "-299.9");
    EXPECT_EQ(amount(summary->netWorth()), "-149.9");
    EXPECT_TRUE(summary->isExpandable({summary->accountRow(house), false}));
    EXPECT_FALSE(summary->isExpandable({summary->accountRow(roof), false}));
    // The parent's children: its legs, then its sub-accounts.
    LedgerSummary::Row houseRow{summary->accountRow(house), false};
    ASSERT_EQ(summary->numberOfChildren(0, houseRow), 2);
    EXPECT_EQ(summary->value(summary->child(0, houseRow, 1), LedgerSummary::NameColumn).toString(), "Roof");
}

TEST_F(SummaryTest, SignsFollowTheSideOfTheGroup) {
    struct Case {
        FourCharCode code;
        bool inverted;
    } cases[] = {{AccountType::AssetClass, false}, {AccountType::LiabilityClass, true},
                 {AccountType::EquityClass, true}, {AccountType::Bank, false},
                 {AccountType::CreditCard, true},  {AccountType::Loan, true},
                 {AccountType::Income, true},      {AccountType::Expense, false},
                 {AccountType::Equity, true},      {AccountType::OtherAsset, false}};
    for (const Case& c : cases)
        EXPECT_EQ(LedgerSummary::invertsSign(c.code), c.inverted) << stringWithFourCharCode(c.code).toStdString();
    LedgerAccount* bank = account("Checking", AccountType::Bank);
    LedgerAccount* card = account("Visa", AccountType::CreditCard);
    leg(bank, 1000);
    leg(card, -300);
    load();
    EXPECT_EQ(amount(summary->netWorth()), "700");
    EXPECT_EQ(LedgerSummary::signCode({summary->accountRow(card), false}), AccountType::CreditCard);
    EXPECT_EQ(LedgerSummary::signCode({summary->classRow(AccountType::LiabilityClass), true}),
              AccountType::LiabilityClass);
}

// An account's one row of all legs shows what adding its live legs' money values one by one gives, in every
// currency, whether the context's kept totals can stand for them or not.
TEST_F(SummaryTest, AnAccountsFigureIsItsLegsAddedOneByOne) {
    AccountingLibrary* library = document->accountingLibrary();
    auto* euro = context->insert<Currency>(Currency::EntityName);
    euro->setName(QStringLiteral("Euro"));
    euro->setCurrencyCode(QStringLiteral("EUR"));
    euro->setDecimalPlaces(2);
    euro->setExchangeRate(2);
    struct Case {
        const char* name;
        std::function<void(LedgerAccount*, LedgerTransaction*)> change; // given the account and its third leg
    };
    const QList<Case> cases = {
        {"whole cents", [](LedgerAccount*, LedgerTransaction*) {}},
        // Each sum is rounded to the currency's cents, so the exact total would differ.
        {"a leg finer than its currency", [](LedgerAccount*, LedgerTransaction* l) { l->setAmount(0.005); }},
        {"a leg in an original currency",
         [&](LedgerAccount*, LedgerTransaction* l) {
             l->setOriginalCurrency(euro);
             l->setOriginalAmount(4);
         }},
        {"a ledger at another rate", [](LedgerAccount* a, LedgerTransaction*) { a->ledger()->setBaseExchangeRate(2); }},
        {"an account in another currency", [&](LedgerAccount* a, LedgerTransaction*) { a->setCurrency(euro); }},
        // Its home amount has no currency: the sum has no home amount.
        {"a leg whose entry is in no journal",
         [](LedgerAccount*, LedgerTransaction* l) {
             l->journalEntry()->journal()->removeJournalEntriesObject(l->journalEntry());
         }},
        {"a deleted leg", [&](LedgerAccount*, LedgerTransaction* l) { context->deleteObject(l); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerAccount* a = account(QString::fromLatin1(c.name), AccountType::Bank);
        leg(a, 100);
        leg(a, -30.25);
        c.change(a, leg(a, 0.1));
        context->processPendingChanges();
        if (QLatin1String(c.name) == QLatin1String("whole cents")) {
            // The case the kept totals stand for.
            ASSERT_TRUE(a->keptCurrencyAmountTotal(library));
        }
        load();
        std::optional<MoneyValue> expected;
        for (LedgerTransaction* l : a->transactions())
            if (!l->isDeleted())
                expected = expected ? expected->moneyValueByAdding(l->currencyAmount()) : l->currencyAmount();
        ASSERT_TRUE(expected);
        const std::optional<MoneyValue> shown = summary->balance({summary->accountRow(a), false});
        ASSERT_TRUE(shown);
        EXPECT_TRUE(*shown == *expected) << amount(shown).toStdString() << " against "
                                         << amount(expected).toStdString();
        EXPECT_EQ(shown->homeCurrencyAmount().has_value(), expected->homeCurrencyAmount().has_value());
        // The books as they were for the next case.
        a->ledger()->setBaseExchangeRate(1);
        context->deleteObject(a);
        context->processPendingChanges();
    }
}

// Run for an account that stands for its legs with one row and for one that lists them (it has a sub-account).
class SummaryAmountTest : public SummaryTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(ListingLegs, SummaryAmountTest, ::testing::Bool());

TEST_P(SummaryAmountTest, AnAmountChangeWalksItsAccountAgainAtOnce) {
    const bool listsLegs = GetParam();
    LedgerAccount* first = account("Checking", AccountType::Bank);
    LedgerAccount* second = account("Savings", AccountType::Bank);
    if (listsLegs)
        account("Joint", AccountType::Bank, first);
    LedgerTransaction* a = leg(first, 100);
    leg(first, 20);
    leg(second, 5);
    load();
    EXPECT_EQ(LedgerSummary::legsRowOf(summary->accountRow(first)) == nullptr, listsLegs);
    const int before = balanceChanges;
    context->undoManager()->removeAllActions();
    {
        UndoManager::Step step(context->undoManager(), QStringLiteral("Edit"), UndoManager::Step::Separate);
        a->setAmount(40);
    }
    // No walk of the tree: the account's figures and the net worth are new at once.
    EXPECT_FALSE(summary->tree().isRunningBalanceWalking(LedgerSummary::BalanceKey));
    EXPECT_EQ(balanceOf(first), "60");
    EXPECT_EQ(balanceOf(second), "5");
    EXPECT_EQ(amount(summary->netWorth()), "65");
    EXPECT_EQ(balanceChanges, before + 1);
    // The leg after the changed one carries the new running figure; the one row of all legs their sum.
    EXPECT_EQ(amount(summary->balance({summary->accountRow(first)->itemAtIndex(listsLegs ? 1 : 0).get(), false})),
              "60");

    // Undo walks the whole tree again.
    context->undoManager()->undo();
    EXPECT_TRUE(summary->tree().isRunningBalanceWalking(LedgerSummary::BalanceKey));
    walk();
    EXPECT_EQ(balanceOf(first), "120");
}

TEST_F(SummaryTest, InsertionsDeletionsAndTypeChangesKeepTheTreeInStep) {
    LedgerAccount* bank = account("Checking", AccountType::Bank);
    Ledger* other = document->managedObjectContext()->insert<Ledger>(Ledger::EntityName);
    document->accountingLibrary()->addLedgersObject(other);
    LedgerAccount* elsewhere = addAccount(*document, "Elsewhere", AccountType::Bank, other);
    summary->setLedgers({document->accountingLibrary()->generalLedger()});
    load();
    EXPECT_EQ(summary->accountRow(elsewhere), nullptr);

    // A leg of a ledger not shown gets no row, but the balances are walked again.
    LedgerTransaction* outside = leg(elsewhere, 10);
    context->processPendingChanges();
    EXPECT_EQ(summary->legRow(outside), nullptr);
    EXPECT_TRUE(summary->tree().isRunningBalanceWalking(LedgerSummary::BalanceKey));
    walk();

    // The first account of a type shows its group.
    EXPECT_TRUE(summary->typeRow(AccountType::Loan)->hidden());
    LedgerAccount* loan = account("Mortgage", AccountType::Loan);
    context->processPendingChanges();
    EXPECT_FALSE(summary->typeRow(AccountType::Loan)->hidden());
    EXPECT_EQ(listNames(1), (QStringList{"Loan", " Mortgage", " Loan Total", "Liability Total"}));

    // A type change moves the row and hides the group left empty.
    const int reloadsBefore = reloads;
    loan->setType(AccountType::CreditLine);
    context->processPendingChanges();
    EXPECT_EQ(summary->accountRow(loan)->container(), summary->typeRow(AccountType::CreditLine));
    EXPECT_TRUE(summary->typeRow(AccountType::Loan)->hidden());
    EXPECT_GT(reloads, reloadsBefore);

    // A deleted parent's sub-account goes to its type; the last account of a type leaves its heading at 0.
    LedgerAccount* sub = account("Joint", AccountType::Bank, bank);
    context->processPendingChanges();
    ASSERT_EQ(summary->accountRow(sub)->container(), summary->accountRow(bank));
    context->deleteObject(bank);
    context->processPendingChanges();
    EXPECT_EQ(summary->accountRow(sub)->container(), summary->typeRow(AccountType::Bank));
    context->deleteObject(loan);
    context->processPendingChanges();
    EXPECT_FALSE(summary->typeRow(AccountType::CreditLine)->hidden());
    EXPECT_EQ(summary->value({summary->typeRow(AccountType::CreditLine), false}, LedgerSummary::BalanceKey).toString(),
              "0 accounts");

    // A leg moved to another account follows it.
    LedgerAccount* savings = account("Savings", AccountType::Bank);
    LedgerTransaction* moved = leg(sub, 7);
    walk();
    moved->setAccount(savings);
    walk();
    EXPECT_EQ(summary->legRow(moved), nullptr);
    EXPECT_EQ(balanceOf(savings), "7");
    EXPECT_EQ(balanceOf(sub), "-");
    // An account that gains a sub-account lists its legs, then the sub-account; the last leg's deletion leaves no
    // figure.
    account("Holiday", AccountType::Bank, savings);
    context->processPendingChanges();
    ASSERT_NE(summary->legRow(moved), nullptr);
    EXPECT_EQ(summary->legRow(moved)->container(), summary->accountRow(savings));
    LedgerSummary::Row savingsRow{summary->accountRow(savings), false};
    ASSERT_EQ(summary->numberOfChildren(0, savingsRow), 2);
    EXPECT_EQ(summary->value(summary->child(0, savingsRow, 1), LedgerSummary::NameColumn).toString(), "Holiday");
    walk();
    EXPECT_EQ(balanceOf(savings), "7");
    LedgerTransaction* only = leg(sub, 0);
    walk();
    EXPECT_EQ(balanceOf(sub), "0");
    context->deleteObject(only);
    walk();
    EXPECT_EQ(balanceOf(sub), "-");
}

// A group that comes back while the summary shows (the undone deletion of its only account) stands in its
// type's place among the groups already shown, not after them.
TEST_F(SummaryTest, AGroupThatAppearsTakesItsPlaceAmongTheShownGroups) {
    account("Card", AccountType::CreditCard);
    account("Owed", AccountType::OtherLiability);
    LedgerAccount* loan = account("Mortgage", AccountType::Loan);
    context->processPendingChanges();
    context->undoManager()->removeAllActions();
    load();
    const QStringList full{
        "Credit Card",     " Card", " Credit Card Total",     "Loan",           " Mortgage", " Loan Total",
        "Other Liability", " Owed", " Other Liability Total", "Liability Total"};
    ASSERT_EQ(listNames(1), full);
    {
        UndoManager::Step step(context->undoManager(), "Delete Account", UndoManager::Step::Separate);
        context->deleteObject(loan);
    }
    context->processPendingChanges();
    // Shown again, as the summary is after the deletion: the empty group is hidden.
    load();
    EXPECT_TRUE(summary->typeRow(AccountType::Loan)->hidden());
    context->undoManager()->undo();
    context->processPendingChanges();
    EXPECT_EQ(listNames(1), full);
}

TEST_F(SummaryTest, TheRangeIsKeptInTheSettings) {
    PaneSettings settings(LedgerSummary::Domain);
    summary->setDateRange(CalendarDateInterval(summaryDay(2, 1), summaryDay(2, 29)));
    summary->saveDateRange(settings);
    // A range without an end stores its start only.
    summary->setDateRange(CalendarDateInterval(summaryDay(3, 1), QDateTime()));
    summary->saveDateRange(settings);
    EXPECT_EQ(settings.value(LedgerSummary::StartDateKey).toDateTime(), summaryDay(3, 1));
    EXPECT_EQ(settings.value(LedgerSummary::EndDateKey).toDateTime(), summaryDay(2, 29));

    LedgerSummary restored(context);
    restored.restoreDateRange(settings);
    ASSERT_TRUE(restored.dateRange());
    EXPECT_EQ(restored.dateRange()->startDate(), summaryDay(3, 1));

    // Show All clears both keys; nothing stored changes nothing.
    summary->setDateRange(std::nullopt);
    summary->saveDateRange(settings);
    EXPECT_FALSE(settings.value(LedgerSummary::StartDateKey).isValid());
    LedgerSummary untouched(context);
    untouched.restoreDateRange(settings);
    EXPECT_FALSE(untouched.dateRange());

    // A stored value that is no date is ignored with one line.
    QStringList lines;
    const log::Sink previous = log::setSink([&](const QString& line) { lines << line; });
    settings.setValue(QStringLiteral("not a date"), LedgerSummary::StartDateKey);
    settings.setValue(summaryDay(4, 1), LedgerSummary::EndDateKey);
    LedgerSummary damaged(context);
    damaged.restoreDateRange(settings);
    log::setSink(previous);
    EXPECT_EQ(lines.size(), 1);
    ASSERT_TRUE(damaged.dateRange());
    EXPECT_FALSE(damaged.dateRange()->startDate().isValid());
    EXPECT_EQ(damaged.dateRange()->endDate(), summaryDay(4, 1));
}

} // namespace
