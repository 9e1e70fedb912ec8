#pragma once
// The form editor's checks on frames and points read from its data source, shared by its source files.

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace wf::formgeometry {

// Frames past this are treated as unusable rather than laid out or drawn.
inline constexpr double FrameLimit = 1e7;

inline bool usableRect(const QRectF& r) {
    for (double v : {r.x(), r.y(), r.width(), r.height()}) {
        if (!std::isfinite(v) || std::abs(v) > FrameLimit)
            return false;
    }
    return true;
}

inline bool usablePoint(const QPointF& p) {
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) <= FrameLimit &&
           std::abs(p.y()) <= FrameLimit;
}

inline double usableLength(double v) { return std::isfinite(v) && v > 0 ? std::min(v, FrameLimit) : 0; }

} // namespace wf::formgeometry
