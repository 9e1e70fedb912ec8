/*
 * Drives the register pane of a ledger through its window, controllers and event loop, and checks
 * both what is shown and what ends up in the books and stored settings. Apart from the image test,
 * a test fills its books, opens a window, acts by menu action, key, mouse or a change in the
 * books, and reads back rows, captions or column widths. Balances are walked and columns widened
 * over later turns of the event loop, so the tests wait for a condition before they compare, and
 * often run a few turns more to see that the result stays. A direct change to the books must be
 * followed by processPendingChanges() before the pane is expected to follow it. The stored
 * defaults, the double-click interval and the time zone reach beyond one window, so the order in
 * which they are set matters.
 */
#include "../support/RegisterWindow.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentMenuController.h"
#include "foundation/CalendarDateFormatter.h"
#include "model/CalendarDateInterval.h"
#include "model/CalendarDateRange.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "platform/core/Clock.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterImages.h"
#include "register/ui/RegisterSplitWindow.h"
#include "support/EventLoop.h"
#include "support/HeaderDrag.h"
#include "support/LocalTime.h"
#include "uikit/ui/GroupedMenu.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace wf;

namespace {

// A fixed day, so the results do not depend on when the tests run. Of the entries Window makes for
// 1, 15 and 25 March, one lies before it and two after.
const QDate Today(2026, 3, 10);

// Three entries are made before open(), so the first listing already holds them. The amounts are
// -10, -150 and -250, and the rows stand in date order, which the tests that index visibleRows()
// count on.
struct Window : test::RegisterWindow {
    Window() : RegisterWindow(QDateTime(Today, QTime(9, 0))) {
        for (int day : {1, 15, 25})
            books.entry(books.checking, books.groceries, -10 * day, QDate(2026, 3, day));
        open();
    }
    // Reads the date cells as the pane shows them, top to bottom. The tests use the number of
    // rows, which tells how many entries a date range lets through.
    QStringList dates() {
        QStringList out;
        for (OutlineItem* item : pane->visibleRows())
            out << pane->cellText(item, "date");
        return out;
    }
};

// Posted rather than sent: the key waits in the queue until somebody handles events, so its
// arrival shows whose events were handled during a run. The queue takes ownership of the event,
// hence the new.
void postKey(QWidget* to) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
}

// Holds each alert's and sheet's answer until the test gives it.
class HeldAnswers : public SheetPresenter {
public:
    // Oldest question first. A test takes a completion out of the list before calling it, so the
    // size counts the questions still open.
    QList<Completion> pending;
    // The three run calls have to return an answer on the spot and cannot be held back: an alert
    // gets its first button, a file panel an empty answer.
    int runAlert(const Alert&) override { return Alert::FirstButton; }
    FilePanelAnswer runSavePanel(const FilePanelRequest&, QWidget*) override { return {}; }
    FilePanelAnswer runOpenPanel(const FilePanelRequest&, QWidget*) override { return {}; }
    // Printing and page layout are declined at once, inside the call; the layout is handed back
    // unchanged.
    void beginPrintPanel(QPrinter*, QWidget*, std::function<void(bool)> completion) override { completion(false); }
    void beginPageLayout(const QPageLayout& layout, QWidget*,
                         std::function<void(bool, const QPageLayout&)> completion) override {
        completion(false, layout);
    }

protected:
    // Nothing is put on screen. The completion is moved into the list and outlives the call, so it
    // can be run even after the pane that asked has been deleted.
    void presentAlert(const Alert&, QWidget*, Completion completion) override { pending << std::move(completion); }
    void presentSheet(QDialog*, QWidget*, Completion completion) override { pending << std::move(completion); }
};

} // namespace

TEST(LedgerTransactionsPane, ProgressRunHoldsTheWindowModalAndStopsWhenTheWindowCloses) {
    Window w;
    // A child of the window under test, which owns and deletes it; the other line edit is a window
    // of its own. The two receive the same key, and the modal run must let just the first one have
    // it.
    auto* inWindow = new QLineEdit(&w.window);
    QLineEdit elsewhere;
    elsewhere.show();
    bool modalInside = false;
    // Counts the end reports of both runs below: the first brings it to 1, and the second, which
    // is broken off, must leave it there.
    int ended = 0;
    // Each item takes 0.4 s, so the window's events are handled after each one.
    const bool done = w.pane->controller().progress().performSelector(
        [&](const QVariant& item, const QVariant&) {
            modalInside = ModalDepth::isModal();
            // The keys are posted with item 0 alone, so the field ends up with exactly one "x".
            // Item 1 leaves the run still going when they are handled.
            if (item.toInt() == 0) {
                postKey(inWindow);
                postKey(&elsewhere);
            }
            // Moves the test's clock without waiting, so the run sees the time it needs before it
            // handles events.
            w.clock.advance(0.4);
        },
        QVariantList{0, 1}, false, {}, [&](const QVariantList&, int) { ++ended; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(modalInside);
    EXPECT_FALSE(ModalDepth::isModal());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(inWindow->text(), QStringLiteral("x")) << "the window's own events are handled";
    EXPECT_EQ(elsewhere.text(), QString()) << "other windows take no input meanwhile";

    // The pane goes away while the window's events are handled: the run ends there, without its end report.
    int performed = 0;
    const bool finished = w.pane->controller().progress().performSelector(
        [&](const QVariant&, const QVariant&) {
            // The timer fires when the run next handles events, not inside this callback, so the
            // pane is deleted between items 0 and 1. Of the three items one is performed.
            if (++performed == 1)
                QTimer::singleShot(0, [&] { delete w.pane.data(); });
            w.clock.advance(0.4);
        },
        QVariantList{0, 1, 2}, false, {}, [&](const QVariantList&, int) { ++ended; });
    EXPECT_FALSE(finished);
    // The window's pointer to the pane goes null with the pane's deletion, so this tells that the
    // timer really fired.
    EXPECT_FALSE(w.pane);
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(ModalDepth::isModal());
}

TEST(LedgerTransactionsPane, AQuestionAnsweredAfterThePaneIsGoneReachesNothing) {
    Window w;
    HeldAnswers held;
    // Declared after held and therefore destroyed before it: the presenter must outlive the scope
    // that refers to it.
    const ScopedSheetPresenter scoped(held);
    int answered = 0;
    const Alert question{QStringLiteral("Question"), {}, {QStringLiteral("OK"), QStringLiteral("Cancel")}};
    // The callback touches nothing but a local of the test. A call that came after the pane is
    // gone would thus show up as a wrong count.
    w.pane->controller().openSheet(question, [&](int) { ++answered; });
    ASSERT_EQ(held.pending.size(), 1);
    EXPECT_TRUE(w.pane->controller().editing().isSheetOpen());
    // Takes the completion out before running it, which leaves the list empty for the second
    // question below.
    held.pending.takeFirst()(SheetPresenter::FirstButton);
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(w.pane->controller().editing().isSheetOpen());

    // The window stays; the pane and its register go while the question is open.
    w.pane->controller().openSheet(question, [&](int) { ++answered; });
    ASSERT_EQ(held.pending.size(), 1);
    // The held completion is now the one thing left of the question. Running it must neither reach
    // the deleted pane nor call the callback, so answered stays at 1.
    delete w.pane.data();
    held.pending.takeFirst()(SheetPresenter::FirstButton);
    EXPECT_EQ(answered, 1);
}

TEST(LedgerTransactionsPane, AnEndedEditRecordsItsColumnAndTheRowNowAtItsPlace) {
    Window w;
    // The items are kept by pointer, so the order after the edit can be compared with this one: 1,
    // 15 and 25 March.
    const QList<OutlineItem*> before = w.pane->visibleRows();
    ASSERT_EQ(before.size(), 3);
    // The first row's new date sorts it between the other two: its place now shows the 15 March row.
    w.pane->editCell(before[0], "date");
    ASSERT_TRUE(w.pane->editor());
    // The text is written by the short system formatter instead of being spelled out, so the test
    // does not depend on the date format in force. Noon keeps the day clear of midnight.
    w.pane->editor()->setText(CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(
        QDateTime(QDate(2026, 3, 20), QTime(12, 0))));
    // NoMovement ends the edit without opening another cell, which would replace the record
    // checked below.
    w.pane->cellEditor().finishEditing(RegisterNavigation::NoMovement);
    // The dates are now 15, 20 and 25 March, so the edited item moves from place 0 to place 1.
    // Place 0, where the edit was, holds before[1], and that is the item recorded as last edited.
    EXPECT_EQ(w.pane->visibleRows(), (QList<OutlineItem*>{before[1], before[0], before[2]}));
    EXPECT_EQ(w.pane->cellEditor().lastEditedItem(), before[1]);
    EXPECT_EQ(w.pane->cellEditor().lastEditedIdentifier(), QStringLiteral("date"));
}

// A day typed in a date cell is that day in every zone, also one whose midnight the zone skips when its summer
// time begins: typed and committed with Return, the entry moves to it, never to today.
TEST(LedgerTransactionsPane, ADayTypedInADateCellIsThatDayInEveryZone) {
    // The text is what the user types, with the month's name or as month/day/year with two digits
    // for the year: "11/04/18" is 4 November 2018.
    struct Case {
        const char* zone;
        const char* typed;
        QDate day;
    };
    // Paris is the ordinary case among them: its clocks go forward at two in the morning, so its
    // midnight exists.
    const Case cases[] = {
        {"America/Sao_Paulo", "Nov 4, 2018", QDate(2018, 11, 4)},
        {"America/Sao_Paulo", "11/04/18", QDate(2018, 11, 4)},
        {"America/Havana", "Mar 10, 2019", QDate(2019, 3, 10)},
        {"Asia/Beirut", "Mar 31, 2019", QDate(2019, 3, 31)},
        {"Asia/Tehran", "03/22/18", QDate(2018, 3, 22)},
        {"America/Santiago", "Aug 12, 2018", QDate(2018, 8, 12)},
        {"Europe/Paris", "Mar 25, 2018", QDate(2018, 3, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.typed);
        // Set before the window is made and, being declared first, undone after the window is
        // gone, so the entries, formatters and editor of one case work in a single zone.
        const test::ScopedTimeZone zone(c.zone);
        test::RegisterWindow w(QDateTime(Today, QTime(9, 0)));
        // The entry starts on 1 March 2026 while the clock says 10 March. A typed date that was
        // dropped or replaced by today would thus give a day different from the expected one.
        LedgerTransaction* leg = w.books.entry(w.books.checking, w.books.groceries, -10, QDate(2026, 3, 1));
        w.open();
        ASSERT_EQ(w.pane->visibleRows().size(), 1);
        w.pane->editCell(w.pane->visibleRows()[0], "date");
        QLineEdit* editor = w.pane->editor();
        ASSERT_TRUE(editor);
        // With the old date selected, the first typed character replaces it.
        editor->selectAll();
        // The characters go in one at a time, as from a keyboard, so whatever the editor does
        // during typing takes part. For letters, digits and punctuation the Qt key code equals the
        // upper-case character: "v" gives Qt::Key_V.
        for (const QChar ch : QString::fromLatin1(c.typed)) {
            QKeyEvent key(QEvent::KeyPress, ch == u' ' ? Qt::Key_Space : Qt::Key(ch.toUpper().unicode()),
                          Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &key);
        }
        // Checks that the editor neither completed nor changed the text, so the commit below works
        // on what was typed.
        ASSERT_EQ(editor->text(), QString::fromLatin1(c.typed));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        ASSERT_TRUE(leg->journalEntry());
        EXPECT_EQ(leg->journalEntry()->date().date(), c.day);
        // The cell has to show the year in full, such as 2018, which also tells it apart from the
        // entry's former year 2026.
        EXPECT_TRUE(w.pane->cellText(w.pane->visibleRows()[0], "date").contains(QString::number(c.day.year())));
        // If an editor is still open after Return, it is closed before the window and the time
        // zone are taken down.
        if (w.pane->editor())
            w.pane->endEditing(false);
    }
}

TEST(LedgerTransactionsPane, FocusOnDateRangeByNameFromANamedRangeACustomPeriodAndShowAll) {
    Window w;
    ASSERT_EQ(w.dates().size(), 3);
    // A named range as the menu carries it: by object id in this document's context.
    auto* range = w.books.context->insert<CalendarDateRange>(CalendarDateRange::EntityName);
    // Ten days counted from 10 March: of the entries of 1, 15 and 25 March just one falls inside,
    // hence the single row below.
    range->setCalendarUnit(CalendarDateRange::Day);
    range->setReferenceDate(QDateTime(Today, QTime(9, 0)));
    range->setDuration(10);
    // The pair names the object without pointing at it: its id, then the address of its context as
    // a number, by which the action can tell that the id belongs to this document.
    const QVariant menuItem =
        QVariantList{QVariant::fromValue(range->objectId()), QVariant::fromValue(quintptr(w.books.context))};
    ASSERT_TRUE(w.send("focusOnDateRange:", menuItem));
    EXPECT_EQ(w.dates().size(), 1);
    EXPECT_EQ(w.pane->statusCaption(), QStringLiteral("1 item - ") + range->localizedDescriptionWithDateStyle(4, 0));
    // The focus is stored with the view's settings, so the start date there must be that of the
    // range.
    EXPECT_EQ(w.pane->controller().userDefaultsValueForKey("dateRange.startDate").toDateTime(), range->startDate());

    // The custom range sheet sends a period; an open start takes everything before its end.
    const CalendarDateInterval period(QDateTime(), QDateTime(QDate(2026, 3, 20), QTime(23, 59, 59)));
    ASSERT_TRUE(w.send("focusOnDateRange:", QVariant::fromValue(period)));
    EXPECT_EQ(w.dates().size(), 2);

    // Without an argument the action drops the focus. Both stored dates must then be absent, which
    // an invalid QVariant shows.
    ASSERT_TRUE(w.send("focusOnDateRange:"));
    EXPECT_EQ(w.dates().size(), 3);
    EXPECT_FALSE(w.pane->controller().userDefaultsValueForKey("dateRange.startDate").isValid());
    EXPECT_FALSE(w.pane->controller().userDefaultsValueForKey("dateRange.endDate").isValid());
}

TEST(LedgerTransactionsPane, TransferToAccountFromAMenuItemThatCarriesTheAccountById) {
    Window w;
    // value(0) gives null on an empty list, so an empty register fails at the assertion instead of
    // reading past the end.
    OutlineItem* row = w.pane->visibleRows().value(0);
    ASSERT_TRUE(row);
    // The action works on the selection, so the row has to be selected before it is sent.
    w.pane->setSelectedItems({row->pointer()});
    const QVariant menuItem =
        QVariantList{QVariant::fromValue(w.books.rent->objectId()), QVariant::fromValue(quintptr(w.books.context))};
    ASSERT_TRUE(w.send("transferToAccount:", menuItem));
    EXPECT_EQ(objectAs<LedgerTransaction>(row->object())->transferAccount(), w.books.rent);
}

TEST(LedgerTransactionsPane, MovingAColumnSavesTheLayout) {
    Window w;
    const QStringList before = w.pane->tableColumnIdentifiers();
    // The move below goes from place 0 to place 2, so there must be at least three columns.
    ASSERT_GE(before.size(), 3);
    // QHeaderView::moveSection and QList::move agree on the target place: a, b, c becomes b, c, a
    // in both. The list moved by hand is therefore the expected order of the columns and of the
    // stored setting.
    w.pane->outlineView()->header()->moveSection(0, 2);
    QStringList expected = before;
    expected.move(0, 2);
    EXPECT_EQ(w.pane->tableColumnIdentifiers(), expected);
    EXPECT_EQ(w.pane->controller().userDefaultsValueForKey("VisibleColumns").toStringList(), expected);
}

TEST(LedgerTransactionsPane, AClickOnTheCellImageOpensTheSplitWindowAndNoEditor) {
    Window w;
    OutlineItem* row = w.pane->visibleRows().value(0);
    ASSERT_TRUE(row);
    // Selected beforehand, because a click on a selected cell is what starts an edit. On an
    // unselected row the missing editor would prove nothing.
    w.pane->setSelectedItems({row->pointer()});
    LedgerOutlineView* view = w.pane->outlineView();
    const int column = w.pane->tableColumnIdentifiers().indexOf(QStringLiteral("transferAccount"));
    ASSERT_GE(column, 0);
    // The rectangle is in viewport coordinates, the same that the mouse events sent below use.
    const QRect cell = view->visualRect(view->model()->index(0, column));
    // This role carries the image's name. Without the image in the cell, the click would test an
    // ordinary cell.
    ASSERT_EQ(view->model()->index(0, column).data(Qt::UserRole + 1).toString(),
              QStringLiteral("SplitTransactionIcon"));
    // Seven pixels in from the right edge and halfway down, where the image is drawn.
    const QPoint image(cell.right() - 7, cell.center().y());
    // Sends press and release straight to the viewport. The buttons argument is the state after
    // the event, so the press reports the left button held and the release none.
    auto click = [&](QPoint at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &event);
        }
    };
    // A click on a selected cell edits it after the double-click interval: none here, so it shows at once.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(0);
    click(image);
    // Gives an editor set off by a timer several chances to open, so its absence afterwards means
    // the click did not ask for one.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    EXPECT_TRUE(w.pane->splitWindow()->isShown());
    EXPECT_FALSE(w.pane->editor());
    // Hides the split window again, so that the click beside the image starts from a hidden one.
    ASSERT_TRUE(w.send("toggleSplitTransactionWindowShown:"));
    EXPECT_FALSE(w.pane->splitWindow()->isShown());
    // Beside the image, a click on the selected row's cell opens it as before.
    click(QPoint(cell.left() + 10, cell.center().y()));
    EXPECT_FALSE(w.pane->splitWindow()->isShown());
    EXPECT_TRUE(runEventLoopUntil([&] { return w.pane->editor() != nullptr; }));
    QApplication::setDoubleClickInterval(interval);
}

TEST(LedgerTransactionsPane, CellImagesAreDrawnByName) {
    for (const char* name : {"MiniAlertIcon", "SplitTransactionIcon", "SplitTransactionHilitedIcon"}) {
        SCOPED_TRACE(name);
        // A size of 14 at a pixel ratio of 2 gives an image of 28 by 28 pixels.
        const QImage image = registerImage(QString::fromLatin1(name), 14, 2.0).toImage();
        ASSERT_EQ(image.size(), QSize(28, 28));
        // Counts the pixels more than half opaque. More than 40 of the 784 must be, so a blank or
        // nearly transparent image fails although its size is right.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(painted, 40);
    }
    // An unknown name gives a null image, not an empty one of the size asked for.
    EXPECT_TRUE(registerImage(QStringLiteral("NoSuchIcon"), 14).isNull());
}

TEST(LedgerTransactionsPane, TheClearedBoxIsClickedThroughTheCommitAndTheMenuShowsTheModes) {
    Window w;
    ASSERT_TRUE(w.pane->controller().tableColumnWithIdentifier("cleared"));
    OutlineItem* row = w.pane->visibleRows().value(0);
    ASSERT_TRUE(row);
    auto* leg = objectAs<LedgerTransaction>(row->object());
    const int column = w.pane->model()->columnForIdentifier("cleared");
    ASSERT_GE(column, 0);
    const QModelIndex index = w.pane->model()->indexForItem(row, column);
    EXPECT_TRUE(w.pane->model()->flags(index) & Qt::ItemIsUserCheckable);
    UndoManager* um = w.books.undoManager();
    // Emptied first, so that a step found after the click can come from nothing but the click.
    um->removeAllActions();

    // A click as the view hands it over: one named step.
    ASSERT_TRUE(w.pane->model()->setData(index, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(leg->cleared());
    EXPECT_TRUE(um->canUndo());
    EXPECT_FALSE(um->undoActionName().isEmpty());
    // Clearing it again changes a cleared leg: the warning comes first, and Cancel keeps it cleared.
    w.presenter.expectAlert("Are you sure you want to modify", Alert::SecondButton);
    w.pane->model()->setData(index, Qt::Unchecked, Qt::CheckStateRole);
    // No expected alert is left over, so the warning did appear. The leg staying cleared would not
    // show that by itself.
    EXPECT_EQ(w.presenter.pendingCount(), 0);
    EXPECT_TRUE(leg->cleared());

    // The two mode items carry their setting as a check mark.
    QAction item;
    ActionSender sender;
    sender.action = &item;
    for (bool on : {true, false}) {
        UserDefaults::standard().setBool(on, "BatchEntryModeEnabled");
        EXPECT_TRUE(w.pane->validateAction("toggleBatchEntryMode:", sender));
        EXPECT_EQ(item.isChecked(), on);
    }
}

// Whatever width the Date column has, the style it picks shows the widest date of that style whole in the view's
// font: every month, every weekday; and the column is never narrower than a medium-style date.
TEST(LedgerTransactionsPane, EveryDateStyleFitsItsWidestDateInTheViewsFont) {
    Window w;
    LedgerTransactionsViewController& c = w.pane->controller();
    const QFontMetrics metrics(w.pane->outlineView()->font());
    // Indexed by style number, 1 to 4; slot 0 is not used.
    int widest[5] = {0, 0, 0, 0, 0};
    for (int style = 1; style <= 4; ++style) {
        const CalendarDateFormatter f(LedgerTransactionsViewController::dateFormatForStyle(style), false);
        // Seven days in a row hold each weekday once, and 22 to 28 have two digits and exist in
        // February too. That makes 84 dates for a style.
        for (int month = 1; month <= 12; ++month)
            for (int day = 22; day <= 28; ++day)
                widest[style] = std::max(widest[style], metrics.horizontalAdvance(f.stringForObjectValue(
                                                            QDateTime(QDate(2026, month, day), QTime(12, 0)))));
    }
    // Ties the measure to a known date: style 2 has to be about as wide as a medium date written
    // out, with one pixel allowed for rounding.
    EXPECT_GE(widest[2], metrics.horizontalAdvance(QStringLiteral("28 Sep 2026")) - 1);
    int seen[5] = {0, 0, 0, 0, 0};
    for (int width = 20; width <= 600; width += 2) {
        const int style = c.dateStyleForWidth(width);
        ++seen[style];
        // Style 1 is not held to this, because a style has to be returned even for a width as
        // small as 20 pixels.
        if (style > 1)
            EXPECT_LE(widest[style], width) << "style " << style << " at width " << width;
    }
    // Without this, a function that returned style 1 for every width would pass the loop above.
    for (int style = 1; style <= 4; ++style)
        EXPECT_GT(seen[style], 0) << "style " << style << " is reached";
    const int date = w.pane->model()->columnForIdentifier("date");
    ASSERT_GE(date, 0);
    EXPECT_GE(w.pane->outlineView()->columnWidth(date), widest[2]);
    // The text has the column's width less the view's indentation, and what remains must still be
    // enough for style 2.
    EXPECT_GE(c.dateStyleForWidth(w.pane->outlineView()->columnWidth(date) - w.pane->outlineView()->indentation()), 2);
}

TEST(LedgerTransactionsPane, ColumnsWidenToTheAmountsAndBalancesInSightOnceTheyAreKnown) {
    test::RegisterWindow w(QDateTime(Today, QTime(9, 0)));
    Currency* euro = w.books.currency(QStringLiteral("Euro"), QStringLiteral("EUR"), 0.9);
    LedgerAccount* euros = w.books.account(QStringLiteral("Euro cash"), fourCC("Bank"));
    euros->setCurrency(euro);
    // The amounts grow with the day, from 1,234.56 to 7,407.36 and from 987,654.32 to
    // 5,925,925.92, so the rows need different widths.
    for (int day = 1; day <= 6; ++day) {
        w.books.entry(w.books.checking, w.books.groceries, -1234.56 * day, QDate(2026, 3, day));
        w.books.entry(euros, nullptr, 987654.32 * day, QDate(2026, 3, day));
    }
    // Entries of one leg each, written straight into the books.
    w.plantedFaults = {test::BookInvariant::EntriesBalance, test::BookInvariant::NetWorthIsEquity,
                       test::BookInvariant::NoErrorsFound};
    w.open();
    // Two accounts of two currencies: each amount shows its currency's code, each balance the home currency's.
    w.pane->controller().setAccounts({w.books.checking, euros});
    w.pane->controller().reloadWithTimeout(0.33);
    // The view's measure of the rows in sight, as Qt sizes a column to its contents.
    const QAbstractItemView* view = w.pane->outlineView();
    const QHeaderView* header = w.pane->outlineView()->header();
    // Names the amount columns narrower than their widest cell in sight. An empty list means no
    // figure is cut off; a column that is absent (-1) or hidden is passed over.
    const auto cut = [&] {
        QStringList out;
        for (const char* id : {"debitAmount", "creditAmount", "balance"}) {
            const int column = w.pane->model()->columnForIdentifier(QString::fromLatin1(id));
            if (column >= 0 && !header->isSectionHidden(column) &&
                header->sectionSize(column) < view->sizeHintForColumn(column))
                out << QString::fromLatin1(id);
        }
        return out;
    };
    // The last row's balance shows the home currency's code once it has been worked out. cut()
    // alone could be empty too early, while the balance cells are still blank.
    const auto balanceShown = [&] {
        const QList<OutlineItem*> rows = w.pane->visibleRows();
        return !rows.isEmpty() &&
               w.pane->cellText(rows.last(), "balance").contains(w.books.library->homeCurrency()->currencyCode());
    };
    ASSERT_TRUE(runEventLoopUntil([&] { return balanceShown() && cut().isEmpty(); }))
        << cut().join(QStringLiteral(", ")).toStdString();
    // Sorted again, the rows in sight are measured again.
    w.pane->controller().columnLayout().sortByColumn(QStringLiteral("debitAmount"));
    EXPECT_TRUE(runEventLoopUntil([&] { return cut().isEmpty(); })) << cut().join(QStringLiteral(", ")).toStdString();
}

namespace {

// The widths of a column each time the rows were painted.
class PaintedWidths : public QObject {
public:
    PaintedWidths(QHeaderView* header, int section) : m_header(header), m_section(section) {}
    // In the order of the paint events, so the last one is the width at the latest painting.
    QList<int> widths;

protected:
    // A filter sees the event before the viewport does, so this is the width the rows are about to
    // be painted at. Returning false lets the painting go on.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            widths << m_header->sectionSize(m_section);
        return false;
    }

private:
    // Borrowed, not owned: the header must live as long as events reach the filter.
    QHeaderView* m_header;
    int m_section;
};

} // namespace

TEST(LedgerTransactionsPane, RowsArePaintedAgainWhenTheColumnsWidenToTheirFigures) {
    Window w;
    LedgerOutlineView* view = w.pane->outlineView();
    const int balance = w.pane->model()->columnForIdentifier(QStringLiteral("balance"));
    ASSERT_GE(balance, 0);
    // The first balance walk has to be over before the width is taken, or its own widening could
    // pass for the one tested below.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return !w.pane->controller().outlineController()->isRunningBalanceWalking("balance"); }));
    test::runTurns(3);
    const int before = view->header()->sectionSize(balance);
    PaintedWidths painted(view->header(), balance);
    // Rows are painted on the viewport, so the filter goes there. It is installed after the view
    // has settled, so the widths recorded belong to the change below.
    view->viewport()->installEventFilter(&painted);
    // A figure wider than the column comes with the balances: the column widens to it, and the rows follow.
    auto* leg = objectAs<LedgerTransaction>(w.pane->visibleRows().first()->object());
    // One leg of an entry changed straight in the books, the other left as it was.
    w.plantedFaults = {test::BookInvariant::EntriesBalance, test::BookInvariant::NetWorthIsEquity,
                       test::BookInvariant::NoErrorsFound};
    leg->setAmount(123456789.5);
    w.books.context->processPendingChanges();
    ASSERT_TRUE(runEventLoopUntil([&] { return view->header()->sectionSize(balance) > before; }));
    // The widening and the painting it asks for need not come in the same turn, so a few more
    // turns let the last painting happen.
    test::runTurns(5);
    // last() must not be called on an empty list, so having no painting at all stops the test
    // here.
    ASSERT_FALSE(painted.widths.isEmpty());
    EXPECT_EQ(painted.widths.last(), view->header()->sectionSize(balance))
        << "the rows were last painted at the old width";
    view->viewport()->removeEventFilter(&painted);
}

TEST(LedgerTransactionsPane, TheTransferToAccountMenuDisablesTheShownAccountItemByItem) {
    Window w;
    // The register has to be the active window with the focus in its rows, so that the menu's
    // actions are routed to it.
    w.window.activateWindow();
    QApplication::setActiveWindow(&w.window);
    OutlineItem* row = w.pane->visibleRows().value(0);
    ASSERT_TRUE(row);
    w.pane->setSelectedItems({row->pointer()});
    w.pane->outlineView()->setFocus();
    // The Account menu as the program has it: the accounts in a grouped submenu, filled from the document.
    QMenu account(QStringLiteral("Account"));
    auto* transfer = new GroupedMenu(QStringLiteral("Transfer To Account"), &account);
    account.addMenu(transfer);
    DocumentController documents;
    // Just the transfer submenu is connected; the other outlet is left null.
    DocumentMenuController menus(documents, w.router, DocumentMenuOutlets{nullptr, transfer});
    menus.updateMenus(w.books.document.get());
    w.router.watchMenu(&account);
    // Looks the item up by title on each call and keeps no pointer, so a refilled menu does no
    // harm. Null if there is no such title.
    auto item = [&](const QString& title) -> QAction* {
        for (QAction* action : transfer->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    ASSERT_TRUE(item("Checking") && item("Savings"));
    // The menus are not popped up; their signals are given by hand in the order of a real opening,
    // outer menu first, and of a real closing, inner menu first. Validation runs on them.
    emit account.aboutToShow();
    emit transfer->aboutToShow();
    EXPECT_FALSE(item("Checking")->isEnabled()) << "the register's own account";
    EXPECT_TRUE(item("Savings")->isEnabled());
    emit transfer->aboutToHide();
    emit account.aboutToHide();
    // Chosen anyway (by a shortcut), it does nothing: no step is left.
    w.books.undoManager()->removeAllActions();
    item("Checking")->trigger();
    EXPECT_FALSE(w.books.undoManager()->canUndo());
    item("Savings")->trigger();
    // The valid choice goes through the same path, so the missing undo step for Checking does not
    // come from a menu that reaches nothing.
    EXPECT_EQ(objectAs<LedgerTransaction>(row->object())->transferAccount(), w.books.savings);
}

TEST(LedgerTransactionsPane, TheRowsScrollSidewaysOnlyWhenTheirColumnsCannotFit) {
    struct Case {
        QSize size;
        bool scrolls;
    };
    // The same rows in a wide and in a small window: the columns have room in the first and not in
    // the second.
    for (const Case& c : {Case{{1440, 900}, false}, Case{{420, 300}, true}}) {
        SCOPED_TRACE(c.size.width());
        test::RegisterWindow w(QDateTime(Today, QTime(9, 0)));
        // Rows enough for the vertical scroller, with figures wide enough to widen their columns.
        for (int day = 1; day <= 28; ++day)
            for (int n = 0; n < 3; ++n)
                w.books.entry(w.books.checking, w.books.groceries, -123456.78 * (n + 1), QDate(2026, 2, day));
        // Stored before open(), so the view is built with it. The horizontal scroller then hides
        // when it is not needed, and its visibility says whether the columns fit.
        UserDefaults::standard().setObject(true,
                                           QStringLiteral("LedgerTransactionsView Bank AutohidesHorizontalScroller"));
        w.open(c.size);
        LedgerOutlineView* view = w.pane->outlineView();
        const QHeaderView* header = view->header();
        // The view's measure of the rows in sight, as Qt sizes a column to its contents.
        const QAbstractItemView* rows = view;
        // Like the measure of the amounts above, but over the whole header, hidden columns apart.
        // Names the columns whose cells in sight are cut off.
        const auto cut = [&] {
            QStringList out;
            for (int column = 0; column < header->count(); ++column)
                if (!header->isSectionHidden(column) && header->sectionSize(column) < rows->sizeHintForColumn(column))
                    out << w.pane->model()->columns()[column].identifier;
            return out;
        };
        // Three things have to come together: the balances are done, the vertical scroller has
        // taken its strip of the viewport, and no column is cut. A comparison before that would
        // use widths still on the move.
        ASSERT_TRUE(runEventLoopUntil([&] {
            return !w.pane->controller().outlineController()->isRunningBalanceWalking("balance") &&
                   view->verticalScrollBar()->isVisible() && cut().isEmpty();
        })) << cut().join(QStringLiteral(", ")).toStdString();
        test::runTurns(5);
        EXPECT_EQ(view->horizontalScrollBar()->isVisible(), c.scrolls)
            << "columns " << header->length() << " in a viewport of " << view->viewport()->width();
        // Checks the same outcome by the widths themselves, so a scroller shown or hidden against
        // what the columns need fails as well.
        EXPECT_EQ(header->length() > view->viewport()->width(), c.scrolls);
        EXPECT_TRUE(cut().isEmpty()) << cut().join(QStringLiteral(", ")).toStdString();
    }
}

TEST(LedgerTransactionsPane, ColumnsFittedBeforeTheRowsFillTheViewStillFitOnceTheVerticalScrollerComes) {
    test::RegisterWindow w(QDateTime(Today, QTime(9, 0)));
    // A single row, so the view starts without a vertical scroller and the columns are fitted to
    // the full width.
    w.books.entry(w.books.checking, w.books.groceries, -10, QDate(2026, 2, 1));
    UserDefaults::standard().setObject(true, QStringLiteral("LedgerTransactionsView Bank AutohidesHorizontalScroller"));
    w.open({1000, 400});
    LedgerOutlineView* view = w.pane->outlineView();
    QHeaderView* header = view->header();
    ASSERT_TRUE(runEventLoopUntil([&] { return view->isVisible() && !view->verticalScrollBar()->isVisible(); }));
    // The stored layout has the name column as wide as the view leaves it; the register is left and come back to.
    const int name = w.pane->model()->columnForIdentifier(QStringLiteral("name"));
    // The space left to the right of the last column. Say the viewport is 980 wide and the columns
    // take 700: room is 280, and a name column of 200 is stored as 480, which fills the view
    // exactly.
    const int room = view->viewport()->width() - header->length();
    QVariantMap stored;
    for (const auto& [id, width] : w.pane->controller().columnWidths().asKeyValueRange())
        stored.insert(id, width);
    stored.insert(QStringLiteral("name"), header->sectionSize(name) + room);
    w.pane->controller().setUserDefaultsValue(stored, QStringLiteral("ColumnWidths"));
    // Reading the settings again and then reloading brings in the stored widths, as coming back to
    // the register would.
    w.pane->controller().reloadUserDefaults();
    w.pane->controller().reloadWithTimeout(86400);
    ASSERT_LE(header->length(), view->viewport()->width());
    const int nameWidth = header->sectionSize(name);
    // A figure wider than its column comes: the name gives it room. Then rows enough for the vertical scroller.
    w.books.entry(w.books.checking, w.books.groceries, 987654321.5, QDate(2026, 2, 2));
    w.books.context->processPendingChanges();
    // There is no free space left, so the wider figure column can get its room just from the name
    // column.
    ASSERT_TRUE(runEventLoopUntil([&] { return header->sectionSize(name) < nameWidth; }));
    ASSERT_FALSE(view->verticalScrollBar()->isVisible());
    // 26 days of two entries make 52 rows more, too many for the window's height. The vertical
    // scroller that comes narrows the viewport.
    for (int day = 3; day <= 28; ++day)
        for (int n = 0; n < 2; ++n)
            w.books.entry(w.books.checking, w.books.groceries, -10, QDate(2026, 2, day));
    w.books.context->processPendingChanges();
    ASSERT_TRUE(runEventLoopUntil([&] {
        return !w.pane->controller().outlineController()->isRunningBalanceWalking("balance") &&
               view->verticalScrollBar()->isVisible();
    }));
    test::runTurns(5);
    // Columns that filled the old viewport have to give up the scroller's width, or the rows would
    // begin to scroll sideways.
    EXPECT_LE(header->length(), view->viewport()->width());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

// A column the user dragged wider keeps that width whenever the others widen to their figures: the others give
// what room they can and the rows scroll sideways. The width is stored, and comes back with the register.
TEST(LedgerTransactionsPane, AColumnTheUserWidenedIsNeverShrunkBackToItsCells) {
    test::RegisterWindow w(QDateTime(Today, QTime(9, 0)));
    w.books.entry(w.books.checking, w.books.groceries, -10, QDate(2026, 2, 1), QStringLiteral("Corner Shop"));
    w.open({1000, 400});
    LedgerOutlineView* view = w.pane->outlineView();
    QHeaderView* header = view->header();
    ASSERT_TRUE(runEventLoopUntil([&] {
        return view->isVisible() && !w.pane->controller().outlineController()->isRunningBalanceWalking("balance");
    }));
    test::runTurns(3);
    // The user drags the name column's edge past the view's right edge.
    const int name = w.pane->model()->columnForIdentifier(QStringLiteral("name"));
    // The free space plus 60: after the drag the columns together are 60 pixels wider than the
    // viewport, so the chosen width cannot be kept without scrolling.
    const int dragged = header->sectionSize(name) + view->viewport()->width() - header->length() + 60;
    test::dragHeaderEdge(header, name, dragged - header->sectionSize(name));
    ASSERT_EQ(header->sectionSize(name), dragged) << "the drag reached the header";
    // Widths are stored as doubles by column identifier, so the expected value is converted to
    // double too.
    EXPECT_EQ(w.pane->controller().userDefaultsValueForKey(QStringLiteral("ColumnWidths")).toMap().value("name"),
              QVariant(double(dragged)));

    const int balance = w.pane->model()->columnForIdentifier(QStringLiteral("balance"));
    // sizeHintForColumn() is public in QAbstractItemView but protected in QTreeView, so it is
    // called through a pointer to the base class.
    const QAbstractItemView* rows = view;
    const auto balanceWhole = [&] { return header->sectionSize(balance) >= rows->sizeHintForColumn(balance); };
    // Run in this order on the same window: the second figure is two digits longer than the first,
    // so the balance column has to widen once more.
    const struct {
        const char* what;
        std::function<void()> change;
    } widenings[] = {
        {"a wider figure comes",
         [&] { w.books.entry(w.books.checking, w.books.groceries, 987654321.5, QDate(2026, 2, 2)); }},
        {"after the register is left and come back to, a wider figure still",
         [&] {
             // Reloaded before the new figure is entered, so the dragged width must have come from
             // the stored settings by then.
             w.pane->controller().reloadUserDefaults();
             w.pane->controller().reloadWithTimeout(86400);
             EXPECT_EQ(header->sectionSize(name), dragged) << "the stored width comes back";
             w.books.entry(w.books.checking, w.books.groceries, 98765432109.5, QDate(2026, 2, 3));
         }},
    };
    for (const auto& c : widenings) {
        SCOPED_TRACE(c.what);
        const int before = header->sectionSize(balance);
        c.change();
        w.books.context->processPendingChanges();
        // Waiting for the balance cells to be whole would not do, since they are so before the
        // change has arrived. The column must also have grown past its former width.
        ASSERT_TRUE(runEventLoopUntil([&] {
            return !w.pane->controller().outlineController()->isRunningBalanceWalking("balance") &&
                   header->sectionSize(balance) > before && balanceWhole();
        }));
        test::runTurns(5);
        EXPECT_EQ(header->sectionSize(name), dragged);
        EXPECT_TRUE(balanceWhole());
        // The name keeps its width and the balance has grown, so the columns have to run past the
        // viewport's edge.
        EXPECT_GT(header->length(), view->viewport()->width()) << "the rows scroll sideways";
    }
}

namespace {

// Checking on 5 Nov focused on Yesterday through the Date Range menu's named range, with a row before the day and
// one on it.
struct FocusedWindow : test::RegisterWindow {
    // With the clock on 5 November, Yesterday is 4 November: Bakery lies before the range, Market
    // and Deli lie in it.
    FocusedWindow() : RegisterWindow(QDateTime(QDate(2026, 11, 5), QTime(9, 0))) {
        books.entry(books.checking, books.groceries, -10, QDate(2026, 11, 1), QStringLiteral("Bakery"));
        books.entry(books.checking, books.groceries, -20, QDate(2026, 11, 4), QStringLiteral("Market"));
        // Deli is given the time 18:00 on the same day, which fixes its place after Market and
        // with it the running balances expected below.
        books.entry(books.checking, books.groceries, -1, QDate(2026, 11, 4), QStringLiteral("Deli"))
            ->journalEntry()
            ->setDate(QDateTime(QDate(2026, 11, 4), QTime(18, 0)));
        open({1200, 300}, 86400);
        CalendarDateRange* yesterday = nullptr;
        for (CalendarDateRange* range : books.library->dateRanges())
            if (range->title() == QLatin1String("Yesterday"))
                yesterday = range;
        // A constructor cannot use the ASSERT macros, which return from the function. The failure
        // is noted here, and the check that follows avoids the null pointer.
        EXPECT_TRUE(yesterday);
        if (yesterday)
            send("focusOnDateRange:", QVariantList{QVariant::fromValue(yesterday->objectId()),
                                                   QVariant::fromValue(quintptr(books.context))});
    }
    // False if the balances are not done before the wait runs out. The controller is asked for its
    // outline anew on each pass.
    bool settled() {
        return runEventLoopUntil([&] {
            const OutlineController& tree = *pane->controller().outlineController();
            return !tree.isRunningBalanceWalking(QStringLiteral("balance"));
        });
    }
    // Types into the open editor, then leaves it by the given key; 0 ends the edit without a key.
    // An empty text presses no character and leaves the cell's content as it is.
    void type(const QString& text, int key) {
        QLineEdit* editor = pane->editor();
        ASSERT_TRUE(editor);
        editor->selectAll();
        for (const QChar ch : text) {
            // The key code is 0: the event's text alone carries the character to the line edit.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &press);
        }
        if (key) {
            QKeyEvent move(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(editor, &move);
        } else {
            pane->endEditing(true); // the focus goes elsewhere: no next row in batch entry
        }
    }
    // The rows shown, each as its name and balance; then the Balance caption.
    std::string shown() {
        // Waits for the balance walk first, or the cells could still show figures from before the
        // last step.
        EXPECT_TRUE(settled());
        QStringList out;
        for (OutlineItem* row : pane->visibleRows())
            out << pane->cellText(row, "name") + QStringLiteral(" ") + pane->cellText(row, "balance");
        out << pane->balanceCaption(0);
        return out.join(QStringLiteral(" | ")).toStdString();
    }
};

} // namespace

// A register focused on a range lists only the rows dated in it, whichever step brings, moves or changes them, and
// its balances start from everything before the range.
TEST(LedgerTransactionsPane, AFocusedRegisterKeepsOnlyItsRangesRowsAndItsBalancesAreTheBooks) {
    FocusedWindow w;
    // Bakery's -10 lies before the range but counts in the balance: -10 - 20 = -30 for Market,
    // then -1 more makes -31 for Deli.
    ASSERT_EQ(w.shown(), "Market -30.00 | Deli -31.00 | Balance: -31.00");

    // A new row typed with a date before the range leaves once its typing is done; the books' balance counts it once.
    ASSERT_TRUE(w.send("addTransaction:"));
    // A new row opens for editing in its date cell; Tab then leads through name, transfer account
    // and debit to credit.
    ASSERT_EQ(w.pane->editedColumn(), QStringLiteral("date"));
    EXPECT_EQ(w.pane->visibleRows().size(), 3) << "shown while it is typed";
    w.type("11/02/26", Qt::Key_Tab);
    w.type("Kiosk", Qt::Key_Tab);
    ASSERT_EQ(w.pane->editedColumn(), QStringLiteral("transferAccount"));
    w.type("Groceries", Qt::Key_Tab);
    ASSERT_EQ(w.pane->editedColumn(), QStringLiteral("debitAmount"));
    // Passes over the debit cell without entering a figure.
    w.type("", Qt::Key_Tab);
    ASSERT_EQ(w.pane->editedColumn(), QStringLiteral("creditAmount"));
    // The 5 in the credit column is a withdrawal. Dated 2 November, it lowers what is brought into
    // the range from -10 to -15, so both balances drop by 5, to -35 and -36.
    w.type("5", 0);
    EXPECT_FALSE(w.pane->editor());
    const std::string typed = "Market -35.00 | Deli -36.00 | Balance: -36.00";
    EXPECT_EQ(w.shown(), typed);

    // The steps share one window and undo stack, and each starts from what the one before has
    // left, so their order is part of the test.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::string expected;
    };
    UndoManager* um = w.books.undoManager();
    const std::vector<Step> steps = {
        {"undo of the typed withdrawal", [&] { um->undo(); }, "Market -30.00 | Deli -31.00 | Balance: -31.00"},
        {"redo of it", [&] { um->redo(); }, typed},
        {"the row in the range dated out of it",
         [&] {
             // After the redo, row 0 is Market. Moved to 3 November it leaves the list, but its
             // -20 still counts before the range: -10 - 5 - 20 = -35, and Deli stays at -36.
             w.pane->editCell(w.pane->visibleRows()[0], "date");
             w.type("11/03/26", 0);
         },
         "Deli -36.00 | Balance: -36.00"},
        {"undo of that", [&] { um->undo(); }, typed},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // An undo group may still be open from the step before; waiting for level 0 makes the next
        // undo take back one finished step.
        ASSERT_TRUE(runEventLoopUntil([&] { return um->groupingLevel() == 0; }));
        step.run();
        EXPECT_EQ(w.shown(), step.expected) << um->undoActionName().toStdString();
    }
}
