/*
 * Works out the geometry of the report library in plain numbers: the areas inside one thumbnail,
 * the rows the thumbnails wrap into, and the size of the container around them. The functions
 * share no state, so each result depends only on its arguments.
 */
#include "reports/ReportLibraryLayout.h"

#include <cmath>

namespace wf::ReportLibraryLayout {

namespace {
// Rounds outwards, so the whole-number rectangle always covers the given one: 0.4 to 10.2 becomes
// 0 to 11.
QRectF integral(const QRectF& r) {
    const double left = std::floor(r.left()), top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}
} // namespace

Thumbnail thumbnail(const QSizeF& pictureSize, double titleLineHeight, double descriptionLineHeight,
                    bool titleTooWide) {
    // The areas stack upwards from the description. With line heights 16 and 14 and a 200 by 128
    // picture, the description spans 0 to 42, the title 38 to 54 (4 points shared) and the picture
    // 66 to 194.
    Thumbnail t;
    const double w = pictureSize.width();
    const QRectF description(0, 0, w, 3 * descriptionLineHeight);
    const QRectF title(0, description.height() - 4, w, titleTooWide ? 1.5 * titleLineHeight : titleLineHeight);
    const QRectF picture(0, title.y() + title.height() + 12, w, pictureSize.height());
    t.description = integral(description);
    t.title = integral(title);
    t.picture = integral(picture);
    t.size = QSizeF(t.picture.width(), t.picture.y() + t.picture.height());
    return t;
}

QRectF flipped(const QRectF& area, double height) {
    return QRectF(area.x(), height - area.y() - area.height(), area.width(), area.height());
}

QList<QPointF> tile(const QList<QSizeF>& thumbnails, const QSizeF& spacing, double width) {
    QList<QPointF> out;
    // An empty frame at x 0 stands in for a predecessor, so the first thumbnail gets the left
    // spacing by the same sum as the others.
    QRectF previous(0, FirstRowY, 0, 0);
    for (const QSizeF& size : thumbnails) {
        QPointF at(previous.x() + previous.width() + spacing.width(), previous.y());
        if (!(at.x() + size.width() < width))
            at = QPointF(spacing.width(), previous.y() + previous.height() + spacing.height());
        out << at;
        previous = QRectF(at, size);
    }
    return out;
}

double headingWidth(const QSizeF& spacing, double width) { return width - 2 * spacing.width(); }

QRectF bounds(const QList<QRectF>& frames, const QSizeF& spacing) {
    // An empty list leaves u at zero size, and the result is the spacing alone around the origin.
    QRectF u;
    bool first = true;
    for (const QRectF& f : frames) {
        u = first ? f : u.united(f);
        first = false;
    }
    return u.adjusted(-spacing.width(), -spacing.height(), spacing.width(), spacing.height());
}

QSizeF frameSize(const QRectF& bounds, double zoom) {
    if (!(std::isfinite(zoom) && zoom > 0))
        zoom = 1;
    return QSizeF(zoom * bounds.width(), zoom * bounds.height());
}

} // namespace wf::ReportLibraryLayout
