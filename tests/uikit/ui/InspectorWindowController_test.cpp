/*
 * Checks how an inspector panel swaps the views it is given, and how Undo sent from the panel
 * reaches the document of the main window. The first test takes one panel through views and
 * captions in sequence, so each expected size or title depends on what the step before left. The
 * second sets up a document window with an undo manager, then shows the panel over it and routes
 * "undo:" from there.
 */
#include "platform/core/UndoManager.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "support/EventLoop.h"
#include "uikit/ui/InspectorWindowController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The line edit gives the panel something to focus inside the view. The view has no parent, so the
// caller owns it and holds it in a unique_ptr.
QWidget* optionsView(int width, int height) {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(new QLineEdit(view));
    view->resize(width, height);
    return view;
}

} // namespace

TEST(InspectorWindowController, SwapsViewsAtTheirOwnSizesWithTheTopLeftHeld) {
    InspectorWindowController inspector;
    QWidget* panel = inspector.window();
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(inspector.contentView(), inspector.captionView());
    panel->move(100, 80);
    inspector.showWindow();
    // Read back once shown instead of assuming (100, 80), because move() counts the window frame
    // and geometry() does not.
    const QPoint topLeft = panel->geometry().topLeft();

    inspector.setMinSize(QSizeF(300, 200));
    std::unique_ptr<QWidget> tall(optionsView(250, 400));
    inspector.loadView(tall.get());
    // Each dimension is raised on its own: width 250 becomes 300, while height 400 already exceeds
    // 200.
    EXPECT_EQ(panel->size(), QSize(300, 400)) << "widened to the least size";
    EXPECT_EQ(panel->geometry().topLeft(), topLeft);
    EXPECT_TRUE(tall->isAncestorOf(panel->focusWidget())) << "the view becomes the first responder";

    std::unique_ptr<QWidget> small(optionsView(320, 240));
    inspector.loadView(small.get());
    EXPECT_EQ(panel->size(), QSize(320, 240));
    EXPECT_EQ(panel->geometry().topLeft(), topLeft);
    EXPECT_EQ(tall->size(), QSize(300, 400)) << "keeps the size it was shown at";
    EXPECT_EQ(tall->parent(), nullptr) << "handed back, not deleted";
    inspector.loadView(tall.get());
    EXPECT_EQ(panel->size(), QSize(300, 400));

    // The same view again changes nothing.
    inspector.loadView(tall.get());
    EXPECT_EQ(panel->size(), QSize(300, 400));

    // None: "Not Applicable", at the caption's last size raised to the least size.
    inspector.loadView(nullptr);
    EXPECT_EQ(inspector.contentView(), inspector.captionView());
    EXPECT_EQ(inspector.captionText()->text(), "Not Applicable");
    EXPECT_EQ(panel->geometry().topLeft(), topLeft);
    EXPECT_GE(panel->width(), 300);

    // A caption takes the present view's size and, with a window title, retitles the panel; a view does not.
    inspector.loadView(small.get());
    // The title set here is expected on the panel only once the caption has loaded.
    inspector.setWindowTitle("View Options");
    inspector.loadCaption(QStringLiteral("No Options"));
    EXPECT_EQ(inspector.captionText()->text(), "No Options");
    EXPECT_EQ(panel->size(), QSize(320, 240));
    EXPECT_EQ(panel->windowTitle(), "View Options");
    // Set on the panel directly, so the inspector's own title is still "View Options" and loading
    // a view must not bring it back.
    panel->setWindowTitle("Other");
    inspector.loadView(small.get());
    EXPECT_EQ(panel->windowTitle(), "Other");

    // A view destroyed by its owner while shown leaves the caption, not a dangling view.
    small.reset();
    EXPECT_EQ(inspector.contentView(), inspector.captionView());
    EXPECT_EQ(inspector.captionText()->text(), "Not Applicable");
}

TEST(InspectorWindowController, UndoInThePanelActsOnTheMainWindowsDocument) {
    ActionRouter router;
    InspectorWindowController inspector;
    inspector.showWindow();
    // Passes either when no target is found or when the target found refuses the action.
    EXPECT_FALSE(router.targetForAction("undo:", inspector.window()) &&
                 router.targetForAction("undo:", inspector.window())->validateAction("undo:", {}))
        << "no main window: Undo disabled";

    UndoManager undo;
    // With grouping by event off, the test opens and closes the undo group itself around the
    // registration.
    undo.setGroupsByEvent(false);
    QObject document;
    // The document is a plain QObject that offers its undo manager through this property. The
    // property holds a bare pointer, so undo is declared first and outlives both document and
    // window.
    document.setProperty("undoManager", QVariant::fromValue(&undo));
    WindowController main;
    main.setDocument(&document);
    main.showWindow();
    ASSERT_EQ(MainWindowTracker::shared().mainWindow(), main.window());
    bool undone = false;
    undo.beginUndoGrouping();
    undo.registerUndo(&document, [&] { undone = true; });
    undo.endUndoGrouping();

    inspector.showWindow(); // the panel is key; the document window stays main
    EXPECT_EQ(MainWindowTracker::shared().mainWindow(), main.window());
    std::unique_ptr<QWidget> view(optionsView(200, 100));
    inspector.loadView(view.get());
    Responder* target = router.targetForAction("undo:", inspector.window());
    // The inspector itself answers for the panel, although the undo manager belongs to the other
    // window's document.
    ASSERT_EQ(target, static_cast<Responder*>(&inspector));
    EXPECT_TRUE(target->validateAction("undo:", {}));
    // Sent from the line edit inside the loaded view, so the action must find its way from there
    // to the document's undo manager.
    EXPECT_TRUE(router.sendAction("undo:", {}, view->findChild<QLineEdit*>()));
    EXPECT_TRUE(undone);
    // The only registered group has now been undone, so there is nothing left to undo.
    EXPECT_FALSE(inspector.validateAction("undo:", {}));
}
