#include "platform/core/PrintInfo.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/SheetPresenter.h"
#include "support/PageSetupAnswer.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace wf;

namespace {
struct Outcome {
    int calls = 0;
    bool accepted = false;
    QPageLayout layout;
};

Outcome runPanel(const QPageLayout& given, std::optional<test::PageSetupChoice> choice, QWidget* window) {
    Outcome outcome;
    test::PageSetupAnswer answer(std::move(choice));
    QtSheetPresenter presenter;
    presenter.beginPageLayout(given, window, [&](bool accepted, const QPageLayout& layout) {
        ++outcome.calls;
        outcome.accepted = accepted;
        outcome.layout = layout;
    });
    EXPECT_TRUE(answer.answered());
    return outcome;
}
} // namespace

// The toolkit's dialog, answered as a user does: what was chosen reaches the completion on OK only.
TEST(PageSetupPanel, OkGivesThePaperOrientationAndMarginsChosenCancelTheLayoutGiven) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    const QPageLayout letter = PrintInfo().pageLayout();

    const Outcome ok = runPanel(letter, test::PageSetupChoice{"A4", QPageLayout::Landscape, {36, 48, 30, 60}}, &window);
    ASSERT_EQ(ok.calls, 1);
    EXPECT_TRUE(ok.accepted);
    EXPECT_EQ(ok.layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(ok.layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(ok.layout.fullRect(QPageLayout::Point).size().toSize(), QSize(842, 595));
    const QMarginsF margins = ok.layout.margins(QPageLayout::Point);
    EXPECT_NEAR(margins.left(), 36, 0.5);
    EXPECT_NEAR(margins.top(), 48, 0.5);
    EXPECT_NEAR(margins.right(), 30, 0.5);
    EXPECT_NEAR(margins.bottom(), 60, 0.5);
    // Through the document's settings, as every page setup stores it.
    PrintInfo info;
    info.setPageLayout(ok.layout);
    EXPECT_EQ(info.orientation(), PrintInfo::Landscape);
    EXPECT_EQ(info.paperSize().toSize(), QSize(842, 595));

    // Cancel: the layout given comes back, whatever was touched in the dialog.
    const Outcome none = runPanel(letter, std::nullopt, &window);
    ASSERT_EQ(none.calls, 1);
    EXPECT_FALSE(none.accepted);
    EXPECT_EQ(none.layout.fullRect(QPageLayout::Point).size().toSize(), QSize(612, 792));
    EXPECT_EQ(none.layout.orientation(), QPageLayout::Portrait);

    // Without a window it is application-modal, and the dialog is gone once answered.
    const Outcome alone =
        runPanel(letter, test::PageSetupChoice{"Letter", QPageLayout::Portrait, {10, 10, 10, 10}}, nullptr);
    EXPECT_TRUE(alone.accepted);
    EXPECT_EQ(alone.layout.fullRect(QPageLayout::Point).size().toSize(), QSize(612, 792));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QPageSetupDialog*>(w)) << "left behind";
}

// A save panel hangs on the document's main window; the window the user was in (the cheque editor, say) has the
// keyboard back when it closes, so that Close and the shortcuts still go there.
TEST(FilePanel, TheWindowTheUserWasInHasTheKeyboardBackWhenThePanelCloses) {
    QWidget main, editor;
    main.resize(400, 300);
    editor.resize(300, 200);
    main.show();
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == &editor; }));
    bool answered = false;
    QTimer::singleShot(0, [&] {
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            answered = true;
            panel->reject();
        }
    });
    QtSheetPresenter presenter;
    FilePanelRequest request;
    request.title = QStringLiteral("Save As");
    EXPECT_TRUE(presenter.runSavePanel(request, &main).path.isEmpty());
    EXPECT_TRUE(answered);
    EXPECT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == &editor; }));
}
