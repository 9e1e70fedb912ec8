/*
 * Maps points and rectangles in list coordinates to row and column ranges. Row arithmetic divides
 * by the pitch, so it is guarded by hasPrintableRows(); ranges are half open and {0, 0} means
 * none.
 */
#include "uikit/ListGeometry.h"

#include <algorithm>
#include <cmath>

namespace wf {

bool ListGeometry::hasPrintableRows() const {
    const double pitch = rowPitch();
    return rowCount > 0 && std::isfinite(pitch) && pitch >= 1;
}

int ListGeometry::columnAt(double x) const {
    // The binary search needs columns in ascending order of right edge. With columns 0 to 50 and
    // 50 to 80, x = 50 finds the second; an x in a gap gives -1.
    auto it = std::upper_bound(columns.begin(), columns.end(), x,
                               [](double value, const Column& column) { return value < column.right(); });
    if (it == columns.end() || x < it->x)
        return -1;
    return int(it - columns.begin());
}

std::pair<int, int> ListGeometry::rowsIn(const QRectF& rect) const {
    if (!hasPrintableRows() || rect.isEmpty())
        return {0, 0};
    const double pitch = rowPitch();
    // A row counts when it starts inside the rectangle; pages end on row boundaries.
    const double first = std::ceil(std::max(0.0, rect.top()) / pitch - 0.001);
    // With a pitch of 20, a rectangle from 40 to 100 gives rows 2 to 4, returned as {2, 5}. The
    // 0.001 keeps a quotient such as 2.0000001 from rounding up and losing a row.
    const double last = std::ceil(std::min(rect.bottom(), rowsBottom()) / pitch - 0.001);
    const int a = int(std::clamp(first, 0.0, double(rowCount)));
    const int b = int(std::clamp(last, 0.0, double(rowCount)));
    return {a, std::max(a, b)};
}

std::pair<int, int> ListGeometry::columnsIn(const QRectF& rect) const {
    int first = -1, last = -1;
    for (int i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        // Unlike rows, columns count when only partly covered; merely touching an edge is not
        // enough.
        if (c.width > 0 && c.right() > rect.left() && c.x < rect.right()) {
            if (first < 0)
                first = i;
            last = i + 1;
        }
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last};
}

double ListGeometry::titleRowHeight(double rowHeight) {
    const double height = rowHeight * 1.4 + 1.0;
    return std::isfinite(height) && height > 0 ? std::floor(std::min(height, 1e6)) : 0;
}

} // namespace wf
