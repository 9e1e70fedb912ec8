/*
 * Checks where a new document window goes, given the screens, the frames of the open windows and
 * perhaps a stored frame. A stored frame is fitted to a screen, and without one the window gets a
 * default size. If windows are open, the new one steps 24 down and right from the frontmost,
 * wrapping at the screen's edges and passing over places already taken.
 */
#include "document/DocumentWindowPlacement.h"

#include <gtest/gtest.h>

using namespace wf;
namespace Placement = DocumentWindowPlacement;

namespace {
// Frames are compared as text so that a failure prints readable numbers.
std::string text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}
} // namespace

TEST(DocumentWindowPlacement, DefaultSizeIsAShareOfTheScreenWithinBounds) {
    // The share is four fifths: 1440 x 900 gives 1152 x 720. The lower bound applies before the
    // screen's own size, so 800 x 500 goes from 640 x 400 up to 900 x 600 and then down to the
    // whole screen.
    EXPECT_EQ(Placement::defaultSize(QRect(0, 0, 1440, 900)), QSize(1152, 720));
    EXPECT_EQ(Placement::defaultSize(QRect(0, 0, 1024, 700)), QSize(900, 600)) << "not below 900 x 600";
    EXPECT_EQ(Placement::defaultSize(QRect(0, 0, 800, 500)), QSize(800, 500)) << "never above the screen";
    EXPECT_EQ(Placement::defaultSize(QRect(0, 0, 3840, 2160)), QSize(1680, 1050)) << "not a wall of a window";
}

TEST(DocumentWindowPlacement, NewWindowsTakeTheirPlaceOnTheScreens) {
    const QRect laptop(0, 0, 1440, 900);
    const QRect beside(1440, 0, 1920, 1080);
    const struct {
        const char* name;
        QList<QRect> screens;
        // Ordered from back to front. With the last at 240,170 the next place is 264,194, but 194
        // + 720 passes 900, so y restarts at 0; if a window already stands at 264,0, another step
        // gives 288,24.
        QList<QRect> open;
        // When empty, the default size is used. Overlapping an open window does not move a stored
        // frame, but sharing its top left corner does, and the stored size is kept.
        std::optional<QRect> stored;
        QRect expected;
    } cases[] = {
        {"first window: centred at its default size", {laptop}, {}, {}, QRect(144, 90, 1152, 720)},
        {"a stored frame on the screen is kept", {laptop}, {}, QRect(10, 20, 1000, 700), QRect(10, 20, 1000, 700)},
        {"a stored frame off every screen comes back whole",
         {laptop},
         {},
         QRect(2315, 40, 1000, 700),
         QRect(440, 40, 1000, 700)},
        {"a stored frame larger than the screen shrinks", {laptop}, {}, QRect(-50, -50, 2000, 1200), laptop},
        {"a stored frame on the second screen stays there",
         {laptop, beside},
         {},
         QRect(1500, 100, 1000, 700),
         QRect(1500, 100, 1000, 700)},
        {"second window cascades from the first",
         {laptop},
         {QRect(144, 90, 1152, 720)},
         {},
         QRect(168, 114, 1152, 720)},
        {"cascades from the frontmost, the last",
         {laptop},
         {QRect(144, 90, 1152, 720), QRect(168, 114, 1152, 720)},
         {},
         QRect(192, 138, 1152, 720)},
        {"at the bottom it starts again at the top",
         {laptop},
         {QRect(240, 170, 1152, 720)},
         {},
         QRect(264, 0, 1152, 720)},
        {"at the right edge it starts again at the left",
         {laptop},
         {QRect(280, 10, 1152, 720)},
         {},
         QRect(0, 34, 1152, 720)},
        {"a stored frame where a window stands cascades (two documents saved alike)",
         {laptop},
         {QRect(144, 90, 1152, 720)},
         QRect(144, 90, 1000, 700),
         QRect(168, 114, 1000, 700)},
        {"a stored frame clear of the open windows is kept",
         {laptop},
         {QRect(144, 90, 1152, 720)},
         QRect(400, 100, 900, 600),
         QRect(400, 100, 900, 600)},
        {"cascades on the screen of the window in front",
         {laptop, beside},
         {QRect(1600, 100, 1152, 720)},
         {},
         QRect(1624, 124, 1536, 864)},
        {"a place already taken is stepped past",
         {laptop},
         {QRect(264, 0, 1152, 720), QRect(240, 170, 1152, 720)},
         {},
         QRect(288, 24, 1152, 720)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = Placement::frameForNewWindow(c.screens, c.open, c.stored);
        EXPECT_EQ(text(frame), text(c.expected));
        // One screen must hold the entire frame; a frame lying across two adjoining screens would
        // fail.
        bool onAScreen = false;
        for (const QRect& screen : c.screens)
            onAScreen = onAScreen || screen.contains(frame);
        EXPECT_TRUE(onAScreen) << "wholly on one screen";
    }
}
