/*
 * Pins down the arithmetic of laying out pages: tiling page frames for display, deriving printable
 * areas from the print settings, and cutting a list into page rectangles. Each test feeds plain
 * sizes in and compares exact rectangles, so no printer or widget is needed. The list tests share
 * the list() helper, which builds a geometry from a row count and column widths. The last tests
 * cover the ways paging has to stop: no rows, a page too small for a row, and a callback that
 * never advances.
 */
#include "uikit/ListGeometry.h"
#include "uikit/PageBreaks.h"
#include "uikit/PageGeometry.h"
#include "uikit/PageTiling.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace wf;

namespace {

// Columns are laid edge to edge from x = 0, so widths {200, 250} start at 0 and 200. A negative
// boundsWidth makes the list exactly as wide as its columns; a larger one leaves empty space to
// their right.
ListGeometry list(int rows, QList<double> widths, double boundsWidth = -1, double rowHeight = 17) {
    ListGeometry g;
    g.rowHeight = rowHeight;
    g.rowCount = rows;
    double x = 0;
    for (int i = 0; i < widths.size(); ++i) {
        g.columns.append({i, x, widths[i]});
        x += widths[i];
    }
    g.bounds = QSizeF(boundsWidth < 0 ? x : boundsWidth, rows * rowHeight);
    return g;
}

} // namespace

TEST(PageTiling, RowsWrapAtTheAvailableWidthAndTheBoundsFollowTheZoom) {
    const QSizeF letter(612, 792);
    const QList<QRectF> frames = PageTiling::tile({letter, letter, letter}, QSizeF(20, 20), 1300);
    // The second page starts at 20 + 612 + 20 = 652 and ends at 1264. A third beside it would end
    // at 1896, past 1300, so it wraps to y = 792 + 20 = 812.
    EXPECT_EQ(frames, (QList<QRectF>{QRectF(20, 0, 612, 792), QRectF(652, 0, 612, 792), QRectF(20, 812, 612, 792)}));
    const QRectF bounds = PageTiling::bounds(frames, QSizeF(20, 20));
    // One spacing is added on every side of the frames: the width is 1264 + 20 = 1284, and the
    // height runs from -20 to 1604 + 20, which is 1644.
    EXPECT_EQ(bounds, QRectF(0, -20, 1284, 1644));
    EXPECT_EQ(PageTiling::frameSize(bounds, 0.5), QSizeF(642, 822));

    // A first page that does not fit goes one spacing down; a new row starts below the previous page only.
    EXPECT_EQ(PageTiling::tile({letter}, QSizeF(20, 20), 300), QList<QRectF>{QRectF(20, 20, 612, 792)});
    // The third page would end at 230 + 100 = 330, past 250, so it wraps below the 300-high second
    // page, at 300 + 10.
    EXPECT_EQ(PageTiling::tile({QSizeF(100, 50), QSizeF(100, 300), QSizeF(100, 50)}, QSizeF(10, 10), 250),
              (QList<QRectF>{QRectF(10, 0, 100, 50), QRectF(120, 0, 100, 300), QRectF(10, 310, 100, 50)}));
    EXPECT_EQ(PageTiling::bounds({}, QSizeF(20, 20)), QRectF());

    // NaN compares false with everything, so a plain check for zoom <= 0 would let it through.
    for (double zoom : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(PageTiling::isValidZoom(zoom)) << zoom;
    EXPECT_TRUE(PageTiling::isValidZoom(0.5));
}

TEST(PageGeometry, PrintableSizeBoundsContentAndFooterFollowMarginsAndScaling) {
    PrintInfo info; // Letter, margins 72 and 90
    PageGeometry g = PageGeometry::fromPrintInfo(info);
    // 612 - 2 x 72 = 468 across and 792 - 2 x 90 = 612 down.
    EXPECT_EQ(g.printable, QSizeF(468, 612));
    EXPECT_EQ(g.pageBounds, QRectF(0, 0, 612, 792));
    EXPECT_EQ(g.content, QRectF(72, 90, 468, 612));
    // The footer takes the bottom 32 points of the content: the list keeps 612 - 32 = 580, and the
    // footer starts at 90 + 580 = 670.
    EXPECT_EQ(g.listArea(), QRectF(72, 90, 468, 580));
    EXPECT_EQ(g.footerArea(), QRectF(72, 670, 468, 32));

    info.setScalingFactor(0.5); // half size: twice as much list on a page
    g = PageGeometry::fromPrintInfo(info);
    EXPECT_EQ(g.printable, QSizeF(936, 1224));
    EXPECT_EQ(g.pageBounds, QRectF(0, 0, 1224, 1584));
    // The margins are divided by the scale along with the sizes, so 72 and 90 become 144 and 180.
    EXPECT_EQ(g.content, QRectF(144, 180, 936, 1224));

    EXPECT_EQ(ListGeometry::titleRowHeight(17), 24); // 1.4 x 17 + 1 = 24.8
    EXPECT_EQ(ListGeometry::titleRowHeight(std::nan("")), 0);
}

// Page rectangles of lists: rows of 17 points under a 36-point heading, 24 points of titles and the 32-point
// footer leave 520 points, which end on the row boundary at 510.
TEST(PageBreaks, ListsAreCutAcrossThenDownOnRowAndColumnBoundaries) {
    const QSizeF page(468, 612);
    struct Case {
        const char* name;
        ListGeometry list;
        double heading;
        QList<QRectF> rects;
    };
    // The first case has 100 x 17 = 1700 points of rows: three bands of 510 use 1530 and leave
    // 170. Without a heading 556 points are free, so 32 rows (544) fit and the other 8 take 136.
    const Case cases[] = {
        {"a bottom inside a row ends at the row's top; the last band ends with the rows",
         list(100, {200, 250}),
         36,
         {QRectF(0, 0, 450, 510), QRectF(0, 510, 450, 510), QRectF(0, 1020, 450, 510), QRectF(0, 1530, 450, 170)}},
        {"without a heading the rows get 556 points, 32 rows",
         list(40, {100}),
         0,
         {QRectF(0, 0, 100, 544), QRectF(0, 544, 100, 136)}},
        {"columns ending before the list's right edge end each band there",
         list(31, {200, 250}, 700),
         36,
         {QRectF(0, 0, 450, 510), QRectF(0, 510, 450, 17)}},
        {"a column the page could hold moves whole to the next page",
         list(10, {300, 300}),
         36,
         {QRectF(0, 0, 300, 170), QRectF(300, 0, 300, 170)}},
        {"a column wider than the page is cut across pages",
         list(10, {2000}),
         36,
         {QRectF(0, 0, 468, 170), QRectF(468, 0, 468, 170), QRectF(936, 0, 468, 170), QRectF(1404, 0, 468, 170),
          QRectF(1872, 0, 128, 170)}},
        {"an empty list has no pages", list(0, {200}), 36, {}},
        {"rows under a point apart have no pages", list(100, {200}, -1, 0.5), 36, {}},
    };
    for (const Case& c : cases) {
        const PageBreaks::Result result = PageBreaks::listPageRects(c.list, page, c.heading);
        EXPECT_EQ(result.rects, c.rects) << c.name;
        // An empty result in this table always means that there was nothing to page; a page too
        // small for a row has a status of its own, tested below.
        EXPECT_EQ(result.status, c.rects.isEmpty() ? PageBreaks::Status::NoRows : PageBreaks::Status::Pages) << c.name;
    }

    // Pages run left to right within a band, then down.
    const PageBreaks::Result wide = PageBreaks::listPageRects(list(50, {300, 300}), page, 36);
    ASSERT_EQ(wide.rects.size(), 4);
    EXPECT_EQ(wide.rects[1], QRectF(300, 0, 300, 510));
    // 50 rows are 850 points high, so the second band has 850 - 510 = 340 left.
    EXPECT_EQ(wide.rects[2], QRectF(0, 510, 300, 340));

    // A proposal below the last row ends the pages; one past the right edge ends the band.
    const ListGeometry l = list(10, {200});
    // The ten rows end at exactly 170 and the column at 200, so both proposals start right on the
    // edge, where nothing is left.
    EXPECT_EQ(PageBreaks::listPageRect(l, QRectF(0, 170, 468, 612), 36).height(), 0);
    EXPECT_EQ(PageBreaks::listPageRect(l, QRectF(200, 0, 468, 612), 36).width(), 0);
}

TEST(PageBreaks, APageThatHoldsNoRowPrintsNothingRatherThanCuttingRowsOff) {
    // 36 heading + 24 titles + 32 footer leave 8 points: not one 17-point row.
    const PageBreaks::Result result = PageBreaks::listPageRects(list(5, {100}), QSizeF(468, 100), 36);
    EXPECT_EQ(result.status, PageBreaks::Status::PageTooSmall);
    EXPECT_TRUE(result.rects.isEmpty());
    // Nine points more leave 109 - 92 = 17, exactly one row, which is enough.
    EXPECT_EQ(PageBreaks::listPageRects(list(5, {100}), QSizeF(468, 109), 36).status, PageBreaks::Status::Pages);
}

TEST(PageBreaks, ADelegateThatDoesNotMoveOnEndsThePagesInsteadOfLooping) {
    int asked = 0;
    // The callback ignores the proposed rectangle and returns the same one each time. Without a
    // check for progress this call would never return.
    const QList<QRectF> same = PageBreaks::pageRects(QSizeF(100, 100), [&](const QRectF&) {
        ++asked;
        return QRectF(0, 0, 100, 100);
    });
    EXPECT_LE(same.size(), 4); // a band that does not move right or down ends
    EXPECT_LE(asked, 4);
    EXPECT_TRUE(PageBreaks::pageRects(QSizeF(100, 100), [](const QRectF&) {
                    return QRectF(0, 0, std::nan(""), 10);
                }).isEmpty());
    EXPECT_TRUE(PageBreaks::pageRects(QSizeF(0, 100), [](const QRectF& p) { return p; }).isEmpty());
}
