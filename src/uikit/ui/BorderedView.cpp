/*
 * Stores four borders, indexed by edge number, and paints their lines over a white ground. The
 * public setters go through one template, set, which announces the change and asks for a repaint;
 * valueForKey answers for the same key names, and both take them from keyForEdge so that they
 * cannot drift apart. paintEvent takes its lines from ViewGeometry and does not use the background
 * colour or the padding.
 */
#include "uikit/ui/BorderedView.h"

#include "uikit/ViewGeometry.h"

#include <QPainter>

namespace wf {

namespace {
bool validEdge(int edge) { return edge >= 0 && edge <= 3; }
} // namespace

QString BorderedView::keyForEdge(const char* property, int edge) {
    static const char* const names[] = {"left", "top", "right", "bottom"};
    if (!validEdge(edge))
        return {};
    return QString::fromLatin1(names[edge]) + QStringLiteral("Border") + QString::fromLatin1(property);
}

QColor BorderedView::borderLineColourForEdge(int edge) const {
    // A bad edge reads as an invalid colour, and as 0 in the numeric getters, the same values an
    // edge has before it is set.
    return validEdge(edge) ? m_borders[edge].lineColour : QColor();
}
QColor BorderedView::borderBackgroundColourForEdge(int edge) const {
    return validEdge(edge) ? m_borders[edge].backgroundColour : QColor();
}
FourCharCode BorderedView::borderLineStyleForEdge(int edge) const {
    return validEdge(edge) ? m_borders[edge].lineStyle : 0;
}
double BorderedView::borderLineThicknessForEdge(int edge) const {
    return validEdge(edge) ? m_borders[edge].lineThickness : 0;
}
double BorderedView::borderPaddingForEdge(int edge) const { return validEdge(edge) ? m_borders[edge].padding : 0; }

template <class T> void BorderedView::set(T Border::*field, const T& value, int edge, const char* property) {
    if (!validEdge(edge))
        return;
    const QString key = keyForEdge(property, edge);
    // The store must stay between the two calls, so that observers can tell the old value from the
    // new one. An equal value is announced and repainted as well.
    willChangeValueForKey(key);
    m_borders[edge].*field = value;
    didChangeValueForKey(key);
    update();
}

void BorderedView::setBorderLineColour(const QColor& colour, int edge) {
    set(&Border::lineColour, colour, edge, "LineColour");
}
void BorderedView::setBorderBackgroundColour(const QColor& colour, int edge) {
    set(&Border::backgroundColour, colour, edge, "BackgroundColour");
}
void BorderedView::setBorderLineStyle(FourCharCode style, int edge) {
    set(&Border::lineStyle, style, edge, "LineStyle");
}
void BorderedView::setBorderLineThickness(double thickness, int edge) {
    set(&Border::lineThickness, thickness, edge, "LineThickness");
}
void BorderedView::setBorderPadding(double padding, int edge) { set(&Border::padding, padding, edge, "Padding"); }

QVariant BorderedView::valueForKey(const QString& key) const {
    for (int edge = 0; edge < 4; ++edge) {
        const Border& b = m_borders[edge];
        // An unset colour is returned as a null variant, not as an invalid QColor inside a valid
        // one. A property added to Border needs its own line here, or its key falls through to
        // Object.
        if (key == keyForEdge("LineColour", edge))
            return b.lineColour.isValid() ? QVariant(b.lineColour) : QVariant();
        if (key == keyForEdge("BackgroundColour", edge))
            return b.backgroundColour.isValid() ? QVariant(b.backgroundColour) : QVariant();
        if (key == keyForEdge("LineStyle", edge))
            return QVariant::fromValue(b.lineStyle);
        if (key == keyForEdge("LineThickness", edge))
            return b.lineThickness;
        if (key == keyForEdge("Padding", edge))
            return b.padding;
    }
    return Object::valueForKey(key);
}

void BorderedView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    for (int edge = 0; edge < 4; ++edge) {
        const Border& b = m_borders[edge];
        for (const ViewGeometry::Stroke& stroke :
             ViewGeometry::borderStrokes(QRectF(rect()), edge, b.lineStyle, b.lineThickness)) {
            // A border without a colour of its own draws in the text colour.
            QPen pen(b.lineColour.isValid() ? b.lineColour : palette().color(QPalette::WindowText), stroke.width);
            // Qt's default square cap would lengthen the line and each dash by half the pen's
            // width at both ends.
            pen.setCapStyle(Qt::FlatCap);
            // Qt counts dash lengths in pen widths while the strokes give them in points: at width
            // 2, {32, 10} becomes {16, 5}. The width test prevents a division by zero.
            if (!stroke.dashes.isEmpty() && stroke.width > 0) {
                QList<qreal> pattern;
                for (qreal d : stroke.dashes)
                    pattern << d / stroke.width;
                pen.setDashPattern(pattern);
            }
            painter.setPen(pen);
            painter.drawLine(stroke.line);
        }
    }
}

} // namespace wf
