#include "document/DocumentWindowPlacement.h"

#include <algorithm>

namespace wf::DocumentWindowPlacement {

namespace {

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// The screen holding most of the frame; the primary when it is on none.
QRect screenFor(const QRect& frame, const QList<QRect>& screens) {
    QRect best = screens.first();
    qint64 most = 0;
    for (const QRect& screen : screens)
        if (const qint64 area = overlap(frame, screen); area > most) {
            most = area;
            best = screen;
        }
    return best;
}

// Whether an open window stands at that place: a new window there would hide it.
bool occupied(const QPoint& topLeft, const QList<QRect>& open) {
    return std::any_of(open.begin(), open.end(), [&](const QRect& frame) {
        return (frame.topLeft() - topLeft).manhattanLength() < CascadeOffset;
    });
}

// The frame moved (and shrunk when it must) so that it lies wholly on the screen.
QRect fittedToScreen(const QRect& frame, const QRect& screen) {
    QRect fitted(frame.topLeft(), frame.size().boundedTo(screen.size()));
    if (fitted.right() > screen.right())
        fitted.moveRight(screen.right());
    if (fitted.bottom() > screen.bottom())
        fitted.moveBottom(screen.bottom());
    if (fitted.left() < screen.left())
        fitted.moveLeft(screen.left());
    if (fitted.top() < screen.top())
        fitted.moveTop(screen.top());
    return fitted;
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
            return fittedToScreen(*stored, screenFor(*stored, screens));
        QRect frame(QPoint(0, 0), defaultSize(screens.first()));
        frame.moveCenter(screens.first().center());
        return fittedToScreen(frame, screens.first());
    }
    if (stored && stored->isValid()) {
        const QRect kept = fittedToScreen(*stored, screenFor(*stored, screens));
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
    return fittedToScreen(QRect(place, size), screen);
}

} // namespace wf::DocumentWindowPlacement
