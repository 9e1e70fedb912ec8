/*
 * Checks the arithmetic behind a budget line: how many periods of a frequency fit a date range,
 * and the budgeted, actual and available amounts that follow. The first test feeds occurrences a
 * table of ranges. The second posts balanced entries to a real document, then asks figures for
 * lines built on the same accounts. An empty optional means there is no answer, which is different
 * from a count of zero.
 */
#include "document/AccountingDocument.h"
#include "library/BudgetFigures.h"
#include "model/AccountType.h"
#include "model/BudgetAmount.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "support/DocumentBooks.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

QDateTime budgetMoment(int year, int month, int day, QTime time = QTime(0, 0)) {
    return QDateTime(QDate(year, month, day), time);
}

// The range stops one second before midnight, so December is not quite a whole month. Tests that
// need an exact year use a range ending on the next January 1 instead.
const CalendarDateInterval budgetYear(budgetMoment(2024, 1, 1), budgetMoment(2024, 12, 31, QTime(23, 59, 59)));

} // namespace

TEST(BudgetFiguresTest, OccurrencesOfEachKindOfFrequency) {
    struct Case {
        const char* what;
        FourCharCode frequency;
        std::optional<CalendarDateInterval> range;
        std::optional<float> expected;
    };
    // March 1 to March 15 is 14 days, two full weeks. The ten-day case below has one full week up
    // to March 8, then 3 of the next 7 days, giving 1 + 3/7.
    const CalendarDateInterval fortnight(budgetMoment(2024, 3, 1), budgetMoment(2024, 3, 15));
    const Case cases[] = {
        // Eleven whole months and all but a second of December: single precision makes it 12.
        {"monthly over a year", fourCC("Mnth"), budgetYear, 12.0f},
        {"weekly, the end on the second occurrence", fourCC("Wkly"), fortnight, 2.0f},
        {"weekly over ten days", fourCC("Wkly"),
         CalendarDateInterval(budgetMoment(2024, 3, 1), budgetMoment(2024, 3, 11)), 1.0f + 3.0f / 7.0f},
        {"None", BudgetAmount::NoFrequency, budgetYear, 0.0f},
        {"an unknown code", fourCC("Odd?"), budgetYear, std::nullopt},
        {"no range", fourCC("Mnth"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> n = BudgetFigures::occurrences(c.frequency, c.range);
        // Asserting that both sides agree first makes it valid to dereference the expected value
        // whenever a count came back.
        ASSERT_EQ(n.has_value(), c.expected.has_value()) << c.what;
        if (n)
            EXPECT_FLOAT_EQ(*n, *c.expected) << c.what;
    }
    // Far past the calendar's end, counting stops instead of running on.
    const CalendarDateInterval toTheEnd(budgetMoment(9990, 1, 1), budgetMoment(9999, 12, 31));
    EXPECT_TRUE(BudgetFigures::occurrences(fourCC("Annl"), toTheEnd).has_value());
}

TEST(BudgetFiguresTest, LineFiguresAreDecimalSumsOfTheRangesLegs) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    LedgerAccount* salary = test::addAccount(*document, "Salary", AccountType::Income);
    LedgerAccount* food = test::addAccount(*document, "Food", AccountType::Expense);
    LedgerAccount* bank = test::addAccount(*document, "Bank", AccountType::Bank);
    // Posts one balanced entry: the amount on the given account and its negation on the bank. Only
    // the entry is dated, so the date set here decides whether a leg counts for a range.
    auto post = [&](LedgerAccount* account, double amount, const QDateTime& date) {
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        entry->setDate(date);
        for (auto [into, value] : {std::pair{account, amount}, std::pair{bank, -amount}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(leg);
            leg->setAccount(into);
            leg->setAmount(value);
        }
    };
    // Tenths that doubles would not add exactly.
    for (int i = 0; i < 10; ++i)
        post(salary, -50.1, budgetMoment(2024, 2, 1 + i));
    // Ten legs of -50.1 make -501, and this one brings the sum to exactly -500. A sum in doubles
    // could leave a stray digit in the text compared below.
    post(salary, 1.0, budgetMoment(2024, 3, 1));
    post(salary, -999, budgetMoment(2025, 2, 1)); // outside the range
    post(food, 80, budgetMoment(2024, 6, 1));

    auto line = [&](LedgerAccount* account, FourCharCode frequency, double amount) {
        auto* l = context->insert<BudgetAmount>(BudgetAmount::EntityName);
        l->setAccount(account);
        l->setFrequency(frequency);
        l->setAmount(amount);
        return l;
    };
    // One whole year up to the next one's first moment: exactly one annual period.
    const CalendarDateInterval toNextYear(budgetMoment(2024, 1, 1), budgetMoment(2025, 1, 1));
    // With true as the last argument the line is treated as income: the -500 posted reads as 500,
    // and available is actual minus budgeted, 500 - 400 = 100.
    const auto income = BudgetFigures::figures(*line(salary, fourCC("Annl"), 400), toNextYear, true);
    ASSERT_TRUE(income);
    EXPECT_EQ(income->budgeted.toString(), "400");
    EXPECT_EQ(income->actual.toString(), "500");
    EXPECT_EQ(income->available.toString(), "100");

    // For an expense, available is budgeted minus actual: 12 months of 100 give 1200, less 80
    // spent leaves 1120. The missing last second of the year must not turn 1200 into a fraction
    // below it.
    const auto expense = BudgetFigures::figures(*line(food, fourCC("Mnth"), 100), budgetYear, false);
    ASSERT_TRUE(expense);
    EXPECT_EQ(expense->budgeted.toString(), "1200");
    EXPECT_EQ(expense->available.toString(), "1120");

    // No figures at all for 'None', even with legs posted; none without a range.
    EXPECT_FALSE(BudgetFigures::figures(*line(food, BudgetAmount::NoFrequency, 100), budgetYear, false));
    EXPECT_FALSE(BudgetFigures::figures(*line(food, fourCC("Mnth"), 100), std::nullopt, false));
}
