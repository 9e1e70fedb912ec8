/*
 * Walks the setup assistant from a new untitled document to its main window, by clicking the same
 * buttons a user would. The fixture opens the document, waits for the assistant and later finishes
 * it with Done; the tests in between choose a currency, then standard accounts or a QIF file. Open
 * panels and alerts are answered from a script that has to be filled before the click that needs
 * it. The import's closing delay runs on a test clock, so it passes when a test advances it. The
 * final tests cover closing the assistant early and starting it by command.
 */
#include "app/ApplicationWindows.h"
#include "app/support/ProgramWindows.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/LedgerSummary.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LedgerAccountsView.h"
#include "library/ui/LedgerViewController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/CommandNames.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/BookInvariants.h"
#include "support/EventLoop.h"
#include "support/Fixtures.h"
#include "support/ScriptedPresenter.h"
#include "support/TestClock.h"
#include "translators/ui/DateFormatsViewController.h"
#include "translators/ui/DocumentSetupWindowController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Searches the application's top-level windows, since a test has no direct handle on the
// assistant. Hidden ones are passed over, and null means none is showing yet, which lets callers
// poll it.
DocumentSetupWindowController* shownSetupAssistant() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* setup = dynamic_cast<DocumentSetupWindowController*>(WindowController::forWindow(window)))
            if (window->isVisible())
                return setup;
    return nullptr;
}

// The names of the accounts shown in the main window's summary, every list.
QStringList summaryAccountNames(AccountingLibraryWindowController* window) {
    // Stays empty when the window shows something other than the ledger summary, so a contains()
    // check then fails rather than crashes.
    QStringList names;
    auto* summary = dynamic_cast<LedgerViewController*>(window->viewController());
    if (!summary)
        return names;
    LedgerAccountsView* view = summary->ledgerView();
    for (int list = 0; list < 3; ++list) {
        QAbstractItemModel* model = view->outlineView(list)->model();
        // A std::function because the lambda has to call itself for nested accounts. Each parent
        // is listed before its children, and the walk starts from the invalid index, which stands
        // for the root.
        std::function<void(const QModelIndex&)> add = [&](const QModelIndex& parent) {
            for (int i = 0; i < model->rowCount(parent); ++i) {
                const QModelIndex index = model->index(i, 0, parent);
                names << index.data().toString().trimmed();
                add(index);
            }
        };
        add({});
    }
    return names;
}

// Sorted, so tests can compare against a fixed list whatever order the ledger keeps its accounts
// in.
QStringList accountNames(AccountingDocument* document) {
    QStringList names;
    for (LedgerAccount* account : document->accountingLibrary()->generalLedger()->accounts())
        names << account->name();
    names.sort();
    return names;
}

// Members are destroyed in reverse order, so the program's windows go before the presenter and the
// clock they may still use. Keep the program declared after both.
class SetupAssistantRoad : public ::testing::Test {
protected:
    test::TestClock clock;
    ScriptedSheetPresenter presenter{failTest()};
    test::ProgramWindows program;

    // Opens a new document and returns its assistant, or null if none appeared. The setting is
    // switched on first because opening the document is what brings the assistant up. Failures
    // here do not end the test, since a function returning a pointer cannot use fatal assertions,
    // so callers assert the result.
    DocumentSetupWindowController* startNewDocument() {
        program.documents.setShowsSetupAssistant(true);
        document = program.documents.openUntitledDocumentAndDisplay();
        DocumentSetupWindowController* setup = nullptr;
        EXPECT_TRUE(runEventLoopUntil([&] { return (setup = shownSetupAssistant()) != nullptr; }));
        EXPECT_EQ(program.documents.mainWindowController(document), nullptr) << "the assistant shows first";
        return setup;
    }
    // Expects the assistant to be on its last page, where Next reads "Done" and Back is hidden. It
    // then waits for the main window and returns it, or null if it never came.
    AccountingLibraryWindowController* mainWindowAfterDone(DocumentSetupWindowController* setup) {
        EXPECT_EQ(setup->nextPageButton()->text(), "Done");
        EXPECT_FALSE(setup->previousPageButton()->isVisible());
        setup->nextPageButton()->click();
        AccountingLibraryWindowController* window = nullptr;
        // The controller can exist before its window is loaded or visible, so all three are waited
        // for. The order of the conditions matters: null is ruled out before the pointer is used.
        EXPECT_TRUE(runEventLoopUntil([&] {
            window = dynamic_cast<AccountingLibraryWindowController*>(program.documents.mainWindowController(document));
            return window && window->isWindowLoaded() && window->window()->isVisible();
        }));
        // Batch mode belongs to the setup; by the time the main window shows, it has to be off.
        EXPECT_FALSE(document->batchMode());
        return window;
    }

    AccountingDocument* document = nullptr;
};

} // namespace

TEST_F(SetupAssistantRoad, USDAndStandardAccountsOpenTheMainWindowInUSD) {
    DocumentSetupWindowController* setup = startNewDocument();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->window()->windowTitle(), "Wrenfold Setup Assistant");
    // The first click leaves the opening page; nothing has to be chosen there.
    setup->nextPageButton()->click();
    ASSERT_EQ(setup->currentPage(), DocumentSetupWindowController::Currencies);
    setup->selectCurrencyWithName("US dollar");
    setup->nextPageButton()->click();
    ASSERT_EQ(setup->currentPage(), DocumentSetupWindowController::Accounts);
    // The choice is checked in the model after leaving the currency page, not just in the
    // assistant's controls.
    EXPECT_EQ(document->accountingLibrary()->homeCurrency()->currencyCode(), "USD");
    // Standard accounts are preselected, so the next click needs no choice from the user.
    EXPECT_EQ(setup->setupAccountsMatrix()->checkedId(), DocumentSetupWindowController::StandardAccounts);
    setup->nextPageButton()->click();
    ASSERT_EQ(setup->currentPage(), DocumentSetupWindowController::End) << "standard accounts need no progress page";
    const QStringList accounts = accountNames(document);
    EXPECT_TRUE(accounts.contains("Chequing") && accounts.contains("Groceries") && accounts.contains("Mortgage"))
        << accounts.join(", ").toStdString();

    AccountingLibraryWindowController* window = mainWindowAfterDone(setup);
    ASSERT_TRUE(window);
    AccountingLibrary* library = document->accountingLibrary();
    EXPECT_EQ(library->homeCurrency()->currencyCode(), "USD");
    EXPECT_EQ(library->generalLedger()->baseCurrency()->currencyCode(), "USD");
    // Goes through every account, because the currency chosen must reach the accounts made by the
    // assistant as well as the library and its ledger.
    for (LedgerAccount* account : library->generalLedger()->accounts())
        EXPECT_EQ(account->currency()->currencyCode(), "USD") << account->name().toStdString();
    const QStringList shown = summaryAccountNames(window);
    for (const char* name : {"Chequing", "Credit Card", "Salary", "Groceries"})
        EXPECT_TRUE(shown.contains(name)) << name << " in " << shown.join(", ").toStdString();
}

TEST_F(SetupAssistantRoad, AQIFFileIsReadAndBackAbortsLeavingNothing) {
    DocumentSetupWindowController* setup = startNewDocument();
    ASSERT_TRUE(setup);
    // Two clicks pass the opening page and the currency page, leaving the currency as offered.
    setup->nextPageButton()->click();
    setup->nextPageButton()->click();
    ASSERT_EQ(setup->currentPage(), DocumentSetupWindowController::Accounts);
    setup->setupAccountsMatrix()->button(DocumentSetupWindowController::QIFFiles)->click();
    // Sets the month-first format before the read starts, so the outcome does not depend on what
    // the assistant would pick.
    setup->dateFormatsController()->loadDateFormat(QStringLiteral("%m/%d/%Y"));
    // Taken before any read, to be compared after the abort; it holds whatever accounts a new
    // document already has.
    const QStringList before = accountNames(document);

    // Cancelling the open panel stays on the choice.
    presenter.expectOpenPanel({});
    setup->nextPageButton()->click();
    EXPECT_EQ(setup->currentPage(), DocumentSetupWindowController::Accounts);

    presenter.expectOpenPanel(test::fixturePath("setup/accounts.qif"));
    setup->nextPageButton()->click();
    ASSERT_EQ(setup->currentPage(), DocumentSetupWindowController::Reading);
    // Next stays disabled during the read, so the user cannot leave with a half-read file.
    EXPECT_FALSE(setup->nextPageButton()->isEnabled());
    // 1000 is the value at which the bar marks the read as finished. The page is still Reading
    // then, which leaves time to go back.
    ASSERT_TRUE(runEventLoopUntil([&] { return setup->importProgressBar()->value() == 1000; }));
    EXPECT_EQ(accountNames(document), (QStringList{"Everyday", "Food", "Wages"}));

    // Back asks, also after the read finished; Abort takes back everything the read made.
    presenter.expectAlert("Do you want to abort the import currently in progress?", Alert::FirstButton);
    setup->previousPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return setup->currentPage() == DocumentSetupWindowController::Accounts; }));
    EXPECT_EQ(setup->previousPageButton()->isVisible(), true);
    EXPECT_EQ(accountNames(document), before);
    // Account names alone would not reveal transactions left behind, so the store is asked for
    // them directly.
    EXPECT_TRUE(document->managedObjectContext()->executeFetch(FetchRequest("LedgerTransaction")).isEmpty());
    EXPECT_TRUE(setup->nextPageButton()->isEnabled());

    // Read again, and two seconds of the clock later the last page shows by itself.
    presenter.expectOpenPanel(test::fixturePath("setup/accounts.qif"));
    setup->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return setup->importProgressBar()->value() == 1000; }));
    // Halfway through the two-second wait the page must not have changed. The event loop gets ten
    // turns so that a timer firing too early would have its chance to show.
    clock.advance(1.0);
    test::runTurns(10);
    EXPECT_EQ(setup->currentPage(), DocumentSetupWindowController::Reading);
    // This brings the total to 1 + 1 = 2 seconds, and the last page is due without a click.
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return setup->currentPage() == DocumentSetupWindowController::End; }));
    EXPECT_EQ(accountNames(document), (QStringList{"Everyday", "Food", "Wages"}))
        << "the standard accounts are not read on the QIF road";
    AccountingLibraryWindowController* window = mainWindowAfterDone(setup);
    ASSERT_TRUE(window);
    // The imported account has to reach the summary on screen, not just the ledger.
    EXPECT_TRUE(summaryAccountNames(window).contains("Everyday"));
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// An account the file names only in a transfer ("L[Savings]", no record of its own) comes in with a type the
// summary counts: it is shown, and the net worth is what the income and expenses put there.
TEST_F(SetupAssistantRoad, AnAccountNamedOnlyInATransferIsShownAndCounted) {
    DocumentSetupWindowController* setup = startNewDocument();
    ASSERT_TRUE(setup);
    setup->nextPageButton()->click();
    setup->nextPageButton()->click();
    ASSERT_EQ(setup->currentPage(), DocumentSetupWindowController::Accounts);
    setup->setupAccountsMatrix()->button(DocumentSetupWindowController::QIFFiles)->click();
    setup->dateFormatsController()->loadDateFormat(QStringLiteral("%m/%d/%Y"));
    presenter.expectOpenPanel(test::fixturePath("setup/transfer.qif"));
    setup->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return setup->importProgressBar()->value() == 1000; }));
    // Passes the whole closing delay in one step, as the halfway point is covered by the test
    // above.
    clock.advance(2.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return setup->currentPage() == DocumentSetupWindowController::End; }));
    EXPECT_EQ(accountNames(document), (QStringList{"Everyday", "Savings", "Wages"}));
    AccountingLibraryWindowController* window = mainWindowAfterDone(setup);
    ASSERT_TRUE(window);

    // An account type that find() does not know would keep the account out of the summary's
    // classes, so each one is looked up.
    for (LedgerAccount* account : document->accountingLibrary()->generalLedger()->accounts())
        EXPECT_NE(AccountType::find(account->type()), nullptr) << account->name().toStdString();
    EXPECT_TRUE(summaryAccountNames(window).contains("Savings"))
        << summaryAccountNames(window).join(", ").toStdString();
    auto* pane = dynamic_cast<LedgerViewController*>(window->viewController());
    ASSERT_TRUE(pane);
    LedgerSummary& summary = pane->summary();
    // The balances are computed while the event loop runs. Reading them before the summary is
    // loaded and the balance walk has ended could give a missing or partial figure.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return summary.isLoaded() && !summary.tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); }));
    const std::optional<MoneyValue> netWorth = summary.netWorth();
    const std::optional<MoneyValue> equity = summary.balance({summary.classRow(AccountType::EquityClass), true});
    // Both the balances and their home currency amounts are optional, so all four are checked
    // before being dereferenced below.
    ASSERT_TRUE(netWorth && netWorth->homeCurrencyAmount() && equity && equity->homeCurrencyAmount());
    EXPECT_EQ(*netWorth->homeCurrencyAmount(), Decimal(2500));
    // Net worth and equity are two sides of the same signed sum and have to cancel out: 2500
    // against -2500. An account left out of the summary would break this.
    EXPECT_EQ(*netWorth->homeCurrencyAmount(), equity->homeCurrencyAmount()->negated());
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// A file whose amounts the books cannot keep as written: those records are left out and the last page says which
// and why; "-0" is a number, zero; the rest of the file comes in, and the account's balance is its own.
TEST_F(SetupAssistantRoad, RecordsWithAmountsTheBooksCannotKeepAreLeftOutAndNamed) {
    DocumentSetupWindowController* setup = startNewDocument();
    ASSERT_TRUE(setup);
    setup->nextPageButton()->click();
    setup->nextPageButton()->click();
    ASSERT_EQ(setup->currentPage(), DocumentSetupWindowController::Accounts);
    setup->setupAccountsMatrix()->button(DocumentSetupWindowController::QIFFiles)->click();
    setup->dateFormatsController()->loadDateFormat(QStringLiteral("%m/%d/%Y"));
    presenter.expectOpenPanel(test::fixturePath("setup/amounts.qif"));
    setup->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return setup->importProgressBar()->value() == 1000; }));
    clock.advance(2.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return setup->currentPage() == DocumentSetupWindowController::End; }));
    ASSERT_TRUE(setup->importNotesTextField()->isVisible());
    // One note per rejected record, in file order. There are two reasons: "1e400" and "NaN" are
    // not accepted as numbers, while the 40-digit amount and the one with nine decimals are
    // numbers too long to store exactly. Rejecting them avoids a silently rounded balance.
    EXPECT_EQ(setup->importNotesTextField()->text().split(QLatin1Char('\n')),
              (QStringList{
                  "The record at line 7 was left out: its amount \"1e400\" is not a number.",
                  "The record at line 12 was left out: its amount \"1234567890123456789012345678901234567890\" has "
                  "more digits than the books can keep.",
                  "The record at line 22 was left out: its amount \"NaN\" is not a number.",
                  "The record at line 27 was left out: its amount \"99999999999999999999.999999999\" has more digits "
                  "than the books can keep.",
              }));

    LedgerAccount* everyday = nullptr;
    for (LedgerAccount* account : document->accountingLibrary()->generalLedger()->accounts())
        if (account->name() == QStringLiteral("Everyday"))
            everyday = account;
    ASSERT_TRUE(everyday);
    QStringList legs;
    Decimal balance;
    // Builds the list and the balance from the exact decimal values, so a rounding in the import
    // would show in either.
    for (LedgerTransaction* leg : everyday->transactions()) {
        legs << QStringLiteral("%1 %2").arg(leg->name(), leg->amountValue().toString());
        // Minus zero compares equal to zero, so the comparison finds both and the sign bit is what
        // tells them apart.
        if (leg->amount() == 0)
            EXPECT_FALSE(std::signbit(leg->amount())) << "a zero is stored as zero, not as minus zero";
        balance = balance + leg->amountValue();
    }
    legs.sort();
    // Exactly two legs remain, which also shows that no rejected record left a partial one behind.
    EXPECT_EQ(legs, (QStringList{"Minus zero 0", "Tea -12.34"}));
    // The balance is 0 + -12.34 = -12.34, with nothing from the four rejected records in it.
    EXPECT_EQ(balance, *Decimal::fromString(std::string_view("-12.34")));
    ASSERT_TRUE(mainWindowAfterDone(setup));
    EXPECT_EQ(presenter.pendingCount(), 0);
    // Leaving records out must not unbalance the books, so the general invariants are checked on
    // the finished document.
    test::expectBookInvariants(*document);
}

TEST_F(SetupAssistantRoad, ClosingBeforeTheLastPageStillOpensTheDocument) {
    DocumentSetupWindowController* setup = startNewDocument();
    ASSERT_TRUE(setup);
    // Moves one page on, so the assistant is closed in the middle of the setup with no accounts
    // chosen.
    setup->nextPageButton()->click();
    setup->window()->close();
    // Done was never pressed, yet the main window has to open, or the user would be left with a
    // document that has no window.
    ASSERT_TRUE(runEventLoopUntil([&] {
        DocumentWindowController* window = program.documents.mainWindowController(document);
        return window && window->isWindowLoaded() && window->window()->isVisible();
    }));
    // Closing early must end batch mode just as Done does.
    EXPECT_FALSE(document->batchMode());
}

// The application's setup assistant command makes a new book and shows its assistant in front, whether or not
// new books show one by themselves; a book already open is left as it is.
TEST_F(SetupAssistantRoad, TheApplicationCommandSetsUpANewBook) {
    Responder application;
    // Connects the application's commands to this responder, which is what lets performAction
    // below find the setup command.
    ApplicationWindows services(application, program.documents, nullptr);
    // Switched off so that the first document brings up no assistant; the one found later must
    // then come from the command.
    program.documents.setShowsSetupAssistant(false);
    AccountingDocument* open = program.documents.openUntitledDocumentAndDisplay();
    ASSERT_TRUE(open);
    ASSERT_TRUE(application.performAction(cmd::ShowDocumentSetupAssistant, {}));
    DocumentSetupWindowController* setup = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] { return (setup = shownSetupAssistant()) != nullptr; }));
    // The assistant belongs to a second document, so the book already open is not the one being
    // set up.
    EXPECT_NE(setup->document(), open);
    EXPECT_FALSE(program.documents.showsSetupAssistant()) << "the setting is the caller's again";
    // Activation comes through the window system's events, so it is waited for rather than checked
    // at once.
    EXPECT_TRUE(runEventLoopUntil([&] { return setup->window()->isActiveWindow(); }));
}
