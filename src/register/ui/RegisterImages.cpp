/*
 * Paints the register's small cell pictures as vector shapes on a transparent pixmap. The name
 * picks one of two drawing helpers, and both split images share a shape and differ only in colour.
 * The helpers place their points as fractions of the side length, so one drawing serves different
 * sizes.
 */
#include "register/ui/RegisterImages.h"

#include <QPainter>
#include <QPainterPath>

namespace wf {

namespace {

// An amber warning triangle with an exclamation mark.
void drawAlert(QPainter& p, double s) {
    QPainterPath triangle;
    triangle.moveTo(s * 0.5, s * 0.06);
    triangle.lineTo(s * 0.96, s * 0.9);
    triangle.lineTo(s * 0.04, s * 0.9);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(170, 110, 0), s / 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 196, 40));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 0));
    p.drawRoundedRect(QRectF(s * 0.44, s * 0.32, s * 0.12, s * 0.34), s * 0.05, s * 0.05);
    p.drawEllipse(QRectF(s * 0.44, s * 0.71, s * 0.12, s * 0.12));
}

// One line that forks into two arrows: a posting split over several legs.
void drawSplit(QPainter& p, double s, const QColor& colour) {
    const double w = s / 9.0;
    p.setPen(QPen(colour, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Both branches leave the fork and reach their ends level, because each control point shares
    // the height of its nearer end. The line stops at 0.82 of the side, inside an arrowhead that
    // spans 0.73 to 0.95, so the head covers its round cap.
    const QPointF from(s * 0.1, s * 0.5), fork(s * 0.42, s * 0.5);
    const QPointF up(s * 0.82, s * 0.2), down(s * 0.82, s * 0.8);
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(fork);
    path.cubicTo(QPointF(s * 0.58, s * 0.5), QPointF(s * 0.62, s * 0.2), up);
    path.moveTo(fork);
    path.cubicTo(QPointF(s * 0.58, s * 0.5), QPointF(s * 0.62, s * 0.8), down);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (const QPointF& tip : {QPointF(s * 0.95, s * 0.2), QPointF(s * 0.95, s * 0.8)}) {
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(tip.x() - s * 0.22, tip.y() - s * 0.13);
        head.lineTo(tip.x() - s * 0.22, tip.y() + s * 0.13);
        head.closeSubpath();
        p.drawPath(head);
    }
}

} // namespace

QPixmap registerImage(const QString& name, int size, qreal devicePixelRatio) {
    const bool alert = name == QStringLiteral("MiniAlertIcon");
    const bool split = name == QStringLiteral("SplitTransactionIcon");
    const bool hilited = name == QStringLiteral("SplitTransactionHilitedIcon");
    if ((!alert && !split && !hilited) || size <= 0)
        return {};
    // The pixmap is sized in device pixels: 16 at a ratio of 1.5 gives 24. With the ratio set on
    // it, the painter works in logical units, so the helpers take the plain size.
    QPixmap pixmap(int(size * devicePixelRatio), int(size * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's pixels are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (alert)
        drawAlert(p, size);
    else
        drawSplit(p, size, hilited ? QColor(Qt::white) : QColor(70, 85, 110));
    return pixmap;
}

} // namespace wf
