/*
 * Paints a tick scale along one edge of a canvas, placing it through two callbacks that supply
 * position and zoom. Construction fixes the thickness, setMapping() stores the callbacks, and each
 * repaint asks them afresh, so the view keeps no scroll or zoom values of its own. The owner must
 * therefore trigger a repaint when either changes. Until both callbacks are set, the strip shows
 * just its background and edge line.
 */
#include "chequeeditor/ui/RulerView.h"

#include "platform/core/EventGuard.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace wf {

RulerView::RulerView(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), m_orientation(orientation) {
    if (orientation == Qt::Horizontal)
        setFixedHeight(Thickness);
    else
        setFixedWidth(Thickness);
}

void RulerView::setMapping(std::function<double(double)> toRuler, std::function<double()> zoom) {
    m_toRuler = std::move(toRuler);
    m_zoom = std::move(zoom);
    update();
}

QSize RulerView::sizeHint() const { return QSize(Thickness, Thickness); }

void RulerView::paintEvent(QPaintEvent*) {
    guarded(
        [&] {
            QPainter painter(this);
            painter.fillRect(rect(), palette().color(QPalette::Window));
            painter.setPen(palette().color(QPalette::Mid));
            const bool across = m_orientation == Qt::Horizontal;
            if (across)
                painter.drawLine(0, height() - 1, width(), height() - 1);
            else
                painter.drawLine(width() - 1, 0, width() - 1, height());
            if (!m_toRuler || !m_zoom)
                return;
            const double zoom = m_zoom();
            // Zoom is a divisor below, so a zero, negative or non-finite value stops here with the
            // background already drawn.
            if (!std::isfinite(zoom) || zoom <= 0)
                return;
            const double length = across ? width() : height();
            // The page points the ruler spans, walked in steps of 10.
            const double origin = m_toRuler(0);
            // The multiple of 10 at or before the visible start. With origin -250 and zoom 2 the
            // strip starts at point 125, so first is 120, whose tick falls at pixel -10; a strip
            // 400 pixels long then ends at point 325.
            const double first = std::floor(-origin / zoom / 10) * 10;
            const double last = (length - origin) / zoom;
            QFont font = painter.font();
            font.setPixelSize(9);
            painter.setFont(font);
            painter.setPen(palette().color(QPalette::WindowText));
            // The clamp to 10000 points either way bounds the loop when a tiny zoom makes the span
            // huge.
            for (double point = std::max(first, -10000.0); point <= std::min(last, 10000.0); point += 10) {
                const double at = m_toRuler(point);
                const int tick = std::fmod(std::abs(point), 100) < 1  ? Thickness - 2
                                 : std::fmod(std::abs(point), 50) < 1 ? 8
                                                                      : 4;
                if (across) {
                    painter.drawLine(QPointF(at, Thickness - tick), QPointF(at, Thickness));
                    if (tick == Thickness - 2)
                        painter.drawText(QPointF(at + 2, 9), QString::number(int(point)));
                } else {
                    painter.drawLine(QPointF(Thickness - tick, at), QPointF(Thickness, at));
                    if (tick == Thickness - 2)
                        painter.drawText(QPointF(1, at + 10), QString::number(int(point)));
                }
            }
        },
        "RulerView::paintEvent");
}

} // namespace wf
