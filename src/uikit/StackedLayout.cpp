/*
 * Stacks segments from the area's top, with t as the running edge. From a top of 0, a collapsed
 * segment ends at 24, and a shown one of height 100 after it at 24 + 18 + 100 = 142.
 */
#include "uikit/StackedLayout.h"

#include <algorithm>
#include <cmath>

namespace wf {

StackedLayout::Result StackedLayout::tile(const QRectF& area, const QList<Segment>& segments) {
    Result result;
    const double x = area.left(), w = area.width();
    double t = area.top();
    for (int i = 0; i < segments.size(); ++i) {
        Frames frames;
        const double left = x + InsetX, width = w - 2 * InsetX;
        frames.button = QRectF(left, t + InsetY, ButtonSide, ButtonSide);
        frames.title = QRectF(left + ButtonSide, t + InsetY, width - (left + ButtonSide), TitleHeight);
        const double content = t + HeaderHeight;
        const double height = segments[i].viewHeight;
        // An infinite or NaN height counts as collapsed, since it would spoil t for the segments
        // below.
        if (!segments[i].shown || !std::isfinite(height)) {
            t = content + InsetY;
        } else {
            frames.view = QRectF(left, content, width, std::max(0.0, height));
            t = content + std::max(0.0, height);
        }
        // The separator does not advance t: it lies in the next segment's top inset.
        if (i + 1 < segments.size())
            frames.separator = QRectF(x, t, w, SeparatorHeight);
        result.segments.append(frames);
    }
    result.height = t;
    return result;
}

} // namespace wf
