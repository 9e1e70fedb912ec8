/*
 * Paints a vertical grey gradient by asking ViewGeometry for grey bands and filling a rectangle
 * for each. The widget paints the text field style over its whole area, then the frame on top when
 * bordered.
 */
#include "uikit/ui/GradientView.h"

#include "uikit/ViewGeometry.h"

#include <QPainter>

namespace wf {

namespace {

// The plan's rows count from the bottom up; the widget's y grows downward.
void fillRows(QPainter& painter, const QRectF& bounds, const QList<ViewGeometry::Band>& rows, bool first) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ViewGeometry::Band& row = rows[i];
        QRectF r = row.rect;
        // With bounds from y 0 to 20, a row at 0 moves to 19 and one at 5 to 14. With first set,
        // row 0 stays where the plan puts it.
        if (!(first && i == 0))
            r.moveTop(bounds.bottom() - (row.rect.top() - bounds.top()) - 1);
        painter.fillRect(r, QColor::fromRgbF(float(row.grey), float(row.grey), float(row.grey)));
    }
}

} // namespace

void GradientView::drawTextFieldBackground(QPainter& painter, const QRectF& bounds) {
    fillRows(painter, bounds, ViewGeometry::textFieldGradient(bounds), false);
}

void GradientView::drawSquareButtonBackground(QPainter& painter, const QRectF& bounds) {
    fillRows(painter, bounds, ViewGeometry::squareButtonGradient(bounds), true);
}

void GradientView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawTextFieldBackground(painter, QRectF(rect()));
    if (m_bordered) {
        painter.setPen(QPen(QColor::fromRgbF(0.7421875f, 0.7421875f, 0.7421875f), 1));
        // Half a pixel in, so that the one-pixel pen covers the widget's outermost pixels.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace wf
