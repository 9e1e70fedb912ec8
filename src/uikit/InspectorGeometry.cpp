/*
 * Computes panel sizes, the pop-up's outline and the slide's duration from plain numbers, holding
 * no state. The rectangle from popUpBoxRect() leaves 16 points above and below, just the height
 * the arrow needs outside the box.
 */
#include "uikit/InspectorGeometry.h"

#include <algorithm>
#include <cmath>

namespace wf {

QSizeF InspectorGeometry::targetSize(const QSizeF& viewSize, const QSizeF& minimumSize) {
    return QSizeF(std::max(viewSize.width(), minimumSize.width()), std::max(viewSize.height(), minimumSize.height()));
}

QRectF InspectorGeometry::popUpBoxRect(const QSizeF& size) {
    // A view of 200 by 100 gives a box from (12, 16) to (188, 84).
    return QRectF(QPointF(0, 0), size).adjusted(BoxInsetX, BoxInsetY, -BoxInsetX, -BoxInsetY);
}

QPainterPath InspectorGeometry::popUpBackgroundPath(const QRectF& r, int edge) {
    const double x = r.left(), top = r.top(), w = r.width(), right = r.right(), bottom = r.bottom();
    const double c = CornerRadius;
    QPainterPath path;
    // Drawn with the arrow on the top edge, clockwise on screen.
    path.moveTo(x + c, top);
    if (edge == TopEdge || edge == BottomEdge) {
        // For that box a is 12 + 8 + 76 = 96, so the tip lies at 108 while the middle is at 100.
        const double a = x + c + (w - ArrowWidth) / 2;
        path.lineTo(a, top);
        path.lineTo(a + ArrowWidth / 2, top - ArrowHeight);
        path.lineTo(a + ArrowWidth, top);
    }
    path.lineTo(right - c, top);
    // Qt counts arc angles anticlockwise from three o'clock, so a sweep of -90 turns each corner
    // clockwise, in step with the lines.
    path.arcTo(QRectF(right - 2 * c, top, 2 * c, 2 * c), 90, -90);
    path.lineTo(right, bottom - c);
    path.arcTo(QRectF(right - 2 * c, bottom - 2 * c, 2 * c, 2 * c), 0, -90);
    path.lineTo(x + c, bottom);
    path.arcTo(QRectF(x, bottom - 2 * c, 2 * c, 2 * c), 270, -90);
    path.lineTo(x, top + c);
    path.arcTo(QRectF(x, top, 2 * c, 2 * c), 180, -90);
    path.closeSubpath();
    if (edge == BottomEdge) {
        // A half turn within the box: the arrow hangs from the bottom edge, its tip left of the middle.
        QTransform turn;
        // Each point (px, py) goes to (x + right - px, top + bottom - py): the box lands on itself
        // and a tip at 108 moves to 92.
        turn.translate(x + right, top + bottom);
        turn.scale(-1, -1);
        path = turn.map(path);
    }
    return path;
}

double InspectorGeometry::animationResizeTime(const QRectF& frame) {
    const double h = frame.height();
    if (!std::isfinite(h) || h <= 0)
        return 0;
    return h / 150.0 * 0.2;
}

} // namespace wf
