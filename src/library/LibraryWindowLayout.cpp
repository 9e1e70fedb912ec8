/*
 * Arithmetic for a window split by a divider: restoring and limiting widths, widening the
 * divider's grab area, and placing a frame on the screens. No function keeps state, so each result
 * depends on the arguments alone.
 */
#include "library/LibraryWindowLayout.h"

#include <algorithm>
#include <cmath>

namespace wf::LibraryWindowLayout {

Widths restoredWidths(double windowWidth, std::optional<double> storedBrowserWidth, double dividerThickness) {
    double browser = storedBrowserWidth.value_or(DefaultBrowserWidth);
    double content = windowWidth - browser - 2 * dividerThickness;
    // With a window of 900 and a divider of 1, a stored 350 leaves 548, so the browser becomes 200
    // and the content 698. The second result is not checked again: a window of 700 gives a content
    // of 498.
    if (content < MinimumRestoredContentWidth) {
        browser = DefaultBrowserWidth;
        content = windowWidth - browser - 2 * dividerThickness;
    }
    return {browser, content};
}

QRectF effectiveDividerRect(const QRectF& drawn, bool browserHidden) {
    if (browserHidden)
        return {};
    if (drawn.width() >= MinimumGrabWidth)
        return drawn;
    // Rounding up per side can exceed the minimum: a width of 1 grows by 2 on each side to 5, a
    // width of 2 also by 2, to 6.
    const double side = std::ceil((MinimumGrabWidth - drawn.width()) / 2);
    return drawn.adjusted(-side, 0, side, 0);
}

double constrainMaxCoordinate(double proposedMaximum, double splitViewWidth) {
    const double limit = splitViewWidth - MinimumRestoredContentWidth;
    return proposedMaximum > limit ? limit : proposedMaximum;
}

double constrainSplitPosition(double proposed, double browserMinWidth, double splitViewWidth, double contentMinWidth) {
    if (proposed < browserMinWidth)
        return browserMinWidth;
    const double maximum = splitViewWidth - contentMinWidth;
    return proposed > maximum ? maximum : proposed;
}

std::optional<QSizeF> resizedContentSize(const QSizeF& newSize, const QSizeF& oldSize, const QSizeF& content) {
    const QSizeF resized(newSize.width() - oldSize.width() + content.width(),
                         newSize.height() - oldSize.height() + content.height());
    if (resized.width() > 200 && resized.height() > 200)
        return resized;
    return std::nullopt;
}

QRect frameOnScreens(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty())
        return frame;
    // Any overlap with one screen is enough to leave the frame where it is, even if most of it
    // lies outside.
    for (const QRect& screen : screens)
        if (screen.intersects(frame))
            return frame;
    const QRect& primary = screens.first();
    QRect moved(QPoint(0, 0), frame.size().boundedTo(primary.size()));
    moved.moveCenter(primary.center());
    return moved;
}

} // namespace wf::LibraryWindowLayout
