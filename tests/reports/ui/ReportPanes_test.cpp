/*
 * Tests the report pane, the report library and the grid settings panel, over books built in
 * memory. The loading tests put a TickingClock in place through ScopedClock so that time budgets
 * run out, let the event loop finish the load, and compare the result with the same report laid
 * out at once. Other tests go through a real library window to follow thumbnail clicks, keys and
 * scrolling. The pane registry, user defaults, log sink and inspector panel list belong to the
 * whole process, so tests that change them set them back or clear them before they end.
 */
#include "document/AccountingDocument.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LibraryPanes.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ReportChartOutlet.h"
#include "model/ReportPageSegment.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"
#include "reports/ReportDates.h"
#include "reports/ReportLayout.h"
#include "reports/ui/ChartViewItem.h"
#include "reports/ui/GridSettingsWindowController.h"
#include "reports/ui/PageContentView.h"
#include "reports/ui/ReportLibraryViewController.h"
#include "reports/ui/ReportThumbnailView.h"
#include "reports/ui/ReportViewController.h"
#include "support/EventLoop.h"
#include "uikit/GridSettings.h"
#include "uikit/ui/PagesView.h"
#include "uikit/ui/StackedView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Every reading of the time moves it on, so any budget runs out after a few items.
class TickingClock : public Clock {
public:
    // The first reading gives 0.1, the next 0.2. Time passes by how often it is asked for and not
    // by the work done, so a budget runs out after the same number of readings on a fast or a slow
    // machine.
    double now() override { return m_seconds += 0.1; }

private:
    double m_seconds = 0;
};

// The caller owns the document. Panes and windows are given a plain pointer to it, so the tests
// declare it before them and it is destroyed after them.
std::unique_ptr<AccountingDocument> booksWithLegs(int count) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    auto* account = context->insert<LedgerAccount>(LedgerAccount::EntityName);
    account->setName("Checking");
    account->setType(AccountType::Bank);
    library->generalLedger()->addAccountsObject(account);
    for (int i = 0; i < count; ++i) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        leg->setAccount(account);
        leg->setAmount(1 + i);
        leg->setName(QStringLiteral("Payee %1").arg(i));
        // The dates start again after 300 days: with 600 legs, legs 0 and 300 both fall on 1
        // January, and the last day used is 27 October.
        e->setDate(QDateTime(QDate(2026, 1, 1).addDays(i % 300), QTime(12, 0)));
    }
    return document;
}

// Returns the first report with this title, or null when the library has none.
std::shared_ptr<Report> reportTitled(AccountingDocument& document, const QString& title) {
    for (const auto& r : reports(document.accountingLibrary()))
        if (r->title() == title)
            return r;
    return nullptr;
}

// Counts how often a load reports its end. A try that gives up or a load that is replaced must not
// add to it, so the count shows whether more than one load ran to its end.
struct EndCounter : PaneLoadDelegate {
    int ends = 0;
    void viewControllerDidEnd(AccountingLibraryViewController*) override { ++ends; }
};

} // namespace

TEST(ReportPaneLoading, OutOfTimeGoesOnInSlicesAndANewLoadLeavesOneQueue) {
    auto document = booksWithLegs(600);
    ReportViewController reference(document.get());
    reference.setReport(reportTitled(*document, "Transactions by Account"));
    // reloadWithTimeout returns true when the load ended inside the call. When it returns false
    // with no limit set, the rest runs in the event loop, and the second half of the condition
    // waits for it.
    ASSERT_TRUE(reference.reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, {}) ||
                runEventLoopUntil([&] { return !reference.isLoading(); }));
    const int expectedPages = reference.reportView()->pageCount();
    // Several pages are needed so that the load below can be broken off in the middle.
    ASSERT_GE(expectedPages, 3);

    ReportViewController pane(document.get());
    pane.setReport(reportTitled(*document, "Transactions by Account"));
    auto delegate = std::make_shared<EndCounter>();
    {
        // The clock ticks for the loads in this block; the checks after it run on the ordinary
        // clock again.
        TickingClock clock;
        ScopedClock scoped(clock);
        // The short try gives up in the middle and leaves nothing running.
        EXPECT_FALSE(pane.reloadWithTimeout(AccountingLibraryViewController::LoadBudget, delegate));
        EXPECT_FALSE(pane.isLoading());
        // The unlimited call goes on from the try and finishes in slices; a new load in the middle replaces it.
        EXPECT_FALSE(pane.reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, delegate));
        EXPECT_TRUE(pane.isLoading());
        // The load begun two calls above is still running here. If its queue stayed alive next to
        // the new one, pages could be placed twice and the delegate told twice, which the page
        // count and the end count below would show.
        EXPECT_FALSE(pane.reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, delegate));
        ASSERT_TRUE(runEventLoopUntil([&] { return !pane.isLoading(); }));
    }
    EXPECT_EQ(pane.reportView()->pageCount(), expectedPages);
    // Charts read their records in slices of their own and end as a chart read at once does.
    int charts = 0;
    // Charts sit two levels below a page's content view: its children are the page contents, and
    // the chart items are children of those.
    for (PageView* page : pane.reportView()->pages())
        for (QGraphicsItem* item : page->contentView()->childItems())
            for (QGraphicsItem* child : item->childItems())
                if (auto* shown = dynamic_cast<ChartViewItem*>(child)) {
                    ++charts;
                    EXPECT_TRUE(shown->isLoaded());
                    // Builds a second chart with the frame, type, data source and tag of the shown
                    // one and reads it in one go, as the measure for the chart that was read in
                    // slices.
                    ChartView whole(shown->chart().frame());
                    whole.setChartType(shown->chart().chartType());
                    whole.setDataSource(shown->chart().dataSource());
                    whole.setTag(shown->chart().tag());
                    whole.reloadData();
                    // Sized after its data is read, so that its bounds can be compared with those
                    // of the shown chart.
                    whole.sizeToFit();
                    // This has to stop the test when it fails, because the loop below uses the
                    // same series index for both charts.
                    ASSERT_EQ(shown->chart().numberOfSeries(), whole.numberOfSeries());
                    for (quint32 s = 0; s < whole.numberOfSeries(); ++s)
                        EXPECT_EQ(shown->chart().pointsOfSeries(s), whole.pointsOfSeries(s));
                    EXPECT_EQ(shown->chart().bounds(), whole.bounds());
                }
    // Without this check the loops above would pass if they found no chart at all.
    EXPECT_GE(charts, 1);
    // Gives a queue left over from a replaced load the turns it would need to end a second time,
    // before the ends are counted.
    test::runTurns(5);
    EXPECT_EQ(delegate->ends, 1);
    // A new report leaves the shown pages drawable until the next layout replaces them.
    pane.setReport(reportTitled(*document, "Net Worth"));
    pane.reportView()->resize(900, 900);
    // grab() paints the viewport at once, so pages that still belong to the earlier report have to
    // draw after the pane was given another one.
    EXPECT_FALSE(pane.reportView()->viewport()->grab().isNull());
    pane.setReport(reportTitled(*document, "Transactions by Account"));

    // A hidden pane stops its work; the copy carries the report.
    EXPECT_FALSE([&] {
        // The lambda confines the ticking clock to this one call. It leaves the pane in the middle
        // of a load, which is the state the next lines need.
        TickingClock clock;
        ScopedClock scoped(clock);
        return pane.reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, delegate);
    }());
    pane.viewControllerWillBecomeHidden();
    EXPECT_FALSE(pane.isLoading());
    auto copy = pane.clone();
    auto* copied = dynamic_cast<ReportViewController*>(copy.get());
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->report());
    // The copy has to hold a report object of its own that is equal in value, so a change to one
    // pane's report does not reach the other.
    EXPECT_NE(copied->report().get(), pane.report().get());
    EXPECT_EQ(*copied->report(), *pane.report());
    EXPECT_EQ(copied->willDisplayTitle("Books", nullptr), QStringLiteral("Books \u2014 Transactions by Account"));
    ReportViewController blank(document.get());
    // A pane without a report hands the window's title back as it came, without a dash.
    EXPECT_EQ(blank.willDisplayTitle("Books", nullptr), "Books");
}

TEST(ReportPaneLoading, PagesPlacedBeforeTheViewHasItsWidthAreWrappedAgainWhileTheyCome) {
    auto document = booksWithLegs(600);
    ReportViewController pane(document.get());
    pane.setReport(reportTitled(*document, "Transactions by Account"));
    // Too narrow for a page, as a new pane is before the window lays it out.
    QWidget* view = pane.contentView();
    view->resize(100, 600);
    view->show();
    {
        TickingClock clock;
        ScopedClock scoped(clock);
        // One pass of the event loop at a time: a wait of milliseconds could see the whole report laid out.
        const auto passUntil = [](const std::function<bool()>& condition) {
            // The number of passes is bounded, so a condition that does not come true fails the
            // test instead of hanging it. The condition is asked once more afterwards to give the
            // result.
            for (int pass = 0; pass < 100000 && !condition(); ++pass)
                QCoreApplication::processEvents();
            return condition();
        };
        EXPECT_FALSE(pane.reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, {}));
        ASSERT_TRUE(passUntil([&] { return pane.reportView()->pageCount() >= 1; }));
        ASSERT_TRUE(pane.isLoading());
        EXPECT_EQ(pane.reportView()->rectForPage(1).top(), 20); // below a row of its own
        // Wrapped again at once, not only once every page has come.
        view->resize(900, 600);
        // The second half of the condition ends the wait if the load finishes before the page
        // moves; the check that follows then fails, since the wrapping came too late.
        ASSERT_TRUE(passUntil([&] { return pane.reportView()->rectForPage(1).top() == 0 || !pane.isLoading(); }));
        EXPECT_TRUE(pane.isLoading());
        ASSERT_TRUE(runEventLoopUntil([&] { return !pane.isLoading(); }));
    }
    PagesView* pages = pane.reportView();
    ASSERT_GE(pages->pageCount(), 3);
    // Every page is where the view's width puts it: the last wrapping moves none.
    EXPECT_EQ(pages->rectForPage(1).top(), 0);
    // The positions are noted before tile() is called by hand. Pages are numbered from 1 and the
    // list from 0, hence page - 1 below.
    QList<QRectF> placed;
    for (int page = 1; page <= pages->pageCount(); ++page)
        placed << pages->rectForPage(page);
    pages->tile();
    for (int page = 1; page <= pages->pageCount(); ++page)
        EXPECT_EQ(pages->rectForPage(page), placed[page - 1]) << page;
}

namespace {

// Three accounts whose legs come in no date order, so records are sorted, and whose last dates run against their
// names (Visa's the earliest); running balances are worked out per account.
std::unique_ptr<AccountingDocument> booksOfThreeAccounts(int count) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    QList<LedgerAccount*> accounts;
    for (const char* name : {"Checking", "Savings", "Visa"}) {
        auto* account = context->insert<LedgerAccount>(LedgerAccount::EntityName);
        account->setName(QString::fromLatin1(name));
        account->setType(AccountType::Bank);
        library->generalLedger()->addAccountsObject(account);
        accounts.append(account);
    }
    for (int i = 0; i < count; ++i) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        // 7 leaves a remainder of 1 when divided by 3, so the accounts take turns: entries 0, 1
        // and 2 go to Checking, Savings and Visa, and entry 3 to Checking again.
        leg->setAccount(accounts[(i * 7) % 3]);
        // Every fifth amount is negative, so running balances go down as well as up: entry 0 has
        // -10, entry 1 has 47 and entry 5 has -195.
        leg->setAmount((i % 5 == 0 ? -1 : 1) * (10 + (i * 37) % 500));
        leg->setName(QStringLiteral("Payee %1").arg(i));
        // Visa's last date is the earliest, Checking's the latest.
        const int spread = accounts.indexOf(leg->account()) == 2 ? 100 : 300 - accounts.indexOf(leg->account());
        // The factor makes the dates jump: Visa's entries 2, 5 and 8 fall 6, 65 and 24 days after
        // 1 January. The order of entry is therefore of no use to the report, which has to sort.
        e->setDate(QDateTime(QDate(2026, 1, 1).addDays((i * 53) % spread), QTime(12, 0)));
    }
    return document;
}

// Every page's number and texts, segment by segment and then its labels.
QList<QStringList> pageTexts(const QList<PageView*>& pages) {
    // Gives one list for each page content, with the page number in front, so that equal texts on
    // a page with another number still count as a difference.
    QList<QStringList> texts;
    for (PageView* page : pages)
        for (QGraphicsItem* child : page->contentView()->childItems())
            if (auto* content = dynamic_cast<PageContentView*>(child))
                texts.append(QStringList{QString::number(page->pageNumber())} + content->texts());
    return texts;
}

} // namespace

// The pane lays a report out while its run finishes and shows the first page early: laid out in many short
// slices it shows exactly the pages of the finished run laid out at once.
TEST(ReportPaneLoading, ManyShortSlicesGiveThePagesOfTheFinishedRunLaidOutAtOnce) {
    auto document = booksOfThreeAccounts(900);
    const std::shared_ptr<Report> report = reportTitled(*document, "Transactions by Account");
    ASSERT_TRUE(report);

    // The reference is made from a clone, so the report handed to the pane below has not been
    // restricted or fetched by the test.
    std::shared_ptr<Report> finished = report->clone();
    // The date limits are set before the fetch is prepared, since they decide which records it
    // brings.
    ReportDates::restrictToParameters(*finished);
    finished->prepareToFetchRecords();
    // fetchNextRecord does the work and returns false at the end, so the loop needs no body.
    while (finished->fetchNextRecord()) {
    }
    ASSERT_TRUE(finished->isFinished());
    auto layout = std::make_shared<ReportLayout>(finished);
    layout->start();
    // The loop goes by the return value, so it reaches the end whatever amount a single call gets
    // through.
    while (layout->layoutNext(1 << 20)) {
    }
    layout->finish();
    PagesView reference;
    for (ReportLayout::Page& page : layout->takeCompletedPages()) {
        // The size and the page number are read before the page is moved into its content view on
        // the line below; after the move they could no longer be relied on.
        auto* view = new PageView(QRectF(QPointF(0, 0), page.size));
        view->setPageNumber(page.pageNumber);
        // The layout is shared with the page contents made from it. The new item goes under the
        // page's content view, which is where pageTexts looks for it.
        new PageContentView(layout, std::move(page), view->contentView());
        reference.addPage(view);
    }
    const QList<QStringList> expected = pageTexts(reference.pages());
    ASSERT_GE(expected.size(), 10);
    // The accounts come by name, not by their last date.
    ASSERT_TRUE(expected.first().join('\n').contains("Checking"));
    ASSERT_FALSE(expected.first().join('\n').contains("Visa"));

    ReportViewController pane(document.get());
    pane.setReport(report);
    auto delegate = std::make_shared<EndCounter>();
    {
        // Every item and every slice is as short as it can be.
        TickingClock clock;
        ScopedClock scoped(clock);
        // The short try comes first on purpose: the unlimited call below has to go on from a
        // half-finished run and still give the same pages.
        EXPECT_FALSE(pane.reloadWithTimeout(AccountingLibraryViewController::LoadBudget, delegate));
        EXPECT_FALSE(pane.reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, delegate));
        ASSERT_TRUE(runEventLoopUntil([&] { return !pane.isLoading(); }));
    }
    EXPECT_TRUE(pane.report()->isFinished());
    // Two calls were made with the same delegate, but the try that gave up does not count as an
    // end.
    EXPECT_EQ(delegate->ends, 1);
    EXPECT_EQ(pageTexts(pane.reportView()->pages()), expected);

    // A short try ends with its first page, which needs no loading view; the unlimited call goes on from there.
    ManualClock still;
    // Nothing moves this clock on, so the budget cannot run out: the short try stops because it
    // has its first page and not for lack of time.
    ScopedClock scoped(still);
    EXPECT_FALSE(pane.reloadWithTimeout(AccountingLibraryViewController::LoadBudget, delegate));
    EXPECT_EQ(pane.reportView()->pageCount(), 1);
    EXPECT_FALSE(pane.isLoading());
    EXPECT_TRUE(pane.willDisplayLoadingCaption("Loading...").isNull());
    // With time standing still the rest is done within this one call, so it returns true and the
    // pages can be read without running the event loop.
    EXPECT_TRUE(pane.reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, delegate));
    EXPECT_EQ(pageTexts(pane.reportView()->pages()), expected);
}

TEST(ReportPaneInspector, PanelsComeFromTheListInTheUsersOrder) {
    auto document = booksWithLegs(0);
    ReportViewController pane(document.get());
    StackedView stack;
    EXPECT_EQ(pane.numberOfSegmentsForStackedView(stack), 0); // the shipped list has no panels

    QWidget formatting;
    // The name is the one given as the panel's outlet in the list below. A segment is resolved
    // from the order to the panel's entry, and from its outlet to this view.
    pane.setPanelView("formattingView", &formatting);
    ReportViewController::setReportViewInspectorPanelInfo(
        {{"InspectorPanelOrder", QVariantList{"Formatting"}},
         {"InspectorPanels", QVariantMap{{"Formatting", QVariantMap{{"title", "Formatting"},
                                                                    {"outlet", "formattingView"},
                                                                    {"nibName", "Formatting"}}}}}});
    EXPECT_EQ(pane.numberOfSegmentsForStackedView(stack), 1);
    EXPECT_EQ(pane.titleForSegment(stack, 0), "Formatting");
    EXPECT_EQ(pane.viewForSegment(stack, 0), &formatting);

    // The order in the user defaults goes before the one in the list. Ghost has no entry among the
    // panels, yet it still counts as a segment; it has a title-less place in the order and no
    // view.
    UserDefaults::standard().setObject(QVariantList{"Formatting", "Ghost"}, "ReportView InspectorPanelOrder");
    QStringList lines;
    // setSink returns the sink it replaces, which is put back below. The new one writes to a local
    // list and so must be gone before that list is.
    const log::Sink previous = log::setSink([&](const QString& line) { lines << line; });
    EXPECT_EQ(pane.numberOfSegmentsForStackedView(stack), 2);
    EXPECT_EQ(pane.viewForSegment(stack, 1), nullptr);
    EXPECT_EQ(pane.viewForSegment(stack, 1), nullptr);
    log::setSink(previous);
    // The view was asked for twice and the log has two lines, so an unknown panel is reported on
    // each request.
    EXPECT_EQ(lines.filter("specifies an unknown panel: Ghost").size(), 2);

    // An order that is no list shows no panels.
    UserDefaults::standard().removeObject("ReportView InspectorPanelOrder");
    ReportViewController::setReportViewInspectorPanelInfo(
        {{"InspectorPanelOrder", "Formatting"}, {"InspectorPanels", 3}});
    // The order is a string where a list is expected, and the panels a number where a map is
    // expected; both have to read as empty.
    EXPECT_EQ(pane.numberOfSegmentsForStackedView(stack), 0);
    // The panel list is shared by the panes of the process, so it is emptied again for the tests
    // that follow.
    ReportViewController::setReportViewInspectorPanelInfo({});
}

TEST(ReportLibraryPane, AThumbnailClickShowsItsReportAndBackReturns) {
    PaneRegistry::shared().setMaker(PaneKind::Reports, [](AccountingDocument* d) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<ReportViewController>(d));
    });
    PaneRegistry::shared().setMaker(PaneKind::ReportLibrary, [](AccountingDocument* d) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<ReportLibraryViewController>(d));
    });
    // Switched off so that a change of pane is complete when the call returns; the test reads the
    // window's current pane directly after a click and after going back.
    UserDefaults::standard().setObject(false, AccountingLibraryWindowController::UsesAnimationEffectsKey);
    auto document = booksWithLegs(10);
    auto window = std::make_unique<AccountingLibraryWindowController>(document.get(), nullptr);
    window->window()->resize(1100, 700);
    window->showWindow();
    window->loadReportLibrary();
    auto* library = dynamic_cast<ReportLibraryViewController*>(window->viewController());
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return library->reportLibraryView()->isVisible(); }));
    EXPECT_EQ(library->heading()->text(), "Reports and Graphs");
    ASSERT_EQ(library->thumbnails().size(), 4);
    QStringList titles;
    for (const auto& t : library->thumbnails())
        titles << t->findChild<QLabel*>("title")->text();
    // The order matters further down, where the last thumbnail is taken to be Transactions by
    // Account.
    EXPECT_EQ(titles, QStringList({"Balance Sheet", "Income and Expense", "Net Worth", "Transactions by Account"}));

    // Narrow, the rows wrap again without new thumbnails.
    QWidget* first = library->thumbnails().first();
    window->window()->resize(520, 700);
    // In the narrow window the second thumbnail no longer fits beside the first and starts a row
    // of its own, 20 from the left edge. The sizes are printed if that does not happen.
    ASSERT_TRUE(runEventLoopUntil([&] { return library->thumbnails().at(1)->x() == 20; }))
        << library->contentView()->width() << " " << window->window()->width();
    // The same pointer as before the resize: the thumbnails were moved and not made again.
    EXPECT_EQ(library->thumbnails().first(), first);

    auto* picture = library->thumbnails().last()->findChild<ReportThumbnailView*>();
    ASSERT_NE(picture, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), picture->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The press alone opens the report, without a release. sendEvent delivers it before returning,
    // so the new pane can be read on the next line.
    QApplication::sendEvent(picture, &press);
    auto* pane = dynamic_cast<ReportViewController*>(window->viewController());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->report()->title(), "Transactions by Account");
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading(); }));
    EXPECT_GE(pane->reportView()->pageCount(), 1);
    window->pageBackward();
    // Going back has to bring the very pane that was left, which a comparison of pointers shows,
    // and not a new library pane.
    EXPECT_EQ(window->viewController(), library);

    // Outside a main window a click only logs.
    ReportLibraryViewController loose(document.get());
    // This pane is in no window, so nothing else would load it; the call makes the thumbnails from
    // which one is taken below.
    loose.reloadWithTimeout(0, {});
    QStringList lines;
    const log::Sink previous = log::setSink([&](const QString& line) { lines << line; });
    loose.loadClickedReport(loose.thumbnails().first()->findChild<ReportThumbnailView*>());
    log::setSink(previous);
    EXPECT_EQ(lines.filter("Error: loadClickeReport").size(), 1);

    // The window is destroyed while the makers and the animation setting it ran with are still in
    // place, and before the document it shows.
    window.reset();
    PaneRegistry::shared().setMaker(PaneKind::Reports, nullptr);
    PaneRegistry::shared().setMaker(PaneKind::ReportLibrary, nullptr);
    UserDefaults::standard().removeObject(AccountingLibraryWindowController::UsesAnimationEffectsKey);
}

// Shown in the main window, the pages take the keys: Home and End, alone or with Ctrl, go to the first and the last
// page; after Focus on Transactions the new pages are read from the top.
TEST(ReportPaneKeys, PagesTakeHomeAndEndAndAReloadStartsAtTheTop) {
    PaneRegistry::shared().setMaker(PaneKind::Reports, [](AccountingDocument* d) {
        return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<ReportViewController>(d));
    });
    UserDefaults::standard().setObject(false, AccountingLibraryWindowController::UsesAnimationEffectsKey);
    auto document = booksWithLegs(400);
    auto window = std::make_unique<AccountingLibraryWindowController>(document.get(), nullptr);
    window->window()->resize(900, 600);
    window->showWindow();
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // keys below are sent to that widget.
    window->window()->activateWindow();
    window->loadReports({reportTitled(*document, "Transactions by Account")});
    ReportViewController* pane = nullptr;
    // The pane is looked up again on each round, so the wait also covers the time before the
    // window shows it.
    ASSERT_TRUE(runEventLoopUntil([&] {
        pane = dynamic_cast<ReportViewController*>(window->viewController());
        return pane && !pane->isLoading() && pane->reportView()->isVisible();
    }));
    PagesView* pages = pane->reportView();
    ASSERT_GT(pages->pageCount(), 2);
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == pages; }));

    QScrollBar* bar = pages->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Sends the key to whatever widget has the focus, as real typing would, and returns the scroll
    // bar's value afterwards. The event is handled before sendEvent returns, so no wait is needed.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
        return bar->value();
    };
    EXPECT_EQ(press(Qt::Key_End, Qt::NoModifier), bar->maximum());
    EXPECT_EQ(press(Qt::Key_Home, Qt::NoModifier), bar->minimum());
    EXPECT_EQ(press(Qt::Key_End, Qt::ControlModifier), bar->maximum());
    EXPECT_EQ(press(Qt::Key_Home, Qt::ControlModifier), bar->minimum());

    // Scrolled down, then reloaded for a range: the first page shows.
    press(Qt::Key_End, Qt::NoModifier);
    // Makes sure that the view is really scrolled down; otherwise the check for the top after the
    // reload would pass without a reload doing anything.
    ASSERT_GT(bar->value(), 0);
    // The range takes the first 90 of the 300 days. Of the 400 legs, numbers 0 to 89 and 300 to
    // 389 fall in it, 180 in total.
    pane->focusOnDateRange(ReportDates::Range{QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                                              QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59))});
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isLoading(); }));
    EXPECT_GE(pages->pageCount(), 1);
    EXPECT_EQ(bar->value(), bar->minimum());

    window.reset();
    PaneRegistry::shared().setMaker(PaneKind::Reports, nullptr);
    UserDefaults::standard().removeObject(AccountingLibraryWindowController::UsesAnimationEffectsKey);
}

// Each built-in report's picture shows the chart its template draws, or none when it draws none.
TEST(ReportLibraryPane, EachPictureShowsTheChartItsReportDraws) {
    // One leg is enough, because the check reads the templates and the pictures and not the
    // figures.
    auto document = booksWithLegs(1);
    const auto reportsOfLibrary = reports(document->accountingLibrary());
    ASSERT_EQ(reportsOfLibrary.size(), 4);
    for (const auto& report : reportsOfLibrary) {
        // A set, so a template that draws the same type of chart more than once still counts as
        // one type. Two different types would fail the comparison with the single picture.
        QSet<FourCharCode> drawn;
        for (ReportSection* section : report->reportTemplate()->sections())
            for (ReportPageSegment* segment : section->pageSegments())
                for (ReportOutlet* outlet : segment->outlets())
                    if (auto* chart = dynamic_cast<ReportChartOutlet*>(outlet))
                        drawn.insert(chart->chartType());
        const FourCharCode shown = ReportThumbnailView::thumbnailChart(report->name());
        // A code of zero means that the picture has no chart, and then the template must not draw
        // one either. An image is still expected below in both cases.
        EXPECT_EQ(drawn, shown ? QSet<FourCharCode>{shown} : QSet<FourCharCode>{}) << report->name().toStdString();
        EXPECT_FALSE(ReportThumbnailView::thumbnailImage(report->name(), QSize(200, 128)).isNull());
    }
}

namespace {

// A target whose setters simply store what they are given, so a test can read back exactly what
// the panel wrote. The starting values are the same as in the first row of openings.
class FakeEditor : public QObject, public GridSettingsTarget {
public:
    QColor colour = Qt::blue;
    QSizeF spacing{28.3, 28.3};
    float thickness = 0.25f;
    QSizeF box{10, 10};
    QColor gridColour() const override { return colour; }
    void setGridColour(const QColor& c) override { colour = c; }
    QSizeF gridSpacing() const override { return spacing; }
    void setGridSpacing(const QSizeF& s) override { spacing = s; }
    float gridThickness() const override { return thickness; }
    void setGridThickness(float t) override { thickness = t; }
    QSizeF gridBoxSize() const override { return box; }
    void setGridBoxSize(const QSizeF& b) override { box = b; }
};

} // namespace

TEST(GridSettingsPanel, OpensOnTheTargetsGridAndAppliesEachControl) {
    auto& panel = GridSettingsWindowController::sharedGridSettingsController();
    EXPECT_TRUE(GridSettingsWindowController::sharedGridSettingsControllerLoaded());
    // The addresses are compared: both calls have to give the same panel, not two equal ones.
    EXPECT_EQ(&panel, &GridSettingsWindowController::sharedGridSettingsController());

    // A row gives the target's grid and then the controls expected for it: the id of the unit
    // button, 1 for centimetres and 2 for inches, the slider's value and the tag of the chosen
    // thickness.
    struct Opening {
        const char* name;
        QSizeF spacing, box;
        float thickness;
        int unit, slider, thicknessTag;
    };
    // Spacing times box gives the side of one unit in points, at 72 to the inch: 4.5 x 16 = 72 is
    // an inch, and 2.8346457 x 10 = 28.346457 a centimetre. The starting grid gives 28.3 x 10 =
    // 283 and opens as inches. The slider is held to 10 for centimetres, so a box of 25 shows as
    // 10, and a box of 0 shows as 1.
    const QList<Opening> openings = {
        {"the editor's starting grid reads as inches", {28.3, 28.3}, {10, 10}, 0.25f, 2, 10, 0},
        {"a centimetre grid set by the panel", {2.8346457, 2.8346457}, {10, 10}, 1.5f, 1, 10, 1},
        {"an inch grid set by the panel", {4.5, 4.5}, {16, 16}, 2, 2, 16, 2},
        {"a box past the unit's maximum is held to it", {1, 1}, {25, 25}, 1, 1, 10, 1},
        {"a grid that is no number opens as centimetres", {qQNaN(), 1}, {0, 0}, 3, 1, 1, 3},
    };
    for (const Opening& o : openings) {
        // Adds the row's name to a failure message, since the checks below have the same text for
        // all rows.
        SCOPED_TRACE(o.name);
        FakeEditor editor;
        editor.spacing = o.spacing;
        editor.box = o.box;
        editor.thickness = o.thickness;
        panel.setTargetView(&editor);
        EXPECT_EQ(panel.gridSizeOutlet()->checkedId(), o.unit);
        EXPECT_EQ(panel.gridSubdivisionsOutlet()->value(), o.slider);
        // Tag 0 goes with a thickness of 0.25. The other tags are whole numbers, and a thickness
        // of 1.5 opens as 1.
        EXPECT_EQ(panel.gridThicknessOutlet()->currentData().toInt(), o.thicknessTag);
        EXPECT_TRUE(panel.gridSubdivisionsOutlet()->isEnabled());
        // The panel is shared and outlives the editor of this row, so it lets go of it before the
        // row ends.
        panel.setTargetView(nullptr);
    }

    FakeEditor editor;
    panel.setTargetView(&editor);
    // Inches with 16, then centimetres pulls the slider back to 10.
    panel.gridSubdivisionsOutlet()->setValue(16);
    // An inch of 72 points cut into 16 parts gives 4.5; the box takes the number of parts.
    EXPECT_DOUBLE_EQ(editor.spacing.width(), 4.5);
    EXPECT_EQ(editor.box, QSizeF(16, 16));
    panel.gridSizeOutlet()->button(1)->click();
    // Button 1 is centimetres, where 16 parts are too many: the slider falls to 10, and spacing
    // and box follow it, 28.346457 / 10 = 2.8346457.
    EXPECT_EQ(panel.gridSubdivisionsOutlet()->value(), 10);
    EXPECT_NEAR(editor.spacing.width(), 2.8346457, 1e-5);
    EXPECT_EQ(editor.box, QSizeF(10, 10));
    // The slider never goes below 1.
    panel.gridSubdivisionsOutlet()->setValue(0);
    // The slider was asked for 0. It stays at 1, which also keeps the number of parts from
    // becoming a divisor of zero.
    EXPECT_EQ(editor.box, QSizeF(1, 1));
    // The entry is found by its tag and not by its place in the list. The apply call follows
    // explicitly, so the check does not depend on a choice made from code being applied by itself.
    panel.gridThicknessOutlet()->setCurrentIndex(panel.gridThicknessOutlet()->findData(0));
    panel.applyGridThickness();
    EXPECT_FLOAT_EQ(editor.thickness, 0.25f);
    // Replaces the colour dialog with a function that answers red at once, so the click below does
    // not wait for a user.
    panel.setColourChooser([](const QColor&, QWidget*) { return std::optional<QColor>(Qt::red); });
    panel.gridColourWell()->click();
    EXPECT_EQ(editor.colour, QColor(Qt::red));

    // No target: all disabled. A target that goes away is never touched.
    {
        // This editor is destroyed while it is still the panel's target, unlike the ones above,
        // which were detached first.
        FakeEditor gone;
        panel.setTargetView(&gone);
    }
    // Called with the target already gone: the panel must find that it has none and write nothing.
    // The next line shows that the pointer reads as null by itself.
    panel.applyGridSize();
    EXPECT_EQ(panel.targetView(), nullptr);
    // Setting no target explicitly is what brings the controls to their disabled state, which the
    // remaining checks read one by one.
    panel.setTargetView(nullptr);
    EXPECT_FALSE(panel.gridColourWell()->isEnabled());
    EXPECT_FALSE(panel.gridSizeOutlet()->button(2)->isEnabled());
    EXPECT_FALSE(panel.gridThicknessOutlet()->isEnabled());
    EXPECT_FALSE(panel.gridSubdivisionsOutlet()->isEnabled());
}
