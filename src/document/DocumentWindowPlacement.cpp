#include "document/DocumentWindowPlacement.h"

#include "platform/core/ScreenFrames.h"

#include <algorithm>

namespace wf::DocumentWindowPlacement {

namespace {

// The screen holding most of the frame; the primary when it is on none.
QRect screenFor(const QRect& frame, const QList<QRect>& screens) {
    const qsizetype held = ScreenFrames::screenHolding(frame, screens);
    return screens[held >= 0 ? held : 0];
}

// Whether an open window stands at that place: a new window there would hide it.
bool occupied(const QPoint& topLeft, const QList<QRect>& open) {
    return std::any_of(open.begin(), open.end(), [&](const QRect& frame) {
        return (frame.topLeft() - topLeft).manhattanLength() < CascadeOffset;
    });
}

} // namespace

QSize defaultSize(const QRect& screen) {
    const int width = std::clamp(screen.width() * 4 / 5, std::min(900, screen.width()), 1680);
    const int height = std::clamp(screen.height() * 4 / 5, std::min(600, screen.height()), 1050);
    return {std::min(width, screen.width()), std::min(height, screen.height())};
}

QRect frameForNewWindow(const QList<QRect>& screens, const QList<QRect>& open, const std::optional<QRect>& stored) {
    if (screens.isEmpty())
        return stored.value_or(QRect(QPoint(0, 0), QSize(900, 600)));
    if (open.isEmpty()) {
        if (stored && stored->isValid())
            return ScreenFrames::fitted(*stored, screenFor(*stored, screens));
        QRect frame(QPoint(0, 0), defaultSize(screens.first()));
        frame.moveCenter(screens.first().center());
        return ScreenFrames::fitted(frame, screens.first());
    }
    if (stored && stored->isValid()) {
        const QRect kept = ScreenFrames::fitted(*stored, screenFor(*stored, screens));
        if (!occupied(kept.topLeft(), open))
            return kept;
    }
    const QRect& front = open.last();
    const QRect screen = screenFor(front, screens);
    const QSize size = (stored && stored->isValid() ? stored->size() : defaultSize(screen)).boundedTo(screen.size());
    const QPoint first = front.topLeft() + QPoint(CascadeOffset, CascadeOffset);
    QPoint place = first;
    // Down and right across the screen, back to its edge where the window would leave it, past places taken;
    // once around at most.
    const int steps = 2 + std::max(screen.width(), screen.height()) / CascadeOffset;
    for (int step = 0; step < steps; ++step) {
        if (place.x() < screen.left() || place.x() + size.width() - 1 > screen.right())
            place.setX(screen.left());
        if (place.y() < screen.top() || place.y() + size.height() - 1 > screen.bottom())
            place.setY(screen.top());
        if (!occupied(place, open))
            return QRect(place, size);
        place += QPoint(CascadeOffset, CascadeOffset);
    }
    // No free place: a screen no larger than the window. It goes as near the cascade as the screen allows.
    place = first;
    return ScreenFrames::fitted(QRect(place, size), screen);
}

} // namespace wf::DocumentWindowPlacement
