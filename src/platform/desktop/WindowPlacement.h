#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace wf {

// Where a window or panel opens: whole on the screen of the window that asked for it, centred on that window
// unless it has a frame of its own (kept from an earlier run, or chosen by its controller). Frames count the title
// bar and borders the window manager adds.
namespace WindowPlacement {

// What is known of a window about to open. Rectangles are frames in the desktop's coordinates.
struct Request {
    QSize size;                 // the window's frame size
    QRect owner;                // the frame of the window that asked; null for none
    std::optional<QRect> frame; // a frame the window already has
};

// The frame the window opens at. screens: their free areas, the primary first. A frame of its own stays on the
// screen holding most of it, else goes onto the owner's; without one the window is centred on its owner (on the
// primary screen without an owner). Either way it ends wholly on that screen.
QRect frameFor(const QList<QRect>& screens, const Request& request);

// What the window manager adds around the window: its own once shown with a frame, else the owner's (the windows
// of one program get the same decoration), else none.
QMargins frameMargins(const QWidget* window, const QWidget* owner);

// Places the top-level window by frameFor, before it is shown or again while shown. frame: one chosen for it (a
// cascade); without it, one the window has been given counts as its own and a window never placed is centred.
void place(QWidget* window, const QWidget* owner, const std::optional<QRect>& frame = std::nullopt);

// Places the dialog once it shows, after it has taken its size (a message box sizes itself only then).
void placeWhenShown(QWidget* dialog, const QWidget* owner);

} // namespace WindowPlacement

} // namespace wf
