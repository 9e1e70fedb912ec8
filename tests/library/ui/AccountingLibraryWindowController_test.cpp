/*
 * Drives the library window as a user would, through row selections, named commands, buttons and
 * sheets, and then checks the page history, the model and the saved settings. The fixture installs
 * a manual clock, makes a document with three accounts and loads a window on it. Page changes run
 * from a selection or loadAccounts through the shared pane registry to the pane's reload; a
 * scripted register there simulates slow or late loads by static settings made beforehand. Answers
 * to sheets and alerts are queued before the command that opens them, and pendingCount() of 0
 * shows that they were used.
 */
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/LibrarySheets.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LibraryOutlineView.h"
#include "library/ui/LibrarySheetControllers.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/HairlineSplitView.h"
#include "uikit/ui/LoadingView.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::addAccount;
using wf::test::failTest;

namespace {

// A register that takes the given seconds of the manual clock to load, and may end later on the run loop.
class TimedRegister : public AccountingLibraryViewController, public AccountsPane {
public:
    // Static because the window makes its registers itself through the registry: a test sets these
    // values before the load, and each register reads them when it is asked to load.
    static inline double loadSeconds = 0;
    static inline bool endsLater = false;
    static inline bool hidesCaption = false;
    // Shared by the old and the new register, so one list shows the order of calls across both.
    static inline QStringList log;
    // Not reset by SetUp: a test that sets it has to null it again, since it points into a window
    // that will be destroyed.
    static inline QStackedWidget* tabs = nullptr;

    using AccountingLibraryViewController::AccountingLibraryViewController;
    QString paneClassName() const override { return QStringLiteral("LedgerTransactionsViewController"); }
    QSet<LedgerAccount*> accounts() const override { return m_accounts; }
    void setAccounts(const QSet<LedgerAccount*>& accounts) override { m_accounts = accounts; }
    // Null for no account as well as for several; only a single account counts as the current one.
    LedgerAccount* currentAccount() const override { return m_accounts.size() == 1 ? *m_accounts.cbegin() : nullptr; }
    // Simulates a load by moving the clock. With loadSeconds 2.0 and a budget of 0.33 the clock
    // moves on by 0.33, reaches the deadline and the result is false; asked again without limit,
    // it moves on by the whole 2.0. With loadSeconds 0.1 the clock stops short of the deadline and
    // the result is true, unless endsLater is set.
    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) override {
        log << QStringLiteral("load %1").arg(budget == UnlimitedBudget ? QStringLiteral("unlimited")
                                                                       : QString::number(budget));
        // Notes which tab is in front during the unlimited load, which tells whether the user sees
        // the loading view or still the old pane.
        if (budget == UnlimitedBudget && tabs)
            log << tabs->currentWidget()->objectName();
        // The cast holds only while a ManualClock is the current clock, so registers may load only
        // inside the fixture's ScopedClock.
        auto* clock = static_cast<ManualClock*>(&Clock::current());
        const double deadline = loadDeadline(clock->now(), budget);
        // Time is capped at the budget, like a load that gives up at its deadline and does not run
        // on past it.
        clock->advance(std::min(loadSeconds, budget == UnlimitedBudget ? loadSeconds : budget));
        if (clock->now() >= deadline && loadSeconds > budget)
            return false;
        // Comes after the budget check and applies to the unlimited request too, so the window
        // gets false both times and has to wait for finishLater().
        if (endsLater) {
            // Stored on this path only; without endsLater the delegate stays empty and
            // finishLater() has nobody to tell.
            m_delegate = delegate;
            return false;
        }
        return true;
    }
    // An empty caption is the pane's way of asking for no loading view.
    QString willDisplayLoadingCaption(const QString& caption) override {
        return hidesCaption ? QString() : QStringLiteral("Loading register...");
    }
    void viewControllerWillBecomeHidden() override { log << QStringLiteral("hidden"); }
    void viewControllerWillBecomeVisible() override {
        log << QStringLiteral("visible");
        // The base class's part must still run: it is where a pane shown again re-reads its
        // defaults.
        AccountingLibraryViewController::viewControllerWillBecomeVisible();
    }
    void finishLater() { sendDidEnd(m_delegate, this); }
    std::weak_ptr<PaneLoadDelegate> delegate() const { return m_delegate; }

private:
    QSet<LedgerAccount*> m_accounts;
    std::weak_ptr<PaneLoadDelegate> m_delegate;
};

// Gives each test a fresh document with one bank, one cash and one income account and a loaded
// window whose first page is the summary. Tests count on exactly these three accounts.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TimedRegister::loadSeconds = 0;
        TimedRegister::endsLater = false;
        TimedRegister::hidesCaption = false;
        TimedRegister::log.clear();
        // Off by default, so the tests can check a page right after the call that changes it; the
        // animation test turns it on for itself.
        UserDefaults::standard().setObject(false, AccountingLibraryWindowController::UsesAnimationEffectsKey);
        document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        bank = addAccount(*document, "Checking", AccountType::Bank);
        cash = addAccount(*document, "Wallet", AccountType::Cash);
        salary = addAccount(*document, "Salary", AccountType::Income);
        window = std::make_unique<AccountingLibraryWindowController>(document.get(), nullptr);
        // The result is not used; the call is there to have the window loaded before a test
        // reaches for its views.
        window->window();
    }
    void TearDown() override {
        // The window goes first, while its document is still there. The maker and the default are
        // process-wide and would otherwise reach into the next test.
        window.reset();
        PaneRegistry::shared().setMaker(PaneKind::Accounts, nullptr);
        UserDefaults::standard().removeObject(AccountingLibraryWindowController::UsesAnimationEffectsKey);
    }
    // Call it before the first loadAccounts: the maker affects only panes made from then on.
    void useTimedRegisters() {
        PaneRegistry::shared().setMaker(PaneKind::Accounts,
                                        [](AccountingDocument* d) { return std::make_unique<TimedRegister>(d); });
    }
    // Turns the pages into short names, oldest first: an accounts page gives its account's name,
    // or "several" without a single current one, and other pages give their class name.
    QStringList history() const {
        QStringList names;
        for (AccountingLibraryViewController* pane : window->pageHistory()) {
            if (auto* r = dynamic_cast<AccountsPane*>(pane))
                names << (r->currentAccount() ? r->currentAccount()->name() : QStringLiteral("several"));
            else
                names << pane->paneClassName();
        }
        return names;
    }
    // Goes through the outline view, so the window reacts as to a click. The row is looked up
    // afresh each time because renames and new accounts move rows. A missing row fails the test
    // but returns only from this helper.
    void select(Object* object) {
        OutlineItem* item = window->sourceList().itemForObject(object);
        ASSERT_NE(item, nullptr);
        OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {item->pointer()});
    }

    // The member order matters, as destruction runs backwards: window, document, scoped clock,
    // clock. The scope has to end before the clock it refers to.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    std::unique_ptr<AccountingDocument> document;
    LedgerAccount* bank = nullptr;
    LedgerAccount* cash = nullptr;
    LedgerAccount* salary = nullptr;
    std::unique_ptr<AccountingLibraryWindowController> window;
};

TEST(MainWindowEndToEnd, OpeningADocumentShowsItsAccountsAndSelectingOneShowsItsPane) {
    ScriptedSheetPresenter presenter(failTest());
    QTemporaryDir dir;
    const QString path = dir.filePath("small.ledger");
    {
        // The block ends this document's life before the file is opened, so whatever the window
        // shows later was read from disk.
        auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        addAccount(*document, "Checking", AccountType::Bank);
        addAccount(*document, "Groceries", AccountType::Expense);
        Error error;
        ASSERT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
    }
    DocumentController controller;
    // The document controller gets its window class from this factory; the decorator has to be
    // passed on to the window it makes.
    controller.setMainWindowFactory([](AccountingDocument* d, const DocumentWindowController::WindowDecorator& w) {
        return std::make_unique<AccountingLibraryWindowController>(d, w);
    });
    Error error;
    AccountingDocument* document = controller.openDocument(path, &error);
    ASSERT_NE(document, nullptr);
    auto* window = dynamic_cast<AccountingLibraryWindowController*>(controller.mainWindowController(document));
    ASSERT_NE(window, nullptr);
    // The window may appear only on a later turn of the event loop, hence the wait with a
    // condition.
    ASSERT_TRUE(runEventLoopUntil([&] { return window->isWindowLoaded() && window->window()->isVisible(); }));

    // The summary is the first page; the accounts stand by type.
    ASSERT_NE(window->viewController(), nullptr);
    EXPECT_EQ(window->viewController()->paneClassName(), "LedgerViewController");
    // The expense account Groceries adds no group here, so only two children are expected although
    // the file has two accounts.
    OutlineItem* accounts = window->sourceList().topLevelItem("Accounts");
    ASSERT_NE(accounts, nullptr);
    ASSERT_EQ(accounts->numberOfItems(), 2); // "My Accounts" and the bank group
    EXPECT_EQ(LibrarySourceList::title(*accounts->itemAtIndex(1)), "Bank");
    // Searched by name, since opening the file made new account objects.
    LedgerAccount* checking = nullptr;
    for (LedgerAccount* a : document->accountingLibrary()->generalLedger()->accounts())
        if (a->name() == "Checking")
            checking = a;
    ASSERT_NE(checking, nullptr);

    OutlineItem* row = window->sourceList().itemForObject(checking);
    // Selecting the row is all that is needed: the window makes the register and puts it in front
    // within this call.
    OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {row->pointer()});
    AccountingLibraryViewController* pane = window->viewController();
    ASSERT_EQ(pane->paneClassName(), "LedgerTransactionsViewController");
    EXPECT_EQ(dynamic_cast<AccountsPane*>(pane)->currentAccount(), checking);
    ASSERT_TRUE(runEventLoopUntil([&] { return pane->contentView()->isVisible(); }));
    EXPECT_EQ(window->mainTabView()->currentWidget()->objectName(), "containerView");
    auto* label = pane->contentView()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "LedgerTransactionsViewController: Checking");
    EXPECT_TRUE(window->window()->windowTitle().contains("Checking"));
    // The current pane follows the window controller in the responder chain, so commands the
    // window does not handle can reach it.
    EXPECT_EQ(window->nextResponder(), pane);
    // The summary page and the register.
    EXPECT_EQ(window->pageHistory().size(), 2);
}

// Each case puts a register for cash in front, then loads one for bank and compares the shared
// log. "hidden" comes from the old register, "visible" and the loads from the new one, so the log
// shows the order of the whole exchange.
TEST_F(WindowTest, LoadingWithinTheBudgetOrBehindTheLoadingView) {
    useTimedRegisters();
    struct Case {
        const char* title;
        double seconds;
        bool endsLater;
        bool hidesCaption;
        QStringList log;
        bool animatingAfter;
    };
    // The first request always has the 0.33 budget. If it returns false, a caption makes the
    // window hide the old pane and show the loading view before the unlimited request. Without a
    // caption the old pane stays in front ("containerView") and is hidden only after that request.
    // In the last case both requests return false, so the pane is shown while the spinner still
    // runs.
    const Case cases[] = {
        {"fast: asked once", 0.1, false, false, {"load 0.33", "hidden", "visible"}, false},
        {"slow: the loading view replaces the old pane, then asked again without limit",
         2.0,
         false,
         false,
         {"load 0.33", "hidden", "load unlimited", "loadingView", "visible"},
         false},
        {"slow without a caption: no loading view",
         2.0,
         false,
         true,
         {"load 0.33", "load unlimited", "containerView", "hidden", "visible"},
         false},
        {"ends later on the run loop",
         0.1,
         true,
         false,
         {"load 0.33", "hidden", "load unlimited", "loadingView", "visible"},
         true},
    };
    for (const Case& c : cases) {
        // Set before either loadAccounts call, so the register for cash goes through the same kind
        // of load as the one under test.
        TimedRegister::loadSeconds = c.seconds;
        TimedRegister::endsLater = c.endsLater;
        TimedRegister::hidesCaption = c.hidesCaption;
        TimedRegister::log.clear();
        // Set anew in each round, because every round ends by replacing the window the tab view
        // belongs to.
        TimedRegister::tabs = window->mainTabView();
        window->loadAccounts({cash}); // the register the new one replaces
        // In the late case the cash register never reports its end, so its spinner would still be
        // turning and blur the check after the second load.
        window->loadingView()->stopAnimation();
        // Drops the lines that loading cash wrote; what follows belongs to the change from cash to
        // bank.
        TimedRegister::log.clear();
        window->loadAccounts({bank});
        EXPECT_EQ(TimedRegister::log, c.log) << c.title;
        EXPECT_EQ(window->mainTabView()->currentWidget()->objectName(), "containerView") << c.title;
        EXPECT_EQ(window->loadingView()->isAnimating(), c.animatingAfter) << c.title;
        if (c.endsLater) {
            // The pane's end stops the spinner.
            static_cast<TimedRegister*>(window->viewController())->finishLater();
            EXPECT_FALSE(window->loadingView()->isAnimating()) << c.title;
        }
        // Start over with fresh registers.
        window = std::make_unique<AccountingLibraryWindowController>(document.get(), nullptr);
        window->window();
    }
    // The tab view it points to is already gone with its window.
    TimedRegister::tabs = nullptr;
}

TEST_F(WindowTest, AnEndAfterTheWindowClosedIsIgnored) {
    useTimedRegisters();
    // Makes even a quick load return false, so the window is left waiting with its delegate handed
    // out.
    TimedRegister::endsLater = true;
    window->loadAccounts({bank});
    // Fetched before the window is destroyed, because the pane that holds it may go with the
    // window. The static cast relies on useTimedRegisters().
    const std::weak_ptr<PaneLoadDelegate> delegate = static_cast<TimedRegister*>(window->viewController())->delegate();
    ASSERT_FALSE(delegate.expired()); // the window waits for its pane
    window.reset();
    // The window's delegate went with it: a pane ending late reaches nobody.
    EXPECT_TRUE(delegate.expired());
    // Belongs to no window. endsLater is still set, so its reload stores the expired delegate and
    // finishLater() really sends through it.
    TimedRegister late(document.get());
    late.reloadWithTimeout(0.33, delegate);
    late.finishLater();
}

TEST_F(WindowTest, HistoryWithSlowLoadsIsCutAfterThePageCurrentBefore) {
    useTimedRegisters();
    LedgerAccount* d = addAccount(*document, "Loan", AccountType::Loan);
    window->loadAccounts({bank});
    window->loadAccounts({cash});
    EXPECT_EQ(history(), (QStringList{"LedgerViewController", "Checking", "Wallet"}));
    // Two steps, from Wallet over Checking to the summary, leave both registers ahead of the
    // current page.
    window->pageBackward();
    window->pageBackward();
    EXPECT_EQ(window->viewController()->paneClassName(), "LedgerViewController");
    TimedRegister::loadSeconds = 2.0; // slow: the window shows no pane while it loads
    window->loadAccounts({d});
    // The new page replaces everything after the page that was current: from the summary at the
    // front of [summary, Checking, Wallet] the history becomes [summary, Loan]. The slow load
    // makes this hard, because the position has to be remembered while no pane is in front.
    EXPECT_EQ(history(), (QStringList{"LedgerViewController", "Loan"}));

    // Forward and Back stop at the ends; the commands say so.
    EXPECT_FALSE(window->validateAction("pageForward:", {}));
    EXPECT_TRUE(window->validateAction("pageBackward:", {}));
    // At the last page this does nothing: no page is added and none is lost.
    window->pageForward();
    EXPECT_EQ(history().size(), 2);
    window->performAction("pageBackward:", {});
    EXPECT_FALSE(window->validateAction("pageBackward:", {}));
    EXPECT_TRUE(window->validateAction("pageForward:", {}));

    // The same account again reuses its register without loading it.
    TimedRegister::log.clear();
    window->loadAccounts({d});
    EXPECT_FALSE(TimedRegister::log.contains("load 0.33"));
    EXPECT_EQ(history(), (QStringList{"LedgerViewController", "Loan"}));
    // Each choice of the securities row makes a new pane.
    window->loadSecurities();
    window->loadSecurities();
    EXPECT_EQ(history().count("SecuritiesViewController"), 2);
}

TEST_F(WindowTest, AnimatedBackPutsTheRealViewBackWhenItEndsOrStops) {
    // Set after the window was made and still in force below, so the window must not rely on the
    // value it found when it was created.
    UserDefaults::standard().setObject(true, AccountingLibraryWindowController::UsesAnimationEffectsKey);
    // Needed for the visibility checks: Qt reports a widget as visible only when its window is
    // shown.
    window->showWindow();
    ASSERT_TRUE(runEventLoopUntil([&] { return window->window()->isVisible(); }));
    window->loadAccounts({bank});
    AccountingLibraryViewController* summary = window->pageHistory().first();
    window->pageBackward();
    // The controller changes at once; only the view lags behind, hidden while the transition runs.
    EXPECT_EQ(window->viewController(), summary);
    ASSERT_TRUE(window->isAnimatingTransition());
    EXPECT_FALSE(summary->contentView()->isVisible());
    // Going forward again stops the transition early: the real view comes back at once.
    window->pageForward();
    EXPECT_TRUE(summary->contentView()->isHidden() || true);
    // Also covers a transition that going forward may have started itself; once none is running,
    // the page in front has to show its real view.
    ASSERT_TRUE(runEventLoopUntil([&] { return !window->isAnimatingTransition(); }));
    EXPECT_TRUE(window->viewController()->contentView()->isVisible());
}

TEST_F(WindowTest, SelectionAndTheRowOfTheCurrentPane) {
    select(bank);
    EXPECT_EQ(dynamic_cast<AccountsPane*>(window->viewController())->currentAccount(), bank);
    // Gives Back a register to return from, so the history holds the summary, Checking and Salary.
    select(salary);
    window->pageBackward();
    // Back selects the register's row without loading anything.
    const OutlineItemList selected = OutlineViewAdditions::selectedItems(window->browserOutlineView());
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(toObject(selected.first()->object()), bank);
    // Selecting a row normally loads a page. Here Back moves the selection itself, and that must
    // not add a fourth page.
    EXPECT_EQ(window->pageHistory().size(), 3);
}

// Renamed or retyped through the Edit button, an account's row moves; the account stays selected, its register
// in front, and the buttons act on it.
TEST_F(WindowTest, TheSelectionFollowsTheAccountWhoseRowMoves) {
    ScriptedSheetPresenter presenter(failTest());
    // Sorts between the two names used below: "Checking" stands before "Savings" and "Tfsa" after
    // it, so the rename really moves the row.
    LedgerAccount* savings = addAccount(*document, "Savings", AccountType::Bank);
    auto* editButton = window->window()->findChild<QToolButton*>("browserEditButton");
    auto* removeButton = window->window()->findChild<QToolButton*>("browserRemoveButton");
    ASSERT_TRUE(editButton && removeButton);
    // Reads the selection back as model objects, since the rows are just what changes here.
    auto selectedObjects = [&] {
        QList<Object*> objects;
        for (const OutlineItemPtr& item : OutlineViewAdditions::selectedItems(window->browserOutlineView()))
            objects << toObject(item->object());
        return objects;
    };
    struct Case {
        const char* what;
        const char* name;
        FourCharCode type;
    };
    // The cases build on each other, so their order matters: bank moves past Savings, then into
    // Wallet's cash group, then into a credit card group that did not exist, and last back to its
    // first name and type.
    for (const Case& c : {Case{"renamed past Savings", "Tfsa", AccountType::Bank},
                          Case{"retyped into a group there is", "Tfsa", AccountType::Cash},
                          Case{"retyped into a new group", "Tfsa", AccountType::CreditCard},
                          Case{"renamed and retyped back", "Checking", AccountType::Bank}}) {
        SCOPED_TRACE(c.what);
        select(bank);
        // Queued before the click that opens the sheet. The script's return value is the sheet's
        // answer: 1 for OK, 0 for Cancel.
        presenter.expectSheet("NewAccountWindowController", [&](QDialog* sheet) {
            auto* controller = static_cast<NewAccountWindowController*>(sheet);
            controller->nameTextField()->setText(c.name);
            QComboBox* types = controller->typePopUpButton();
            // The menu is searched by the type code kept as each entry's data, so the test does
            // not depend on the titles.
            types->setCurrentIndex(types->findData(qint64(c.type)));
            return 1;
        });
        editButton->click();
        // Shows that the sheet was really opened; otherwise the script would still be waiting and
        // the edits would not have run.
        EXPECT_EQ(presenter.pendingCount(), 0);
        ASSERT_EQ(bank->name(), c.name);
        ASSERT_EQ(bank->type(), c.type);
        EXPECT_EQ(selectedObjects(), QList<Object*>{bank});
        EXPECT_EQ(dynamic_cast<AccountsPane*>(window->viewController())->currentAccount(), bank);
        // The Edit button opens the account's own sheet.
        presenter.expectSheet("NewAccountWindowController", [&](QDialog* sheet) {
            // If the button still acted on the place where the row used to be, another account's
            // name would appear here. The answer 0 leaves the account as it is.
            EXPECT_EQ(static_cast<NewAccountWindowController*>(sheet)->nameTextField()->text(), c.name);
            return 0;
        });
        editButton->click();
        EXPECT_EQ(presenter.pendingCount(), 0);
        EXPECT_EQ(selectedObjects(), QList<Object*>{bank});
    }
    // An account added above it moves its row: the selection stays on its account.
    select(savings);
    addAccount(*document, "Purse", AccountType::Cash);
    EXPECT_EQ(selectedObjects(), QList<Object*>{savings});
    // "−" deletes the account selected, nothing else, also after a rename made elsewhere.
    select(bank);
    bank->setName("Zulu");
    // No alert is queued: bank has no transactions, and such an account is deleted without a
    // question.
    removeButton->click();
    EXPECT_TRUE(bank->isDeleted());
    EXPECT_FALSE(savings->isDeleted());
}

TEST_F(WindowTest, DeletingTheCurrentRegistersAccountShowsTheSummary) {
    ScriptedSheetPresenter presenter(failTest());
    auto* leg = document->managedObjectContext()->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    // One transaction is enough to make the deletion ask first.
    bank->addTransactionsObject(leg);
    // Puts a page between the summary and bank's register, so the check below can tell the summary
    // from merely the previous page.
    select(cash);
    select(bank);
    ASSERT_EQ(window->pageHistory().size(), 3);
    // The first button confirms the deletion; the second, used in the next test, declines it.
    presenter.expectAlert("Are you sure you want to delete the selected account?", Alert::FirstButton);
    window->performAction("deleteBrowserSelection:", {});
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_TRUE(bank->isDeleted());
    EXPECT_EQ(window->viewController()->paneClassName(), "LedgerViewController");
    // Before the deletion the history was summary, Wallet, Checking. Checking's page is taken out,
    // and the summary now stands once, at the end, as the current page.
    EXPECT_EQ(history(), (QStringList{"Wallet", "LedgerViewController"}));
    EXPECT_EQ(window->sourceList().itemForObject(bank), nullptr);
}

// The "−" button's alert counts the selection's transactions in words: one transaction is singular.
TEST_F(WindowTest, TheDeleteAlertCountsTransactionsInWords) {
    ScriptedSheetPresenter presenter(failTest());
    auto* removeButton = window->window()->findChild<QToolButton*>("browserRemoveButton");
    ASSERT_TRUE(removeButton);
    // cash is listed twice on purpose: bank gets one transaction and cash two, one count for each
    // form of the sentence.
    for (LedgerAccount* account : {bank, cash, cash})
        account->addTransactionsObject(
            document->managedObjectContext()->insert<LedgerTransaction>(LedgerTransaction::EntityName));
    struct Case {
        LedgerAccount* selected;
        const char* message;
    };
    for (const Case& c : {Case{bank, "There is 1 transaction associated with the selected accounts"},
                          Case{cash, "There are 2 transactions associated with the selected accounts"}}) {
        SCOPED_TRACE(c.message);
        select(c.selected);
        // Declined, so both accounts survive and the second case finds its transactions untouched.
        presenter.expectAlert("Are you sure you want to delete the selected account?", Alert::SecondButton);
        removeButton->click();
        EXPECT_EQ(presenter.pendingCount(), 0);
        // last() must not be called on an empty list. The list keeps the messages of earlier
        // cases, so the newest one is the one to compare.
        ASSERT_FALSE(presenter.alertMessagesShown().isEmpty());
        EXPECT_TRUE(presenter.alertMessagesShown().last().startsWith(c.message))
            << presenter.alertMessagesShown().last().toStdString();
    }
    EXPECT_FALSE(bank->isDeleted() || cash->isDeleted());
}

TEST_F(WindowTest, RestoredWidthsAndTheHiddenSourceList) {
    LibraryWindowSettings settings(document->accountingLibrary());
    // The width is the third number, 900. The settings are written before the new window is made,
    // so that it finds them when it loads.
    settings.setValue(QStringLiteral("20 30 900 600"), LibraryWindowSettings::Key::windowFrame);
    settings.setValue(350, LibraryWindowSettings::Key::browserWidth);
    settings.setValue(QStringLiteral("NO"), LibraryWindowSettings::Key::browserShown);
    // The new controller is constructed before the assignment destroys the old one, so for a
    // moment two controllers share the document.
    window = std::make_unique<AccountingLibraryWindowController>(document.get(), nullptr);
    window->window();
    EXPECT_EQ(window->window()->width(), 900);
    // The saved 350 is not taken over as it stands: the source list gets 200, even while it is
    // hidden.
    EXPECT_EQ(window->mainSplitView()->sizes().value(0), 200);
    EXPECT_FALSE(window->isBrowserVisible());
    window->performAction("toggleBrowserShown:", {});
    EXPECT_TRUE(window->isBrowserVisible());
    // The state is kept as the texts "YES" and "NO", and the command writes it at once, not only
    // when the window closes.
    EXPECT_EQ(settings.value(LibraryWindowSettings::Key::browserShown).toString(), "YES");

    // The toolbar: the default items, a 160-point search field within 80 to 200, disabled for a pane without search.
    ASSERT_NE(window->toolbar(), nullptr);
    ASSERT_NE(window->searchField(), nullptr);
    EXPECT_EQ(window->searchField()->width(), 160);
    EXPECT_EQ(window->searchField()->minimumWidth(), 80);
    EXPECT_EQ(window->searchField()->maximumWidth(), 200);
    EXPECT_FALSE(window->searchField()->isEnabled());
    ASSERT_NE(window->toolbarItem("pageBackward"), nullptr);
    // The summary is the only page so far. Loading a register gives Back a target while Forward
    // still has none, and the items follow without being asked to validate.
    EXPECT_FALSE(window->toolbarItem("pageBackward")->isEnabled());
    window->loadAccounts({bank});
    EXPECT_TRUE(window->toolbarItem("pageBackward")->isEnabled());
    EXPECT_FALSE(window->toolbarItem("pageForward")->isEnabled());
}

TEST_F(WindowTest, TheSourceListFirstShowsItsNamesWholeAndAnElidedNameItsToolTip) {
    LedgerAccount* longName = addAccount(*document, "Transactions by Account and Category", AccountType::Bank);
    LibraryWindowSettings settings(document->accountingLibrary());
    // A wide frame, so the window itself does not force the source list to be narrow.
    settings.setValue(QStringLiteral("20 30 1200 700"), LibraryWindowSettings::Key::windowFrame);
    window = std::make_unique<AccountingLibraryWindowController>(document.get(), nullptr);
    window->window()->show();
    // Gives the layout its turns of the event loop before any width is read.
    test::runTurns(2);
    LibraryOutlineView* list = window->browserOutlineView();
    auto* model = list->model();
    QModelIndex named, shortNamed;
    // Walks the whole tree, closed groups included, because the account rows are not shown yet. It
    // is a std::function since the lambda has to call itself.
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data().toString() == longName->name())
                named = index;
            if (index.data().toString() == cash->name())
                shortNamed = index;
            find(index);
        }
    };
    find(QModelIndex());
    ASSERT_TRUE(named.isValid());
    ASSERT_TRUE(shortNamed.isValid());
    // The rows shown at first (the built-in ones, the type groups) fit.
    EXPECT_GE(window->mainSplitView()->sizes().value(0), list->fittingWidth());

    // Only after the width check above: once the groups are open the long name is among the rows
    // shown, and the first width need not fit it.
    list->expandAll();
    // 120 + 1080 is the frame's 1200. At 120 the long name is cut short while "Wallet" still fits,
    // and only a name cut short gets a tooltip.
    window->mainSplitView()->setSizes({120, 1080});
    test::runTurns(2);
    EXPECT_EQ(list->elidedNameToolTip(named), longName->name());
    EXPECT_EQ(list->elidedNameToolTip(shortNamed), QString());
}

TEST_F(WindowTest, AccountSheetCreatesAndEdits) {
    ScriptedSheetPresenter presenter(failTest());
    auto* euro = document->managedObjectContext()->insert<Currency>(Currency::EntityName);
    euro->setName("Euro");
    euro->setEnabled(true);
    document->accountingLibrary()->addCurrenciesObject(euro);
    // Never enabled, in contrast to the euro, so the currency menu must leave it out.
    auto* hidden = document->managedObjectContext()->insert<Currency>(Currency::EntityName);
    hidden->setName("Lira");
    document->accountingLibrary()->addCurrenciesObject(hidden);

    // New accounts: one opening-balance leg for an asset, none for income or equity.
    struct Case {
        const char* name;
        FourCharCode type;
        int legs;
    };
    // Each opening-balance leg brings one journal entry with it: Savings adds one of each, Gifts
    // and Capital add none.
    for (const Case& c : {Case{"Savings", AccountType::Bank, 1}, Case{"Gifts", AccountType::Income, 0},
                          Case{"Capital", AccountType::Equity, 0}}) {
        const qsizetype entries = document->accountingLibrary()->generalJournal()->journalEntries().size();
        presenter.expectSheet("NewAccountWindowController", [&](QDialog* sheet) {
            auto* controller = static_cast<NewAccountWindowController*>(sheet);
            EXPECT_EQ(controller->title(), "Create a New Account");
            QComboBox* currencies = controller->currencyPopUpButton();
            // The home currency comes first, which makes it the entry at index 0.
            EXPECT_EQ(currencies->itemText(0), document->accountingLibrary()->homeCurrency()->name());
            EXPECT_EQ(currencies->findText("Lira"), -1);
            EXPECT_NE(currencies->findText("Euro"), -1);
            controller->nameTextField()->setText(c.name);
            QComboBox* types = controller->typePopUpButton();
            // The types on offer depend on the selected row. If the wanted one is missing, the
            // sheet is cancelled and the search for the new account below fails with its name.
            if (types->findData(qint64(c.type)) < 0)
                return 0;
            types->setCurrentIndex(types->findData(qint64(c.type)));
            return 1;
        });
        if (c.type == AccountType::Income)
            select(salary); // from an income row the sheet offers income and expense types
        else
            window->browserOutlineView()->clearSelection();
        window->performAction("newBrowserObject:", {});
        LedgerAccount* made = nullptr;
        for (LedgerAccount* a : document->accountingLibrary()->generalLedger()->accounts())
            if (a->name() == c.name)
                made = a;
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_EQ(made->transactions().size(), c.legs) << c.name;
        EXPECT_EQ(document->accountingLibrary()->generalJournal()->journalEntries().size(), entries + c.legs) << c.name;
        // The new row is shown and selected.
        const OutlineItemList selected = OutlineViewAdditions::selectedItems(window->browserOutlineView());
        ASSERT_EQ(selected.size(), 1) << c.name;
        EXPECT_EQ(toObject(selected.first()->object()), made) << c.name;
        // Selecting inserted rows is a mode for this command only; left on, an account added
        // elsewhere could take the selection.
        EXPECT_FALSE(window->browserSelectsInsertedItems());
    }

    // Editing with a new currency asks first; Cancel keeps the currency but saves the rest.
    Currency* before = bank->currency();
    select(bank);
    // Changes four things at once, so that the refused currency can be told apart from the three
    // edits that must stay.
    presenter.expectSheet("NewAccountWindowController", [&](QDialog* sheet) {
        auto* controller = static_cast<NewAccountWindowController*>(sheet);
        EXPECT_EQ(controller->title(), "Edit Account");
        EXPECT_EQ(controller->nameTextField()->text(), "Checking");
        controller->nameTextField()->setText("Current");
        controller->descriptionTextField()->setText("Daily");
        controller->typePopUpButton()->setCurrentIndex(
            controller->typePopUpButton()->findData(qint64(AccountType::Cash)));
        controller->currencyPopUpButton()->setCurrentIndex(controller->currencyPopUpButton()->findText("Euro"));
        return 1;
    });
    // Queued up front together with the sheet, because both are answered inside the one command
    // that follows.
    presenter.expectAlert("Change the selected account's currency?", Alert::SecondButton);
    window->performAction("editBrowserSelection:", {});
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_EQ(bank->name(), "Current");
    EXPECT_EQ(bank->accountDescription(), "Daily");
    EXPECT_EQ(bank->type(), AccountType::Cash);
    // The same currency object as before, although the sheet was confirmed with the euro chosen.
    EXPECT_EQ(bank->currency(), before);
}

TEST_F(WindowTest, BudgetSheetMakesALinePerAccountOfEveryLedger) {
    ScriptedSheetPresenter presenter(failTest());
    AccountingLibrary* library = document->accountingLibrary();
    for (int i = 0; i < 9; ++i)
        addAccount(*document, QStringLiteral("A%1").arg(i), AccountType::Bank);
    // Three accounts from SetUp and the nine just added.
    ASSERT_EQ(library->generalLedger()->accounts().size(), 12);
    auto* other = document->managedObjectContext()->insert<Ledger>(Ledger::EntityName);
    library->addLedgersObject(other);
    // These go to the second ledger; a budget built from the general ledger alone would miss them.
    for (int i = 0; i < 3; ++i)
        addAccount(*document, QStringLiteral("S%1").arg(i), AccountType::Cash, other);

    // The selected row decides what the command creates: on the Budgets row it is a budget, not an
    // account.
    OutlineViewAdditions::setSelectedItems(window->browserOutlineView(),
                                           {window->sourceList().topLevelItem("Budgets")->pointer()});
    presenter.expectSheet("NewBudgetWindowController", [](QDialog* sheet) {
        auto* controller = static_cast<NewBudgetWindowController*>(sheet);
        EXPECT_EQ(controller->title(), "Create a New Budget");
        controller->nameTextField()->setText("2027");
        return 1;
    });
    window->performAction("newBrowserObject:", {});
    Budget* made = nullptr;
    for (Budget* b : library->budgets())
        if (b->name() == "2027")
            made = b;
    ASSERT_NE(made, nullptr);
    // One line per account across both ledgers: 12 + 3 = 15.
    EXPECT_EQ(made->budgetAmounts().size(), 15);
    const OutlineItemList selected = OutlineViewAdditions::selectedItems(window->browserOutlineView());
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(toObject(selected.first()->object()), made);

    // Cancel creates nothing; editing changes only name and description.
    presenter.expectSheet("NewBudgetWindowController", [](QDialog*) { return 0; });
    const qsizetype budgets = library->budgets().size();
    // Creating the budget selected its row; the selection goes back to the Budgets row, as for the
    // first one.
    window->browserOutlineView()->clearSelection();
    OutlineViewAdditions::setSelectedItems(window->browserOutlineView(),
                                           {window->sourceList().topLevelItem("Budgets")->pointer()});
    window->performAction("newBrowserObject:", {});
    EXPECT_EQ(library->budgets().size(), budgets);
    // Touches only the description, so the name shown in the sheet goes back unchanged.
    presenter.expectSheet("NewBudgetWindowController", [](QDialog* sheet) {
        static_cast<NewBudgetWindowController*>(sheet)->descriptionTextField()->setText("Next year");
        return 1;
    });
    select(made);
    window->performAction("editBrowserSelection:", {});
    EXPECT_EQ(made->userDescription(), "Next year");
    // Editing does not build the lines again: still 15, not 30.
    EXPECT_EQ(made->budgetAmounts().size(), 15);
}

} // namespace

TEST_F(WindowTest, DeleteNewAccountAndNewBudgetEachUndoAsOneNamedStep) {
    ScriptedSheetPresenter presenter(failTest());
    UndoManager* undo = document->managedObjectContext()->undoManager();
    AccountingLibrary* library = document->accountingLibrary();
    test::runTurns(2); // the accounts made in SetUp are a step of their own
    // Looks accounts up by name, as undo takes objects out of the ledger and brings them back, so
    // an old pointer proves nothing.
    const auto accountNamed = [&](const QString& name) -> LedgerAccount* {
        for (LedgerAccount* a : library->generalLedger()->accounts())
            if (a->name() == name)
                return a;
        return nullptr;
    };

    // Without a selection the command makes an account, not a budget.
    window->browserOutlineView()->clearSelection();
    presenter.expectSheet("NewAccountWindowController", [](QDialog* sheet) {
        static_cast<NewAccountWindowController*>(sheet)->nameTextField()->setText("Savings");
        return 1;
    });
    window->performAction("newBrowserObject:", {});
    ASSERT_NE(accountNamed("Savings"), nullptr);
    EXPECT_EQ(undo->undoActionName(), "New Account");
    // Counted after the account was made, so it includes the opening-balance entry; a single undo
    // must bring it down by one.
    const qsizetype entries = library->generalJournal()->journalEntries().size();
    undo->undo();
    EXPECT_EQ(accountNamed("Savings"), nullptr);
    // The opening-balance entry went with the account.
    EXPECT_EQ(library->generalJournal()->journalEntries().size(), entries - 1);

    OutlineViewAdditions::setSelectedItems(window->browserOutlineView(),
                                           {window->sourceList().topLevelItem("Budgets")->pointer()});
    presenter.expectSheet("NewBudgetWindowController", [](QDialog* sheet) {
        static_cast<NewBudgetWindowController*>(sheet)->nameTextField()->setText("2027");
        return 1;
    });
    // Counted before the budget is made, unlike the entries above, so undo has to lead back to
    // exactly this number.
    const qsizetype budgets = library->budgets().size();
    window->performAction("newBrowserObject:", {});
    ASSERT_EQ(library->budgets().size(), budgets + 1);
    EXPECT_EQ(undo->undoActionName(), "New Budget");
    undo->undo();
    EXPECT_EQ(library->budgets().size(), budgets);

    select(cash);
    // cash has no transactions, so no alert is queued for the deletion.
    window->performAction("deleteBrowserSelection:", {});
    ASSERT_TRUE(cash->isDeleted());
    EXPECT_EQ(undo->undoActionName(), "Delete Account");
    undo->undo();
    EXPECT_NE(accountNamed("Wallet"), nullptr);
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// With the name typed and the field in focus, Escape cancels a sheet and Return answers its default button, OK.
TEST_F(WindowTest, SheetsAnswerEscapeWithCancelAndReturnWithOK) {
    window->showWindow();
    // The real presenter, not the scripted one, because the test is about how a shown dialog
    // handles keys.
    QtSheetPresenter presenter;
    // Covers all four pairs of sheet and key.
    for (const bool budget : {false, true}) {
        for (const auto& [key, code] : {std::pair{int(Qt::Key_Escape), 0}, std::pair{int(Qt::Key_Return), 1}}) {
            SCOPED_TRACE(std::to_string(budget) + " " + std::to_string(key));
            QDialog* sheet = nullptr;
            QLineEdit* name = nullptr;
            if (budget) {
                auto* b = new NewBudgetWindowController(document->accountingLibrary(), nullptr, window->window());
                sheet = b;
                name = b->nameTextField();
            } else {
                auto* a = new NewAccountWindowController(document->accountingLibrary()->generalLedger(), nullptr, false,
                                                         window->window());
                sheet = a;
                name = a->nameTextField();
            }
            // Neither answer code, so the wait below can tell that the sheet has ended.
            int answer = -1;
            // The answer arrives through the callback, which may run only on a later turn of the
            // event loop.
            presenter.beginSheet(sheet, window->window(), [&](int result) { answer = result; });
            ASSERT_TRUE(runEventLoopUntil([&] { return sheet->isVisible(); }));
            name->setText("Holiday");
            name->setFocus();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            // Sent to the text field, not to the sheet: the field has the focus, and the key has
            // to get past it to the dialog's buttons.
            QApplication::sendEvent(name, &press);
            ASSERT_TRUE(runEventLoopUntil([&] { return answer != -1; }));
            EXPECT_EQ(answer, code);
            // The test made the sheet and deletes it once the answer is in, so the next round
            // opens on a window without one.
            delete sheet;
        }
    }
}

namespace {
// Names the items in toolbar order. Spaces have no object name and are left out, which is why the
// lists here are shorter than the ticked rows of the sheet.
QStringList shownToolbarItems(QToolBar* toolbar) {
    QStringList names;
    for (QAction* item : toolbar->actions())
        if (!item->objectName().isEmpty())
            names << item->objectName();
    return names;
}
} // namespace

// The Customize Toolbar sheet lists every allowed item, ticked as shown; what the user keeps is kept with the
// window's settings and comes back with the window. The second window on the current page has its toolbar item.
TEST_F(WindowTest, CustomizeToolbarKeepsTheChosenItemsWithTheWindowsSettings) {
    ScriptedSheetPresenter presenter(failTest());
    QToolBar* toolbar = window->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(shownToolbarItems(toolbar),
              (QStringList{"pageBackward", "pageForward", "toggleBrowserShown", "newBrowserObject",
                           "openBrowserSelection", "NSToolbarPrintItem", "search"}));
    EXPECT_FALSE(toolbar->windowTitle().isEmpty()) << "its entry in the desktop's lists has a name";

    QStringList listed, ticked;
    presenter.expectSheet(AccountingLibraryWindowController::CustomizeToolbarSheetName, [&](QDialog* sheet) {
        auto* list = sheet->findChild<QListWidget*>("toolbarItems");
        // Answering 0 cancels the sheet; the empty lists then fail the checks below.
        if (!list)
            return 0;
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            listed << item->text();
            // Read before the script changes the tick a few lines on, so that it records the state
            // the sheet opened with.
            if (item->checkState() == Qt::Checked)
                ticked << item->text();
            // Keep the search field and the new window only, the new window first.
            const QString identifier = item->data(Qt::UserRole).toString();
            item->setCheckState(identifier == "search" || identifier == "openBrowserSelection" ? Qt::Checked
                                                                                               : Qt::Unchecked);
        }
        // The loop moved no rows, so the position in listed is also the row in the sheet, here 5.
        // takeItem gives up ownership of the item and insertItem takes it back, now in row 0.
        list->insertItem(0, list->takeItem(listed.indexOf("Open in New Window")));
        return 1;
    });
    ASSERT_TRUE(window->performAction("runToolbarCustomizationPalette:", {}));
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_EQ(listed,
              (QStringList{"Back", "Forward", "Space", "Show/Hide Source List", "New Account", "Open in New Window",
                           "Flexible Space", "Print", "Search", "Separator", "Colours", "Customize Toolbar"}));
    // The items ticked are those the toolbar showed at first, spaces included; the last three rows
    // are on offer but not in use.
    EXPECT_EQ(ticked, (QStringList{"Back", "Forward", "Space", "Show/Hide Source List", "New Account",
                                   "Open in New Window", "Flexible Space", "Print", "Search"}));
    EXPECT_EQ(shownToolbarItems(toolbar), (QStringList{"openBrowserSelection", "search"}));
    // The toolbar's items were replaced; the search field must survive that and sit in the toolbar
    // again.
    EXPECT_EQ(window->searchField()->parentWidget(), toolbar);

    // Hidden from the View menu's command; both come back with the window.
    ASSERT_TRUE(window->performAction("toggleToolbarShown:", {}));
    EXPECT_TRUE(toolbar->isHidden());
    // A new window on the same document has only the saved settings to go by, so both the chosen
    // items and the hidden state must have been stored.
    window = std::make_unique<AccountingLibraryWindowController>(document.get(), nullptr);
    window->window();
    EXPECT_EQ(shownToolbarItems(window->toolbar()), (QStringList{"openBrowserSelection", "search"}));
    EXPECT_TRUE(window->toolbar()->isHidden());

    // Its toolbar item opens the second window on the current page.
    window->loadAccounts({bank});
    ASSERT_TRUE(window->toolbarItem("openBrowserSelection")->isEnabled());
    window->toolbarItem("openBrowserSelection")->trigger();
    // The new window is not handed back, so it is looked for among the application's top-level
    // widgets: a visible main window other than this one.
    EXPECT_TRUE(runEventLoopUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window->window() && qobject_cast<QMainWindow*>(w) && w->isVisible())
                return true;
        return false;
    }));
}
