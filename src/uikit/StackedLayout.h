#pragma once

#include <QList>
#include <QRectF>

namespace wf {

// Where a stacked view puts its segments: each a disclosure button and title over its view when shown, the
// segments separated by two-point lines. A collapsed segment takes 24 points, a shown one 18 plus its view.
class StackedLayout {
public:
    static constexpr double InsetX = 4;
    static constexpr double InsetY = 6;
    static constexpr double ButtonSide = 13;
    static constexpr double TitleHeight = 14;
    static constexpr double HeaderHeight = 18;
    static constexpr double SeparatorHeight = 2;

    struct Segment {
        bool shown = false;
        double viewHeight = 0;
    };
    struct Frames {
        QRectF button;
        QRectF title;
        QRectF view;      // empty when the segment is collapsed
        QRectF separator; // empty after the last segment
    };
    struct Result {
        QList<Frames> segments;
        double height = 0; // the height the stack takes from the area's top
    };
    // The segments laid out down the area (y pointing down).
    static Result tile(const QRectF& area, const QList<Segment>& segments);
};

} // namespace wf
