/*
 * Walks proposed rectangles right along a band, then down to the next, with each answer's edges
 * setting where the next proposal starts. listPageRects() checks that a row fits, then runs
 * pageRects() with listPageRect() as the delegate, which clips to the list and pulls cuts back to
 * column and row boundaries. Answers at or under the tolerance in width or height are not kept;
 * they stop the walk.
 */
#include "uikit/PageBreaks.h"

#include <cmath>

namespace wf {

namespace {
constexpr double tol = PageBreaks::Tolerance;
constexpr qsizetype MaximumPages = 1'000'000;
} // namespace

QList<QRectF> PageBreaks::pageRects(const QSizeF& printable, const Delegate& delegate) {
    QList<QRectF> rects;
    const double w = printable.width(), h = printable.height();
    if (!delegate || !std::isfinite(w) || !std::isfinite(h) || w <= tol || h <= tol)
        return rects;
    double y = 0;
    double lastHeight = h;
    while (lastHeight > tol && rects.size() < MaximumPages) {
        QRectF proposal(0, y, w, h);
        QRectF r;
        for (;;) {
            r = delegate(proposal);
            const bool valid =
                std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
            if (!valid) {
                // A non-finite answer becomes the null rectangle, whose zero height also ends the
                // outer loop; rectangles already taken are kept.
                r = QRectF();
                break;
            }
            // A zero width with a real height ends only this band: the height survives to
            // lastHeight and moves the walk down.
            if (r.width() <= tol || r.height() <= tol)
                break;
            rects.append(r);
            // A rectangle that does not reach past the proposal's left edge would be proposed forever.
            if (r.right() <= proposal.x() + tol || rects.size() >= MaximumPages) {
                r.setWidth(0);
                break;
            }
            proposal = QRectF(r.right(), r.y(), w, h);
        }
        lastHeight = r.height();
        const double next = r.y() + r.height();
        if (lastHeight > tol && next <= y + tol)
            break; // a band that does not move down ends the pages
        y = next;
    }
    return rects;
}

double PageBreaks::rowsHeight(const ListGeometry& list, double proposedHeight, double headingHeight) {
    return proposedHeight - headingHeight - ListGeometry::titleRowHeight(list.rowHeight) - 32;
}

QRectF PageBreaks::listPageRect(const ListGeometry& list, const QRectF& proposed, double headingHeight) {
    const double px = proposed.x(), py = proposed.y();
    const double contentHeight = rowsHeight(list, proposed.height(), headingHeight);

    const double right = list.bounds.width();
    double width = 0;
    if (px < right - tol)
        width = std::min(proposed.width(), right - px);

    double height = 0;
    const double rowsBottom = list.rowsBottom();
    if (list.hasPrintableRows() && py < rowsBottom - tol && contentHeight > tol) {
        height = contentHeight;
        const double bottom = std::max(list.bounds.height(), rowsBottom);
        if (py + height > bottom + tol)
            height = bottom - py;
    }

    // Column break: a column the page could hold whole moves to the next page; one wider than the page is cut.
    if (width > tol) {
        const double x2 = px + width;
        const int at = list.columnAt(x2);
        if (at >= 0) {
            const ListGeometry::Column& column = list.columns[at];
            // Columns 0 to 300 and 300 to 600 on a page 500 wide: the edge at 500 falls in the
            // second, which fits a page, so the width drops to 300.
            if (column.right() > x2 + tol && width >= column.width - tol)
                width = column.x - px;
        } else {
            width = list.columnsRight() - px;
        }
    }

    // Row break: the page ends on the last row boundary above its bottom.
    if (height > tol && list.hasPrintableRows()) {
        const double pitch = list.rowPitch();
        const double end = py + height;
        // With a pitch of 20 an end of 110 cuts at 100; the added tolerance makes 99.995 count as
        // 100 rather than fall back to 80.
        const double boundary = std::floor((end + tol) / pitch) * pitch;
        if (end - boundary > tol)
            height = boundary - py;
    }

    // Comes before the sign test so that a zero width keeps its height, which pageRects() needs to
    // reach the next band.
    if (std::abs(width) <= tol || std::abs(height) <= tol)
        return QRectF(px, py, std::abs(width) <= tol ? 0 : width, std::abs(height) <= tol ? 0 : height);
    if (width < 0 || height < 0)
        return {};
    return QRectF(px, py, width, height);
}

PageBreaks::Result PageBreaks::listPageRects(const ListGeometry& list, const QSizeF& printable, double headingHeight) {
    Result result;
    if (!list.hasPrintableRows())
        return result;
    // Without this test a page shorter than a row would yield no rectangles and be reported as
    // NoRows.
    if (rowsHeight(list, printable.height(), headingHeight) < list.rowPitch() - tol) {
        result.status = Status::PageTooSmall;
        return result;
    }
    result.rects = pageRects(printable, [&](const QRectF& p) { return listPageRect(list, p, headingHeight); });
    result.status = result.rects.isEmpty() ? Status::NoRows : Status::Pages;
    return result;
}

} // namespace wf
