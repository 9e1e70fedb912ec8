#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace wf;

TEST(ScriptedSheetPresenter, AnswersScriptedStepsAndReportsTheRest) {
    QStringList failures;
    {
        ScriptedSheetPresenter presenter([&](const QString& m) { failures.append(m); });
        EXPECT_EQ(&SheetPresenter::current(), &presenter);
        presenter.expectAlert("save the changes", Alert::ThirdButton);
        QDialog sheet;
        sheet.setObjectName("CustomDateRangeWindowController");
        presenter.expectSheet("CustomDateRangeWindowController", [&](QDialog* d) {
            EXPECT_EQ(d, &sheet);
            EXPECT_TRUE(ModalDepth::isModal());
            return 4;
        });
        presenter.expectSavePanel("/tmp/a.ledger", "sql");

        int answer = 0;
        SheetPresenter::current().beginAlert({"Do you want to save the changes?", "", {"Save", "Cancel", "Don't Save"}},
                                             nullptr, [&](int code) { answer = code; });
        EXPECT_EQ(answer, Alert::ThirdButton);
        SheetPresenter::current().beginSheet(&sheet, nullptr, [&](int code) { answer = code; });
        EXPECT_EQ(answer, 4);
        EXPECT_EQ(SheetPresenter::current().runSavePanel({}, nullptr).path, "/tmp/a.ledger");
        EXPECT_TRUE(failures.isEmpty());

        // Not scripted: reported, and answered as the last (cancelling) button.
        EXPECT_EQ(SheetPresenter::current().runAlert({"Surprise", "", {"OK", "Cancel"}}), Alert::SecondButton);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains("Surprise"));
        presenter.expectOpenPanel("/tmp/never");
    }
    ASSERT_EQ(failures.size(), 2) << "a step never reached fails too";
    EXPECT_TRUE(failures[1].contains("never reached"));
}

TEST(QtSheetPresenter, WindowModalAlertHoldsAModalSessionUntilAnswered) {
    QWidget window;
    window.show();
    QtSheetPresenter presenter;
    const int depth = ModalDepth::depth();
    int answer = 0;
    presenter.beginAlert({"Title", "Message", {"Find", "Cancel"}}, &window, [&](int code) { answer = code; });
    EXPECT_EQ(ModalDepth::depth(), depth + 1);
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return box->isVisible(); }));
    ASSERT_EQ(box->buttons().size(), 2);
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "Cancel")
            b->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, Alert::SecondButton);
    EXPECT_EQ(ModalDepth::depth(), depth);
}
