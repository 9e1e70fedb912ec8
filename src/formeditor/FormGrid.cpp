/*
 * Works out where the lines of a grid cross a rectangle, one axis at a time, by walking the
 * multiples of the spacing that fall inside it.
 */
#include "formeditor/FormGrid.h"

#include <cmath>

namespace wf {

namespace {

constexpr double MaximumLines = 100000;

void lines(double from, double length, double spacing, double box, QList<double>& minor, QList<double>& major) {
    if (!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(from) || !std::isfinite(length))
        return;
    const double first = std::ceil(from / spacing);
    const double last = std::floor((from + length) / spacing);
    if (last - first > MaximumLines)
        return;
    // Below 1 a box counts as 0: no modulo by zero.
    const qint64 every = std::isfinite(box) && box >= 1 ? qint64(std::trunc(std::min(box, MaximumLines))) : 0;
    for (double i = first; i <= last; ++i) {
        minor.append(i * spacing);
        if (every > 0 && qint64(i) % every == 0)
            major.append(i * spacing);
    }
}

} // namespace

FormGridLines FormGridLines::inRect(const QRectF& rect, const QSizeF& spacing, const QSizeF& boxSize) {
    FormGridLines grid;
    lines(rect.x(), rect.width(), spacing.width(), boxSize.width(), grid.minorX, grid.majorX);
    lines(rect.y(), rect.height(), spacing.height(), boxSize.height(), grid.minorY, grid.majorY);
    return grid;
}

} // namespace wf
