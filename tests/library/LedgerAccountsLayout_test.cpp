#include "library/LedgerAccountsLayout.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

TEST(LedgerAccountsLayout, ColumnsHeadingsAndNetWorth) {
    LedgerAccountsLayout::Sizes sizes;
    sizes.frame = QRectF(0, 0, 800, 10);
    sizes.titleHeight = 22;
    sizes.subtitleHeight = 17;
    sizes.headingHeight = 17;
    sizes.assetsHeight = 100;
    sizes.liabilitiesHeight = 60;
    sizes.equitiesHeight = 400;
    sizes.netWorthLabel = QSizeF(70, 17);
    sizes.netWorthAmount = QSizeF(90, 17);
    const LedgerAccountsLayout l = LedgerAccountsLayout::tile(sizes);
    EXPECT_EQ(l.title, QRectF(40, 20, 720, 22));
    EXPECT_EQ(l.subtitle.y(), 46);
    EXPECT_EQ(l.assetsHeading, QRectF(40, 91, 348, 17));
    EXPECT_EQ(l.assets, QRectF(40, 116, 348, 100));
    EXPECT_EQ(l.equities, QRectF(412, 116, 348, 400));
    EXPECT_EQ(l.nameColumnWidth, 226);
    // The liabilities under the assets, a heading's gap apart; the net worth 20 below, right on the column.
    EXPECT_EQ(l.liabilities.y(), 116 + 100 + 53);
    EXPECT_EQ(l.liabilitiesHeading.y(), l.liabilities.y() - 25);
    EXPECT_EQ(l.netWorthLabel.topLeft(), QPointF(60, l.liabilities.bottom() + 20));
    EXPECT_EQ(l.netWorthAmount.right(), 40 + 348);
    // The page is as tall as its lowest part plus 20: here the right column.
    EXPECT_EQ(l.height, 116 + 400 + 20);

    // A column too narrow for the caption and the figure side by side puts the figure under the caption; the page
    // grows to hold it. Room for both keeps them on one line.
    const struct {
        double pageWidth;
        bool below;
    } widths[] = {{800, false}, {320, true}, {300, true}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.pageWidth);
        LedgerAccountsLayout::Sizes narrow = sizes;
        narrow.frame.setWidth(w.pageWidth);
        narrow.equitiesHeight = 10;
        const LedgerAccountsLayout n = LedgerAccountsLayout::tile(narrow);
        EXPECT_FALSE(n.netWorthLabel.intersects(n.netWorthAmount));
        EXPECT_EQ(n.netWorthAmount.top() > n.netWorthLabel.top(), w.below);
        EXPECT_EQ(n.netWorthAmount.right(), n.liabilities.right());
        EXPECT_GE(n.height, n.netWorthAmount.bottom() + 20);
    }

    // Without a subtitle everything moves up by its height and its gap.
    sizes.subtitleHeight = -1;
    const LedgerAccountsLayout without = LedgerAccountsLayout::tile(sizes);
    EXPECT_EQ(without.assets.y(), 116 - 21);
    EXPECT_TRUE(without.subtitle.isNull());
}

} // namespace
