/*
 * Converts a print info's paper lengths to list units by dividing by the scale, so at a scale of
 * 0.5 paper 600 wide becomes 1200; the printable size stays fractional, while bounds and content
 * grow outward to whole points.
 */
#include "uikit/PageGeometry.h"

#include <cmath>

namespace wf {

namespace {
// The smallest rectangle of whole points holding the rectangle.
QRectF integral(const QRectF& rect) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    const double left = std::floor(rect.left()), top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}
} // namespace

PageGeometry PageGeometry::fromPrintInfo(const PrintInfo& info) {
    PageGeometry g;
    const QSizeF paper = info.paperSize();
    const QMarginsF m = info.margins();
    const double s = info.scalingFactor();
    g.paperSize = paper;
    g.scale = s;
    g.printable = QSizeF((paper.width() - m.left() - m.right()) / s, (paper.height() - m.top() - m.bottom()) / s);
    g.pageBounds = integral(QRectF(0, 0, paper.width() / s, paper.height() / s));
    // Measured from the rounded pageBounds, which must be set first: with paper 595.5 wide,
    // margins of 36 and scale 1, printable is 523.5 wide but content 524.
    g.content = integral(QRectF(m.left() / s, m.top() / s, g.pageBounds.width() - (m.left() + m.right()) / s,
                                g.pageBounds.height() - (m.top() + m.bottom()) / s));
    return g;
}

QRectF PageGeometry::listArea() const {
    // Content shorter than the footer leaves a height of 0.
    return QRectF(content.x(), content.y(), content.width(), std::max(0.0, content.height() - FooterHeight));
}

QRectF PageGeometry::footerArea() const {
    return QRectF(content.x(), content.bottom() - FooterHeight, content.width(), FooterHeight);
}

} // namespace wf
