#include "formeditor/ui/GridView.h"

#include "formeditor/FormGrid.h"

#include <QPainter>
#include <QPainterPath>

namespace wf {

void GridView::drawGrid(QPainter& painter, const QRectF& rect, double lineWidth, const QSizeF& spacing,
                        const QColor& colour, const QSizeF& boxSize) {
    const FormGridLines lines = FormGridLines::inRect(rect, spacing, boxSize);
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
    minor.setAlphaF(colour.alphaF() * 0.5f);
    painter.save();
    stroke(lines.minorX, lines.minorY, minor, lineWidth / 2);
    stroke(lines.majorX, lines.majorY, colour, lineWidth);
    painter.restore();
}

} // namespace wf
