/*
 * Tiles pages by deriving each frame from the one before it alone, then grows the union of the
 * frames by the spacing.
 */
#include "uikit/PageTiling.h"

#include <cmath>

namespace wf {

QList<QRectF> PageTiling::tile(const QList<QSizeF>& pages, const QSizeF& spacing, double availableWidth) {
    QList<QRectF> frames;
    frames.reserve(pages.size());
    QRectF previous;
    for (const QSizeF& size : pages) {
        previous = nextFrame(previous, size, spacing, availableWidth);
        frames.append(previous);
    }
    return frames;
}

QRectF PageTiling::nextFrame(const QRectF& previous, const QSizeF& size, const QSizeF& spacing, double availableWidth) {
    const double x = previous.right() + spacing.width();
    // With spacing 10, pages 100 wide and 220 available, the second page would end exactly at 220
    // and so wraps to x 10.
    if (availableWidth > x + size.width())
        return QRectF(QPointF(x, previous.top()), size);
    return QRectF(QPointF(spacing.width(), previous.bottom() + spacing.height()), size);
}

QRectF PageTiling::bounds(const QList<QRectF>& frames, const QSizeF& spacing) {
    if (frames.isEmpty())
        return {};
    QRectF all = frames.first();
    for (const QRectF& frame : frames)
        all |= frame;
    return all.adjusted(-spacing.width(), -spacing.height(), spacing.width(), spacing.height());
}

// Infinity passes the sign test, so finiteness is checked as well.
bool PageTiling::isValidZoom(double zoom) { return std::isfinite(zoom) && zoom > 0; }

} // namespace wf
