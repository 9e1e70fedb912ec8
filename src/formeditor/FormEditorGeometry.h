#pragma once
// The form editor's checks on frames and points read from its data source, and the geometry of an element's
// frame and knobs, shared by the editor and its parts.

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace wf {

class Object;

namespace formgeometry {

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

// The element's frame; the null rect for an object that is no element or a frame that is not usable.
QRectF frameOf(Object* element);
// The area an element paints: its frame with room for the knobs, or for a graphic's stroke.
QRectF clipRectForElement(Object* element);
// The knob's square around its point of the frame; the null rect for no knob.
QRectF rectForKnob(int knob, const QRectF& frame);
// The knob of the element's mask under the point, or 0.
int knobForElement(Object* element, const QPointF& point);
// The frame with the knob dragged to the point, no narrower or lower than the minimum, in whole points.
QRectF frameForKnobMove(const QRectF& frame, int knob, const QPointF& point, double minimum);
// As frameForKnobMove, with the element's own minimum.
QRectF frameForElement(Object* element, int knob, const QPointF& point);

} // namespace formgeometry
} // namespace wf
