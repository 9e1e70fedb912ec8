/*
 * Measures window frames against screens by shared area and pushes a frame back inside a chosen
 * screen.
 */
#include "platform/core/ScreenFrames.h"

namespace wf::ScreenFrames {

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    // Widened before multiplying, so a large area cannot overflow int.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

qsizetype screenHolding(const QRect& frame, const QList<QRect>& screens) {
    qsizetype best = -1;
    qint64 most = 0;
    // Only a strictly larger area wins, so equal shares go to the earlier screen and a zero
    // overlap is not chosen.
    for (qsizetype i = 0; i < screens.size(); ++i)
        if (const qint64 area = overlap(frame, screens[i]); area > most) {
            most = area;
            best = i;
        }
    return best;
}

QRect fitted(const QRect& frame, const QRect& screen) {
    // Shrinking first keeps the later moves from undoing each other. On a screen spanning x 0 to
    // 999, a frame at 900 of width 300 ends at 1199 and is moved to 700.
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

} // namespace wf::ScreenFrames
