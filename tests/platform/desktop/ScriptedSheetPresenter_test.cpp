/*
 * Tests both presenters of sheets, alerts and file panels. The scripted one answers from steps
 * queued beforehand and reports whatever does not match them; the Qt one shows real message boxes,
 * which the tests answer by clicking buttons or sending keys. A real box needs the event loop to
 * appear and to deliver its answer, so those tests wait on a condition after each step. Answers
 * reach the caller through a completion, or as the return value when an alert is run at once.
 */
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace wf;

TEST(ScriptedSheetPresenter, AnswersScriptedStepsAndReportsTheRest) {
    // Declared outside the block because the presenter adds its last report while being destroyed.
    QStringList failures;
    {
        ScriptedSheetPresenter presenter([&](const QString& m) { failures.append(m); });
        EXPECT_EQ(&SheetPresenter::current(), &presenter);
        // Part of the title is enough to match: the alert below asks "Do you want to save the
        // changes?", and its third button is "Don't Save".
        presenter.expectAlert("save the changes", Alert::ThirdButton);
        QDialog sheet;
        sheet.setObjectName("CustomDateRangeWindowController");
        // The sheet is recognised by its object name. The function stands in for the user while
        // the sheet counts as modal, and the 4 it returns becomes the sheet's result code.
        presenter.expectSheet("CustomDateRangeWindowController", [&](QDialog* d) {
            EXPECT_EQ(d, &sheet);
            EXPECT_TRUE(ModalDepth::isModal());
            return 4;
        });
        presenter.expectSavePanel("/tmp/a.ledger", "sql");

        int answer = 0;
        SheetPresenter::current().beginAlert({"Do you want to save the changes?", "", {"Save", "Cancel", "Don't Save"}},
                                             nullptr, [&](int code) { answer = code; });
        // Checked with no event loop in between: the scripted presenter calls the completion
        // before beginAlert returns.
        EXPECT_EQ(answer, Alert::ThirdButton);
        SheetPresenter::current().beginSheet(&sheet, nullptr, [&](int code) { answer = code; });
        EXPECT_EQ(answer, 4);
        EXPECT_EQ(SheetPresenter::current().runSavePanel({}, nullptr).path, "/tmp/a.ledger");
        EXPECT_TRUE(failures.isEmpty());

        // Not scripted: reported, and answered as the last (cancelling) button.
        EXPECT_EQ(SheetPresenter::current().runAlert({"Surprise", "", {"OK", "Cancel"}}), Alert::SecondButton);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains("Surprise"));
        // Left unused on purpose, so that closing the block has a step to complain about.
        presenter.expectOpenPanel("/tmp/never");
    }
    ASSERT_EQ(failures.size(), 2) << "a step never reached fails too";
    EXPECT_TRUE(failures[1].contains("never reached"));
}

TEST(QtSheetPresenter, WindowModalAlertHoldsAModalSessionUntilAnswered) {
    QWidget window;
    window.show();
    QtSheetPresenter presenter;
    // Taken as a starting point, so the test does not depend on the depth being zero when it
    // begins.
    const int depth = ModalDepth::depth();
    int answer = 0;
    presenter.beginAlert({"Title", "Message", {"Find", "Cancel"}}, &window, [&](int code) { answer = code; });
    // The session is counted as soon as the alert is begun, before the test has waited for the box
    // to become visible.
    EXPECT_EQ(ModalDepth::depth(), depth + 1);
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return box->isVisible(); }));
    ASSERT_EQ(box->buttons().size(), 2);
    // The button is found by its text, since QMessageBox orders its buttons by the platform's
    // conventions and not by the order given.
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "Cancel")
            b->click();
    // Zero stands for "not answered yet", which works because the button codes are not zero.
    ASSERT_TRUE(runEventLoopUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, Alert::SecondButton);
    EXPECT_EQ(ModalDepth::depth(), depth);
}

// An answer reaches its completion only while the sheet's owner lives: the controller that asked, else the window.
TEST(QtSheetPresenter, AnAnswerAfterItsOwnerIsGoneGoesNowhere) {
    QWidget window;
    window.show();
    QtSheetPresenter presenter;
    for (bool ownerGone : {false, true}) {
        SCOPED_TRACE(ownerGone ? "owner gone" : "owner alive");
        auto owner = std::make_unique<QObject>();
        // An optional tells "the completion was never called" apart from any code it could have
        // been given.
        std::optional<SheetPresenter::Answer> answer;
        presenter.beginAlert({"Title", "Message", {"OK", "Cancel"}}, &window, owner.get(),
                             [&](SheetPresenter::Answer code) { answer = code; });
        auto* box = window.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(runEventLoopUntil([&] { return box->isVisible(); }));
        // The owner goes while the box is up. The box is a child of the window, so it is still
        // there to be clicked.
        if (ownerGone)
            owner.reset();
        box->buttons().constFirst()->click();
        // The wait is for the box to be gone, not for an answer, because in the second round no
        // answer may come.
        ASSERT_TRUE(runEventLoopUntil([&] { return !window.findChild<QMessageBox*>(); }));
        if (ownerGone)
            EXPECT_FALSE(answer.has_value());
        else
            EXPECT_EQ(answer, SheetPresenter::FirstButton);
    }
}

// Escape answers the Cancel button, Return the default (first) one, window-modal or run at once.
TEST(QtSheetPresenter, EscapeAnswersCancelAndReturnTheDefaultButton) {
    struct Case {
        QStringList buttons;
        int key;
        int answer;
    };
    // Cancel is found by what it is, not by its place: Escape gives the second button for
    // "Revert/Cancel" but the third for "Delete/Don't Delete/Cancel". With no buttons listed,
    // Escape still answers as the first.
    const Case cases[] = {
        {{"Save", "Cancel", "Don't Save"}, Qt::Key_Escape, Alert::SecondButton},
        {{"Save", "Cancel", "Don't Save"}, Qt::Key_Return, Alert::FirstButton},
        {{"Revert", "Cancel"}, Qt::Key_Escape, Alert::SecondButton},
        {{"Revert", "Cancel"}, Qt::Key_Return, Alert::FirstButton},
        {{"Delete", "Don't Delete", "Cancel"}, Qt::Key_Escape, Alert::ThirdButton},
        {{}, Qt::Key_Escape, Alert::FirstButton},
    };
    QWidget window;
    window.show();
    QtSheetPresenter presenter;
    for (const Case& c : cases) {
        for (bool windowModal : {true, false}) {
            SCOPED_TRACE(
                (c.buttons.join("/") + (windowModal ? " sheet " : " modal ") + QString::number(c.key)).toStdString());
            // The key goes to the box once it is up, from the event loop the alert runs.
            int answer = 0;
            // Stays at -1 until the key has been sent, then counts the turns of the event loop the
            // box has survived since.
            int turnsAfterKey = -1;
            // runAlert does not return until it is answered, so the key has to come from a timer
            // that fires inside the alert's own event loop.
            QTimer keys;
            keys.setInterval(0);
            QObject::connect(&keys, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                if (turnsAfterKey < 0) {
                    turnsAfterKey = 0;
                    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
                    QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
                } else if (++turnsAfterKey > 100) {
                    // After 100 turns without an answer the box is closed by hand, otherwise
                    // runAlert would block the whole test program.
                    ADD_FAILURE() << "the key answered nothing";
                    box->done(0);
                }
            });
            keys.start();
            if (windowModal) {
                presenter.beginAlert({"Title", "Message", c.buttons}, &window, [&](int code) { answer = code; });
                ASSERT_TRUE(runEventLoopUntil([&] { return answer != 0; }));
            } else {
                answer = presenter.runAlert({"Title", "Message", c.buttons});
            }
            EXPECT_EQ(answer, c.answer);
        }
    }
}
