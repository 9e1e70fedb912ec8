#include "app/support/ProgramWithBook.h"
#include "document/AccountingDocument.h"
#include "library/ui/LibrarySheetControllers.h"
#include "model/AccountType.h"
#include "model/CalendarDateInterval.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/CommandNames.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/support/RegisterBooks.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "reports/Report.h"
#include "reports/ui/ReportViewController.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineViewAdditions.h"
#include "uikit/ui/PagesView.h"

#include <QFile>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wf;

class ReportPrintRoad;

namespace {

// Beside the program's book (Savings pays Checking 1,000): Checking pays Groceries 123.45, and a dinar account
// (three places) takes a transfer from Checking and pays Dining twice.
void moreBooks(test::RegisterBooks& books) {
    books.entry(books.groceries, books.checking, 123.45, QDate(2026, 3, 2), QStringLiteral("Market"));
    Currency* dinar = books.currency(QStringLiteral("Kuwaiti dinar"), QStringLiteral("KWD"), 3.3);
    dinar->setDecimalPlaces(3);
    LedgerAccount* dinars = books.account(QStringLiteral("Dinar"), AccountType::Bank);
    dinars->setCurrency(dinar);
    LedgerAccount* dining = books.account(QStringLiteral("Dining"), AccountType::Expense);
    dining->setCurrency(dinar);
    LedgerTransaction* transfer = books.entry(dinars, nullptr, 0, QDate(2026, 3, 3), QStringLiteral("Exchange"));
    auto* paid = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    transfer->journalEntry()->addTransactionsObject(paid);
    paid->setAccount(books.checking);
    paid->setAmount(-33);
    transfer->setBaseCurrencyAmount(33);
    books.entry(dining, dinars, 1.234, QDate(2026, 3, 4), QStringLiteral("Souk"));
    books.entry(dining, dinars, 2.345, QDate(2026, 3, 5), QStringLiteral("Cafe"));
}

// PDF text comes with breaks between glyphs: compared without white space, page by page.
QStringList pdfPages(const QString& path) {
    QPdfDocument pdf;
    QStringList pages;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return pages;
    for (int page = 0; page < pdf.pageCount(); ++page)
        pages << pdf.getAllText(page).text().remove(QRegularExpression(QStringLiteral("\\s")));
    return pages;
}

// The row of the account in the window's source list, selected, as a click leaves it.
bool selectAccount(AccountingLibraryWindowController& window, const QString& name) {
    AccountingDocument* document = window.accountingDocument();
    Object* account = document ? document->fetchObjectWithValue(name, "name", "LedgerAccount") : nullptr;
    OutlineItem* row = account ? window.sourceList().itemForObject(account) : nullptr;
    if (!row)
        return false;
    OutlineViewAdditions::setSelectedItems(window.browserOutlineView(), {row->pointer()});
    return true;
}

// What the user does in the main window while the print panel of the report's own window is open.
struct Change {
    const char* name;
    const char* report;
    void (*make)(ReportPrintRoad& road);
    QStringList printed; // names and figures the PDF reads, as they were when the pages were laid out
    QStringList absent;  // what only the changed books say
    bool stopped;        // or the print is stopped, saying so
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

} // namespace

class ReportPrintRoad : public ::testing::TestWithParam<Change> {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

public:
    // The report of the title chosen in the main window's source list, opened in a window of its own.
    ReportViewController* openReportWindow(const QString& title) {
        OutlineItem* heading = main->sourceList().topLevelItem(QStringLiteral("Reports"));
        OutlineItemPtr row;
        for (const OutlineItemPtr& item : heading ? heading->items() : OutlineItemList())
            if (auto* report = dynamic_cast<Report*>(toObject(item->object())); report && report->title() == title)
                row = item;
        if (!row)
            return nullptr;
        OutlineViewAdditions::setSelectedItems(main->browserOutlineView(), {row});
        if (!program.router().sendAction(cmd::OpenBrowserSelection, {}, main->window()) ||
            main->otherWindows().isEmpty())
            return nullptr;
        reportWindow = main->otherWindows().last();
        auto* pane = dynamic_cast<ReportViewController*>(reportWindow->viewController());
        if (!pane || !runEventLoopUntil([&] { return pane->reportView()->isVisible() && !pane->isLoading(); }))
            return nullptr;
        return pane;
    }
    // Groceries' register in the main window, its rows loaded.
    LedgerTransactionsPane* showGroceries() {
        if (!selectAccount(*main, QStringLiteral("Groceries")))
            return nullptr;
        auto* registerPane = dynamic_cast<RegisterLibraryPane*>(main->viewController());
        LedgerTransactionsPane* pane = registerPane ? registerPane->registerView() : nullptr;
        if (!pane || !runEventLoopUntil([&] { return pane->isVisible() && pane->visibleRows().size() == 1; }))
            return nullptr;
        return pane;
    }

    void deleteGroceriesRow() {
        LedgerTransactionsPane* pane = groceries;
        ASSERT_TRUE(pane);
        OutlineItem* row = pane->visibleRows().first();
        auto* leg = dynamic_cast<LedgerTransaction*>(toObject(row->object()));
        ASSERT_TRUE(leg);
        pane->setSelectedItems({row->pointer()});
        ASSERT_TRUE(program.router().sendAction(cmd::Delete, {}, pane->outlineView()));
        EXPECT_TRUE(leg->isDeleted());
    }
    void deleteDinarAccount() {
        ASSERT_TRUE(selectAccount(*main, QStringLiteral("Dinar")));
        presenter.expectAlert(QStringLiteral("Are you sure you want to delete the selected account?"),
                              Alert::FirstButton);
        ASSERT_TRUE(program.router().sendAction(cmd::DeleteBrowserSelection, {}, main->window()));
        EXPECT_FALSE(program.document->fetchObjectWithValue(QStringLiteral("Dinar"), "name", "LedgerAccount"));
    }
    void renameSavings() {
        ASSERT_TRUE(selectAccount(*main, QStringLiteral("Savings")));
        presenter.expectSheet(QStringLiteral("NewAccountWindowController"), [](QDialog* sheet) {
            static_cast<NewAccountWindowController*>(sheet)->nameTextField()->setText(QStringLiteral("Reserve"));
            return 1;
        });
        ASSERT_TRUE(program.router().sendAction(cmd::EditBrowserSelection, {}, main->window()));
        EXPECT_TRUE(program.document->fetchObjectWithValue(QStringLiteral("Reserve"), "name", "LedgerAccount"));
    }
    // The same report in the main window, focused on the day of the groceries: the period is the book's.
    void focusOnGroceriesDay() {
        OutlineItem* heading = main->sourceList().topLevelItem(QStringLiteral("Reports"));
        for (const OutlineItemPtr& item : heading ? heading->items() : OutlineItemList())
            if (auto* report = dynamic_cast<Report*>(toObject(item->object()));
                report && report->title() == QLatin1String("Income and Expense"))
                OutlineViewAdditions::setSelectedItems(main->browserOutlineView(), {item});
        auto* pane = dynamic_cast<ReportViewController*>(main->viewController());
        ASSERT_TRUE(pane);
        ActionSender day;
        day.representedObject = QVariant::fromValue(
            CalendarDateInterval(QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QDateTime(QDate(2026, 3, 2), QTime(0, 0))));
        ASSERT_TRUE(program.router().sendAction(cmd::FocusOnDateRange, day, pane->reportView()));
    }
    void revert() {
        renameSavings();
        presenter.expectAlert(QStringLiteral("Do you want to revert"), Alert::FirstButton);
        ASSERT_TRUE(program.router().sendAction(cmd::RevertDocumentToSaved, {}, main->window()));
    }
    void closeBook() { ASSERT_TRUE(program.router().sendAction(cmd::PerformClose, {}, main->window())); }

    ScriptedSheetPresenter presenter{test::failTest()};
    ScopedSheetPresenter scoped{presenter};
    QTemporaryDir dir;
    test::ProgramWithBook program;
    AccountingLibraryWindowController* main = nullptr;
    QPointer<AccountingLibraryWindowController> reportWindow;
    LedgerTransactionsPane* groceries = nullptr;
};

// The print panel is open over the report's own window while the main window changes the books: the PDF
// reads the books of the moment its pages were laid out, names and figures together, chart legends too, on
// every page; or, when those books went away, nothing is written and an alert says why. Never blank pages
// reported as printed.
TEST_P(ReportPrintRoad, APrintIsTheBooksOfOneMomentOrStopsSayingSo) {
    const Change& change = GetParam();
    ASSERT_TRUE(program.open(moreBooks));
    main = program.main;
    ReportViewController* pane = openReportWindow(QString::fromLatin1(change.report));
    ASSERT_TRUE(pane);
    groceries = showGroceries();
    ASSERT_TRUE(groceries);
    QPointer<PagesView> pages = pane->reportView();
    const int pageCount = pages->pageCount();
    ASSERT_GE(pageCount, 1);

    const QString pdfPath = dir.filePath("report.pdf");
    presenter.expectPrintPanel(pdfPath, [&] {
        change.make(*this);
        test::runTurns(5);
        if (change.stopped)
            presenter.expectAlert(QStringLiteral("The pages could not be printed."), Alert::FirstButton);
    });
    // Print comes from the event loop, as a key press does: what the change lets go goes once the print's own
    // call has returned.
    bool sent = false;
    QTimer::singleShot(0, [&] { sent = program.router().sendAction(cmd::PrintDocument, {}, pages); });
    ASSERT_TRUE(runEventLoopUntil([&] { return sent && presenter.pendingCount() == 0; }));
    test::runTurns(3);
    EXPECT_EQ(presenter.pendingCount(), 0);

    if (change.stopped) {
        EXPECT_FALSE(QFile::exists(pdfPath)) << "nothing is printed from books that went away";
        return;
    }
    const QStringList printed = pdfPages(pdfPath);
    ASSERT_EQ(printed.size(), pageCount);
    for (qsizetype page = 0; page < printed.size(); ++page)
        EXPECT_FALSE(printed[page].isEmpty()) << "page " << page + 1 << " is blank";
    const QString all = printed.join(QString());
    for (const QString& text : change.printed)
        EXPECT_TRUE(all.contains(QString(text).remove(QLatin1Char(' '))))
            << text.toStdString() << " not in " << all.toStdString();
    for (const QString& text : change.absent)
        EXPECT_FALSE(all.contains(text)) << text.toStdString() << " in " << all.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    InAnotherWindow, ReportPrintRoad,
    ::testing::Values(
        Change{"DeleteARow",
               "Income and Expense",
               [](ReportPrintRoad& road) { road.deleteGroceriesRow(); },
               {"Groceries (123.45)", "Dining (11.81)", "Net Income (135.26)"},
               {},
               false},
        Change{"DeleteAnAccount",
               "Transactions by Account",
               [](ReportPrintRoad& road) { road.deleteDinarAccount(); },
               {"Dinar 03/03/26 Exchange", "Dining 03/04/26 Souk", "03/03/26 (33.00) 843.55"},
               {},
               false},
        Change{"RenameAnAccount",
               "Transactions by Account",
               [](ReportPrintRoad& road) { road.renameSavings(); },
               // The heading of its lines, and the line chart's legend.
               {"Savings 03/01/26 Pay (1,000.00)", "Checking Dinar Dining Groceries Savings"},
               {"Reserve"},
               false},
        Change{"FocusOnAnotherPeriod",
               "Income and Expense",
               [](ReportPrintRoad& road) { road.focusOnGroceriesDay(); },
               {"Income and Expense All Dates", "Dining (11.81)"},
               {"2026"},
               false},
        Change{"RevertToSaved", "Income and Expense", [](ReportPrintRoad& road) { road.revert(); }, {}, {}, true},
        Change{
            "CloseTheBook", "Transactions by Account", [](ReportPrintRoad& road) { road.closeBook(); }, {}, {}, true}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });
