#pragma once

#include "platform/core/FourCharCode.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QMargins>
#include <QRectF>
#include <QSizeF>

namespace wf {

// The drawing plans of the kit's small views, free of widgets so they can be checked headless.
class ViewGeometry {
public:
    // Border edges, numbered as rectangle edges of a flipped view.
    enum Edge { LeftEdge = 0, TopEdge = 1, RightEdge = 2, BottomEdge = 3 };

    struct Stroke {
        QLineF line;
        double width = 1;
        QList<qreal> dashes; // empty: solid
        QColor colour = Qt::black;
    };
    // The strokes of one border edge of thickness t in style 'Sold', 'Dttd', 'Dshd' or 'Dubl' (none for any other
    // style): one thickness inside the edge, snapped to pixel centres.
    static QList<Stroke> borderStrokes(const QRectF& bounds, int edge, FourCharCode style, double thickness);

    // Where an image view draws its image in bounds (y downwards), by the platform's image alignment (0 centre,
    // 1 top, 2 top left, 3 top right, 4 left, 5 bottom, 6 bottom left, 7 bottom right, 8 right; any other centres)
    // and scaling (0 down in proportion when too big, 1 to the bounds' size, 2 as it is, 3 up or down in
    // proportion; any other as 0). The result may reach past bounds: the view clips it.
    static QRectF imageRect(const QSizeF& image, const QRectF& bounds, unsigned alignment, unsigned scaling);
    // How far an image view's frame style (0 none, 1 photo, 2 grey bezel, 3 groove, 4 button) takes its image in
    // from each edge.
    static QMarginsF imageFrameInsets(unsigned frameStyle);

    struct Band {
        QRectF rect;
        double grey = 1; // 0..1
    };
    // The one-point rows of the bar gradient, bottom to top in a y-upward bounds, from about 232/256 to white;
    // none for a height below one point.
    static QList<Band> textFieldGradient(const QRectF& bounds);
    // The second gradient style: a light fill and the lowest half darkened slightly.
    static QList<Band> squareButtonGradient(const QRectF& bounds);

    struct Loading {
        QRectF container;
        QRectF caption;
        QRectF spinner;
    };
    // The 300 by 32 container centred in the view, and the caption and the 18-point spinner 8 points to its
    // right centred together in it.
    static Loading loadingLayout(const QSizeF& view, const QSizeF& caption);
};

} // namespace wf
