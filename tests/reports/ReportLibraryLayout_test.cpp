#include "reports/ReportLibraryLayout.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

TEST(ReportLibraryLayout, RowsWrapBelowTheWidthAndBoundsFollowTheZoom) {
    using namespace ReportLibraryLayout;
    const QList<QSizeF> four(4, QSizeF(200, 180));
    // 460 + 200 + 20 + 200 is not below 700: the fourth starts a row.
    EXPECT_EQ(tile(four, IntercellSpacing, 700), (QList<QPointF>{{20, 72}, {240, 72}, {460, 72}, {20, 272}}));
    // Too narrow for any: each is a row of its own, the first too.
    EXPECT_EQ(tile(four, IntercellSpacing, 0).at(2), QPointF(20, 492));
    EXPECT_TRUE(tile({}, IntercellSpacing, 700).isEmpty());
    EXPECT_EQ(headingWidth(IntercellSpacing, 700), 660);

    const QRectF u = bounds({QRectF(0, 20, 660, 24), QRectF(20, 72, 200, 180)}, IntercellSpacing);
    EXPECT_EQ(u, QRectF(-20, 0, 700, 272));
    EXPECT_EQ(frameSize(u, 2), QSizeF(1400, 544));
    EXPECT_EQ(frameSize(u, 0), QSizeF(700, 272));
}

TEST(ReportLibraryLayout, AWideTitleTakesHalfALineMoreAndLiftsThePicture) {
    using namespace ReportLibraryLayout;
    const Thumbnail narrow = thumbnail(ThumbnailSize, 20, 14, false);
    const Thumbnail wide = thumbnail(ThumbnailSize, 20, 14, true);
    EXPECT_EQ(narrow.description, QRectF(0, 0, 200, 42));
    EXPECT_EQ(narrow.title, QRectF(0, 38, 200, 20));
    EXPECT_EQ(narrow.picture, QRectF(0, 70, 200, 128));
    EXPECT_EQ(wide.picture.y() - narrow.picture.y(), 10);
    EXPECT_EQ(narrow.size, QSizeF(200, 198));
    // Drawn top down, the picture comes first.
    EXPECT_EQ(flipped(narrow.picture, narrow.size.height()), QRectF(0, 0, 200, 128));
}

} // namespace
} // namespace wf
