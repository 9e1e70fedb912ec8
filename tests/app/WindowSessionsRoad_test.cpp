/*
 * Opens one set of books in two windows and works in the second while an alert, a sheet, a print
 * panel or an import is under way in the first. The scripted presenter runs the work from inside
 * the open alert, sheet or panel; the import is instead held open across event-loop turns by
 * one-object slices. Expected figures are summed from the account's legs and compared with the
 * text the register and the accounts summary show. The register has to settle, sorted and with its
 * balances walked, before its rows are compared. Time comes from a manual clock, so the
 * assistant's delayed page turns need it advanced by hand.
 */
#include "app/support/ProgramWindows.h"
#include "app/support/ProgramWithBook.h"
#include "legacy/KXTimerTask.h"
#include "library/LedgerSummary.h"
#include "library/ui/LedgerAccountsView.h"
#include "library/ui/LedgerViewController.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "support/EventLoop.h"
#include "support/Fixtures.h"
#include "support/ScriptedPresenter.h"
#include "translators/ImportController.h"
#include "translators/ui/ImportAssistantPage.h"
#include "translators/ui/ImportWindowController.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// A figure as a list shows it: "1,234.56", "(7.00)" for a negative one; nothing for a blank or "-".
std::optional<Decimal> shownFigure(QString text) {
    // The sign has to be read before the next line strips the parentheses: "(1,234.56)" becomes
    // "1234.56" and is negated on return.
    const bool negative = text.startsWith(QLatin1Char('('));
    text.remove(QRegularExpression(QStringLiteral("[(),\\s]")));
    const std::optional<Decimal> figure = Decimal::fromString(text);
    // The test for empty text makes a blank cell count as no figure, whatever the parser makes of
    // an empty string.
    if (!figure || text.isEmpty())
        return std::nullopt;
    return negative ? -*figure : *figure;
}

// Adds up the legs themselves rather than asking for a stored or walked balance, so the result is
// independent of the figures it is compared with.
Decimal balanceOf(const LedgerAccount& account) {
    Decimal sum;
    for (LedgerTransaction* leg : account.transactions())
        sum = sum + leg->amountValue();
    return sum;
}

// Whether the register's rows are sorted and its balances walked.
bool registerSettled(LedgerTransactionsPane& pane) {
    // Three running balances are walked separately; one still under way is enough to make the
    // register unsettled.
    const OutlineController& tree = *pane.controller().outlineController();
    for (const QString& key :
         {LedgerTransactionsViewController::BalanceKey, LedgerTransactionsViewController::ClearedBalanceKey,
          LedgerTransactionsViewController::CurrentBalanceKey})
        if (tree.isRunningBalanceWalking(key))
            return false;
    // Finished walks are not enough: while the sort is held, the rows may still stand out of date
    // order.
    return !pane.controller().isSortHeld();
}

// The register shows the account as the books have it: every leg once, in date order, each row's balance the sum
// so far, the caption the account's balance, drawn.
void expectRegisterShowsBooks(LedgerTransactionsPane& pane, const LedgerAccount& account) {
    // Rows and cell texts are read from the pane and would pass even if painting had been left
    // switched off, so that is checked apart.
    EXPECT_TRUE(pane.outlineView()->viewport()->updatesEnabled()) << "the rows are not drawn";
    const QList<OutlineItem*> rows = pane.visibleRows();
    // Equal counts, together with the checks below that each row's leg belongs to the account and
    // was not seen before, prove that no leg is missing or doubled.
    ASSERT_EQ(rows.size(), account.transactions().size());
    QSet<const LedgerTransaction*> seen;
    Decimal running;
    // Starts invalid, which Qt orders before valid dates, so the first row passes the order check.
    QDateTime last;
    for (OutlineItem* row : rows) {
        auto* leg = objectAs<LedgerTransaction>(row->object());
        ASSERT_TRUE(leg && leg->account() == &account);
        ASSERT_FALSE(seen.contains(leg));
        seen.insert(leg);
        // Legs of the same moment may follow each other in either order; just a step back in time
        // fails.
        ASSERT_GE(leg->date(), last) << "out of date order at " << leg->name().toStdString();
        last = leg->date();
        running = running + leg->amountValue();
        const QString shown = pane.cellText(row, LedgerTransactionsViewController::BalanceKey);
        // A blank cell reads as no value, which never equals a Decimal, so a balance not yet
        // filled in fails here too.
        ASSERT_EQ(shownFigure(shown), running) << leg->name().toStdString() << ": " << shown.toStdString();
    }
    // Takes the last row, so the account must have at least one leg. Comparing with the cell's own
    // text also checks that caption and cell format the figure alike.
    EXPECT_EQ(
        pane.balanceCaption(0),
        QStringLiteral("Balance: %1").arg(pane.cellText(rows.last(), LedgerTransactionsViewController::BalanceKey)));
    // Just the start of the caption is compared; what follows the item count is left open.
    EXPECT_TRUE(pane.statusCaption().startsWith(QStringLiteral("%1 items").arg(rows.size())))
        << pane.statusCaption().toStdString();
}

// The accounts summary of the window, chosen in its source list, its figures walked.
LedgerViewController* showSummary(AccountingLibraryWindowController& window) {
    OutlineItem* accounts = window.sourceList().topLevelItem("Accounts");
    if (!accounts || accounts->numberOfItems() == 0)
        return nullptr;
    // Choosing the first item under Accounts replaces the window's view controller, which is read
    // right after. A register shown in that window must therefore be checked beforehand.
    OutlineViewAdditions::setSelectedItems(window.browserOutlineView(), {accounts->itemAtIndex(0)});
    auto* summary = dynamic_cast<LedgerViewController*>(window.viewController());
    if (!summary || !runEventLoopUntil(
                        [&] { return !summary->summary().tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); }))
        return nullptr;
    return summary;
}

// Finds the first row at any depth whose name matches exactly and reads the figure in the column
// beside it. A missing name and a blank figure both give no value, so a comparison with a balance
// fails for either.
std::optional<Decimal> summaryFigure(LedgerViewController& summary, const QString& name) {
    QAbstractItemModel* model = summary.ledgerView()->outlineView(0)->model();
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? std::nullopt : shownFigure(found.first().siblingAtColumn(1).data().toString());
}

ImportWindowController* shownImportAssistant() {
    // Hidden assistants are passed over, since a closed window can stay among the top-level
    // widgets until its deletion.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* assistant = dynamic_cast<ImportWindowController*>(WindowController::forWindow(widget)))
            if (widget->isVisible())
                return assistant;
    return nullptr;
}

void pressReturn(QWidget* target) {
    // Sent straight to the target, so it works whichever window has the keyboard. Delivery is
    // finished on return, which lets the event live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Checking: a large deposit, then rent and grocery payments on days of their own, one an entry with Rent.
void rentAndGroceries(test::RegisterBooks& books) {
    // Rent falls on January 1, 3, 5 and so on, groceries on January 2, 4, 6, so no two payments
    // share a day and date order is unambiguous. The amounts come to 100000 - 1684 - 300 = 98016.
    books.entry(books.checking, books.savings, 100000, QDate(2024, 12, 1), "Deposit");
    for (int i = 0; i < 130; ++i)
        books.entry(books.checking, books.rent, -(10 + i % 7), QDate(2025, 1, 1).addDays(2 * i), "Rent");
    for (int i = 0; i < 100; ++i)
        books.entry(books.checking, books.groceries, -(1 + i % 5), QDate(2025, 1, 2).addDays(2 * i), "Shop");
}

enum class Session { Alert, Sheet, PrintPanel, Import };

} // namespace

class WindowSessionsRoad : public ::testing::Test {
protected:
    void TearDown() override {
        // The observation's callback writes to this fixture, so it is dropped before the fixture
        // goes.
        importEnd.reset();
        // An invalid value means the setting was not stored before the test; it is then removed
        // again rather than written back as an empty one.
        if (interval.isValid())
            UserDefaults::standard().setObject(interval, KXTimerTask::DefaultTimeIntervalKey);
        else
            UserDefaults::standard().removeObject(KXTimerTask::DefaultTimeIntervalKey);
        // Objects released with deleteLater wait for an event loop, and none runs between tests,
        // so their deletion is forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AccountingLibraryWindowController* openSecondWindow(test::ProgramWithBook& program) {
        // The count taken beforehand proves that the action added exactly one window, which makes
        // the last in the list the new one.
        const qsizetype before = program.main->otherWindows().size();
        if (!program.router().sendAction("openBrowserSelection:", {}, program.main->window()) ||
            program.main->otherWindows().size() != before + 1)
            return nullptr;
        AccountingLibraryWindowController* second = program.main->otherWindows().last();
        return runEventLoopUntil([&] { return second->window()->isVisible(); }) ? second : nullptr;
    }
    // Through the assistant of the first window up to its Importing page: the import's session is open.
    void beginImport(test::ProgramWithBook& program) {
        ASSERT_TRUE(program.router().sendAction("import:", {}, program.main->window()));
        ImportWindowController* assistant = shownImportAssistant();
        ASSERT_TRUE(assistant);
        assistant->fileFormatPopUpButton()->setCurrentIndex(1);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal
        // is sent by hand.
        emit assistant->fileFormatPopUpButton()->activated(1);
        // Has to be scripted before the click that brings up the open panel.
        presenter.expectOpenPanel(test::fixturePath(QStringLiteral("../translators/fixtures/books.qif")));
        assistant->nextPageButton()->click();
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant->translatorProgressIndicator()->value() == 1000; }));
        clock.advance(1.0);
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() == int(ImportPage::Accounts); }));
        assistant->nextPageButton()->click();
        ASSERT_TRUE(runEventLoopUntil([&] {
            // The button must be enabled as well, because click() on a disabled button does
            // nothing.
            return assistant->currentPage() == int(ImportPage::Transactions) &&
                   assistant->nextPageButton()->isEnabled();
        }));
        // One object a slice: the session stays open over many turns.
        KXTimerTask::setDefaultProcessingInterval(0.0);
        // Cleared, and the observer set up, before the click that starts the import, so that its
        // end cannot be missed.
        imported = false;
        importEnd.emplace(ImportController::DidFinishImportingNotification, assistant->importController().get(),
                          [this](const Notification&) { imported = true; });
        assistant->nextPageButton()->click();
        ASSERT_EQ(assistant->currentPage(), int(ImportPage::Importing));
    }
    void endImport() {
        ImportWindowController* assistant = shownImportAssistant();
        ASSERT_TRUE(assistant);
        ASSERT_TRUE(runEventLoopUntil([&] { return imported; }));
        // The page turns a second after the import's end.
        clock.advance(1.0);
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() == int(ImportPage::Summary); }));
        // The window may be deleted as it closes; the guarded pointer then turns null, and the
        // wait accepts that as closed.
        QPointer<QWidget> window = assistant->window();
        assistant->nextPageButton()->click();
        ASSERT_TRUE(runEventLoopUntil([&] { return !window || !window->isVisible(); }));
    }

    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    std::optional<NotificationObservation> importEnd;
    bool imported = false;
    // Read when the fixture is built, before beginImport can change the setting.
    const QVariant interval = UserDefaults::standard().objectForKey(KXTimerTask::DefaultTimeIntervalKey);
};

// While an alert, a sheet or a print panel of one window is open, another window of the same books goes on: a
// large deletion and its Undo, then a rename, show there at once, rows in order with their balances, and its
// accounts summary has its figures. Under the import's own session the rows it holds stand in order once it ends.
TEST_F(WindowSessionsRoad, ASessionOfOneWindowHoldsNothingOfAnother) {
    // Import stands last because beginImport sets the processing interval to zero until TearDown;
    // a session listed after it would run with that interval too.
    for (const Session session : {Session::Alert, Session::Sheet, Session::PrintPanel, Session::Import}) {
        SCOPED_TRACE(int(session));
        test::ProgramWithBook program;
        ASSERT_TRUE(program.open(rentAndGroceries));
        program.main->window()->resize(1200, 800);
        ASSERT_TRUE(program.showChecking());
        // The new window opens on the browser's selection, so Checking has to be shown in the
        // first window before this.
        AccountingLibraryWindowController* second = openSecondWindow(program);
        ASSERT_TRUE(second);
        auto* registerPane = dynamic_cast<RegisterLibraryPane*>(second->viewController());
        ASSERT_TRUE(registerPane);
        LedgerTransactionsPane& pane = *registerPane->registerView();
        // Settled before the session opens, so that a later delay comes from the work done during
        // it.
        ASSERT_TRUE(runEventLoopUntil([&] { return registerSettled(pane); }));
        auto* checking = dynamic_cast<LedgerAccount*>(
            program.document->fetchObjectWithValue(QString("Checking"), "name", "LedgerAccount"));
        auto* rent = dynamic_cast<LedgerAccount*>(
            program.document->fetchObjectWithValue(QString("Rent"), "name", "LedgerAccount"));
        ASSERT_TRUE(checking && rent);

        // In the second window: the rent payments deleted, the deletion undone, a payment renamed.
        const bool undoes = session != Session::Import; // an import under way offers no Undo
        // A failed ASSERT in here leaves just the lambda; the test itself notices through
        // HasFatalFailure after the switch.
        auto workInSecondWindow = [&] {
            OutlineItemList rentRows;
            for (OutlineItem* row : pane.visibleRows())
                if (auto* leg = objectAs<LedgerTransaction>(row->object()); leg && leg->name() == "Rent")
                    rentRows << row->pointer();
            ASSERT_EQ(rentRows.size(), 130);
            pane.setSelectedItems(rentRows);
            ASSERT_TRUE(program.router().sendAction("delete:", {}, pane.outlineView()));
            // Deleting the Checking legs takes their entries along, which empties the Rent account
            // as well.
            ASSERT_TRUE(rent->transactions().isEmpty());
            if (undoes) {
                ASSERT_TRUE(program.router().sendAction("undo:", {}, pane.outlineView()));
                ASSERT_EQ(rent->transactions().size(), 130);
            }
            if (session == Session::Import)
                return; // the import's session holds these rows until it ends
            OutlineItem* first = pane.visibleRows().value(0);
            ASSERT_TRUE(first);
            pane.editCell(first, "name");
            ASSERT_TRUE(pane.editor());
            // With the old name selected, the first typed character replaces it.
            pane.editor()->selectAll();
            for (QChar c : QStringLiteral("Renamed")) {
                QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(pane.editor(), &key);
            }
            pressReturn(pane.editor());
            ASSERT_EQ(objectAs<LedgerTransaction>(first->object())->name(), "Renamed");
            // Runs the event loop while the other window's session is still open: a sort or
            // balance walk held up by that session would make this wait fail.
            ASSERT_TRUE(runEventLoopUntil([&] { return registerSettled(pane); }));
            expectRegisterShowsBooks(pane, *checking);
            LedgerViewController* summary = showSummary(*second);
            ASSERT_TRUE(summary) << "the summary's figures never came";
            EXPECT_EQ(summaryFigure(*summary, "Checking"), balanceOf(*checking));
        };

        switch (session) {
        case Session::Alert:
            OutlineViewAdditions::setSelectedItems(program.main->browserOutlineView(),
                                                   {program.main->sourceList().itemForObject(rent)->pointer()});
            presenter.expectAlert("Are you sure you want to delete the selected account?", Alert::SecondButton,
                                  workInSecondWindow);
            program.main->window()->findChild<QToolButton*>("browserRemoveButton")->click();
            break;
        case Session::Sheet:
            // The work runs while the sheet is up; the 0 returned afterwards is the sheet's
            // result.
            presenter.expectSheet("ChequeTemplatesSheet", [&](QDialog*) {
                workInSecondWindow();
                return 0;
            });
            ASSERT_TRUE(program.router().sendAction("newChequeTemplate:", {}, program.main->window()));
            break;
        case Session::PrintPanel:
            presenter.expectPrintPanel(QString(), workInSecondWindow);
            ASSERT_TRUE(program.router().sendAction(cmd::PrintDocument, {}, program.main->window()));
            // The print panel is waited for, whereas the alert and the sheet must have been
            // answered by the time their action returns.
            ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
            break;
        case Session::Import:
            beginImport(program);
            workInSecondWindow();
            endImport();
            // An ASSERT in beginImport or endImport ends that helper alone, so the test has to
            // stop itself here.
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(runEventLoopUntil([&] { return registerSettled(pane); }));
            // The rent payments stay deleted in this case, so the balances are checked without
            // them.
            expectRegisterShowsBooks(pane, *checking);
            break;
        }
        EXPECT_EQ(presenter.pendingCount(), 0);
        if (HasFatalFailure())
            return;
        test::expectBookInvariants(*program.document);
    }
}
