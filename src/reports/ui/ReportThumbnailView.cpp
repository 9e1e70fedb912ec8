#include "reports/ui/ReportThumbnailView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace wf {

ReportThumbnailView::ReportThumbnailView(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
}

void ReportThumbnailView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (m_action)
        m_action(this);
}

namespace {

// A sheet of paper with a title bar, the shared frame of every thumbnail.
QRectF drawSheet(QPainter& p, const QSize& size) {
    const double h = size.height() - 8;
    const double w = h * 8.5 / 11;
    const QRectF sheet((size.width() - w) / 2, 4, w, h);
    p.fillRect(sheet.translated(2, 2), QColor(0, 0, 0, 50));
    p.fillRect(sheet, Qt::white);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.drawRect(sheet);
    p.fillRect(QRectF(sheet.x() + 10, sheet.y() + 8, sheet.width() - 20, 5), QColor(60, 60, 60));
    return sheet.adjusted(8, 20, -8, -8);
}

void drawLines(QPainter& p, const QRectF& area, int count, bool indented) {
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (int i = 0; i < count; ++i) {
        const double y = area.y() + 4 + i * (area.height() - 8) / count;
        const bool heading = indented && i % 5 == 0;
        p.setPen(QPen(heading ? QColor(40, 40, 40) : QColor(150, 150, 150), heading ? 2 : 1));
        p.drawLine(QPointF(area.x() + (heading ? 0 : 6), y), QPointF(area.right() - (heading ? 20 : 0), y));
    }
}

} // namespace

QPixmap ReportThumbnailView::thumbnailImage(const QString& name, const QSize& size) {
    enum Kind { Lines, Bars, Curve, Columns };
    Kind kind;
    if (name == QLatin1String("Transactions by Account"))
        kind = Lines;
    else if (name == QLatin1String("Income and Expense"))
        kind = Bars;
    else if (name == QLatin1String("Net Worth"))
        kind = Curve;
    else if (name == QLatin1String("Balance Sheet"))
        kind = Columns;
    else
        return {};
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = drawSheet(p, size);
    switch (kind) {
    case Lines:
        drawLines(p, area, 15, true);
        break;
    case Bars: {
        const double bar = area.width() / 9;
        const double heights[] = {0.6, 0.4, 0.8, 0.5, 0.7, 0.3, 0.9, 0.55};
        for (int i = 0; i < 4; ++i) {
            const double h1 = heights[2 * i] * area.height() * 0.6, h2 = heights[2 * i + 1] * area.height() * 0.6;
            const double x = area.x() + i * 2 * bar + bar / 2;
            p.fillRect(QRectF(x, area.bottom() - h1, bar * 0.9, h1), QColor(70, 140, 70));
            p.fillRect(QRectF(x + bar, area.bottom() - h2, bar * 0.9, h2), QColor(190, 70, 60));
        }
        break;
    }
    case Curve: {
        QPainterPath path;
        const double ys[] = {0.8, 0.7, 0.75, 0.55, 0.5, 0.35, 0.3, 0.15};
        for (int i = 0; i < 8; ++i) {
            const QPointF pt(area.x() + i * area.width() / 7, area.y() + area.height() * (0.3 + 0.6 * ys[i]));
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        p.setPen(QPen(QColor(50, 90, 170), 2));
        p.drawPath(path);
        drawLines(p, QRectF(area.x(), area.y(), area.width(), area.height() * 0.25), 3, false);
        break;
    }
    case Columns:
        drawLines(p, QRectF(area.x(), area.y(), area.width() / 2 - 3, area.height()), 12, true);
        drawLines(p, QRectF(area.center().x() + 3, area.y(), area.width() / 2 - 3, area.height()), 12, true);
        break;
    }
    return picture;
}

} // namespace wf
