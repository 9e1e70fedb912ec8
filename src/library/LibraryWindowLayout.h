#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace wf {

// The main window's split-view arithmetic: the source list on the left, the content on the right.
namespace LibraryWindowLayout {

constexpr double DefaultBrowserWidth = 200;
constexpr double MinimumRestoredContentWidth = 600;
constexpr double ContentViewMinWidth = 400;
constexpr double MinimumGrabWidth = 5;

struct Widths {
    double browser;
    double content;
};

// The widths a window of that width takes when its settings are restored: the stored browser width (else 200),
// the content the rest less two divider thicknesses; a content narrower than 600 puts the browser back to 200.
Widths restoredWidths(double windowWidth, std::optional<double> storedBrowserWidth, double dividerThickness);

// The divider's grab area: none while the source list is hidden, at least 5 points wide otherwise.
QRectF effectiveDividerRect(const QRectF& drawn, bool browserHidden);
// The largest divider position: never more than the split view's width less 600.
double constrainMaxCoordinate(double proposedMaximum, double splitViewWidth);
// The divider position within the source list's layout width and the content's 400 points; the lower bound
// wins when they cross.
double constrainSplitPosition(double proposed, double browserMinWidth, double splitViewWidth,
                              double contentMinWidth = ContentViewMinWidth);
// The content's size when the split view resizes from oldSize to newSize: it takes the whole change, or stays
// as it is (nothing) when either measure would be 200 points or less.
std::optional<QSizeF> resizedContentSize(const QSizeF& newSize, const QSizeF& oldSize, const QSizeF& content);

// A frame that lies on no screen moves onto the first (primary) one, shrunk to fit when needed.
QRect frameOnScreens(const QRect& frame, const QList<QRect>& screens);

} // namespace LibraryWindowLayout

} // namespace wf
