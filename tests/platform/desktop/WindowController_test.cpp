/*
 * Exercises window controllers and the tracker that follows which of their windows is the main
 * one. A controller builds its window at the first call to window() or showWindow(), and actions
 * that need a window are refused until then. The frame tests write to the shared user defaults,
 * and the tracker is shared as well, so each test clears or disconnects what it uses.
 */
#include "platform/core/CommandNames.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/WindowController.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace wf;

namespace {
// Counts the calls of the load hook, so a second build of the window would show as 2.
class CountingController : public WindowController {
public:
    int loads = 0;

protected:
    void windowDidLoad() override { ++loads; }
};
} // namespace

TEST(WindowController, BuildsItsWindowOnceOnFirstUse) {
    CountingController controller;
    EXPECT_FALSE(controller.isWindowLoaded());
    QWidget* window = controller.window();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(controller.loads, 1);
    EXPECT_EQ(WindowController::forWindow(window), &controller);
}

TEST(WindowController, MinimizesItsShownWindow) {
    WindowController controller;
    EXPECT_FALSE(controller.validateAction("performMiniaturize:", {})) << "no window yet";
    controller.showWindow();
    EXPECT_TRUE(controller.validateAction("performMiniaturize:", {}));
    EXPECT_TRUE(controller.performAction("performMiniaturize:", {}));
    EXPECT_TRUE(controller.window()->windowState() & Qt::WindowMinimized);
}

// A window with no menu bar of its own (an assistant) closes by the application's Close key, typed in any of its
// fields.
TEST(WindowController, TheCloseKeyClosesAWindowWithoutAMenuBar) {
    ActionRouter router;
    QAction closeItem;
    // The action is on no menu or widget, so its shortcut cannot fire by itself. The key press is
    // sent to the field, and the window has to close from there.
    closeItem.setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    router.bindAction(&closeItem, cmd::PerformClose);
    WindowController controller;
    controller.showWindow();
    auto* field = new QLineEdit(controller.window());
    field->show();
    field->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    QApplication::sendEvent(field, &press);
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST(WindowController, KeepsItsFrameUnderItsAutosaveName) {
    const QString key = WindowController::frameDefaultsKey("Ledger");
    // A frame left by an earlier run would otherwise satisfy the check for a stored value.
    UserDefaults::standard().removeObject(key);
    {
        // The first controller is closed and destroyed before the second one asks for the frame
        // under the same name.
        WindowController controller;
        controller.setFrameAutosaveName("Ledger");
        controller.window()->setGeometry(40, 50, 321, 234);
        controller.showWindow();
        controller.close();
    }
    EXPECT_TRUE(UserDefaults::standard().hasStoredValue(key));
    WindowController again;
    again.setFrameAutosaveName("Ledger");
    EXPECT_EQ(again.window()->size(), QSize(321, 234));
}

TEST(MainWindowTracker, MainWindowIsTheLastActivatedShownNonPanel) {
    MainWindowTracker& tracker = MainWindowTracker::shared();
    WindowController first, second, panel;
    panel.setPanel(true);
    int changes = 0, closed = 0;
    // Declared after the counters and so destroyed before them. Its end cuts both connections, and
    // the shared tracker cannot call lambdas whose counters are gone.
    QObject context;
    QObject::connect(&tracker, &MainWindowTracker::mainWindowChanged, &context, [&] { ++changes; });
    QObject::connect(&tracker, &MainWindowTracker::windowClosed, &context, [&] { ++closed; });

    first.showWindow();
    second.showWindow();
    // The panel is shown last, yet the second window stays the main one.
    panel.showWindow();
    EXPECT_EQ(tracker.mainWindow(), second.window());
    // Showing a window that is already open brings it to the front of the order again.
    first.showWindow();
    EXPECT_EQ(tracker.mainWindow(), first.window());
    first.close();
    EXPECT_EQ(tracker.mainWindow(), second.window()) << "the one before comes back";
    EXPECT_EQ(closed, 1);
    second.close();
    EXPECT_EQ(tracker.mainWindow(), nullptr);
    // The main window goes from first to second, to first, to second and then to none; the check
    // asks for at least four signals along the way.
    EXPECT_GE(changes, 4);
}
