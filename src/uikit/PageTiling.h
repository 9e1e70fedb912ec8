#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace wf {

// Where a pages view puts its pages on screen and how large it is: pages left to right in rows that wrap at
// the available width, the spacing between and around them, all scaled by the zoom.
class PageTiling {
public:
    // The frames of pages of the given sizes: the first at (sw, 0) when it fits, each next page right of the
    // previous one while the available width is greater than its right edge, else a new row at sw and the
    // previous page's bottom plus sh.
    static QList<QRectF> tile(const QList<QSizeF>& pages, const QSizeF& spacing, double availableWidth);
    // The frame of a page after one whose frame is previous (a null rectangle for the first page), as tile
    // places it: each frame follows from the one before, so pages added later are tiled one by one.
    static QRectF nextFrame(const QRectF& previous, const QSizeF& size, const QSizeF& spacing, double availableWidth);
    // The union of the frames grown by the spacing on every side; the zero rectangle for no frames.
    static QRectF bounds(const QList<QRectF>& frames, const QSizeF& spacing);
    // A zoom is a finite number above 0.
    static bool isValidZoom(double zoom);
    static QSizeF frameSize(const QRectF& bounds, double zoom) { return bounds.size() * zoom; }
};

} // namespace wf
