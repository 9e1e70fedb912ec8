// A tip that shows while the user types a row: the keyboard stays in the row.
#include "app/InfoWindows.h"
#include "app/support/ProgramWithBook.h"
#include "document/UnmatchedUnitsNotice.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "platform/core/Clock.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "support/EventLoop.h"
#include "support/FocusKeys.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::pressAtFocus;
using wf::test::typeAtFocus;

namespace {

// The shared controller may not have loaded its window yet, so that is asked before the window is
// used.
bool tipShows() {
    TipWindowController& tip = TipWindowController::shared();
    return tip.isWindowLoaded() && tip.window()->isVisible();
}

} // namespace

// In batch entry, Return on a payment out of an empty yen account enters it, opens the next row and shows the tip
// that the account did not hold the money; the Escape the user meant for the new row reaches it, and the row goes.
TEST(TipWindowRoad, ATipLeavesTheKeyboardInTheRowBeingTyped) {
    // Today is fixed at 10 March 2026, so the payment typed for 03/05/26 lies five days back.
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    // This setting and the suppression of the tip outlive the program object, so both are removed
    // again at the end for the tests that follow.
    UserDefaults::standard().setBool(true, QStringLiteral("BatchEntryModeEnabled"));
    const QString suppressed =
        QStringLiteral("TipWindowController Suppress %1").arg(UnmatchedUnitsNotice::TipIdentifier);
    // A suppression left behind would keep the tip away, and a tip still open would satisfy the
    // wait below too early.
    UserDefaults::standard().removeObject(suppressed);
    TipWindowController::shared().close();

    test::ProgramWithBook program;
    ASSERT_TRUE(program.open([](test::RegisterBooks& books) {
        Currency* yen = books.currency(QStringLiteral("Japanese yen"), QStringLiteral("JPY"), 0.0067);
        yen->setDecimalPlaces(0);
        books.account(QStringLiteral("Yen"), fourCC("Bank"))->setCurrency(yen);
    }));
    auto* yen =
        dynamic_cast<LedgerAccount*>(program.document->fetchObjectWithValue(QString("Yen"), "name", "LedgerAccount"));
    ASSERT_TRUE(yen);
    OutlineViewAdditions::setSelectedItems(program.main->browserOutlineView(),
                                           {program.main->sourceList().itemForObject(yen)->pointer()});
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(program.main->viewController());
    LedgerTransactionsPane* pane = registerPane ? registerPane->registerView() : nullptr;
    ASSERT_TRUE(pane && runEventLoopUntil([&] { return pane->isVisible(); }));
    program.main->window()->activateWindow();
    // The keys below go to whatever has the focus, which a widget gets only in an active window.
    ASSERT_TRUE(runEventLoopUntil([&] { return program.main->window()->isActiveWindow(); }));
    pane->outlineView()->setFocus();

    ASSERT_TRUE(program.router().sendAction("addTransaction:", {}, pane->outlineView()));
    // One text for each cell up to the amount: date, payee, account and debit. The empty fourth
    // one just moves past the debit cell, so the last Tab lands in creditAmount.
    for (const char* text : {"03/05/26", "Ramen", "Checking", ""}) {
        ASSERT_TRUE(pane->editor()) << text;
        pane->editor()->selectAll();
        typeAtFocus(QString::fromLatin1(text));
        pressAtFocus(Qt::Key_Tab);
    }
    ASSERT_EQ(pane->editedColumn(), QStringLiteral("creditAmount"));
    typeAtFocus(QStringLiteral("5000"));
    pressAtFocus(Qt::Key_Return);
    ASSERT_TRUE(runEventLoopUntil([] { return tipShows(); }));
    ASSERT_EQ(yen->transactions().size(), 2) << "the payment and the next row";
    // The tip is visible by now, yet the register's window must still be the active one.
    EXPECT_EQ(QApplication::activeWindow(), program.main->window());
    ASSERT_TRUE(pane->editor());
    EXPECT_TRUE(pane->editor()->hasFocus());

    // Sent to the focus and not to the editor directly: had the tip taken the keyboard, the row
    // would stay and the count would remain 2.
    pressAtFocus(Qt::Key_Escape);
    EXPECT_TRUE(runEventLoopUntil([&] { return yen->transactions().size() == 1; })) << "the empty new row goes";
    TipWindowController::shared().close();

    // Announced before closing, because the edited document puts its question during the close
    // call.
    presenter.expectAlert("Do you want to save", Alert::ThirdButton);
    program.application->documents().closeDocument(program.document, {});
    UserDefaults::standard().removeObject(suppressed);
    UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled"));
}
