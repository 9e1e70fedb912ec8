#pragma once

#include <QRectF>
#include <QSizeF>

namespace wf {

// Where the parts of the kit's cells go, in view coordinates with y growing downward.
class CellGeometry {
public:
    enum Edge { LeftEdge = 0, RightEdge = 2 };

    struct ImageAndText {
        QRectF image; // empty without an image
        QRectF text;
    };
    // An image of the given size at the left or right edge, 2 points in; the text beside it, centred vertically
    // for a line of 1.2 times the font's point size. No image: the whole frame is text.
    static ImageAndText imageAndTextFrames(const QRectF& cell, const QSizeF& imageSize, int imageEdge,
                                           double fontPointSize);

    static constexpr QSizeF PopUpButtonSize{12, 16};
    // The text and pop-up areas of an enumeration cell; at an edge other than left or right there is no pop-up.
    static QRectF enumerationTextFrame(const QRectF& cell, int popUpEdge, double spacing);
    static QRectF enumerationPopUpFrame(const QRectF& cell, int popUpEdge);
};

} // namespace wf
