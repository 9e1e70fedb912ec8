/*
 * Builds a register of 300 rows, sorts it by a heading click so its running balances must be
 * worked out again, and asks for a print before that walk has ended. The fixture supplies the
 * books, the clock and the scripted answers to panels; the test opens the books, drives the pane
 * and reads the PDF back as text. Both passes share one open window, so the second starts from the
 * sort order the first left behind.
 */
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "model/LedgerAccount.h"
#include "platform/core/CommandNames.h"
#include "platform/desktop/PrintOperation.h"
#include "register/support/RegisterBooks.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "register/ui/RegisterPrinting.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "support/SlowMachineClock.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QAbstractButton>
#include <QFile>
#include <QHeaderView>
#include <QPdfDocument>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::SlowMachineClock;

namespace {

// Three hundred withdrawals from Checking, one a day: every row's balance differs from the others'.
QString makeBooks(const QTemporaryDir& dir) {
    test::RegisterBooks books;
    // Amounts grow by one a day, so the sums run 1, 3, 6 and so on up to 45150 in size and no two
    // rows share a figure. The last entry falls on 27 October 2026, before the fixture's clock.
    for (int day = 0; day < 300; ++day)
        books.entry(books.checking, books.groceries, -(day + 1), QDate(2026, 1, 1).addDays(day),
                    QStringLiteral("Shop %1").arg(day));
    const QString path = dir.filePath("Books.ledger");
    Error error;
    // ADD_FAILURE records the error and goes on, since the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    if (!books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// A click on a column's heading, as the mouse gives it.
void clickHeading(QHeaderView* header, int logical) {
    // The middle of the section keeps clear of its edges, where a press would start a resize. The
    // viewport position already allows for horizontal scrolling.
    const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                    header->viewport()->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The header reports a click on release, so both events are needed. On release no button
        // is held any longer, hence NoButton. sendEvent delivers at once, which lets the test
        // check for the walk straight after the click.
        QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &event);
    }
}

// Gives an empty string if the file does not load. Each page adds a newline even when it holds no
// text, so the caller strips whitespace before testing for emptiness.
QString pdfText(const QString& path) {
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return {};
    QString text;
    for (int page = 0; page < pdf.pageCount(); ++page)
        text += pdf.getAllText(page).text() + QLatin1Char('\n');
    return text;
}

} // namespace

class RegisterPrintRoad : public test::RoadTest {
protected:
    RegisterPrintRoad() : RoadTest(QDateTime(QDate(2026, 12, 1), QTime(9, 0)), makeBooks) {}
};

// Sorted by Balance on a slow machine, Print while the balances are still being worked out: the print waits
// behind its panel for the whole balances and prints every row's figure. Sorted by date again, Cancel in that
// panel prints nothing, and the balances still come whole.
TEST_F(RegisterPrintRoad, APrintWaitsForTheWholeBalances) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    auto* checking = dynamic_cast<LedgerAccount*>(
        program.document->fetchObjectWithValue(QString("Checking"), "name", "LedgerAccount"));
    ASSERT_TRUE(checking);
    window->loadAccounts({checking});
    RegisterLibraryPane* registerPane = nullptr;
    // The cast gives null until the window shows a register, so the pane is fetched afresh on each
    // try.
    ASSERT_TRUE(runEventLoopUntil([&] {
        registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        return registerPane && registerPane->registerView()->visibleRows().size() == 300;
    }));
    LedgerTransactionsPane* pane = registerPane->registerView();
    const OutlineController& tree = *pane->controller().outlineController();
    const auto walking = [&] { return tree.isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey); };
    // The first walk has to be over, or the later check that one is running would not show that
    // the click started it.
    ASSERT_TRUE(runEventLoopUntil([&] { return !walking(); }));

    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "printed");
        // Declared inside the loop, so each pass gets its own slow clock, and the scope using it
        // ends before the clock does.
        SlowMachineClock slow(clock.currentDateTime());
        ScopedClock slowly(slow);
        // A sort by another column walks the balances again.
        clickHeading(pane->outlineView()->header(),
                     pane->model()->columnForIdentifier(cancelled ? QStringLiteral("date")
                                                                  : LedgerTransactionsViewController::BalanceKey));
        ASSERT_TRUE(walking());
        const QString pdfPath = dir.filePath(cancelled ? "cancelled.pdf" : "printed.pdf");
        // The answer is queued before the action asks for it. The cancelled pass queues none, as
        // its print must never get as far as the print panel.
        if (!cancelled)
            presenter.expectPrintPanel(pdfPath);
        ASSERT_TRUE(program.router.sendAction(cmd::PrintDocument, {}, pane->outlineView()));
        QProgressDialog* panel = pane->printing().printWaitPanel();
        ASSERT_TRUE(panel && panel->isVisible());
        EXPECT_FALSE(QFile::exists(pdfPath));
        if (cancelled)
            panel->findChild<QAbstractButton*>()->click();
        // Both conditions matter: after Cancel the panel may go first, and the walk must still
        // reach its end. The long limit allows for the slow clock.
        ASSERT_TRUE(runEventLoopUntil([&] { return !walking() && !pane->printing().printWaitPanel(); },
                                      std::chrono::seconds(120)));
        // A few more turns let a print still queued show itself before the file is looked for.
        test::runTurns(3);
        EXPECT_EQ(presenter.pendingCount(), 0);
        EXPECT_EQ(QFile::exists(pdfPath), !cancelled);
        if (cancelled)
            continue;
        // Every row's figure, as the rows show it once the walk has ended.
        const QString printed = pdfText(pdfPath).remove(QRegularExpression("\\s"));
        ASSERT_FALSE(printed.isEmpty());
        int missing = 0;
        QString firstMissing;
        for (OutlineItem* row : pane->visibleRows()) {
            // Whitespace is stripped from the figure as it was from the page text, so spacing
            // added by text extraction cannot hide a match.
            QString figure = pane->cellText(row, LedgerTransactionsViewController::BalanceKey);
            ASSERT_FALSE(figure.isEmpty());
            if (!printed.contains(figure.remove(QRegularExpression("\\s")))) {
                // Misses are counted rather than reported one by one, so a failure gives one
                // message with a sample figure.
                ++missing;
                if (firstMissing.isEmpty())
                    firstMissing = figure;
            }
        }
        EXPECT_EQ(missing, 0) << "first missing: " << firstMissing.toStdString();
    }
}
