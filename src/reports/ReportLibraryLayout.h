#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace wf {

// Where the report library's heading and thumbnails go. Thumbnails wrap in rows to the width of the scroll
// view; the container's coordinates grow downwards.
namespace ReportLibraryLayout {

inline constexpr QSizeF ThumbnailSize{200, 128};
inline constexpr QSizeF IntercellSpacing{20, 20};
inline constexpr double FirstRowY = 72;
inline constexpr QRectF HeadingFrame{0, 20, 0, 24}; // width: the container's

// The three areas of one thumbnail, measured from its bottom edge up as the thumbnail draws them, and its size.
struct Thumbnail {
    QRectF description, title, picture;
    QSizeF size;
};
// Line heights as point size plus ascender plus descender (negative).
Thumbnail thumbnail(const QSizeF& pictureSize, double titleLineHeight, double descriptionLineHeight, bool titleTooWide);
// An area measured from the bottom turned into top-down coordinates of a thumbnail of the given height.
QRectF flipped(const QRectF& area, double height);

// Top-left corners of thumbnails of the given sizes, in order.
QList<QPointF> tile(const QList<QSizeF>& thumbnails, const QSizeF& spacing, double width);
// The heading's width for a scroll view of the given width.
double headingWidth(const QSizeF& spacing, double width);
// The union of the frames grown by the spacing: the container's bounds.
QRectF bounds(const QList<QRectF>& frames, const QSizeF& spacing);
// The container's frame size at the zoom; a zoom that is not a positive finite number counts as 1.
QSizeF frameSize(const QRectF& bounds, double zoom);

} // namespace ReportLibraryLayout
} // namespace wf
