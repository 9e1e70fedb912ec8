#include "app/support/ReportPageTexts.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "model/AccountType.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "platform/core/Object.h"
#include "reports/ChartView.h"
#include "reports/Report.h"
#include "reports/ReportLayout.h"
#include "reports/ui/ChartViewItem.h"
#include "reports/ui/PageContentView.h"
#include "reports/ui/ReportViewController.h"
#include "support/ProgramWithBook.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/PagesView.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::ProgramWithBook;
using wf::test::RegisterBooks;

namespace {

// A two-leg entry whose first leg is a foreign one given only its dollar figure, from which it takes its own
// amount at the entry's rate; the second leg is in dollars.
void foreignEntry(RegisterBooks& books, LedgerAccount* foreign, LedgerAccount* dollars, double worth,
                  const QDate& day) {
    LedgerTransaction* leg = books.entry(foreign, nullptr, 0, day);
    auto* other = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    leg->journalEntry()->addTransactionsObject(other);
    other->setAccount(dollars);
    other->setAmount(-worth);
    leg->setBaseCurrencyAmount(worth);
}

// Dollars only: Pay moves 1,000 from Savings to Checking, so the assets add up to nothing, and a card pays 20 of
// groceries.
LedgerAccount* dollarBookCard(RegisterBooks& books) {
    LedgerAccount* visa = books.account(QStringLiteral("Visa"), AccountType::CreditCard);
    books.entry(books.groceries, visa, 20, QDate(2026, 3, 2), QStringLiteral("Market"));
    return visa;
}
void dollarBook(RegisterBooks& books) { dollarBookCard(books); }

// The dollar book with a yen account at 0.00736 dollars the yen: Checking buys 6,793 yen for 50.00, and the card
// pays a hotel 1,000 yen (7.36). The assets still add up to nothing.
void yenBook(RegisterBooks& books) {
    LedgerAccount* visa = dollarBookCard(books);
    Currency* yen = books.currency(QStringLiteral("Japanese yen"), QStringLiteral("JPY"), 0.00736);
    yen->setDecimalPlaces(0);
    LedgerAccount* yenAccount = books.account(QStringLiteral("Yen"), AccountType::Bank);
    yenAccount->setCurrency(yen);
    LedgerAccount* hotel = books.account(QStringLiteral("Tokyo Hotel"), AccountType::Expense);
    hotel->setCurrency(yen);
    foreignEntry(books, yenAccount, books.checking, 50, QDate(2026, 3, 3));
    foreignEntry(books, hotel, visa, 7.36, QDate(2026, 3, 4));
}

// The dollar book with a yen and a dinar account (three places, 3.25 dollars a dinar): Checking buys 50,000 yen
// for 335.00 and 200 dinars for 650.00; at the Souk the dinar account pays 12.345 dinars (40.12) of bazaar
// expenses kept in dinars, leaving 187.655 (609.88).
void yenAndDinarBook(RegisterBooks& books) {
    dollarBookCard(books);
    const auto foreignAccount = [&](const char* name, FourCharCode type, Currency* currency) {
        LedgerAccount* account = books.account(QString::fromLatin1(name), type);
        account->setCurrency(currency);
        return account;
    };
    Currency* yen = books.currency(QStringLiteral("Japanese yen"), QStringLiteral("JPY"), 0.0067);
    yen->setDecimalPlaces(0);
    Currency* dinar = books.currency(QStringLiteral("Kuwaiti dinar"), QStringLiteral("KWD"), 3.25);
    dinar->setDecimalPlaces(3);
    LedgerAccount* yenAccount = foreignAccount("Yen", AccountType::Bank, yen);
    LedgerAccount* dinarAccount = foreignAccount("Dinar", AccountType::Bank, dinar);
    LedgerAccount* bazaar = foreignAccount("Bazaar", AccountType::Expense, dinar);
    foreignEntry(books, yenAccount, books.checking, 335, QDate(2026, 3, 3));
    foreignEntry(books, dinarAccount, books.checking, 650, QDate(2026, 3, 4));
    books.entry(bazaar, dinarAccount, 12.345, QDate(2026, 3, 5), QStringLiteral("Souk"));
}

struct Book {
    const char* name;
    void (*make)(RegisterBooks&);
};
const Book Dollars{"dollars", dollarBook};
const Book WithYen{"yen", yenBook};
const Book WithYenAndDinar{"yenAndDinar", yenAndDinarBook};

// The report of the title chosen in the source list, loaded to its end.
ReportViewController* showReport(ProgramWithBook& program, const QString& title) {
    OutlineItem* heading = program.main->sourceList().topLevelItem(QStringLiteral("Reports"));
    if (!heading)
        return nullptr;
    for (const OutlineItemPtr& row : heading->items()) {
        auto* report = dynamic_cast<Report*>(toObject(row->object()));
        if (!report || report->title() != title)
            continue;
        OutlineViewAdditions::setSelectedItems(program.main->browserOutlineView(), {row});
        auto* pane = dynamic_cast<ReportViewController*>(program.main->viewController());
        if (pane && runEventLoopUntil([&] { return pane->reportView()->isVisible() && !pane->isLoading(); }))
            return pane;
        return nullptr;
    }
    return nullptr;
}

std::vector<ChartViewItem*> charts(ReportViewController& pane) {
    std::vector<ChartViewItem*> out;
    PagesView* pages = pane.reportView();
    for (int i = 0; i < pages->pageCount(); ++i) {
        QList<QGraphicsItem*> items = pages->pages()[i]->contentView()->childItems();
        while (!items.isEmpty()) {
            QGraphicsItem* item = items.takeFirst();
            if (auto* chart = dynamic_cast<ChartViewItem*>(item))
                out.push_back(chart);
            items << item->childItems();
        }
    }
    return out;
}

// Each chart's values by label: a bar or pie by category, a line by the last point of each series.
QMap<QString, double> chartValues(ReportViewController& pane) {
    QMap<QString, double> out;
    std::vector<ChartViewItem*> items = charts(pane);
    EXPECT_TRUE(runEventLoopUntil(
        [&] { return std::all_of(items.begin(), items.end(), [](const ChartViewItem* c) { return c->isLoaded(); }); }));
    for (const ChartViewItem* item : items) {
        const ChartView& chart = item->chart();
        if (chart.chartType() == ChartView::LineChart) {
            for (quint32 s = 0; s < chart.numberOfSeries(); ++s)
                if (!chart.pointsOfSeries(s).empty())
                    out.insert(chart.labelForSeries(s), chart.pointsOfSeries(s).back().second);
        } else {
            for (quint32 c = 0; c < chart.numberOfCategories(); ++c)
                out.insert(chart.labelForCategory(c), chart.valueForCategory(c, 0).value_or(qQNaN()));
        }
    }
    return out;
}

struct Expected {
    const char* report;
    const Book* book;
    QStringList texts;             // each shown on a page
    QMap<QString, double> charted; // every value the report's charts draw, in dollars
    QStringList line = {};         // texts shown one after another
};

void PrintTo(const Expected& expected, std::ostream* out) { *out << expected.report << " / " << expected.book->name; }

class ReportFiguresRoad : public ::testing::TestWithParam<Expected> {};

// Every report shows its pages, and every figure that adds or compares accounts is in dollars: a yen account's
// bar, slice or line shows what its yen are worth, never the count of yen on a dollar scale.
TEST_P(ReportFiguresRoad, EachReportShowsItsPagesWithEveryChartInTheHomeCurrency) {
    const Expected& expected = GetParam();
    ProgramWithBook program;
    ASSERT_TRUE(program.open(expected.book->make));
    ReportViewController* pane = showReport(program, QString::fromLatin1(expected.report));
    ASSERT_NE(pane, nullptr);
    EXPECT_GE(pane->reportView()->pageCount(), 1);
    const QStringList texts = test::reportPageTexts(*pane);
    for (const QString& text : expected.texts)
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " not in " << texts.join(" | ").toStdString();
    if (!expected.line.isEmpty())
        EXPECT_TRUE(texts.join(QChar(0)).contains(expected.line.join(QChar(0))))
            << expected.line.join(" | ").toStdString() << " not in " << texts.join(" | ").toStdString();
    // Every figure shown is in dollars, to the cent: never a yen or dinar count at a dollar's places.
    static const QRegularExpression figure(QStringLiteral("^\\(?-?[0-9][0-9,]*(\\.[0-9]+)?\\)?$"));
    static const QRegularExpression cents(QStringLiteral("\\.[0-9]{2}\\)?$"));
    for (const QString& text : texts)
        if (figure.match(text).hasMatch())
            EXPECT_TRUE(cents.match(text).hasMatch()) << text.toStdString();
    const QMap<QString, double> charted = chartValues(*pane);
    EXPECT_EQ(charted.keys(), expected.charted.keys());
    for (auto it = expected.charted.begin(); it != expected.charted.end(); ++it)
        EXPECT_NEAR(charted.value(it.key(), qQNaN()), it.value(), 0.005) << it.key().toStdString();
}

const QStringList BalanceSheetDollars{"Balance Sheet", "Checking", "1,000.00", "Savings",
                                      "(1,000.00)",    "Visa",     "(20.00)"};

INSTANTIATE_TEST_SUITE_P(
    BuiltInReports, ReportFiguresRoad,
    ::testing::Values(
        Expected{"Balance Sheet", &Dollars, BalanceSheetDollars, {}},
        Expected{"Balance Sheet",
                 &WithYen,
                 {"Balance Sheet", "Checking", "950.00", "Savings", "(1,000.00)", "Yen", "50.00", "Visa", "(27.36)"},
                 {}},
        Expected{
            "Net Worth", &Dollars, {"Net Worth", "(20.00)"}, {{"Checking", 1000}, {"Savings", -1000}, {"Visa", -20}}},
        Expected{"Net Worth",
                 &WithYen,
                 {"Net Worth", "0.00", "(27.36)"},
                 {{"Checking", 950}, {"Savings", -1000}, {"Yen", 50}, {"Visa", -27.36}}},
        Expected{"Income and Expense", &Dollars, {"Groceries", "Net Income"}, {{"Groceries", 20}}},
        Expected{"Income and Expense",
                 &WithYen,
                 {"Groceries", "Tokyo Hotel", "(7.36)", "(27.36)"},
                 {{"Groceries", 20}, {"Tokyo Hotel", 7.36}}},
        Expected{"Transactions by Account",
                 &WithYen,
                 {"Yen", "Tokyo Hotel"},
                 {{"Checking", 950},
                  {"Savings", -1000},
                  {"Groceries", 20},
                  {"Visa", -27.36},
                  {"Yen", 50},
                  {"Tokyo Hotel", 7.36}}},
        Expected{"Balance Sheet", &WithYenAndDinar, {"Yen", "335.00", "Dinar", "609.88", "15.00"}, {}},
        Expected{"Net Worth",
                 &WithYenAndDinar,
                 {"Net Worth", "(60.12)"},
                 {{"Checking", 15}, {"Savings", -1000}, {"Yen", 335}, {"Dinar", 609.88}, {"Visa", -20}}},
        Expected{"Income and Expense",
                 &WithYenAndDinar,
                 {"Bazaar", "(40.12)", "(60.12)"},
                 {{"Groceries", 20}, {"Bazaar", 40.12}}},
        Expected{
            "Transactions by Account",
            &WithYenAndDinar,
            {"Yen", "335.00", "Bazaar", "40.12"},
            {{"Checking", 15},
             {"Savings", -1000},
             {"Groceries", 20},
             {"Visa", -20},
             {"Yen", 335},
             {"Dinar", 609.88},
             {"Bazaar", 40.12}},
            // The dinar account's rows: date, payee, memo, amount and running balance; then its total.
            {"Dinar", "03/04/26", "", "", "650.00", "650.00", "03/05/26", "Souk", "", "(40.12)", "609.88", "609.88"}}),
    [](const ::testing::TestParamInfo<Expected>& info) {
        QString name = QString::fromLatin1(info.param.report).remove(QLatin1Char(' '));
        return (name + QLatin1Char('_') + QLatin1String(info.param.book->name)).toStdString();
    });

} // namespace

namespace {

// A book with accounts and no transactions at all.
void emptyBook(RegisterBooks& books) {
    for (JournalEntry* entry : books.library->generalJournal()->journalEntries())
        books.context->deleteObject(entry);
    books.context->processPendingChanges();
}

class EmptyBookReportsRoad : public ::testing::TestWithParam<const char*> {};

// Before the first transaction every report still shows its first page, saying that there is nothing to show.
TEST_P(EmptyBookReportsRoad, ShowsItsFirstPageSayingNothingWasFound) {
    ProgramWithBook program;
    ASSERT_TRUE(program.open(emptyBook));
    ReportViewController* pane = showReport(program, QString::fromLatin1(GetParam()));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->reportView()->pageCount(), 1);
    const QStringList texts = test::reportPageTexts(*pane);
    EXPECT_TRUE(texts.contains(QString::fromLatin1(GetParam()))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(ReportLayout::noRecordsText())) << texts.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(BuiltInReports, EmptyBookReportsRoad,
                         ::testing::Values("Balance Sheet", "Income and Expense", "Net Worth",
                                           "Transactions by Account"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).remove(QLatin1Char(' ')).toStdString();
                         });

} // namespace
