/*
 * Turns bounds, sizes and style numbers into plain rectangles, lines and grey levels for a caller
 * to paint. The functions share no state and can be called in any order. Input that gives nothing
 * to draw, such as an unknown edge or an empty image, yields an empty result.
 */
#include "uikit/ViewGeometry.h"

#include <cmath>

namespace wf {

QList<ViewGeometry::Stroke> ViewGeometry::borderStrokes(const QRectF& b, int edge, FourCharCode style, double t) {
    QPointF from, to;
    switch (edge) {
    case LeftEdge:
        from = {b.left() + t, b.top()};
        to = {b.left() + t, b.bottom()};
        break;
    case TopEdge:
        from = {b.left(), b.top() + t};
        to = {b.right(), b.top() + t};
        break;
    case RightEdge:
        from = {b.right() - t, b.top()};
        to = {b.right() - t, b.bottom()};
        break;
    case BottomEdge:
        from = {b.left(), b.bottom() - t};
        to = {b.right(), b.bottom() - t};
        break;
    default:
        return {};
    }
    // For bounds of 100 by 50 at the origin and t = 1, the top line runs from (0, 1) to (100, 1)
    // and snaps to (0.5, 1.5) and (100.5, 1.5).
    auto snap = [](QPointF p) { return QPointF(std::trunc(p.x()) + 0.5, std::trunc(p.y()) + 0.5); };
    const QLineF line(snap(from), snap(to));
    if (style == fourCC("Sold"))
        return {{line, t, {}}};
    if (style == fourCC("Dttd"))
        return {{line, t, {1, 2}}};
    if (style == fourCC("Dshd"))
        return {{line, t, {32, 10}}};
    if (style == fourCC("Dubl")) {
        // Across the edge: downward for top and bottom, rightward for left and right.
        const bool horizontal = edge == TopEdge || edge == BottomEdge;
        // Two lines of a third each leave a third between them: with t = 3 at the top, 1-point
        // lines lie at y = 3.5 and 5.5.
        const QPointF offset = horizontal ? QPointF(0, 2 * t / 3) : QPointF(2 * t / 3, 0);
        return {{line, t / 3, {}}, {line.translated(offset), t / 3, {}}};
    }
    return {};
}

QRectF ViewGeometry::imageRect(const QSizeF& image, const QRectF& bounds, unsigned alignment, unsigned scaling) {
    if (image.isEmpty() || bounds.isEmpty())
        return {};
    QSizeF size = image;
    switch (scaling) {
    case 1:
        size = bounds.size();
        break;
    case 2:
        break;
    case 3:
        size = image.scaled(bounds.size(), Qt::KeepAspectRatio);
        break;
    default:
        // Shrinks but never enlarges: a 200 by 100 image in 100 by 100 bounds becomes 100 by 50,
        // and alignment 0 then puts it at y = 25. A smaller image keeps its size.
        if (image.width() > bounds.width() || image.height() > bounds.height())
            size = image.scaled(bounds.size(), Qt::KeepAspectRatio);
        break;
    }
    // Per alignment, across (-1 left, 0 centre, 1 right) and down (-1 top, 0 centre, 1 bottom).
    static constexpr int placement[9][2] = {{0, 0}, {0, -1}, {-1, -1}, {1, -1}, {-1, 0},
                                            {0, 1}, {-1, 1}, {1, 1},   {1, 0}};
    const int across = alignment < 9 ? placement[alignment][0] : 0;
    const int down = alignment < 9 ? placement[alignment][1] : 0;
    const double x = across < 0   ? bounds.left()
                     : across > 0 ? bounds.right() - size.width()
                                  : bounds.left() + (bounds.width() - size.width()) / 2;
    const double y = down < 0   ? bounds.top()
                     : down > 0 ? bounds.bottom() - size.height()
                                : bounds.top() + (bounds.height() - size.height()) / 2;
    return {QPointF(x, y), size};
}

QMarginsF ViewGeometry::imageFrameInsets(unsigned frameStyle) {
    switch (frameStyle) {
    case 1: // a black line with a shadow below and to the right
        // The order is left, top, right, bottom, so the larger insets fall on the shadow's sides.
        return {1, 1, 3, 3};
    case 2:
    case 3:
    case 4:
        return {2, 2, 2, 2};
    default:
        return {};
    }
}

QList<ViewGeometry::Band> ViewGeometry::textFieldGradient(const QRectF& bounds) {
    const int n = std::max(0, int(std::trunc(bounds.height())));
    QList<Band> rows;
    if (n == 0)
        return rows;
    const double step = 24.0 / n;
    double g = 232;
    for (int i = 0; i < n; ++i) {
        // Stepped before use, so the last row reaches white: with a height of 24 the rows run from
        // 233/256 to 256/256.
        g += step;
        rows.append({QRectF(bounds.left(), bounds.top() + i, bounds.width(), 1), g / 256.0});
    }
    return rows;
}

QList<ViewGeometry::Band> ViewGeometry::squareButtonGradient(const QRectF& bounds) {
    // The fill comes first because the darker rows are painted over it. A height of 12 gives six
    // rows, from 241/256 to 236/256; below 2 points the fill stands alone.
    QList<Band> rows{{bounds, 0.985}};
    const int n = std::max(0, int(std::trunc(bounds.height() / 2)));
    if (n == 0)
        return rows;
    const double step = 6.0 / n;
    double g = 242;
    for (int i = 0; i < n; ++i) {
        g -= step;
        rows.append({QRectF(bounds.left(), bounds.top() + i, bounds.width(), 1), g / 256.0});
    }
    return rows;
}

ViewGeometry::Loading ViewGeometry::loadingLayout(const QSizeF& view, const QSizeF& caption) {
    Loading l;
    const double x = std::trunc(std::trunc(view.width() - 300) / 2);
    const double y = std::trunc(std::trunc(view.height() - 32) / 2);
    l.container = QRectF(x, y, 300, 32);
    // The 13 is half of the 8-point gap plus the 18-point spinner. A caption 100 wide starts at 87
    // and ends at 187, and the spinner spans 195 to 213, so the pair centres on 150. Both are
    // relative to the container, not the view.
    const double cx = std::trunc(std::trunc(300 - caption.width()) / 2) - 13;
    const double cy = std::trunc((32 - caption.height()) / 2);
    l.caption = QRectF(cx, cy, caption.width(), caption.height());
    l.spinner = QRectF(l.caption.right() + 8, cy, 18, 18);
    return l;
}

} // namespace wf
