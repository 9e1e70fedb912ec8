#pragma once

#include <QList>
#include <QRect>

// Frames against screens, as both window placements measure them. Rectangles are in the desktop's coordinates;
// screens are their free areas.
namespace wf::ScreenFrames {

// The area two rectangles share.
qint64 overlap(const QRect& a, const QRect& b);

// The screen holding most of the frame, or -1 when it is on none.
qsizetype screenHolding(const QRect& frame, const QList<QRect>& screens);

// The frame moved, and shrunk where it must, so that it lies wholly on the screen.
QRect fitted(const QRect& frame, const QRect& screen);

} // namespace wf::ScreenFrames
