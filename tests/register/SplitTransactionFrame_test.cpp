/*
 * These tests pin down where the split window is placed beside a ledger row and when scrolling
 * must close it. Both functions are called on plain rectangles, with no window or outline, so each
 * case is pure arithmetic.
 */
#include "register/SplitTransactionFrame.h"

#include <gtest/gtest.h>

using namespace wf;

TEST(SplitTransactionFrame, HangsBelowItsRowUnlessItWouldPassTheBottom) {
    const QSize panel(400, 180);
    const struct {
        const char* name;
        QRect row;
        int contentBottom;
        QRect frame;
        int edge;
    } cases[] = {
        // Top at the row's middle, centred on the outline's width.
        {"below", QRect(10, 100, 800, 20), 600, QRect(210, 110, 400, 180), 3},
        {"just fits", QRect(10, 400, 800, 20), 590, QRect(210, 410, 400, 180), 3},
        // Bottom at the row's middle, arrow below.
        {"near the bottom", QRect(10, 500, 800, 20), 600, QRect(210, 330, 400, 180), 1},
        {"one point past", QRect(10, 400, 800, 20), 589, QRect(210, 230, 400, 180), 1},
        // Half points of the centring are dropped.
        {"odd width", QRect(10, 100, 801, 20), 600, QRect(210, 110, 400, 180), 3},
        {"narrower outline", QRect(0, 0, 300, 20), 600, QRect(-50, 10, 400, 180), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For "below", x is 10 + (800 - 400) / 2 = 210 and y is 100 + 10 = 110. "Just fits" ends
        // at 410 + 180 = 590, which equals the limit and still counts as fitting.
        const auto placed = splitTransactionWindowFrame(c.row, 20, panel, c.contentBottom);
        EXPECT_EQ(placed.frame, c.frame);
        EXPECT_EQ(placed.indicatorEdge, c.edge);
    }
}

TEST(SplitTransactionFrame, ClosesOnceItsTopLeftCornerLeavesTheOutline) {
    // The visible rows run from 50 to 449, so a top of 450 is the first one outside.
    const QRect visible(10, 50, 800, 400);
    EXPECT_FALSE(splitTransactionWindowLeftView(QRect(210, 60, 400, 180), visible));
    EXPECT_FALSE(splitTransactionWindowLeftView(QRect(210, 440, 400, 180), visible)) << "the rest may hang below";
    EXPECT_TRUE(splitTransactionWindowLeftView(QRect(210, 49, 400, 180), visible)) << "scrolled out above";
    EXPECT_TRUE(splitTransactionWindowLeftView(QRect(210, 450, 400, 180), visible)) << "scrolled out below";
    EXPECT_TRUE(splitTransactionWindowLeftView(QRect(5, 60, 400, 180), visible));
}
