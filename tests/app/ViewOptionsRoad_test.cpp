// View > View Options over a register, as the menu opens it: every option of the panel lies whole within it.
#include "app/support/ProgramWithBook.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/ViewOptionsWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

TEST(ViewOptionsRoad, TheRegisterOptionsLieWholeInThePanel) {
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    ASSERT_TRUE(program.showChecking());
    ASSERT_TRUE(program.router().sendAction("toggleViewOptionsShown:", {}, program.main->window()));
    ViewOptionsWindowController& panel = ViewOptionsWindowController::sharedWindowController();
    ASSERT_TRUE(runEventLoopUntil([&] { return panel.isPanelVisible(); }));
    test::runTurns(3);
    QWidget* window = panel.window();
    auto* options = window->findChild<QWidget*>(QStringLiteral("LedgerTransactionsViewOptions"));
    ASSERT_TRUE(options);
    const QRect inside = window->rect();
    QStringList cut;
    for (QAbstractButton* button : options->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window))
            continue;
        // A button's text and the frame of the box holding it, in the panel's coordinates.
        const QRect own(button->mapTo(window, QPoint(0, 0)), button->size());
        const QWidget* box = button->parentWidget();
        const QRect holder(box->mapTo(window, QPoint(0, 0)), box->size());
        if (!inside.contains(own) || !inside.contains(holder))
            cut << button->text();
    }
    EXPECT_EQ(cut, QStringList());
    EXPECT_GE(options->height(), options->sizeHint().height());
    panel.close();
}
