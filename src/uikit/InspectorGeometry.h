#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

namespace wf {

// The sizes and shapes of the inspector panels, free of widgets.
class InspectorGeometry {
public:
    // A view is shown at its own size raised to the panel's least size in each dimension.
    static QSizeF targetSize(const QSizeF& viewSize, const QSizeF& minimumSize);

    // Pop-up panel: content sits 16 points in from each edge; the box is inset 12 points left and right and
    // 16 top and bottom, with corners of 8 and an arrow 24 wide and 16 high.
    static constexpr double PopUpMargin = 16;
    static constexpr double BoxInsetX = 12;
    static constexpr double BoxInsetY = 16;
    static constexpr double CornerRadius = 8;
    static constexpr double ArrowWidth = 24;
    static constexpr double ArrowHeight = 16;

    // Arrow edges as rectangle edges in a y-up view: 0 left, 1 bottom, 2 right, 3 top.
    enum Edge { LeftEdge = 0, BottomEdge = 1, RightEdge = 2, TopEdge = 3 };

    // The box and its arrow in a rectangle of y-down coordinates (the rectangle's top is the top edge). The
    // arrow's tip lies 8 points right of the top edge's middle, or, on the bottom edge, 8 points left of its
    // middle. Edges 0 and 2, which nothing uses, give the box without an arrow.
    static QPainterPath popUpBackgroundPath(const QRectF& box, int edge);
    // The box inside a pop-up content view of the given size.
    static QRectF popUpBoxRect(const QSizeF& contentViewSize);
    // The slide lasts 0.2 seconds per 150 points of height; nothing for a height that is not a finite positive.
    static double animationResizeTime(const QRectF& frame);
};

} // namespace wf
