#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

namespace wf {

// Where a document's window goes when it opens. Rectangles are window frames and screens' free areas, in the
// desktop's coordinates.
namespace DocumentWindowPlacement {

// Each new window stands this far right of and below the window it cascades from.
constexpr int CascadeOffset = 24;

// A window without a stored frame takes four fifths of its screen each way, at least 900 x 600 where the
// screen allows and at most 1680 x 1050.
QSize defaultSize(const QRect& screen);

// The frame of a new document window. screens: their free areas, the primary first; open: the frames of the
// document windows already shown, the frontmost last; stored: the frame the document kept, if any.
// Alone, a window takes its stored frame kept on a screen, else its default size centred on the primary screen.
// Beside open windows it cascades from the frontmost one on that window's screen, starting again at the screen's
// corner when it would leave it; a stored frame is kept when no open window stands at its place.
QRect frameForNewWindow(const QList<QRect>& screens, const QList<QRect>& open, const std::optional<QRect>& stored);

} // namespace DocumentWindowPlacement

} // namespace wf
