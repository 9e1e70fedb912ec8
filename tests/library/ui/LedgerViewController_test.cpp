#include "document/AccountingDocument.h"
#include "foundation/RelationalPasteboard.h"
#include "library/LibraryDrops.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LedgerAccountsView.h"
#include "library/ui/LedgerViewController.h"
#include "library/ui/LibraryOutlineView.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/CommandNames.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PointerMimeData.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/PageBreakView.h"
#include "uikit/ui/ViewOptionsWindowController.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::addAccount;
using wf::test::failTest;

namespace {

// A register stand-in with an options view of its own.
class OptionsPane : public AccountingLibraryViewController, public AccountsPane {
public:
    using AccountingLibraryViewController::AccountingLibraryViewController;
    QString paneClassName() const override { return QStringLiteral("LedgerTransactionsViewController"); }
    QSet<LedgerAccount*> accounts() const override { return m_accounts; }
    void setAccounts(const QSet<LedgerAccount*>& accounts) override { m_accounts = accounts; }
    // Only a single account counts as current; none or several give null.
    LedgerAccount* currentAccount() const override { return m_accounts.size() == 1 ? *m_accounts.cbegin() : nullptr; }

protected:
    // The label's text is how a test recognises that the panel shows this pane's options.
    QWidget* loadViewOptionsView() override { return new QLabel(QStringLiteral("register options")); }

private:
    QSet<LedgerAccount*> m_accounts;
};

class SummaryWindowTest : public ::testing::Test {
protected:
    // The makers must be registered before the window is built, because the window gets its panes
    // through them.
    void SetUp() override {
        // The options panel lives as long as the program: one an earlier test built would pass for this window's.
        delete &ViewOptionsWindowController::sharedWindowController();
        // Tests read the front pane straight after switching, so the switch must not be drawn out
        // by an animation.
        UserDefaults::standard().setObject(false, AccountingLibraryWindowController::UsesAnimationEffectsKey);
        // The explicit unique_ptr to the base class makes the lambda return the base type rather
        // than a pointer to LedgerViewController.
        PaneRegistry::shared().setMaker(PaneKind::Ledgers, [](AccountingDocument* d) {
            return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<LedgerViewController>(d));
        });
        PaneRegistry::shared().setMaker(PaneKind::Accounts, [](AccountingDocument* d) {
            return std::unique_ptr<AccountingLibraryViewController>(std::make_unique<OptionsPane>(d));
        });
        document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        bank = addAccount(*document, "Checking", AccountType::Bank);
        window = std::make_unique<AccountingLibraryWindowController>(document.get(), nullptr);
        window->showWindow();
    }
    // The window goes first, while its document and the makers still exist; the shared panel, the
    // makers and the stored setting follow, so the next test finds none of them.
    void TearDown() override {
        window.reset();
        delete &ViewOptionsWindowController::sharedWindowController();
        PaneRegistry::shared().setMaker(PaneKind::Ledgers, nullptr);
        PaneRegistry::shared().setMaker(PaneKind::Accounts, nullptr);
        UserDefaults::standard().removeObject(AccountingLibraryWindowController::UsesAnimationEffectsKey);
    }
    // Null while another pane is in front, so asserting on it also checks that the summary is the
    // one showing.
    LedgerViewController* summary() const { return dynamic_cast<LedgerViewController*>(window->viewController()); }
    // Entries of 2.00 each from the income account into the bank, made straight in the books, as an import makes them.
    void payInto(LedgerAccount* income, int entries) {
        ObjectContext* context = document->managedObjectContext();
        for (int i = 0; i < entries; ++i) {
            auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
            document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
            // The two legs cancel out, +2.00 on the bank and -2.00 on the income account, so each
            // entry balances. 500 entries make 1,000 legs and raise the bank by 1,000.00.
            for (LedgerAccount* account : {bank, income}) {
                auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
                entry->addTransactionsObject(leg);
                leg->setAccount(account);
                leg->setAmount(account == bank ? 2.0 : -2.0);
            }
        }
    }

    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    // Left empty until SetUp, since the makers come first. The window holds a plain pointer to the
    // document and is declared after it, so it would be destroyed first even without TearDown.
    std::unique_ptr<AccountingDocument> document;
    LedgerAccount* bank = nullptr;
    std::unique_ptr<AccountingLibraryWindowController> window;
};

TEST_F(SummaryWindowTest, ViewOptionsFollowThePaneInFront) {
    ASSERT_TRUE(summary());
    // Panes installed before the panel was ever opened do not build it.
    window->loadAccounts({bank});
    window->pageBackward();
    EXPECT_FALSE(ViewOptionsWindowController::isSharedPanelLoaded());

    // Asking for the shared controller builds it, so this must come after the check that the panel
    // is not loaded.
    ViewOptionsWindowController& panel = ViewOptionsWindowController::sharedWindowController();
    ASSERT_TRUE(window->performAction("toggleViewOptionsShown:", {}));
    EXPECT_TRUE(panel.isPanelVisible());
    EXPECT_EQ(panel.window()->windowHandle()->transientParent(), window->window()->windowHandle())
        << "floats over the main window";
    // The register's options replace what the panel showed; the summary, which has none, says so rather than
    // leave the register's columns there.
    window->loadAccounts({bank});
    ASSERT_TRUE(panel.contentView());
    auto* options = qobject_cast<QLabel*>(panel.contentView());
    ASSERT_TRUE(options);
    EXPECT_EQ(options->text(), "register options");
    window->pageBackward();
    ASSERT_TRUE(summary());
    // With no options to show, the content view is the caption itself, not an empty panel.
    EXPECT_EQ(panel.contentView(), panel.captionView());
    EXPECT_EQ(panel.captionText()->text(), "Not Applicable");
    window->loadAccounts({bank});
    // The very same label comes back: the register's options view outlived the time the caption
    // stood in its place.
    EXPECT_EQ(panel.contentView(), options);

    // Escape in the panel closes it, as its close button does.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the panel's window directly, so the panel does not need the keyboard focus.
    QApplication::sendEvent(panel.window(), &escape);
    EXPECT_FALSE(panel.isPanelVisible());
    // Opening on a single toggle shows that Escape left the panel's state as closed; otherwise
    // this call would only have closed it.
    ASSERT_TRUE(window->performAction("toggleViewOptionsShown:", {}));
    EXPECT_TRUE(panel.isPanelVisible());
    panel.window()->close();
    EXPECT_FALSE(panel.isPanelVisible());
    // Opened once more so that the next toggle has a visible panel to close.
    ASSERT_TRUE(window->performAction("toggleViewOptionsShown:", {}));

    // Twice closes.
    window->performAction("toggleViewOptionsShown:", {});
    EXPECT_FALSE(panel.isPanelVisible());

    // No pane: "Not Applicable".
    window->setViewController(nullptr);
    window->performAction("toggleViewOptionsShown:", {});
    EXPECT_EQ(panel.contentView(), panel.captionView());
    EXPECT_EQ(panel.captionText()->text(), "Not Applicable");
    // Closes the panel again, so the test does not leave it open.
    window->performAction("toggleViewOptionsShown:", {});
}

TEST_F(SummaryWindowTest, ViewOptionsFrameIsKeptOnAScreen) {
    // These controllers are separate from the shared panel; what they have in common is the stored
    // frame.
    ViewOptionsWindowController first;
    first.showWindow();
    first.window()->setGeometry(QRect(120, 130, 300, 200));
    first.close();
    // The first controller is still alive here, so closing the window must have stored the frame,
    // not destroying it.
    EXPECT_EQ(ViewOptionsWindowController::storedFrame().topLeft(), QPoint(120, 130));
    ViewOptionsWindowController again;
    // Read without showing the window: the stored position is already applied by then.
    EXPECT_EQ(again.window()->geometry().topLeft(), QPoint(120, 130));

    // A frame left off every screen comes back whole on the primary one as the panel shows.
    UserDefaults::standard().setObject(QStringLiteral("90000 90000 300 200"),
                                       WindowController::frameDefaultsKey(ViewOptionsWindowController::FrameName));
    // The stored text reads as x, y, width and height. The position 90000, 90000 is given up,
    // while the size of 300 by 200 is kept.
    ViewOptionsWindowController lost;
    lost.showWindow();
    // frameGeometry() includes the title bar, so the whole window has to fit, not just its
    // contents.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(lost.window()->frameGeometry()));
    EXPECT_EQ(lost.window()->size(), QSize(300, 200));
    // The frame is kept in the defaults beyond this test, so it is removed before another panel
    // can start from it.
    UserDefaults::standard().removeObject(WindowController::frameDefaultsKey(ViewOptionsWindowController::FrameName));
}

TEST_F(SummaryWindowTest, PageBreaksAndPagesOfTheSummary) {
    LedgerViewController* pane = summary();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->validateAction("togglePageBreaksShown:", {}));
    pane->performAction("togglePageBreaksShown:", {});
    ASSERT_TRUE(pane->pageBreaksShown());
    EXPECT_EQ(pane->pageBreakView()->parentWidget(), pane->scrollView()->viewport());
    // The overlay draws one rectangle for each page the view would print.
    EXPECT_EQ(pane->pageBreakView()->pageRects().size(), pane->ledgerView()->pageCount());
    // Hiding the pane removes the overlay.
    window->loadAccounts({bank});
    EXPECT_FALSE(pane->pageBreaksShown());

    // Pages out of range: a warning and an empty rectangle.
    LedgerAccountsView* view = pane->ledgerView();
    // The view takes the pane's print settings before it is asked about pages directly.
    view->setPrintInfo(pane->printInfo());
    QStringList lines;
    // The sink writes into a local list, so the former one must be put back before the list goes.
    // Doing so right after the two calls also keeps other messages out of the count.
    const log::Sink previous = log::setSink([&](const QString& line) { lines << line; });
    EXPECT_TRUE(view->rectForPage(0).isNull());
    // Pages are numbered from 1, so 0 and pageCount() + 1 are the nearest wrong numbers at either
    // end.
    EXPECT_TRUE(view->rectForPage(view->pageCount() + 1).isNull());
    log::setSink(previous);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("rectForPage ignoring invalid page number (0)"));
    // A proposal past the page's right edge or bottom is cut; one starting past it has no width.
    EXPECT_EQ(view->pageRectForProposedRect(QRectF(0, 0, 1e5, 1e5)).size(),
              QSizeF(view->width(), std::ceil(view->layoutNow().height)));
    EXPECT_EQ(view->pageRectForProposedRect(QRectF(view->width() + 10, 0, 100, 100)).width(), 0);
}

// Print on the summary: its pages go to the file the panel chose; a file that cannot be written is told in an
// alert on the window, and only then.
TEST_F(SummaryWindowTest, PrintWritesThePagesAndTellsAFailure) {
    ASSERT_TRUE(summary());
    QTemporaryDir dir;
    const QString written = dir.filePath("summary.pdf");
    // The answer is queued before the action runs: the presenter gives this path in place of a
    // real print panel.
    presenter.expectPrintPanel(written);
    ActionRouter router;
    // The action starts from the summary's scroll view and is routed from there to whatever
    // handles it; true means that it was handled.
    ASSERT_TRUE(router.sendAction(cmd::Print, {}, summary()->scrollView()));
    EXPECT_TRUE(QFile::exists(written));
    EXPECT_TRUE(presenter.alertsShown().isEmpty());

    // filePath() only joins the names and creates nothing, so the folder is missing and the file
    // cannot be opened.
    const QString unwritable = dir.filePath("no/such/folder/summary.pdf");
    presenter.expectPrintPanel(unwritable);
    presenter.expectAlert("The pages could not be printed.", Alert::FirstButton);
    // Still true although nothing is printed: the action was handled, and only the alert tells of
    // the failure.
    ASSERT_TRUE(router.sendAction(cmd::Print, {}, summary()->scrollView()));
    // Both the panel and the alert were used up, so each really came up.
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_EQ(presenter.alertsShown(), QStringList{"The pages could not be printed."});
    EXPECT_TRUE(presenter.alertMessagesShown().value(0).endsWith(unwritable)) << "with the reason and the file";
    EXPECT_FALSE(QFile::exists(unwritable));
}

} // namespace

namespace {

TEST_F(SummaryWindowTest, LegsDroppedOnTheSourceListMoveToTheAccount) {
    LedgerAccount* savings = addAccount(*document, "Savings", AccountType::Bank);
    LedgerAccount* salary = addAccount(*document, "Salary", AccountType::Income);
    ObjectContext* context = document->managedObjectContext();
    QList<ManagedObject*> legs;
    // Each leg sits in an entry of its own, so the drop has to move legs out of three different
    // entries.
    for (double amount : {5.0, 6.0, 7.0}) {
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(leg);
        leg->setAccount(bank);
        leg->setAmount(amount);
        legs << leg;
    }
    // Flushed and emptied so that the undo name read at the end can only come from the drop; the
    // events then let the source list take in the new accounts.
    context->processPendingChanges();
    context->undoManager()->removeAllActions();
    QApplication::processEvents();
    const QString identifier = document->documentIdentifier();
    PointerMimeData data;
    // The drag carries the same legs twice, as encoded pointers and as an archive, and both are
    // marked with the document's identifier.
    data.setPointers(LibraryDrops::PointersType, {identifier, LibraryDrops::encodePointers(legs)});
    Pasteboard::addContents(data, LibraryDrops::TransactionsType,
                            {identifier, RelationalPasteboard::archive(legs, identifier)});

    LibraryOutlineView* list = window->browserOutlineView();
    ASSERT_TRUE(window->sourceList().itemForObject(savings));
    list->expandAll();
    QModelIndex target;
    // indexBelow() steps through visible rows only, which is why the tree is expanded before the
    // walk.
    for (QModelIndex index = list->model()->index(0, 0); index.isValid(); index = list->indexBelow(index))
        if (index.data().toString() == "Savings")
            target = index;
    ASSERT_TRUE(target.isValid());
    // The middle of a row counts as on it; the top edge, used below, counts as between rows.
    const QPoint on = list->visualRect(target).center();
    QWidget* source = window->window();
    // From another program, or between rows: nothing.
    EXPECT_EQ(list->validateDrop(list->dropRequest(&data, nullptr, Qt::NoModifier, on)), Qt::IgnoreAction);
    EXPECT_EQ(list->validateDrop(
                  list->dropRequest(&data, source, Qt::NoModifier, QPoint(on.x(), list->visualRect(target).top()))),
              Qt::IgnoreAction);
    // Ctrl copies; plain moves.
    EXPECT_EQ(list->validateDrop(list->dropRequest(&data, source, Qt::ControlModifier, on)), Qt::CopyAction);
    // Asserted, not just expected, so that a drop that would be refused is never carried out.
    ASSERT_EQ(list->validateDrop(list->dropRequest(&data, source, Qt::NoModifier, on)), Qt::MoveAction);
    EXPECT_TRUE(list->acceptDrop(list->dropRequest(&data, source, Qt::NoModifier, on)));
    for (ManagedObject* leg : legs)
        EXPECT_EQ(static_cast<LedgerTransaction*>(leg)->account(), savings);
    // Three legs make one undo step, and its name gives their number.
    EXPECT_EQ(context->undoManager()->undoActionName(), "Move 3 Transactions");
    Q_UNUSED(salary);
}

// Legs given their accounts by the thousand in one turn, as an import's slice does, lay the summary out once at
// the next turn rather than once a leg (each layout measures every cell), and the summary then shows them.
TEST_F(SummaryWindowTest, ManyLegsInOneTurnLayTheSummaryOutOnce) {
    LedgerAccount* salary = addAccount(*document, "Salary", AccountType::Income);
    // Lets the layouts caused by the new account finish, so they are not counted after the
    // starting figure is taken.
    QApplication::processEvents();
    LedgerAccountsView* view = summary()->ledgerView();
    ASSERT_TRUE(view);
    const int before = view->layoutsDone();
    payInto(salary, 500);
    // The loop has not run since the count was taken, so a layout counted here was made while the
    // legs were being added. Without batching there could be one for each of the 1,000 legs.
    EXPECT_LE(view->layoutsDone() - before, 1);
    // The running balance is worked out over later turns, so the figure is read after that walk
    // has ended.
    runEventLoopUntil([&] { return !summary()->summary().tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); },
                      std::chrono::seconds(30));
    QApplication::processEvents();
    // Counted from before the legs were added: the whole change may cost four layouts at most,
    // however many legs there are.
    EXPECT_LE(view->layoutsDone() - before, 4);
    const std::optional<MoneyValue> balance = summary()->summary().balance({summary()->summary().accountRow(bank)});
    // Both the balance and the amount inside it can be absent, so both are checked before the
    // figure is read: 500 entries of 2.00 make 1,000.
    ASSERT_TRUE(balance && balance->amount());
    EXPECT_EQ(*balance->amount(), Decimal(1000));
}

// With the register in front the summary's lists follow no change of the books: an import's thousands of legs lay
// out nothing there. Back in front, by Back, the lists show the books as they are.
TEST_F(SummaryWindowTest, AHiddenSummaryListsTheBooksAsTheyAreWhenItComesBack) {
    LedgerAccount* salary = addAccount(*document, "Salary", AccountType::Income);
    QApplication::processEvents();
    // Kept as a pointer because summary() gives null while the register is in front; the window
    // keeps the pane for going back.
    LedgerViewController* ledgers = summary();
    ASSERT_TRUE(ledgers);
    LedgerAccountsView* view = ledgers->ledgerView();
    ASSERT_TRUE(view);
    window->loadAccounts({bank});
    ASSERT_NE(window->viewController(), ledgers);
    QApplication::processEvents();
    // Taken after the switch has settled, so layouts made by leaving the summary do not count
    // against the hidden pane.
    const int before = view->layoutsDone();
    ObjectContext* context = document->managedObjectContext();
    payInto(salary, 300);
    context->processPendingChanges();
    ASSERT_TRUE(
        runEventLoopUntil([&] { return !ledgers->summary().tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); },
                          std::chrono::seconds(30)));
    QApplication::processEvents();
    // The balances have been worked out by now, so an unchanged count means that the new figures
    // were held back from the lists, not that they were still to come.
    EXPECT_EQ(view->layoutsDone(), before) << "laid out while hidden";

    window->pageBackward();
    ASSERT_EQ(window->viewController(), ledgers);
    QApplication::processEvents();
    QAbstractItemModel* model = view->outlineView(0)->model();
    // Searches column 0 at all depths, since the account is nested below its class, and stops at
    // the first exact match.
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("Checking"), 1,
                                               Qt::MatchRecursive | Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // Column 1 of the same row holds the figure: 300 entries of 2.00 make 600.00.
    EXPECT_EQ(found[0].siblingAtColumn(1).data().toString(), QStringLiteral("600.00"));
}

// Every asset account in yen, the equity in dollars: each class totals in the book's dollars, the figure the
// net worth and the equity show, never a yen figure beside dollar ones; an account keeps its own yen.
TEST_F(SummaryWindowTest, EachClassTotalsInTheHomeCurrency) {
    auto* yen = document->managedObjectContext()->insert<Currency>(Currency::EntityName);
    yen->setName(QStringLiteral("Japanese yen"));
    yen->setCurrencyCode(QStringLiteral("JPY"));
    yen->setCurrencySymbol(QStringLiteral("¥"));
    yen->setDecimalPlaces(0);
    // Dollars for one yen: 20,800 yen at 0.0067 make 139.36 dollars, the figure looked for in the
    // checks below.
    yen->setExchangeRate(0.0067);
    document->accountingLibrary()->addCurrenciesObject(yen);
    LedgerAccount* yenAccount = addAccount(*document, "Yen", AccountType::Bank);
    yenAccount->setCurrency(yen);
    // Given no currency here, so its amount counts in the book's dollars.
    LedgerAccount* opening = addAccount(*document, "Opening", AccountType::Equity);
    ObjectContext* context = document->managedObjectContext();
    auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
    document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
    entry->setDate(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    // Each amount is in its own account's currency. The legs balance only once converted, 139.36
    // against -139.36, so a total that skipped the rate would show 20,800 instead.
    for (auto [account, amount] : {std::pair{yenAccount, 20800.0}, std::pair{opening, -139.36}}) {
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(leg);
        leg->setAccount(account);
        leg->setAmount(amount);
    }
    context->processPendingChanges();
    LedgerAccountsView* view = summary()->ledgerView();
    ASSERT_TRUE(view);
    // Reads the figure in the last top-level row, where the class total stands. An empty list
    // gives an invalid index and so an empty string, which lets the wait below go on.
    auto lastRow = [view](int tag) {
        QAbstractItemModel* model = view->outlineView(tag)->model();
        return model->index(model->rowCount() - 1, 1).data().toString();
    };
    // The starting index picks column 1, and the search goes down into child rows. Matching on
    // part of the text leaves room for a currency sign around the figure.
    auto shows = [view](int tag, const QString& figure) {
        QAbstractItemModel* model = view->outlineView(tag)->model();
        return !model->match(model->index(0, 1), Qt::DisplayRole, figure, 1, Qt::MatchRecursive | Qt::MatchContains)
                    .isEmpty();
    };
    // The totals arrive in a later turn. Once this list has its own, the other list and the text
    // field are read without a further wait.
    ASSERT_TRUE(runEventLoopUntil([&] { return lastRow(2) == QStringLiteral("139.36"); }));
    EXPECT_EQ(lastRow(0), QStringLiteral("139.36"));
    EXPECT_TRUE(view->field(7)->text().contains(QStringLiteral("139.36"))) << view->field(7)->text().toStdString();
    EXPECT_FALSE(view->field(7)->text().contains(QStringLiteral("JPY"))) << view->field(7)->text().toStdString();
    view->outlineView(0)->expandAll();
    EXPECT_TRUE(shows(0, QStringLiteral("20,800"))) << "the account's own figure";
}

} // namespace
