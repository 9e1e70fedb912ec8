/*
 * Checks how page settings hold together: turning the page swaps the paper's sides, margins bound
 * the printable area, and all of it survives a trip through a QPageLayout. Bad values are then set
 * on one PrintInfo in sequence, so later expectations rest on what earlier setters left.
 */
#include "platform/core/PrintInfo.h"

#include <QPageSize>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace wf;

TEST(PrintInfo, PageLayoutsRoundTrip) {
    PrintInfo info;
    EXPECT_EQ(info.paperSize(), QSizeF(612, 792));
    // The default margins are 72 at the sides and 90 above and below: 612 - 2 * 72 = 468 and 792 -
    // 2 * 90 = 612.
    EXPECT_EQ(info.imageableBounds(), QRectF(72, 90, 468, 612));

    info.setOrientation(PrintInfo::Landscape);
    EXPECT_EQ(info.paperSize(), QSizeF(792, 612)) << "the paper turns";
    info.setMargins(QMarginsF(36, 18, 36, 18));
    const QPageLayout layout = info.pageLayout();
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    // The layout must name the upright Letter size and carry the turn in its orientation; only the
    // full rectangle has its sides swapped.
    EXPECT_EQ(layout.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(layout.fullRect(QPageLayout::Point).size(), QSizeF(792, 612));
    EXPECT_EQ(layout.margins(QPageLayout::Point), QMarginsF(36, 18, 36, 18));

    PrintInfo back;
    back.setPageLayout(layout);
    EXPECT_EQ(back.paperSize(), info.paperSize());
    EXPECT_EQ(back.margins(), info.margins());
    EXPECT_EQ(back.orientation(), PrintInfo::Landscape);
}

// Stored page settings come from outside: nonsense is ignored or held within bounds, never kept.
TEST(PrintInfo, OutsideValuesAreIgnoredClampedOrCut) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    PrintInfo info;
    for (double bad : {0.0, -2.0, nan, inf}) {
        info.setScalingFactor(bad);
        EXPECT_EQ(info.scalingFactor(), 1.0) << bad;
    }
    info.setScalingFactor(1e6);
    EXPECT_EQ(info.scalingFactor(), 10.0);
    info.setScalingFactor(0.001);
    EXPECT_EQ(info.scalingFactor(), 0.1);
    info.setScalingFactor(0.5);
    EXPECT_EQ(info.scalingFactor(), 0.5);

    info.setMargins(QMarginsF(nan, 20, inf, -5));
    EXPECT_EQ(info.margins(), QMarginsF(72, 20, 72, 0)) << "non-finite sides kept, negative ones made 0";
    info.setPaperSize(QSizeF(nan, 100));
    // One bad side refuses the whole size, so the usable 100 is not taken either.
    info.setPaperSize(QSizeF(-1, 100));
    EXPECT_EQ(info.paperSize(), QSizeF(612, 792));

    // Margins wider than the paper are cut in proportion, leaving 72 points between them.
    info.setMargins(QMarginsF(600, 1000, 200, 1000));
    // The sides ask for 600 + 200 = 800 where 612 - 72 = 540 is available. The left one keeps its
    // share, 600 / 800 = 0.75, which makes 405.
    EXPECT_DOUBLE_EQ(info.margins().left() + info.margins().right(), 612 - 72);
    EXPECT_DOUBLE_EQ(info.margins().left(), 540 * 0.75);
    EXPECT_DOUBLE_EQ(info.imageableBounds().height(), 72);
    info.setPaperSize(QSizeF(50, 50));
    EXPECT_EQ(info.margins(), QMarginsF(0, 0, 0, 0)) << "paper smaller than the least printable extent";
}
