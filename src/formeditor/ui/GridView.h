#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace wf {

// Draws grids for the form editor and the resource palette; as a view of its own it draws nothing.
class GridView : public QWidget {
public:
    using QWidget::QWidget;

    // Minor lines at half the width in the colour at half alpha, major lines (every box-th minor line) again at
    // full width; lines are counted from the origin, not from the rectangle.
    static void drawGrid(QPainter& painter, const QRectF& rect, double lineWidth, const QSizeF& spacing,
                         const QColor& colour, const QSizeF& boxSize);
    // The same lines stroked straight onto the painter; drawGrid copies them from a cached pixmap when it can.
    static void strokeGrid(QPainter& painter, const QRectF& rect, double lineWidth, const QSizeF& spacing,
                           const QColor& colour, const QSizeF& boxSize);
};

} // namespace wf
