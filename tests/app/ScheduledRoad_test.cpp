#include "app/ApplicationWindows.h"
#include "app/ScheduledTransactionsMessageWindowController.h"
#include "app/support/ProgramWithBook.h"
#include "document/ui/DocumentPasswordWindowController.h"
#include "foundation/CalendarDateFormatter.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarEvent.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/Decimal.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/ui/LedgerOutlineView.h"
#include "support/EventLoop.h"
#include "support/FocusKeys.h"
#include "support/ScheduledBooks.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::pressAtFocus;
using wf::test::runTurns;
using wf::test::typeAtFocus;

namespace {

const QDateTime Start(QDate(2026, 3, 10), QTime(9, 0));

QString dayText(const QDate& day) {
    return CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(QDateTime(day, QTime(12, 0)));
}

// The program on its book, its Checking register shown in the scheduled view.
struct ScheduledProgram : test::ProgramWithBook {
    LedgerTransactionsPane* pane = nullptr;

    bool showScheduled() {
        pane = showChecking();
        if (!pane || !router().sendAction("editScheduledTransactions:", {}, pane->outlineView()))
            return false;
        main->window()->activateWindow();
        if (!runEventLoopUntil([&] { return main->window()->isActiveWindow(); }))
            return false;
        pane->outlineView()->setFocus();
        return runEventLoopUntil([&] { return pane->visibleRows().isEmpty(); });
    }
    bool newTransaction() { return router().sendAction("addTransaction:", {}, pane->outlineView()) && pane->editor(); }
    // Rent of 100 to the landlord typed in the scheduled view from the date on, repeating when told; then Done.
    void typeRent(const QDate& due, const char* repeats = nullptr, const char* times = nullptr) {
        ASSERT_TRUE(showScheduled());
        ASSERT_TRUE(newTransaction());
        ASSERT_EQ(pane->editedColumn(), QStringLiteral("date"));
        type(dayText(due));
        type("Landlord");
        type("Rent");
        pressAtFocus(Qt::Key_Tab);
        if (repeats) {
            type("100");
            ASSERT_EQ(pane->editedColumn(), QStringLiteral("calendarEvent.frequency"));
            type(repeats);
            type(times, Qt::Key_Return);
        } else {
            type("100", Qt::Key_Return);
        }
        auto* done = pane->findChild<QPushButton*>(QStringLiteral("doneButton"));
        ASSERT_TRUE(done && done->isVisible());
        // Pressed with the mouse: the button takes the keyboard from the new row's cell first.
        done->setFocus(Qt::MouseFocusReason);
        done->click();
        ASSERT_EQ(events().size(), 1) << "the new row nothing was typed into goes";
    }
    // Types into the cell being edited, then the movement key.
    void type(const QString& text, Qt::Key then = Qt::Key_Tab) {
        ASSERT_TRUE(pane->editor()) << "no cell is being edited for " << text.toStdString();
        pane->editor()->selectAll();
        typeAtFocus(text);
        pressAtFocus(then);
    }
    QList<CalendarEvent*> events() const {
        QList<CalendarEvent*> list;
        for (ManagedObject* o : document->managedObjectContext()->executeFetch(FetchRequest(CalendarEvent::EntityName)))
            if (!o->isDeleted())
                list << static_cast<CalendarEvent*>(o);
        return list;
    }
    LedgerAccount* account(const QString& name) const {
        return dynamic_cast<LedgerAccount*>(document->fetchObjectWithValue(name, "name", "LedgerAccount"));
    }
    int listed() const {
        ScheduledTransactionsMessageWindowController* messages =
            application->delegate().windows().messageWindow(document);
        return messages && messages->window()->isVisible() ? messages->model()->rowCount() : 0;
    }
    bool saveAndQuit() {
        if (!router().sendAction("saveDocument:", {}, main->window()))
            return false;
        application->documents().closeDocument(document, {});
        application.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
};

// Notes whether the document's list of entered transactions shows while its main window is not yet shown.
struct ShownBeforeMainWindow : QObject {
    Application& application;
    AccountingDocument& document;
    bool seen = false;
    ShownBeforeMainWindow(Application& a, AccountingDocument& d) : application(a), document(d) {
        qApp->installEventFilter(this);
    }
    ~ShownBeforeMainWindow() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        ScheduledTransactionsMessageWindowController* list = application.delegate().windows().messageWindow(&document);
        if (!list || watched != list->window())
            return false;
        DocumentWindowController* main = application.documents().mainWindowController(&document);
        if (!main || !main->isWindowLoaded() || !main->window()->isVisible())
            seen = true;
        return false;
    }
};

} // namespace

class ScheduledRoad : public ::testing::Test {
protected:
    ManualClock clock{Start};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
};

// Typed in the scheduled view as a user types it, saved, and the program started again once the clock has passed
// the dates: each occurrence is entered in the books and listed, and a used-up schedule is gone.
TEST_F(ScheduledRoad, ATypedScheduleIsEnteredWhenItFallsDue) {
    const QDate due(2026, 4, 10);
    struct Case {
        const char* name;
        const char* repeats; // nothing: left as made
        const char* times;
        int daysPast;
        int entered;
        int left; // occurrences still waiting
    } cases[] = {
        {"once, as made", nullptr, nullptr, 1, 1, 0},
        {"monthly three times", "Monthly", "3", 70, 3, 0},
        {"monthly three times, one due", "Monthly", "3", 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduledProgram program;
        ASSERT_TRUE(program.open());
        ASSERT_NO_FATAL_FAILURE(program.typeRent(due, c.repeats, c.times));
        CalendarEvent* event = program.events().first();
        EXPECT_EQ(event->date().date(), due);
        ASSERT_TRUE(program.saveAndQuit());

        clock.advance(double(Start.daysTo(QDateTime(due.addDays(c.daysPast), QTime(9, 0)))) * 86400.0);
        ASSERT_TRUE(program.reopen());
        LedgerAccount* checking = program.account("Checking");
        LedgerAccount* rent = program.account("Rent");
        ASSERT_TRUE(checking && rent);
        EXPECT_EQ(rent->transactions().size(), c.entered);
        EXPECT_EQ(checking->transactions().size(), 1 + c.entered);
        for (LedgerTransaction* leg : rent->transactions())
            EXPECT_EQ(leg->amount(), 100.0);
        EXPECT_EQ(program.listed(), c.entered);
        const QList<CalendarEvent*> waiting = program.events();
        ASSERT_EQ(waiting.size(), c.left ? 1 : 0);
        if (c.left) {
            EXPECT_EQ(waiting.first()->iterations(), c.left);
            EXPECT_EQ(waiting.first()->date().date(), due.addMonths(c.entered));
        }
        presenter.expectAlert("Do you want to save", Alert::ThirdButton);
        program.application->documents().closeDocument(program.document, {});
        clock.advance(-clock.now());
    }
}

// How often and how long, typed in the row: each edit is one undo step, what would end the series is refused in
// the cell, and Done leaves the keyboard in the register.
TEST_F(ScheduledRoad, TheSeriesIsSetInItsRowOneUndoStepAnEdit) {
    const QDate due(2026, 4, 10);
    ScheduledProgram program;
    ASSERT_TRUE(program.open());
    ASSERT_TRUE(program.showScheduled());
    ASSERT_TRUE(program.newTransaction());
    program.type(dayText(due));
    program.type("Landlord");
    program.type("Rent");
    pressAtFocus(Qt::Key_Tab);
    program.type("100");
    CalendarEvent* event = program.events().first();
    EXPECT_EQ(event->frequency(), CalendarEvent::None);
    EXPECT_EQ(event->iterations(), 1);

    struct Edit {
        const char* column;
        QString text;
        FourCharCode frequency;
        int iterations;
        bool refused;
    } edits[] = {
        {"calendarEvent.frequency", "weekly", CalendarEvent::Weekly, 1, false},
        {"calendarEvent.iterations", "4", CalendarEvent::Weekly, 4, false},
        {"calendarEvent.dateOfLastOccurrence", dayText(due.addDays(14)), CalendarEvent::Weekly, 3, false},
        {"calendarEvent.iterations", "0", CalendarEvent::Weekly, 3, true},
        {"calendarEvent.dateOfLastOccurrence", dayText(due.addDays(-1)), CalendarEvent::Weekly, 3, true},
        {"calendarEvent.frequency", "Daily", CalendarEvent::Weekly, 3, true},
    };
    UndoManager* undo = program.document->managedObjectContext()->undoManager();
    QList<QPair<FourCharCode, int>> before;
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.column + (" " + e.text.toStdString()));
        OutlineItem* row = program.pane->visibleRows().first();
        if (!program.pane->editor() || program.pane->editedColumn() != e.column)
            program.pane->editCell(row, e.column);
        ASSERT_EQ(program.pane->editedColumn(), e.column);
        if (!e.refused)
            before.append({event->frequency(), event->iterations()});
        // Back a cell: Tab or Return from the last one would start a new row.
        program.type(e.text, Qt::Key_Backtab);
        EXPECT_EQ(event->frequency(), e.frequency);
        EXPECT_EQ(event->iterations(), e.iterations);
        EXPECT_FALSE(event->isDeleted());
        if (e.refused) {
            EXPECT_EQ(program.pane->editedColumn(), e.column) << "the text stays in its cell";
            pressAtFocus(Qt::Key_Escape);
        }
    }
    OutlineItem* row = program.pane->visibleRows().first();
    EXPECT_EQ(program.pane->cellText(row, "calendarEvent.frequency"), "Weekly");
    EXPECT_EQ(program.pane->cellText(row, "calendarEvent.iterations"), "3");
    program.pane->endEditing(true);
    while (!before.isEmpty()) {
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        const QPair<FourCharCode, int> was = before.takeLast();
        EXPECT_EQ(event->frequency(), was.first);
        EXPECT_EQ(event->iterations(), was.second);
    }
    EXPECT_EQ(event->frequency(), CalendarEvent::None);
    EXPECT_EQ(program.pane->cellText(program.pane->visibleRows().first(), "calendarEvent.frequency"), "None");

    auto* done = program.pane->findChild<QPushButton*>(QStringLiteral("doneButton"));
    ASSERT_TRUE(done);
    done->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), done);
    done->click();
    EXPECT_EQ(QApplication::focusWidget(), program.pane->outlineView());
    presenter.expectAlert("Do you want to save", Alert::ThirdButton);
    program.application->documents().closeDocument(program.document, {});
}

// A scheduled withdrawal from Checking to a yen account (no places, 0.00736 dollars a yen), typed with the
// transfer before the amount: entered when due, the yen account receives 50 dollars' worth of yen and the entry
// balances in dollars.
TEST_F(ScheduledRoad, AScheduledTransferToAYenAccountReachesItWhenEntered) {
    const QDate due(2026, 4, 10);
    ScheduledProgram program;
    ASSERT_TRUE(program.open([](test::RegisterBooks& books) {
        Currency* jpy = books.currency(QStringLiteral("Japanese yen"), QStringLiteral("JPY"), 0.00736);
        jpy->setDecimalPlaces(0);
        jpy->setEnabled(true);
        books.account(QStringLiteral("Yen"), fourCC("Bank"))->setCurrency(jpy);
    }));
    ASSERT_TRUE(program.showScheduled());
    ASSERT_TRUE(program.newTransaction());
    program.type(dayText(due));
    program.type("Yen buy");
    program.type("Yen");
    pressAtFocus(Qt::Key_Tab);
    program.type("50", Qt::Key_Return);
    auto* done = program.pane->findChild<QPushButton*>(QStringLiteral("doneButton"));
    ASSERT_TRUE(done && done->isVisible());
    done->setFocus(Qt::MouseFocusReason);
    done->click();
    ASSERT_EQ(program.events().size(), 1);
    ASSERT_TRUE(program.saveAndQuit());

    clock.advance(double(Start.daysTo(QDateTime(due.addDays(1), QTime(9, 0)))) * 86400.0);
    ASSERT_TRUE(program.reopen());
    LedgerAccount* yen = program.account("Yen");
    ASSERT_TRUE(yen);
    ASSERT_EQ(yen->transactions().size(), 1);
    LedgerTransaction* received = yen->transactions().first();
    EXPECT_DOUBLE_EQ(received->amount(), 6793.0);
    EXPECT_DOUBLE_EQ(received->baseCurrencyAmount(), 50.0);
    Decimal sum;
    for (LedgerTransaction* leg : received->journalEntry()->transactions())
        sum = sum.adding(Decimal::fromDouble(leg->baseCurrencyAmount()));
    EXPECT_TRUE(sum.isZero()) << sum.toString().toStdString();
    EXPECT_EQ(received->unassignedAmount(), 0.0);
    presenter.expectAlert("Do you want to save", Alert::ThirdButton);
    program.application->documents().closeDocument(program.document, {});
}

// Started once the schedule is due, the list of what was entered comes in front of the main window, whether the
// book opens at once or only after its password is given.
TEST_F(ScheduledRoad, TheEnteredListComesToTheFrontAlsoAfterThePassword) {
    const QDate due(2026, 4, 10);
    for (const char* password : {"", "pw7"}) {
        SCOPED_TRACE(*password ? "with a password" : "without a password");
        ScheduledProgram program;
        ASSERT_TRUE(program.open());
        ASSERT_NO_FATAL_FAILURE(program.typeRent(due));
        if (*password) {
            presenter.expectSheet(DocumentPasswordWindowController::SetPasswordLayoutName, [&](QDialog* sheet) {
                auto* controller = dynamic_cast<DocumentPasswordWindowController*>(WindowController::forWindow(sheet));
                EXPECT_TRUE(controller);
                controller->passwordOutlet()->setText(password);
                controller->verificationOutlet()->setText(password);
                sheet->findChild<QPushButton*>(QStringLiteral("ok"))->click();
                return sheet->result();
            });
            ASSERT_TRUE(program.router().sendAction(cmd::ShowDocumentPassword, {}, program.main->window()));
            ASSERT_TRUE(program.document->isDocumentPassword(password));
        }
        ASSERT_TRUE(program.saveAndQuit());

        clock.advance(double(Start.daysTo(QDateTime(due.addDays(1), QTime(9, 0)))) * 86400.0);
        if (*password) {
            program.application = std::make_unique<Application>();
            program.application->delegate().applicationDidFinishLaunching();
            program.document = program.application->documents().documents().value(0);
            auto* asking = dynamic_cast<DocumentPasswordWindowController*>(
                WindowController::forWindow(MainWindowTracker::shared().mainWindow()));
            ASSERT_TRUE(program.document && asking);
            // A window manager gives the focus to each window as it first shows: the list must show after the
            // main window, or it ends up behind it.
            ShownBeforeMainWindow listShownFirst(*program.application, *program.document);
            asking->passwordOutlet()->setText(password);
            asking->window()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            ASSERT_FALSE(program.document->isLocked());
            EXPECT_FALSE(listShownFirst.seen);
            program.main = dynamic_cast<AccountingLibraryWindowController*>(
                program.application->documents().mainWindowController(program.document));
            ASSERT_TRUE(program.main);
        } else {
            ASSERT_TRUE(program.reopen());
        }
        EXPECT_EQ(program.listed(), 1);
        ScheduledTransactionsMessageWindowController* messages =
            program.application->delegate().windows().messageWindow(program.document);
        ASSERT_TRUE(messages);
        EXPECT_TRUE(runEventLoopUntil([&] { return messages->window()->isActiveWindow(); }));
        EXPECT_NE(QApplication::activeWindow(), program.main->window());
        presenter.expectAlert("Do you want to save", Alert::ThirdButton);
        program.application->documents().closeDocument(program.document, {});
        clock.advance(-clock.now());
    }
}

// A monthly rent entered when due in March, the book saved, April's entered too, then File > Revert to Saved: the
// list of entered transactions keeps March's row, which the file holds, and drops April's, which the revert took
// out of the books.
TEST_F(ScheduledRoad, RevertDropsTheListedOccurrencesTheSavedBookLacks) {
    ScheduledProgram program;
    ASSERT_TRUE(program.open([](test::RegisterBooks& books) {
        test::ScheduledBooks scheduled{*books.document};
        CalendarEvent* rent = scheduled.event(CalendarEvent::Monthly, 3, QDateTime(QDate(2026, 3, 12), QTime(9, 0)));
        scheduled.leg(rent, books.checking, -500, "Landlord");
        scheduled.leg(rent, books.rent, 500, {});
    }));
    ASSERT_EQ(program.listed(), 0);
    // The calendar's timer, as it fires once the clock has passed a due date.
    auto enterDue = [&](const QDate& day, int listed) {
        clock.advance(double(clock.currentDateTime().secsTo(QDateTime(day, QTime(9, 0)))));
        program.document->calendarEventTimer()->start(0);
        const bool shown = runEventLoopUntil([&] { return program.listed() == listed; });
        program.document->calendarEventTimer()->start(60000);
        return shown;
    };
    ASSERT_TRUE(enterDue(QDate(2026, 3, 13), 1));
    ASSERT_TRUE(program.router().sendAction("saveDocument:", {}, program.main->window()));
    ASSERT_TRUE(enterDue(QDate(2026, 4, 13), 2));
    ASSERT_EQ(program.account("Rent")->transactions().size(), 2);
    ScheduledTransactionsMessageWindowController* messages =
        program.application->delegate().windows().messageWindow(program.document);
    const QString march = messages->model()->index(0, 0).data().toString();
    ASSERT_NE(messages->model()->index(1, 0).data().toString(), march);

    presenter.expectAlert("Do you want to revert", Alert::FirstButton);
    ASSERT_TRUE(program.router().sendAction("revertDocumentToSaved:", {}, program.main->window()));
    EXPECT_EQ(presenter.pendingCount(), 0);
    ASSERT_EQ(program.account("Rent")->transactions().size(), 1);
    ASSERT_EQ(program.listed(), 1);
    EXPECT_EQ(messages->model()->index(0, 0).data().toString(), march);
    program.application->documents().closeDocument(program.document, {});
}

// A monthly rent falls due while the user works: the entering is no step of the user's. Edit > Undo then takes
// back the user's own step before it and leaves the entry and its row in the list; Redo puts that step back; the
// timer's next tick enters nothing again; the book reads edited and its file, once saved, holds the entry once.
TEST_F(ScheduledRoad, EnteringWhatFellDueIsNoUndoStepAndIsNeverEnteredTwice) {
    ScheduledProgram program;
    ASSERT_TRUE(program.open([](test::RegisterBooks& books) {
        test::ScheduledBooks scheduled{*books.document};
        CalendarEvent* rent = scheduled.event(CalendarEvent::Monthly, 3, QDateTime(QDate(2026, 3, 12), QTime(9, 0)));
        scheduled.leg(rent, books.checking, -500, "Landlord");
        scheduled.leg(rent, books.rent, 500, {});
    }));
    LedgerTransactionsPane* pane = program.showChecking();
    ASSERT_TRUE(pane);
    // The user's own step: the one entry of the book deleted from its register.
    pane->outlineView()->setFocus();
    ASSERT_EQ(pane->visibleRows().size(), 1);
    pane->setSelectedItems({pane->visibleRows().front()->pointer()});
    ASSERT_TRUE(program.router().sendAction(cmd::Delete, {}, pane->outlineView()));
    ASSERT_TRUE(runEventLoopUntil([&] { return program.account("Savings")->transactions().isEmpty(); }));
    ASSERT_TRUE(runEventLoopUntil([&] { return program.document->undoManager()->canUndo(); }));

    auto tick = [&] {
        program.document->calendarEventTimer()->start(0);
        runTurns(5);
        program.document->calendarEventTimer()->start(600000);
    };
    clock.advance(double(clock.currentDateTime().secsTo(QDateTime(QDate(2026, 3, 13), QTime(9, 0)))));
    tick();
    ASSERT_EQ(program.listed(), 1);
    ASSERT_EQ(program.account("Rent")->transactions().size(), 1);
    EXPECT_TRUE(program.document->isDocumentEdited());

    ASSERT_TRUE(program.router().sendAction("undo:", {}, program.main->window()));
    EXPECT_EQ(program.account("Savings")->transactions().size(), 1) << "Undo takes back the deletion";
    EXPECT_EQ(program.account("Rent")->transactions().size(), 1) << "and leaves the entered rent";
    EXPECT_EQ(program.listed(), 1);
    ASSERT_TRUE(program.router().sendAction("redo:", {}, program.main->window()));
    EXPECT_TRUE(program.account("Savings")->transactions().isEmpty());
    EXPECT_EQ(program.account("Rent")->transactions().size(), 1);

    tick();
    EXPECT_EQ(program.account("Rent")->transactions().size(), 1) << "the next tick enters nothing again";
    EXPECT_EQ(program.listed(), 1);
    EXPECT_TRUE(program.document->isDocumentEdited());
    ASSERT_TRUE(program.saveAndQuit());
    ASSERT_TRUE(program.reopen());
    EXPECT_EQ(program.account("Rent")->transactions().size(), 1);
    program.application->documents().closeDocument(program.document, {});
}
