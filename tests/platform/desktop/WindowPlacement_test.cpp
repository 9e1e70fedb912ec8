#include "platform/desktop/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {
std::string text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}
} // namespace

TEST(WindowPlacement, WindowsOpenWholeOnTheirOwnersScreenCentredOnTheOwner) {
    const QRect wide(0, 0, 1440, 900), small(0, 0, 1024, 768);
    const QRect beside(1440, 0, 1920, 1080);
    const QRect underBar(0, 30, 1024, 738); // a desktop panel takes the top 30 pixels
    const struct {
        const char* name;
        QList<QRect> screens;
        QRect owner;
        QSize size;
        std::optional<QRect> frame;
        QRect expected;
    } cases[] = {
        {"centred on its owner", {wide}, QRect(200, 100, 800, 600), {400, 300}, {}, QRect(400, 250, 400, 300)},
        {"owner at the right edge: pulled back onto the screen",
         {wide},
         QRect(1000, 100, 440, 400),
         {600, 300},
         {},
         QRect(840, 150, 600, 300)},
        {"owner at the bottom edge of the smaller screen",
         {small},
         QRect(100, 500, 600, 268),
         {500, 400},
         {},
         QRect(150, 368, 500, 400)},
        {"owner partly off the top-left corner",
         {wide},
         QRect(-50, -20, 300, 200),
         {400, 300},
         {},
         QRect(0, 0, 400, 300)},
        {"owner under a desktop panel: kept below it",
         {underBar},
         QRect(0, 30, 600, 300),
         {500, 400},
         {},
         QRect(50, 30, 500, 400)},
        {"larger than its owner: still centred on it",
         {wide},
         QRect(600, 300, 200, 150),
         {800, 500},
         {},
         QRect(300, 125, 800, 500)},
        {"bigger than the screen: shrunk to it", {small}, QRect(0, 0, 1024, 768), {1200, 900}, {}, small},
        {"no owner: centred on the primary screen", {wide, beside}, {}, {400, 300}, {}, QRect(520, 300, 400, 300)},
        {"owner on the second screen: centred there",
         {wide, beside},
         QRect(1600, 100, 1200, 800),
         {400, 300},
         {},
         QRect(2000, 350, 400, 300)},
        {"a saved frame on the screen is kept",
         {wide},
         QRect(200, 100, 800, 600),
         {500, 400},
         QRect(50, 60, 500, 400),
         QRect(50, 60, 500, 400)},
        {"a frame saved on the wider screen comes back whole on the smaller",
         {small},
         QRect(0, 0, 800, 600),
         {400, 250},
         QRect(1100, 600, 400, 250),
         QRect(624, 518, 400, 250)},
        {"a frame saved at the wider screen's size shrinks to the smaller", {small}, {}, {1440, 900}, wide, small},
        {"a saved frame on the second screen stays there",
         {wide, beside},
         QRect(200, 100, 800, 600),
         {500, 400},
         QRect(1500, 100, 500, 400),
         QRect(1500, 100, 500, 400)},
        {"a saved frame off every screen goes onto the owner's",
         {wide, beside},
         QRect(1600, 100, 1200, 800),
         {400, 300},
         QRect(5000, 5000, 400, 300),
         QRect(2960, 780, 400, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = WindowPlacement::frameFor(c.screens, {c.size, c.owner, c.frame});
        EXPECT_EQ(text(frame), text(c.expected));
        bool onAScreen = false;
        for (const QRect& screen : c.screens)
            onAScreen = onAScreen || screen.contains(frame);
        EXPECT_TRUE(onAScreen) << "wholly on one screen";
    }
}
