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
        const QPointF offset = horizontal ? QPointF(0, 2 * t / 3) : QPointF(2 * t / 3, 0);
        return {{line, t / 3, {}}, {line.translated(offset), t / 3, {}}};
    }
    return {};
}

QList<ViewGeometry::Band> ViewGeometry::textFieldGradient(const QRectF& bounds) {
    const int n = std::max(0, int(std::trunc(bounds.height())));
    QList<Band> rows;
    if (n == 0)
        return rows;
    const double step = 24.0 / n;
    double g = 232;
    for (int i = 0; i < n; ++i) {
        g += step;
        rows.append({QRectF(bounds.left(), bounds.top() + i, bounds.width(), 1), g / 256.0});
    }
    return rows;
}

QList<ViewGeometry::Band> ViewGeometry::squareButtonGradient(const QRectF& bounds) {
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
    const double cx = std::trunc(std::trunc(300 - caption.width()) / 2) - 13;
    const double cy = std::trunc((32 - caption.height()) / 2);
    l.caption = QRectF(cx, cy, caption.width(), caption.height());
    l.spinner = QRectF(l.caption.right() + 8, cy, 18, 18);
    return l;
}

} // namespace wf
