#pragma once

#include "uikit/ListGeometry.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <functional>

namespace wf {

// Cuts a list into page rectangles in its own coordinates. Rectangles of the printable size are proposed
// left to right, then band by band down; a delegate fits each to the list. Lengths are compared with a
// tolerance of 0.01 point.
class PageBreaks {
public:
    static constexpr double Tolerance = 0.01;

    // The delegate's answer to a proposal: a width of 0 ends the band, a height of 0 ends the pages.
    using Delegate = std::function<QRectF(const QRectF& proposed)>;

    // Proposes (0, y, W, H) and on along each band; a delegate that does not move on ends its band or the pages.
    static QList<QRectF> pageRects(const QSizeF& printable, const Delegate& delegate);

    // The list's rectangle for a proposal: cut at the list's right edge and the bottom of its rows, shortened so
    // that a column the page can hold moves whole to the next page and the page ends on a row boundary. The
    // rows get the proposal's height less the heading, the titles and the 32-point footer.
    static QRectF listPageRect(const ListGeometry& list, const QRectF& proposed, double headingHeight);

    enum class Status {
        Pages,       // the rectangles cover every row
        NoRows,      // nothing to print: no rows, or rows under a point apart
        PageTooSmall // rows, but not one fits between the heading, the titles and the footer
    };
    struct Result {
        QList<QRectF> rects;
        Status status = Status::NoRows;
    };
    // All the list's page rectangles; none when the page cannot hold a row, so nothing is cut off unseen.
    static Result listPageRects(const ListGeometry& list, const QSizeF& printable, double headingHeight);
    // The height the rows of a page get.
    static double rowsHeight(const ListGeometry& list, double proposedHeight, double headingHeight);
};

} // namespace wf
