#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace wf {

// The lines of a grid inside a rectangle, counted from the origin (0, 0): every minor line, and the major
// lines again at every box-th minor line. A box size below 1 on an axis means no major lines on it.
struct FormGridLines {
    QList<double> minorX; // vertical lines
    QList<double> minorY; // horizontal lines
    QList<double> majorX;
    QList<double> majorY;

    // Empty for a spacing that is not positive and finite, or for more than 100,000 lines on an axis.
    static FormGridLines inRect(const QRectF& rect, const QSizeF& spacing, const QSizeF& boxSize);
};

} // namespace wf
