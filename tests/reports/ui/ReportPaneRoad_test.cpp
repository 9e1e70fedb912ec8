/*
 * Drives a report pane inside the real main window, over books saved to a temporary directory, and
 * compares the pages on screen with the PDF that printing writes. A test builds books with
 * makeBooks, opens them through a DocumentController, loads the report titled Transactions by
 * Account, then focuses, undoes, edits or prints. Loads and prints go on in the event loop, so
 * pages and files are read after a wait in runEventLoopUntil. The pane maker lives in a registry
 * shared by the process and has to be set before a window loads reports. Payee numbers follow the
 * dates, so the texts on a page tell which legs the report took in.
 */
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LibraryPanes.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarDateInterval.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ReportParameter.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"
#include "reports/ReportLayout.h"
#include "reports/ui/PageContentView.h"
#include "reports/ui/ReportViewController.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "support/SlowMachineClock.h"
#include "uikit/ui/LoadingView.h"
#include "uikit/ui/PagesView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFile>
#include <QPdfDocument>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::SlowMachineClock;

using wf::test::failTest;

namespace {

// Two currencies, legs over two accounts from 1 March 2026, two a day, payees numbered.
QString makeBooks(const QTemporaryDir& dir, int legs = 120) {
    const QString path = dir.filePath("Books.ledger");
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    auto* euro = context->insert<Currency>(Currency::EntityName);
    euro->setCurrencyCode("EUR");
    euro->setName("Euro");
    euro->setDecimalPlaces(2);
    euro->setExchangeRate(1.1);
    library->addCurrenciesObject(euro);
    auto account = [&](const QString& name, Currency* currency) {
        auto* a = context->insert<LedgerAccount>(LedgerAccount::EntityName);
        a->setName(name);
        a->setType(AccountType::Bank);
        // Checking passes null and keeps the currency a new account starts with; Paris Account is
        // given the euro inserted above.
        if (currency)
            a->setCurrency(currency);
        library->generalLedger()->addAccountsObject(a);
        return a;
    };
    LedgerAccount* checking = account("Checking", nullptr);
    LedgerAccount* paris = account("Paris Account", euro);
    for (int i = 0; i < legs; ++i) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        // Even legs go to Checking and odd ones to Paris Account, so a day has one leg in each:
        // legs 2 and 3 both fall on 2 March.
        leg->setAccount(i % 2 ? paris : checking);
        leg->setAmount(10 + i);
        // Padding to three digits keeps one payee's text from being the start of another's.
        // Without it a search for "Payee 1" would also find "Payee 10" and "Payee 100"; the
        // padding holds for up to 1000 legs.
        leg->setName(QStringLiteral("Payee %1").arg(i, 3, 10, QLatin1Char('0')));
        // Integer division gives two legs a day: leg 6 falls on 4 March, and the default 120 legs
        // end on 29 April. Noon keeps a leg well inside its day, away from the midnights that
        // bound a focus range.
        e->setDate(QDateTime(QDate(2026, 3, 1).addDays(i / 2), QTime(12, 0)));
    }
    Error error;
    // The function returns a value, so the ASSERT macros cannot be used here. The failure is
    // recorded and the path is still returned; the caller's attempt to open it then decides how
    // the test goes on.
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// PDF text comes back with breaks between glyphs; compare without white space.
QString squeezed(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

// Collects the drawn strings of one page in the order of its child items. Children that are no
// PageContentView are skipped, so a page without one gives an empty list.
QStringList pageTexts(PageView* page) {
    QStringList out;
    for (QGraphicsItem* item : page->contentView()->childItems())
        if (auto* content = dynamic_cast<PageContentView*>(item))
            out << content->texts();
    return out;
}

// The book opened in its main window with the report of the title shown and loaded; the report pane's maker is
// the real one while it lives.
struct ReportWindow {
    // The maker has to be in place before open() asks the window for reports, and the window
    // factory before the controller opens a document; doing both here leaves open() free of any
    // order to remember.
    ReportWindow() {
        PaneRegistry::shared().setMaker(PaneKind::Reports, [](AccountingDocument* d) {
            return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<ReportViewController>(d));
        });
        router.setApplicationResponder(&controller);
        controller.setMainWindowFactory([](AccountingDocument* d, const DocumentWindowController::WindowDecorator& w) {
            return std::make_unique<AccountingLibraryWindowController>(d, w);
        });
    }
    // The registry outlives this struct, so a maker left behind would give later tests in the same
    // process the real pane.
    ~ReportWindow() { PaneRegistry::shared().setMaker(PaneKind::Reports, nullptr); }
    // Fills document, window and pane as it goes and returns false at the first step that fails.
    // The members after that step stay null, so a test has to assert the result before it uses
    // them.
    bool open(const QString& path, const QString& title) {
        Error error;
        // A book that does not open, or whose main window is of another type, leaves window null,
        // and the check below turns that into false.
        document = controller.openDocument(path, &error);
        window = document ? dynamic_cast<AccountingLibraryWindowController*>(controller.mainWindowController(document))
                          : nullptr;
        if (!window || !runEventLoopUntil([&] { return window->isWindowLoaded() && window->window()->isVisible(); }))
            return false;
        std::shared_ptr<Report> chosen;
        // The loop does not stop at a match, so of several reports with the same title the last
        // one would be chosen.
        for (const auto& r : reports(document->accountingLibrary()))
            if (r->title() == title)
                chosen = r;
        if (!chosen)
            return false;
        window->loadReports({chosen});
        // The window's current pane can be read directly after loadReports; the cast gives null if
        // it is another kind of pane. The pages are not ready yet, so the next line waits for the
        // load to end.
        pane = dynamic_cast<ReportViewController*>(window->viewController());
        return pane && runEventLoopUntil([&] { return !pane->isLoading(); });
    }

    // The router holds a pointer to the controller. Members are destroyed in reverse order, so
    // declaring the controller first makes it outlive the router.
    DocumentController controller;
    ActionRouter router;
    // These three pointers own nothing and are not deleted here. They are good for as long as the
    // controller keeps its document and window.
    AccountingDocument* document = nullptr;
    AccountingLibraryWindowController* window = nullptr;
    ReportViewController* pane = nullptr;
};

} // namespace

TEST(ReportPaneRoad, TransactionsByAccountShowsFocusesAndPrints) {
    ScriptedSheetPresenter presenter(failTest());
    QTemporaryDir dir;
    const QString path = makeBooks(dir);
    ReportWindow shown;
    ASSERT_TRUE(shown.open(path, "Transactions by Account"));
    Error error;
    AccountingDocument* document = shown.document;
    AccountingLibraryWindowController* window = shown.window;
    ReportViewController* pane = shown.pane;
    ActionRouter& router = shown.router;
    EXPECT_TRUE(window->window()->windowTitle().contains(QStringLiteral(" \u2014 Transactions by Account")));
    // This pointer is kept for the whole test: the pane changes the pages inside the same view on
    // each reload, so the counts below are read from it again without asking the pane.
    PagesView* pages = pane->reportView();
    // Two pages or more are needed here, or the single page after the focus would prove nothing
    // about the narrowing.
    ASSERT_GE(pages->pageCount(), 2);
    const QStringList first = pageTexts(pages->pages().first());
    EXPECT_TRUE(first.contains("Checking"));
    EXPECT_TRUE(first.contains("Payee 000"));
    EXPECT_TRUE(first.contains("Page 1"));

    // Focus on 2 to 3 March: six legs, the header shows the range.
    pane->focusOnDateRange(
        ReportDates::Range(QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QDateTime(QDate(2026, 3, 3), QTime(0, 0))));
    // The old range's pages or none at all may be there until the load ends, so nothing is read
    // before this wait.
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading(); }));
    ASSERT_EQ(pages->pageCount(), 1);
    const QStringList narrowed = pageTexts(pages->pages().first());
    EXPECT_TRUE(narrowed.contains("March 2, 2026 to March 3, 2026")) << narrowed.join(" | ").toStdString();
    // Payees 002 to 005 make the four rows, two on each day. The range ends at midnight as 3 March
    // begins, yet the legs at noon that day count, so the last day is taken whole. filter()
    // matches parts of strings, while contains() on a list needs an entire string to be equal.
    EXPECT_EQ(narrowed.filter("Payee").size(), 4);
    EXPECT_TRUE(narrowed.contains("Payee 002"));
    // Leg 6 is the first after the range: 6 / 2 = 3 days after 1 March is 4 March.
    EXPECT_FALSE(narrowed.contains("Payee 006"));
    // The period is the book's: an edit with no Undo step, which Save writes and the reopened book keeps.
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->undoManager()->canUndo());
    ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(document->isDocumentEdited());
    {
        // A second document is read from the file, apart from the one in the window, so the date
        // found can only come from what the save wrote. The block ends its life before the test
        // goes on.
        auto reopened = AccountingDocument::open(path, &error);
        ASSERT_TRUE(reopened) << error.localizedDescription().toStdString();
        // Starts as a null date, so a reopened book without the report fails the comparison below
        // instead of passing unnoticed.
        QDate kept;
        for (const auto& r : reports(reopened->accountingLibrary()))
            if (r->title() == "Transactions by Account")
                kept = r->parameterForKey("enddate")->objectValue().toDateTime().date();
        EXPECT_EQ(kept, QDate(2026, 3, 3));
    }

    // An empty range: the last footer, which holds the balance chart, still makes one page (no records).
    pane->focusOnDateRange(
        ReportDates::Range(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QDateTime(QDate(2020, 1, 2), QTime(0, 0))));
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading(); }));
    ASSERT_EQ(pages->pageCount(), 1);
    EXPECT_TRUE(pageTexts(pages->pages().first()).filter("Payee").isEmpty());

    // Show All, then print through the window.
    pane->focusOnDateRange(std::nullopt);
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading(); }));
    // Taken before the print, as the number the PDF's pages are held against.
    const int count = pages->pageCount();
    ASSERT_GE(count, 2);
    const QString pdfPath = dir.filePath("report.pdf");
    // The scripted answer is queued before the action is sent, because the panel may ask for it
    // during sendAction itself.
    presenter.expectPrintPanel(pdfPath);
    EXPECT_TRUE(router.sendAction("printDocument:", {}, pages));
    // The file's existence does not show that its last page is written, so the wait also asks for
    // the end of printing before the PDF is loaded.
    ASSERT_TRUE(runEventLoopUntil([&] { return QFile::exists(pdfPath) && !pages->isPrinting(); }));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), count);
    for (int i = 0; i < count; ++i) {
        const QString text = squeezed(pdf.getAllText(i).text());
        EXPECT_TRUE(text.contains("TransactionsbyAccount")) << i;
        // PDF pages are counted from 0 and the printed numbers from 1, so index 0 has to carry
        // "Page1". The space is gone because squeezed() takes out white space.
        EXPECT_TRUE(text.contains(QStringLiteral("Page%1").arg(i + 1))) << i;
    }
    EXPECT_TRUE(squeezed(pdf.getAllText(0).text()).contains("Payee000"));
}

namespace {
// Builds the sender that a Focus on Date Range command carries: the period travels as its
// represented object. Both ends are midnights, and the tests below expect the legs of the last day
// as well, for example payee 005 for a period that ends on 3 March.
ActionSender focusOn(QDate first, QDate last) {
    ActionSender sender;
    sender.representedObject =
        QVariant::fromValue(CalendarDateInterval(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(0, 0))));
    return sender;
}
} // namespace

// Focus on a new period and print at once: the last period's pages go at once and the pane says that it is
// loading; the print waits behind its panel for the load's end and prints the new report, every page under the
// new period; Cancel in that panel drops the print and the load still ends.
TEST(ReportPaneRoad, PrintDuringAReloadPrintsTheNewReport) {
    PaneRegistry::shared().setMaker(PaneKind::Reports, [](AccountingDocument* d) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<ReportViewController>(d));
    });
    ScriptedSheetPresenter presenter(failTest());
    QTemporaryDir dir;
    // With 600 legs the report has at least ten pages, so its load is long enough to be met
    // halfway and its pages differ plainly from the single page of the new period.
    const QString path = makeBooks(dir, 600);
    DocumentController controller;
    ActionRouter router;
    router.setApplicationResponder(&controller);
    controller.setMainWindowFactory([](AccountingDocument* d, const DocumentWindowController::WindowDecorator& w) {
        return std::make_unique<AccountingLibraryWindowController>(d, w);
    });
    Error error;
    AccountingDocument* document = controller.openDocument(path, &error);
    ASSERT_NE(document, nullptr);
    auto* window = dynamic_cast<AccountingLibraryWindowController*>(controller.mainWindowController(document));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return window->isWindowLoaded() && window->window()->isVisible(); }));
    std::shared_ptr<Report> chosen;
    for (const auto& r : reports(document->accountingLibrary()))
        if (r->title() == "Transactions by Account")
            chosen = r;
    ASSERT_TRUE(chosen);
    window->loadReports({chosen});
    auto* pane = dynamic_cast<ReportViewController*>(window->viewController());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading(); }));
    PagesView* pages = pane->reportView();
    ASSERT_GE(pages->pageCount(), 10);
    EXPECT_FALSE(pane->loadingView()->isVisible());

    // Put in place after the first load, so that it bears on the reloads alone. ScopedClock refers
    // to the clock, which is therefore declared first and destroyed last.
    SlowMachineClock clock;
    ScopedClock slow(clock);
    // 2 to 3 March: legs 2 to 5, one page.
    ASSERT_TRUE(router.sendAction(cmd::FocusOnDateRange, focusOn(QDate(2026, 3, 2), QDate(2026, 3, 3)), pages));
    // The test runs no event loop between the action and these checks, so they see the state the
    // action itself left: loading, no pages and the loading view up.
    ASSERT_TRUE(pane->isLoading());
    EXPECT_EQ(pages->pageCount(), 0) << "the last period's pages stay while the new one loads";
    EXPECT_TRUE(pane->loadingView()->isVisible());

    const QString pdfPath = dir.filePath("reloaded.pdf");
    presenter.expectPrintPanel(pdfPath);
    ASSERT_TRUE(router.sendAction(cmd::PrintDocument, {}, pages));
    // The load is still going, so the print is held behind its own waiting panel, and no file may
    // exist yet.
    EXPECT_TRUE(pane->printWaitPanel() && pane->printWaitPanel()->isVisible());
    EXPECT_FALSE(QFile::exists(pdfPath));
    // Three things have to come together: the load ends, the held print writes its file, and
    // printing finishes. The limit is raised to a minute because the replaced clock stretches the
    // load.
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading() && QFile::exists(pdfPath) && !pages->isPrinting(); },
                                  std::chrono::seconds(60)));
    EXPECT_EQ(pane->printWaitPanel(), nullptr);
    EXPECT_FALSE(pane->loadingView()->isVisible());
    ASSERT_EQ(pages->pageCount(), 1);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 1);
    const QString text = squeezed(pdf.getAllText(0).text());
    // squeezed() has removed the spaces, so the expected header is written closed up as well.
    EXPECT_TRUE(text.contains("March2,2026toMarch3,2026")) << text.toStdString();
    // Payees 002 and 005 are the first and last legs of the period. Payee 006, on 4 March, and
    // payee 100, on 20 April, would show that the print had taken pages of the earlier, full
    // report.
    EXPECT_TRUE(text.contains("Payee002") && text.contains("Payee005")) << text.toStdString();
    EXPECT_FALSE(text.contains("Payee006") || text.contains("Payee100")) << text.toStdString();

    // Again, and the wait is cancelled: nothing is printed, the report still comes whole.
    ASSERT_TRUE(router.sendAction(cmd::FocusOnDateRange, focusOn(QDate(2026, 3, 4), QDate(2026, 3, 5)), pages));
    ASSERT_TRUE(pane->isLoading());
    // No answer is queued for a print panel this time, since the cancelled print must not get as
    // far as one.
    ASSERT_TRUE(router.sendAction(cmd::PrintDocument, {}, pages));
    ASSERT_NE(pane->printWaitPanel(), nullptr);
    // findChild returns the first button it meets in the panel, which has to be Cancel. click()
    // runs its slots before it returns, so the panel can be checked on the next line.
    pane->printWaitPanel()->findChild<QAbstractButton*>()->click();
    EXPECT_EQ(pane->printWaitPanel(), nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading(); }, std::chrono::seconds(60)));
    EXPECT_EQ(presenter.pendingCount(), 0);
    ASSERT_EQ(pages->pageCount(), 1);
    // The new period starts on 4 March, whose first leg is number 6: the load that the cancelled
    // print was waiting for still finished with the right legs.
    EXPECT_TRUE(pageTexts(pages->pages().first()).contains("Payee 006"));
    PaneRegistry::shared().setMaker(PaneKind::Reports, nullptr);
}

namespace {
// Returns the first entry that has a leg with this payee, or null if there is none. The callers
// use the result without a check, so the payee has to be in the books at that moment.
JournalEntry* entryOfPayee(AccountingDocument* document, const QString& payee) {
    for (JournalEntry* e : document->accountingLibrary()->generalJournal()->journalEntries())
        for (LedgerTransaction* leg : e->transactions())
            if (leg->name() == payee)
                return e;
    return nullptr;
}

// Counts the times a widget is shown, however briefly: a small report may place its first page, and hide its
// loading mark again, within the turn that began its load.
class ShowCounter : public QObject {
public:
    // The widget is not owned. Qt drops an event filter whose object is destroyed, so the counter
    // may go before the widget it watches.
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        // Returning false lets the event go on to the widget; true would swallow it.
        return false;
    }
};
} // namespace

// The books change while a report shows: Undo of a deletion made before it opened, then an entry made elsewhere.
// Each time the pane loads again, in slices behind its loading mark, and shows the books as they are; Print right
// after the Undo prints them too, not the figures the pages held.
TEST(ReportPaneRoad, AChangeOfTheBooksLoadsTheReportAgainAndPrintsTheBooksAsTheyAre) {
    PaneRegistry::shared().setMaker(PaneKind::Reports, [](AccountingDocument* d) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<ReportViewController>(d));
    });
    ScriptedSheetPresenter presenter(failTest());
    QTemporaryDir dir;
    const QString path = makeBooks(dir);
    DocumentController controller;
    ActionRouter router;
    router.setApplicationResponder(&controller);
    controller.setMainWindowFactory([](AccountingDocument* d, const DocumentWindowController::WindowDecorator& w) {
        return std::make_unique<AccountingLibraryWindowController>(d, w);
    });
    Error error;
    AccountingDocument* document = controller.openDocument(path, &error);
    ASSERT_NE(document, nullptr);
    auto* window = dynamic_cast<AccountingLibraryWindowController*>(controller.mainWindowController(document));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return window->isWindowLoaded() && window->window()->isVisible(); }));
    ObjectContext* context = document->managedObjectContext();
    {
        // The step ends with this block, which makes the deletion a single step that one Undo
        // takes back.
        UndoManager::Step step(document->undoManager(), "Delete Transaction");
        context->deleteObject(entryOfPayee(document, "Payee 000"));
    }
    // Brings the context up to date before the undo manager is asked, so the deletion is complete
    // when the report is opened over it.
    context->processPendingChanges();
    ASSERT_TRUE(document->undoManager()->canUndo());

    std::shared_ptr<Report> chosen;
    for (const auto& r : reports(document->accountingLibrary()))
        if (r->title() == "Transactions by Account")
            chosen = r;
    ASSERT_TRUE(chosen);
    window->loadReports({chosen});
    auto* pane = dynamic_cast<ReportViewController*>(window->viewController());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading(); }));
    PagesView* pages = pane->reportView();
    ASSERT_GE(pages->pageCount(), 1);
    // Payee 000 is the first leg of Checking and would stand on the first page. Its absence here
    // is what gives the check after the Undo its meaning.
    EXPECT_FALSE(pageTexts(pages->pages().first()).contains("Payee 000"));

    SlowMachineClock clock;
    ScopedClock slow(clock);
    // Edit > Undo, and Print at once.
    ASSERT_TRUE(router.sendAction(cmd::Undo, {}, pages));
    const QString pdfPath = dir.filePath("undone.pdf");
    presenter.expectPrintPanel(pdfPath);
    ASSERT_TRUE(router.sendAction(cmd::PrintDocument, {}, pages));
    // No event loop is run by the test between Undo and Print, so the pane has to know by now that
    // its pages are out of date; otherwise the print would take the old figures.
    EXPECT_TRUE(pane->isLoading());
    EXPECT_TRUE(pane->loadingView()->isVisible());
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading() && QFile::exists(pdfPath) && !pages->isPrinting(); },
                                  std::chrono::seconds(60)));
    EXPECT_TRUE(pageTexts(pages->pages().first()).contains("Payee 000"));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    EXPECT_TRUE(squeezed(pdf.getAllText(0).text()).contains("Payee000"));

    // An entry made elsewhere, as in a second window: once its step is done the pane loads again.
    ShowCounter loadingShown(pane->loadingView());
    {
        UndoManager::Step step(document->undoManager(), "New Transaction");
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(e);
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        // Takes the account of payee 000, which is Checking, so the new leg joins the account at
        // the front of the report.
        leg->setAccount(entryOfPayee(document, "Payee 000")->transactions().first()->account());
        leg->setAmount(5);
        leg->setName("Payee 999");
        // A month before the earliest leg of makeBooks, so the new row comes on the first page,
        // the one read below.
        e->setDate(QDateTime(QDate(2026, 2, 1), QTime(12, 0)));
    }
    // isLoading() is also false before the reload has begun, so the wait asks as well that the
    // loading view was shown since the counter was attached.
    ASSERT_TRUE(
        runEventLoopUntil([&] { return loadingShown.shows > 0 && !pane->isLoading(); }, std::chrono::seconds(60)));
    // The step inserts two objects and sets several values, yet it has to lead to one load and not
    // to one for each change.
    EXPECT_EQ(loadingShown.shows, 1);
    EXPECT_TRUE(pageTexts(pages->pages().first()).contains("Payee 999"));
    // Nothing more to load once the books rest.
    test::runTurns(5);
    EXPECT_FALSE(pane->isLoading());
    EXPECT_EQ(presenter.pendingCount(), 0);
    PaneRegistry::shared().setMaker(PaneKind::Reports, nullptr);
}

// The books change in another window while the print panel is open: the print takes the pages of the moment it
// began, whole, none blank; the report then loads again and shows the change.
TEST(ReportPaneRoad, AChangeWhileThePrintPanelIsOpenPrintsThePagesOfOneMoment) {
    ScriptedSheetPresenter presenter(failTest());
    QTemporaryDir dir;
    ReportWindow shown;
    ASSERT_TRUE(shown.open(makeBooks(dir), "Transactions by Account"));
    AccountingDocument* document = shown.document;
    ReportViewController* pane = shown.pane;
    ActionRouter& router = shown.router;
    PagesView* pages = pane->reportView();
    // The count before the panel opens; the PDF has to match it although an entry is deleted in
    // the meantime.
    const int pageCount = pages->pageCount();
    ASSERT_GE(pageCount, 2);

    ObjectContext* context = document->managedObjectContext();
    const QString pdfPath = dir.filePath("during.pdf");
    // The function given here runs while the panel is open. It deletes an entry and then runs five
    // turns of the event loop, which gives the pane the chance to notice the change before the
    // print draws its pages.
    presenter.expectPrintPanel(pdfPath, [&] {
        {
            UndoManager::Step step(document->undoManager(), "Delete Transaction");
            context->deleteObject(entryOfPayee(document, "Payee 000"));
        }
        context->processPendingChanges();
        test::runTurns(5);
    });
    ASSERT_TRUE(router.sendAction(cmd::PrintDocument, {}, pages));
    ASSERT_TRUE(runEventLoopUntil([&] { return QFile::exists(pdfPath) && !pages->isPrinting(); }));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), pageCount);
    // A reload that emptied the view during the print would leave pages without text, so each page
    // of the PDF is looked at.
    for (int page = 0; page < pdf.pageCount(); ++page)
        EXPECT_FALSE(squeezed(pdf.getAllText(page).text()).isEmpty()) << "page " << page + 1 << " is blank";
    EXPECT_TRUE(squeezed(pdf.getAllText(0).text()).contains("Payee000")) << "the books as the print began";

    // A load that has just begun may leave the view without pages, and first() on an empty list is
    // not allowed, hence the count in the condition.
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading() && pages->pageCount() > 0; }));
    // The wait above can be met by the old pages before the reload starts. This one waits for the
    // change itself to show.
    ASSERT_TRUE(runEventLoopUntil([&] { return !pageTexts(pages->pages().first()).contains("Payee 000"); }));
    EXPECT_EQ(presenter.pendingCount(), 0);
}
