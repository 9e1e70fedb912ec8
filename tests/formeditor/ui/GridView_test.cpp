/*
 * Paints the same translucent grid twice, once through the cached path and once by stroking each
 * line, and compares the images pixel by pixel. Each image starts from fresh white; the repeat
 * count lets a second pass draw over the first, so a cached copy is tested too.
 */
#include "formeditor/ui/GridView.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace wf;

namespace {

QImage gridImage(const QTransform& transform, bool cached, int repeats = 1) {
    // Large enough for the biggest case: the page's far corner (301, 361) at scale 1.5 lands at
    // (471.75, 572).
    QImage image(500, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(transform);
    const QRectF page(1, 1, 300, 360);
    for (int i = 0; i < repeats; ++i) {
        if (cached)
            GridView::drawGrid(painter, page, 1.0, QSizeF(9, 9), QColor(0, 0, 255, 128), QSizeF(4, 4));
        else
            GridView::strokeGrid(painter, page, 1.0, QSizeF(9, 9), QColor(0, 0, 255, 128), QSizeF(4, 4));
    }
    return image;
}

// Takes the worst channel of any pixel, so one misplaced line cannot hide in an average.
int largestChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

// The cached grid must land on the same pixels as stroking it, at any zoom and any sub-pixel offset, and
// again when it comes from the cache.
TEST(GridViewCache, CopiesTheSamePixelsAsStrokingTheLines) {
    // The product applies the scale first, so the translations are fractions of device pixels.
    const QTransform transforms[] = {
        QTransform(),
        QTransform::fromScale(1.5, 1.5) * QTransform::fromTranslate(20.25, 30.5),
        QTransform::fromScale(0.75, 0.75) * QTransform::fromTranslate(3.7, 0.2),
    };
    for (const QTransform& t : transforms) {
        const QImage direct = gridImage(t, false);
        EXPECT_LE(largestChannelDifference(gridImage(t, true), direct), 2) << t.m11() << " " << t.dx();
        EXPECT_LE(largestChannelDifference(gridImage(t, true, 2), gridImage(t, false, 2)), 2) << t.m11();
    }
}
