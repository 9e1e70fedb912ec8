// Money paid out of a foreign-currency account before the account held it, typed in its register as a user types
// it: the program says so once, in its tip window.
#include "app/InfoWindows.h"
#include "app/support/ProgramWithBook.h"
#include "document/UnmatchedUnitsNotice.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Sends one key press per character, with the character as the event's text, so the editor handles
// it as typed input.
void typeInto(QLineEdit* editor, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
}

void press(QLineEdit* editor, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(editor, &event);
}

// The tip window's text while it shows; empty when it does not.
QString shownTip() {
    TipWindowController& tip = TipWindowController::shared();
    // Whether the window is loaded is asked first, since its labels can be looked up only in a
    // window that exists.
    if (!tip.isWindowLoaded() || !tip.window()->isVisible())
        return {};
    auto* title = tip.window()->findChild<QLabel*>(QStringLiteral("titleOutlet"));
    auto* description = tip.window()->findChild<QLabel*>(QStringLiteral("descriptionOutlet"));
    return title->text() + QLatin1Char('\n') + description->text();
}

// The pane is null until showYen() has succeeded, and typeWithdrawal() relies on it.
struct YenProgram : test::ProgramWithBook {
    LedgerTransactionsPane* pane = nullptr;

    bool showYen() {
        auto* yen = document->fetchObjectWithValue(QString("Yen"), "name", "LedgerAccount");
        OutlineItem* source = yen ? main->sourceList().itemForObject(yen) : nullptr;
        if (!source)
            return false;
        // The register comes up through the selection in the source list, so the view controller
        // is read only after that.
        OutlineViewAdditions::setSelectedItems(main->browserOutlineView(), {source->pointer()});
        auto* registerPane = dynamic_cast<RegisterLibraryPane*>(main->viewController());
        pane = registerPane ? registerPane->registerView() : nullptr;
        return pane && runEventLoopUntil([&] { return pane->isVisible(); });
    }
    // A withdrawal typed into a new row, cell by cell.
    void typeWithdrawal(const QString& date, const QString& payee, const QString& amount) {
        // A failed ASSERT here leaves only this helper and not the calling test, which then stops
        // at its own wait for the tip.
        ASSERT_TRUE(router().sendAction("addTransaction:", {}, pane->outlineView()));
        // The cells in the order in which Tab reaches them. The edited column is checked before
        // each text, so a changed tab order fails there instead of putting text into the wrong
        // cell.
        for (const auto& [column, text] : {std::pair{"date", date},
                                           {"name", payee},
                                           {"transferAccount", QStringLiteral("Checking")},
                                           {"debitAmount", QString()},
                                           {"creditAmount", amount}}) {
            ASSERT_TRUE(pane->editor()) << column;
            ASSERT_EQ(pane->editedColumn(), QString::fromLatin1(column));
            // The debit cell has no text and is passed with Tab alone, which makes the row a pure
            // withdrawal.
            if (!text.isEmpty()) {
                pane->editor()->selectAll();
                typeInto(pane->editor(), text);
            }
            // There is no Tab after the amount: the row is committed by ending the editing, so the
            // focus does not travel on.
            if (QLatin1String(column) != QLatin1String("creditAmount"))
                press(pane->editor(), Qt::Key_Tab);
        }
        pane->endEditing(true);
    }
};

} // namespace

TEST(UnmatchedUnitsRoad, APaymentFromAnEmptyYenAccountIsToldOnce) {
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    // With batch entry on, Return would go on to a next row; here it is off, so that each
    // withdrawal stands alone.
    UserDefaults::standard().setBool(false, QStringLiteral("BatchEntryModeEnabled"));
    const QString suppressed =
        QStringLiteral("TipWindowController Suppress %1").arg(UnmatchedUnitsNotice::TipIdentifier);
    // The tip must be neither suppressed nor already open, or the checks below would judge an
    // earlier state.
    UserDefaults::standard().removeObject(suppressed);
    TipWindowController::shared().close();

    YenProgram program;
    ASSERT_TRUE(program.open([](test::RegisterBooks& books) {
        Currency* yen = books.currency(QStringLiteral("Japanese yen"), QStringLiteral("JPY"), 0.0067);
        yen->setDecimalPlaces(0);
        books.account(QStringLiteral("Yen"), fourCC("Bank"))->setCurrency(yen);
    }));
    ASSERT_TRUE(program.showYen());
    // Opening the empty account is no reason for a tip; only the payment may bring it up.
    EXPECT_EQ(shownTip(), QString());

    // Held in an optional so that the capture can begin just before the typing and end with
    // reset() before the test does.
    std::optional<log::Capture> logged(std::in_place);
    program.typeWithdrawal(QStringLiteral("03/05/26"), QStringLiteral("Ramen"), QStringLiteral("5000"));
    ASSERT_TRUE(runEventLoopUntil([] { return !shownTip().isEmpty(); }));
    // The log names the day of the payment.
    EXPECT_TRUE(logged->contains(QStringLiteral("5000 of the units sold on 2026-03-05 have no lot")))
        << logged->lines().join(QLatin1Char('\n')).toStdString();
    logged.reset();
    // Kept before the tip is closed, because shownTip() gives an empty string afterwards.
    const QString told = shownTip();
    EXPECT_TRUE(told.contains(QStringLiteral("\"Yen\""))) << told.toStdString();
    // The tip groups the digits, 5,000, while the log line above has the plain 5000.
    EXPECT_TRUE(told.contains(QStringLiteral("5,000"))) << told.toStdString();
    TipWindowController::shared().close();

    // The same withdrawal changed is matched again, and still lacks its yen: nothing more is said.
    OutlineItem* ramen = program.pane->visibleRows().value(0);
    ASSERT_TRUE(ramen);
    program.pane->editCell(ramen, QStringLiteral("creditAmount"));
    ASSERT_TRUE(program.pane->editor());
    typeInto(program.pane->editor(), QStringLiteral("6000"));
    program.pane->endEditing(true);
    // There is no event to wait for when nothing should happen, so a few turns of the event loop
    // give a late tip the chance to appear.
    test::runTurns(5);
    EXPECT_EQ(shownTip(), QString());

    // Another one is told.
    program.typeWithdrawal(QStringLiteral("03/06/26"), QStringLiteral("Taxi"), QStringLiteral("2000"));
    ASSERT_TRUE(runEventLoopUntil([] { return !shownTip().isEmpty(); }));
    EXPECT_TRUE(shownTip().contains(QStringLiteral("2,000"))) << shownTip().toStdString();
    TipWindowController::shared().close();

    // The question comes during the close call, so its answer has to be scripted first.
    presenter.expectAlert("Do you want to save", Alert::ThirdButton);
    program.application->documents().closeDocument(program.document, {});
    UserDefaults::standard().removeObject(suppressed);
    UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled"));
}
