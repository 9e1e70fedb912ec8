/*
 * Renders small views into images and reads chosen pixels to check borders, a gradient and a
 * divider; the loading view is checked by its geometry and its timer instead. Each test also
 * passes a view to keep(), which can leave a picture to look at.
 */
#include "platform/core/RunLoop.h"
#include "uikit/ui/BorderedView.h"
#include "uikit/ui/GradientView.h"
#include "uikit/ui/HairlineSplitView.h"
#include "uikit/ui/LoadingView.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace wf;

namespace {

QImage render(QWidget& w) { return w.grab().toImage(); }

// Writes nothing unless WF_GRAB_DIR is set. The directory must exist already, since save() does
// not create it, and a failed save does not fail the test.
void keep(QWidget& w, const char* name) {
    if (qEnvironmentVariableIsSet("WF_GRAB_DIR"))
        w.grab().save(qEnvironmentVariable("WF_GRAB_DIR") + QLatin1Char('/') + QString::fromLatin1(name));
}

} // namespace

TEST(BorderedView, DrawsEachEdgeOneThicknessInsideAndAnnouncesChanges) {
    BorderedView view;
    view.resize(100, 50);
    QStringList told;
    auto token = view.addObserver(QStringLiteral("topBorderLineStyle"),
                                  [&](const KeyValueChange& c) { told << QString::number(c.newValue.toUInt()); });
    EXPECT_EQ(render(view).pixelColor(0, 0), QColor(Qt::white)); // no styles: only the white area
    // Edge 1 is the top and edge 0 the left.
    view.setBorderLineColour(Qt::black, 1);
    view.setBorderLineThickness(3, 1);
    view.setBorderLineStyle(fourCC("Dubl"), 1);
    view.setBorderLineStyle(fourCC("Sold"), 7); // no such edge: nothing happens
    view.setBorderLineColour(Qt::red, 0);
    view.setBorderLineThickness(2, 0);
    view.setBorderLineStyle(fourCC("Sold"), 0);
    // One entry only: neither the refused edge 7 nor the left edge's style reaches an observer of
    // the top edge.
    EXPECT_EQ(told, QStringList({QString::number(fourCC("Dubl"))}));
    EXPECT_EQ(view.borderLineStyleForEdge(7), 0u);
    const QImage image = render(view);
    // With thickness 3 the border starts at y 3 and falls into three one-point bands: black,
    // white, black. Sampling at x 50 here, and at y 30 for the left edge, keeps clear of the other
    // border.
    EXPECT_EQ(image.pixelColor(50, 3), QColor(Qt::black)); // the double line's first stroke at y 3.5
    EXPECT_EQ(image.pixelColor(50, 4), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 5), QColor(Qt::black)); // its second at y 5.5
    EXPECT_EQ(image.pixelColor(2, 30), QColor(Qt::red));   // the left edge two points in
    keep(view, "bordered.png");
}

TEST(GradientView, StepsFromLightGreyAtTheBottomToWhiteAtTheTop) {
    GradientView view;
    view.resize(40, 24);
    view.setBordered(false);
    const QImage image = render(view);
    EXPECT_EQ(image.pixelColor(20, 0).red(), 255);
    // Image rows count downwards, so row 23 is the bottom of 24.
    EXPECT_NEAR(image.pixelColor(20, 23).red(), 233, 1);
    EXPECT_LT(image.pixelColor(20, 23).red(), image.pixelColor(20, 12).red());
    view.setBordered(true);
    EXPECT_NEAR(render(view).pixelColor(0, 12).red(), 190, 1);
    keep(view, "gradient.png");
    GradientView flat;
    flat.resize(40, 0);
    render(flat); // draws nothing, divides by nothing
}

TEST(LoadingView, CentresCaptionAndSpinnerAndTurnsOnItsOwnTimer) {
    LoadingView view;
    view.resize(600, 300);
    view.setCaption(QStringLiteral("Loading Account 7…"));
    const QRect caption = view.captionGeometry();
    const QRect spinner = view.spinnerGeometry();
    // QRect::right() is left + width - 1, so the 1 steps past the caption and the 8 is the gap.
    EXPECT_EQ(spinner.left(), caption.right() + 1 + 8);
    EXPECT_EQ(spinner.size(), QSize(18, 18));
    const int before = view.spinnerStep();
    view.startAnimation();
    // The view is never shown, so the spinner must turn without being visible; its timer fires
    // only while the event loop runs.
    EXPECT_TRUE(runEventLoopUntil([&] { return view.spinnerStep() != before; }));
    view.stopAnimation();
    EXPECT_FALSE(view.isAnimating());
    keep(view, "loading.png");
}

TEST(HairlineSplitView, HasAOnePointGreyDivider) {
    HairlineSplitView split;
    split.addWidget(new QLabel(QStringLiteral("left")));
    split.addWidget(new QLabel(QStringLiteral("right")));
    split.resize(200, 50);
    split.show();
    EXPECT_EQ(split.handleWidth(), 1);
    const QImage image = render(split);
    // Qt can make a thin splitter handle wider than its line so that it is easy to grab;
    // contentsRect() leaves that margin out. It is in the handle's own coordinates, hence the
    // shift to match the image.
    const QRect line = split.handle(1)->contentsRect().translated(split.handle(1)->pos());
    EXPECT_EQ(line.width(), 1);
    EXPECT_EQ(image.pixelColor(line.x(), 25), HairlineSplitView::dividerColour());
    EXPECT_NE(image.pixelColor(line.x() - 1, 25), HairlineSplitView::dividerColour());
    keep(split, "split.png");
}
