/*
 * Derives from an element's stored frame the rectangles used for painting, hit-testing and
 * resizing it. frameOf filters out frames that cannot be used, and the clip area, knob lookup and
 * resize all start from its result. Knobs are single bits, so one value names a knob and a mask
 * holds an element's set. No state is kept between calls.
 */
#include "formeditor/FormEditorGeometry.h"

#include "foundation/FormElement.h"
#include "platform/core/Object.h"

namespace wf::formgeometry {

QRectF frameOf(Object* object) {
    auto* element = dynamic_cast<FormElement*>(object);
    if (!element)
        return {};
    const QRectF frame = element->frame();
    return usableRect(frame) ? frame : QRectF();
}

QRectF clipRectForElement(Object* object) {
    const QRectF frame = frameOf(object);
    auto* element = dynamic_cast<FormElement*>(object);
    // A 0 by 0 frame is null as well, so the raw frame is tested again: an element of no size at
    // (10, 10) still gets the 7 by 7 area from (6.5, 6.5).
    if (frame.isNull() && !usableRect(element ? element->frame() : QRectF()))
        return {};
    // Knobs reach 2.5 points outside the frame; this leaves one point more.
    QRectF clip = frame.adjusted(-3.5, -3.5, 3.5, 3.5);
    if (auto* graphic = dynamic_cast<FormGraphic*>(object); graphic && graphic->drawsStroke()) {
        const double width = usableLength(graphic->strokeWidth());
        // Half the stroke falls outside the path. A width of 1 gives the same 3.5 as the knobs, a
        // width of 10 gives 7.
        const double grow = std::max(2.5, width / 2 + 1) + 1;
        clip = frame.adjusted(-grow, -grow, grow, grow);
    }
    return clip;
}

QRectF rectForKnob(int knob, const QRectF& f) {
    QPointF c;
    switch (knob) {
    case FormKnob::TopLeft:
        c = f.topLeft();
        break;
    case FormKnob::TopMiddle:
        c = QPointF(f.x() + f.width() / 2, f.y());
        break;
    case FormKnob::TopRight:
        c = QPointF(f.right(), f.y());
        break;
    case FormKnob::MiddleLeft:
        c = QPointF(f.x(), f.y() + f.height() / 2);
        break;
    case FormKnob::MiddleRight:
        c = QPointF(f.right(), f.y() + f.height() / 2);
        break;
    case FormKnob::BottomLeft:
        c = QPointF(f.x(), f.bottom());
        break;
    case FormKnob::BottomMiddle:
        c = QPointF(f.x() + f.width() / 2, f.bottom());
        break;
    case FormKnob::BottomRight:
        c = f.bottomRight();
        break;
    default:
        return {};
    }
    return QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5);
}

int knobForElement(Object* object, const QPointF& point) {
    auto* element = dynamic_cast<FormElement*>(object);
    if (!element)
        return 0;
    const int mask = element->knobMask();
    const QRectF frame = frameOf(object);
    // Goes up through the bits, so where squares overlap on a small frame the lowest bit wins.
    for (int knob = 1; knob <= 128; knob <<= 1) {
        if ((mask & knob) && rectForKnob(knob, frame).contains(point))
            return knob;
    }
    return 0;
}

QRectF frameForKnobMove(const QRectF& frame, int knob, const QPointF& p, double m) {
    double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    if (knob == FormKnob::TopLeft || knob == FormKnob::MiddleLeft || knob == FormKnob::BottomLeft) {
        // The opposite edge stays put. With x 10, width 100 and minimum 8, dragging to 105 leaves
        // 5, so the width becomes 8 and x 102.
        const double right = x + w;
        x = p.x();
        w = right - x;
        if (w < m) {
            w = m;
            x = right - m;
        }
    }
    if (knob == FormKnob::TopRight || knob == FormKnob::MiddleRight || knob == FormKnob::BottomRight)
        w = std::max(p.x() - x, m);
    if (knob == FormKnob::TopLeft || knob == FormKnob::TopMiddle || knob == FormKnob::TopRight) {
        const double bottom = y + h;
        y = p.y();
        h = bottom - y;
        if (h < m) {
            h = m;
            y = bottom - m;
        }
    }
    if (knob == FormKnob::BottomLeft || knob == FormKnob::BottomMiddle || knob == FormKnob::BottomRight)
        h = std::max(p.y() - y, m);
    // Whole points, grown outward.
    const double left = std::floor(x), top = std::floor(y);
    // Rounds the edges rather than the size: x 10.4 and width 20.3 become 10 and 21, so the
    // minimum still holds.
    return QRectF(left, top, std::ceil(x + w) - left, std::ceil(y + h) - top);
}

QRectF frameForElement(Object* object, int knob, const QPointF& point) {
    auto* element = dynamic_cast<FormElement*>(object);
    // A line may shrink to one point.
    const double minimum = element && element->formElementType() == FormElementType::Line ? 1 : 8;
    return frameForKnobMove(frameOf(object), knob, point, minimum);
}

} // namespace wf::formgeometry
