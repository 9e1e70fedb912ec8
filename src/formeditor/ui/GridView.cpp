/*
 * Draws a two-level grid, either straight onto a painter or by way of a picture kept in the
 * application-wide pixmap cache. drawGrid works out which device pixels the grid covers, then
 * copies the cached picture there; on a miss it has strokeGrid fill a new one under the same
 * transform, shifted. The class holds no state of its own, so whatever changes the pixels has to
 * be part of the cache key.
 */
#include "formeditor/ui/GridView.h"

#include "formeditor/FormGrid.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <cmath>

namespace wf {

void GridView::strokeGrid(QPainter& painter, const QRectF& rect, double lineWidth, const QSizeF& spacing,
                          const QColor& colour, const QSizeF& boxSize) {
    const FormGridLines lines = FormGridLines::inRect(rect, spacing, boxSize);
    // Gathers one level of lines into a single path and strokes it once. QPen's default square cap
    // carries each line half its width past the rectangle, which the padding in drawGrid allows
    // for.
    auto stroke = [&](const QList<double>& xs, const QList<double>& ys, const QColor& c, double width) {
        if (xs.isEmpty() && ys.isEmpty())
            return;
        QPainterPath path;
        for (double x : xs) {
            path.moveTo(x, rect.top());
            path.lineTo(x, rect.bottom());
        }
        for (double y : ys) {
            path.moveTo(rect.left(), y);
            path.lineTo(rect.right(), y);
        }
        painter.strokePath(path, QPen(c, width));
    };
    QColor minor = colour;
    // Halves the caller's own alpha instead of setting a fixed one: a colour at 0.8 gives minor
    // lines at 0.4.
    minor.setAlphaF(colour.alphaF() * 0.5f);
    painter.save();
    // Minor lines go first, so a major line at the same position ends up on top.
    stroke(lines.minorX, lines.minorY, minor, lineWidth / 2);
    stroke(lines.majorX, lines.majorY, colour, lineWidth);
    painter.restore();
}

void GridView::drawGrid(QPainter& painter, const QRectF& rect, double lineWidth, const QSizeF& spacing,
                        const QColor& colour, const QSizeF& boxSize) {
    // Stroking a page of grid lines costs more than the rest of a paint, and a nudge or drag repaints the page
    // behind it: the lines are drawn once into a pixmap aligned to device pixels, then copied.
    const QTransform transform = painter.transform();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Square caps reach half a line past the rectangle.
    const double pad = lineWidth * std::max(std::abs(transform.m11()), std::abs(transform.m22())) + 1;
    // At line width 1 and zoom 2 the pad is 3: one unit for the half line, the rest as margin.
    const QRectF target = transform.mapRect(rect).adjusted(-pad, -pad, pad, pad);
    // Rounds down to a whole device pixel so that the copy is not resampled: at a ratio of 2, a
    // left edge of 10.7 becomes 10.5.
    const QPointF origin(std::floor(target.left() * dpr) / dpr, std::floor(target.top() * dpr) / dpr);
    const QSize pixels(int(std::ceil((target.right() - origin.x()) * dpr)),
                       int(std::ceil((target.bottom() - origin.y()) * dpr)));
    constexpr qint64 MaxCachedPixels = 4'000'000;
    // The padding and the key read only scale and translation, so a rotated or sheared painter is
    // stroked directly, as is an area too large to keep. The product is taken in 64 bits because
    // two int sides could overflow.
    if (transform.type() > QTransform::TxScale || pixels.isEmpty() ||
        qint64(pixels.width()) * pixels.height() > MaxCachedPixels) {
        strokeGrid(painter, rect, lineWidth, spacing, colour, boxSize);
        return;
    }
    // The offset is stored relative to the origin, so moving the page by whole device pixels finds
    // the same picture, while a different fraction of a pixel makes a new one.
    const QString key = QStringLiteral("wf-grid:%1,%2,%3,%4:%5:%6,%7:%8:%9,%10:%11,%12,%13,%14,%15:%16,%17,%18")
                            .arg(rect.x())
                            .arg(rect.y())
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(lineWidth)
                            .arg(spacing.width())
                            .arg(spacing.height())
                            .arg(colour.rgba())
                            .arg(boxSize.width())
                            .arg(boxSize.height())
                            .arg(transform.m11())
                            .arg(transform.m22())
                            .arg(transform.dx() - origin.x())
                            .arg(transform.dy() - origin.y())
                            .arg(dpr)
                            .arg(int(painter.renderHints()))
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap(pixels);
        // Set before painting starts, so that the layer uses the same logical units as the target
        // painter.
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter layer(&pixmap);
        layer.setRenderHints(painter.renderHints());
        // The shift comes after the page transform and is therefore in device units; it brings the
        // origin to the pixmap's top left corner.
        layer.setTransform(transform * QTransform::fromTranslate(-origin.x(), -origin.y()));
        strokeGrid(layer, rect, lineWidth, spacing, colour, boxSize);
        layer.end();
        QPixmapCache::insert(key, pixmap);
    }
    painter.save();
    // The origin is already in device coordinates, so the page transform must not be applied to it
    // again.
    painter.resetTransform();
    painter.drawPixmap(origin, pixmap);
    painter.restore();
}

} // namespace wf
