/*
 * Checks an overlay panel's frame, arrow and slides, then three inspector controls, against live
 * widgets. Window builds a panel round a text field in an active window, so that focus can be
 * followed through a slide, and AnimationEffects sets the user default that decides whether a new
 * frame slides. Slides are moved on by setting the animation's time instead of waiting for it. The
 * arrow is judged from rendered pixels.
 */
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "support/EventLoop.h"
#include "uikit/ui/PopUpInspectorPanel.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The field and panel are plain pointers into the widget tree under window, which owns them;
// deleting the panel takes the field with it.
struct Window {
    QWidget window;
    QLineEdit* field;
    PopUpInspectorPanel* panel;
    Window() {
        window.resize(600, 500);
        auto* content = new QWidget;
        content->setGeometry(40, 30, 200, 120);
        field = new QLineEdit(content);
        field->setGeometry(10, 10, 150, 24);
        panel = new PopUpInspectorPanel(content, &window);
        panel->initializePopUpContentView();
        window.show();
        panel->show();
        window.activateWindow();
        // Focus counts only in the active window, and activation arrives through the event loop,
        // so setFocus() has to come after this wait. EXPECT is used because gtest's ASSERT macros
        // return from the function and cannot stand in a constructor.
        EXPECT_TRUE(runEventLoopUntil([&] { return window.isActiveWindow(); }));
        field->setFocus();
    }
};

// A click as the window system delivers it, through the window, which gives focus as a real click does.
void click(QWidget* widget, QPoint at) {
    QWindow* handle = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), QPointF(at));
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    // The buttons argument is the state after the event: left is down after the press, nothing is
    // down after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &press);
    QApplication::sendEvent(handle, &release);
}

// Declare it before the Window in a test: it is then destroyed after it, so the setting holds for
// the panel's whole life and the key is gone before the next test.
struct AnimationEffects {
    explicit AnimationEffects(bool on) { UserDefaults::standard().setBool(on, "UsesAnimationEffects"); }
    ~AnimationEffects() { UserDefaults::standard().removeObject("UsesAnimationEffects"); }
};

} // namespace

TEST(PopUpInspectorPanel, WrapsItsContentInAnArrowBoxSixteenPointsIn) {
    Window w;
    EXPECT_EQ(w.panel->parentWidget(), &w.window) << "an overlay of the document window";
    EXPECT_FALSE(w.panel->isWindow());
    // The 200 by 120 content gains 16 on each side, 200 + 32 = 232 and 120 + 32 = 152, while the
    // corner stays at the content's old (40, 30).
    EXPECT_EQ(w.panel->geometry(), QRect(40, 30, 232, 152));
    EXPECT_EQ(w.panel->content()->parentWidget(), w.panel->arrowView());
    EXPECT_EQ(w.panel->content()->pos(), QPoint(16, 16));
    EXPECT_EQ(w.panel->indicatorEdge(), 3);

    // The arrow sits in the top margin, or, turned, in the bottom one; the box is the same.
    auto arrowPixels = [&](int y) {
        const QImage image = w.panel->arrowView()->grab().toImage();
        int opaque = 0;
        for (int x = 0; x < image.width(); ++x)
            opaque += image.pixelColor(x, y).alpha() > 128;
        return opaque;
    };
    // Rows 8 and 144 lie midway in the margins above and below the content, which fills rows 16 to
    // 135.
    EXPECT_GT(arrowPixels(8), 0);
    EXPECT_EQ(arrowPixels(152 - 8), 0);
    w.panel->setIndicatorEdge(1);
    EXPECT_EQ(arrowPixels(8), 0);
    EXPECT_GT(arrowPixels(152 - 8), 0);
    w.panel->setIndicatorEdge(0); // unused edges: the box without an arrow
    EXPECT_EQ(arrowPixels(8) + arrowPixels(152 - 8), 0);
    EXPECT_GT(arrowPixels(76), 0);
}

TEST(PopUpInspectorPanel, WithoutAnimationEffectsANewFrameIsOnlyAFrame) {
    AnimationEffects off(false);
    Window w;
    w.panel->orderInWithFrame(QRect(100, 200, 232, 152));
    EXPECT_EQ(w.panel->geometry(), QRect(100, 200, 232, 152));
    EXPECT_FALSE(w.panel->isSliding());
    EXPECT_EQ(w.panel->contentView(), w.panel->arrowView());
    EXPECT_EQ(w.panel->slideAnimation(), nullptr);
}

// A slide shows a picture of the content; its end, however it comes, puts the content and the focus back.
TEST(PopUpInspectorPanel, EverySlideEndsWithTheRealContentAndFocusBack) {
    AnimationEffects on(true);
    Window w;
    ASSERT_TRUE(w.field->hasFocus());
    w.panel->orderInWithFrame(QRect(100, 200, 232, 300));
    EXPECT_TRUE(w.panel->isSliding());
    EXPECT_EQ(w.panel->geometry(), QRect(100, 200, 232, 300));
    EXPECT_NE(w.panel->contentView(), w.panel->arrowView());
    EXPECT_FALSE(w.panel->arrowView()->isVisible());
    QVariantAnimation* slide = w.panel->slideAnimation();
    ASSERT_NE(slide, nullptr);
    // 152 / 150 x 200 ms is 202.7, rounded to 203; the new frame's height of 300 would have given
    // 400.
    EXPECT_EQ(slide->duration(), 203) << "0.2 seconds per 150 points of the content's 152";

    // The arrow edge reaches the real content during the slide.
    w.panel->setIndicatorEdge(1);
    // contentView() is the picture at this point, so an edge set only there would be lost when the
    // slide ends.
    EXPECT_EQ(w.panel->arrowView()->indicatorEdge(), 1);

    // A second slide mid-way: the first ends, the second pictures the real content again.
    slide->setCurrentTime(100);
    w.panel->orderInWithFrame(QRect(100, 260, 232, 152));
    EXPECT_TRUE(w.panel->isSliding());
    // Had the second slide saved whatever was showing, it would have kept the first slide's
    // picture and put that back at its end.
    EXPECT_EQ(w.panel->savedContentView(), w.panel->arrowView());
    slide = w.panel->slideAnimation();
    ASSERT_NE(slide, nullptr);
    // Reaching the full duration stops the animation at once, so the checks below need no event
    // loop.
    slide->setCurrentTime(slide->duration()); // finished
    EXPECT_FALSE(w.panel->isSliding());
    EXPECT_EQ(w.panel->contentView(), w.panel->arrowView());
    EXPECT_TRUE(w.panel->arrowView()->isVisible());
    EXPECT_TRUE(w.field->hasFocus());

    // Hidden mid-slide, and stopped mid-slide, both put the content back.
    w.panel->orderInWithFrame(QRect(100, 200, 232, 152));
    w.panel->hide();
    EXPECT_FALSE(w.panel->isSliding());
    w.panel->show();
    w.panel->orderInWithFrame(QRect(100, 200, 232, 152));
    // stop() before the end does not emit finished(), so putting the content back cannot hang on
    // that signal alone. The frame is the same as before hide(), and a slide is still expected.
    w.panel->slideAnimation()->stop();
    EXPECT_FALSE(w.panel->isSliding());
    EXPECT_TRUE(w.panel->arrowView()->isVisible());

    // Destroyed mid-slide: nothing is left running.
    w.panel->orderInWithFrame(QRect(100, 200, 232, 152));
    QPointer<QVariantAnimation> running = w.panel->slideAnimation();
    // Qt takes a deleted child off its parent's list, so the window will not delete the panel
    // twice, but w.panel and w.field dangle from here on.
    delete w.panel;
    test::runTurns(2);
    EXPECT_TRUE(running.isNull());
}

TEST(PopUpInspectorPanel, InspectorControls) {
    // The height decides: 300 / 150 x 0.2 = 0.4, whatever the width.
    EXPECT_DOUBLE_EQ(PopUpInspectorPanel::animationResizeTime(QRectF(0, 0, 100, 300)), 0.4);

    QWidget window;
    window.resize(400, 200);
    auto* button = new InspectorPopUpButton(&window);
    button->addItems({"Short", "A much longer title"});
    window.show();
    button->grab();
    const int shortWidth = button->width();
    EXPECT_EQ(shortWidth, int(std::trunc(button->fontMetrics().horizontalAdvance("Short"))) + 30);
    button->grab();
    EXPECT_EQ(button->fittings(), 1) << "fitted again only when the title changes";
    button->setCurrentIndex(1);
    button->grab();
    EXPECT_EQ(button->fittings(), 2);
    EXPECT_GT(button->width(), shortWidth);

    auto* field = new InspectorTextField("Groceries", &window);
    field->setGeometry(10, 60, 200, 24);
    // A child added after its window was shown stays hidden until it is shown itself.
    field->show();
    window.activateWindow();
    ASSERT_TRUE(runEventLoopUntil([&] { return window.isActiveWindow(); }));
    // Focus is parked on the button so that the first click below is one that gives the field
    // focus.
    button->setFocus();
    ASSERT_FALSE(field->hasFocus());
    click(field, QPoint(20, 12));
    EXPECT_EQ(field->selectedText(), "Groceries") << "the click that gives focus selects all";
    click(field, QPoint(20, 12));
    EXPECT_EQ(field->selectedText(), "") << "a click in the focused field only places the cursor";

    // An inspector view frames the control being edited, 2 points out at the sides and 3 above and below.
    auto* frameView = new InspectorView(&window);
    frameView->setGeometry(0, 100, 300, 80);
    auto* edited = new QLineEdit(frameView);
    edited->setGeometry(20, 20, 100, 24);
    frameView->show();
    edited->setFocus();
    // From the field at (20, 20), 100 by 24: 20 - 2, 20 - 3, 100 + 4 and 24 + 6.
    EXPECT_EQ(frameView->focusFrame(), QRect(18, 17, 104, 30));
}
