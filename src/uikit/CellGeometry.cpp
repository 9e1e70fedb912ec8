/*
 * Divides a cell's frame between its text and an image or pop-up button. The functions keep no
 * state. The two enumeration functions belong together: given the same cell and edge, one returns
 * the button's place and the other the text area that leaves room for it.
 */
#include "uikit/CellGeometry.h"

namespace wf {

CellGeometry::ImageAndText CellGeometry::imageAndTextFrames(const QRectF& cell, const QSizeF& imageSize, int imageEdge,
                                                            double fontPointSize) {
    ImageAndText f{QRectF(), cell};
    if (!imageSize.isEmpty()) {
        const double w = imageSize.width();
        if (imageEdge == LeftEdge) {
            // In a cell from 0 to 100 with an image 16 wide, the image spans 2 to 18 and the text
            // 20 to 100. At the right edge the image spans 82 to 98 and the text 0 to 80.
            f.image = QRectF(cell.x() + 2, cell.y(), w, imageSize.height());
            f.text = QRectF(cell.x() + w + 4, cell.y(), cell.width() - w - 4, cell.height());
        } else {
            f.image = QRectF(cell.right() - w - 2, cell.y(), w, imageSize.height());
            f.text = QRectF(cell.x(), cell.y(), cell.width() - w - 4, cell.height());
        }
    }
    // Only the top moves: 20 high at 10 points gives (20 - 12) / 2 = 4. A cell too low for the
    // line keeps its full text frame.
    const double d = (cell.height() - 1.2 * fontPointSize) / 2.0;
    if (d > 0)
        f.text.adjust(0, d, 0, 0);
    return f;
}

QRectF CellGeometry::enumerationTextFrame(const QRectF& cell, int popUpEdge, double spacing) {
    const double w = PopUpButtonSize.width() + spacing;
    if (popUpEdge == LeftEdge)
        return QRectF(cell.x() + w, cell.y(), cell.width() - w, cell.height());
    if (popUpEdge == RightEdge)
        return QRectF(cell.x(), cell.y(), cell.width() - w, cell.height());
    return cell;
}

QRectF CellGeometry::enumerationPopUpFrame(const QRectF& cell, int popUpEdge) {
    const QSizeF s = PopUpButtonSize;
    // The pop-up sits at the bottom of the cell.
    if (popUpEdge == LeftEdge)
        return QRectF(cell.x(), cell.bottom() - s.height(), s.width(), s.height());
    if (popUpEdge == RightEdge)
        return QRectF(cell.right() - s.width(), cell.bottom() - s.height(), s.width(), s.height());
    return QRectF();
}

} // namespace wf
