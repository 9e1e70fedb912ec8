/*
 * Draws small schematic pictures of reports in code and turns a press on one into a callback. The
 * name picks the drawing: a chart code leads to a pie, bars or a line, and the one name without a
 * chart gets two columns of rows. Each picture starts with the same sheet of paper, whose inner
 * rectangle the drawing helpers then divide between text rows and chart. The figures are fixed
 * samples, so no report data is read.
 */
#include "reports/ui/ReportThumbnailView.h"

#include "model/ReportCodes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace wf {

ReportThumbnailView::ReportThumbnailView(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
}

// Accepting the event keeps the press from going on to the parent widget, even when no action is
// set. The button is not checked.
void ReportThumbnailView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (m_action)
        m_action(this);
}

namespace {

// A sheet of paper with a title bar, the shared frame of every thumbnail.
QRectF drawSheet(QPainter& p, const QSize& size) {
    // The sheet's width follows from the height alone: a picture 118 high gives a sheet of 85 by
    // 110. A narrow picture would cut off its sides.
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
        // The last row stays one step above the bottom margin, since the step is divided by count
        // and not by count - 1.
        const double y = area.y() + 4 + i * (area.height() - 8) / count;
        const bool heading = indented && i % 5 == 0;
        p.setPen(QPen(heading ? QColor(40, 40, 40) : QColor(150, 150, 150), heading ? 2 : 1));
        p.drawLine(QPointF(area.x() + (heading ? 0 : 6), y), QPointF(area.right() - (heading ? 20 : 0), y));
    }
}

} // namespace

// The match is exact and case-sensitive. "Balance Sheet" also gives 0, so thumbnailImage tests for
// that name itself.
FourCharCode ReportThumbnailView::thumbnailChart(const QString& name) {
    if (name == QLatin1String("Income and Expense"))
        return ReportCode::PieChart;
    if (name == QLatin1String("Net Worth"))
        return ReportCode::BarChart;
    if (name == QLatin1String("Transactions by Account"))
        return ReportCode::LineChart;
    return 0;
}

namespace {

void drawPie(QPainter& p, const QRectF& area) {
    const double side = std::min(area.width(), area.height() * 0.6) * 0.8;
    const QRectF pie(area.center().x() - side / 2, area.bottom() - side - 6, side, side);
    // The spans must add up to 360 to close the pie.
    const int spans[] = {130, 80, 60, 50, 40};
    const QColor colours[] = {QColor(70, 120, 190), QColor(190, 70, 60), QColor(230, 170, 50), QColor(70, 140, 70),
                              QColor(140, 90, 170)};
    p.setPen(QPen(Qt::white, 0.8));
    int start = 90;
    for (int i = 0; i < 5; ++i) {
        p.setBrush(colours[i]);
        // Qt counts sixteenths of a degree counterclockwise from three o'clock, so 90 with
        // negative spans runs clockwise from the top.
        p.drawPie(pie, start * 16, -spans[i] * 16);
        start -= spans[i];
    }
    drawLines(p, QRectF(area.x(), area.y(), area.width(), area.height() - side - 12), 6, true);
}

void drawBars(QPainter& p, const QRectF& area) {
    const QRectF chart(area.x(), area.y() + area.height() * 0.35, area.width(), area.height() * 0.65);
    // Eight bars and the margins share nine widths: the last bar ends at 8.4.
    const double bar = chart.width() / 9;
    const double heights[] = {0.6, 0.4, 0.8, 0.5, 0.7, 0.3, 0.9, 0.55};
    for (int i = 0; i < 4; ++i) {
        const double h1 = heights[2 * i] * chart.height(), h2 = heights[2 * i + 1] * chart.height();
        const double x = chart.x() + i * 2 * bar + bar / 2;
        p.fillRect(QRectF(x, chart.bottom() - h1, bar * 0.9, h1), QColor(70, 140, 70));
        p.fillRect(QRectF(x + bar, chart.bottom() - h2, bar * 0.9, h2), QColor(190, 70, 60));
    }
    drawLines(p, QRectF(area.x(), area.y(), area.width(), area.height() * 0.3), 4, true);
}

// The account's rows, then the line of its balance.
void drawLineChart(QPainter& p, const QRectF& area) {
    drawLines(p, QRectF(area.x(), area.y(), area.width(), area.height() * 0.55), 8, true);
    const QRectF chart(area.x(), area.y() + area.height() * 0.6, area.width(), area.height() * 0.4);
    QPainterPath path;
    const double ys[] = {0.8, 0.7, 0.75, 0.55, 0.5, 0.35, 0.3, 0.15};
    for (int i = 0; i < 8; ++i) {
        // Eight points span seven steps, so the last meets the right edge. As y grows downwards,
        // the falling fractions draw a rising line.
        const QPointF pt(chart.x() + i * chart.width() / 7, chart.y() + chart.height() * ys[i]);
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    p.setPen(QPen(QColor(50, 90, 170), 2));
    p.drawPath(path);
}

} // namespace

QPixmap ReportThumbnailView::thumbnailImage(const QString& name, const QSize& size) {
    const bool columns = name == QLatin1String("Balance Sheet");
    const FourCharCode chart = thumbnailChart(name);
    if (!columns && !chart)
        return {};
    QPixmap picture(size);
    // A new pixmap's content is undefined, so the surroundings of the sheet must be cleared.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = drawSheet(p, size);
    if (chart == ReportCode::PieChart) {
        drawPie(p, area);
    } else if (chart == ReportCode::BarChart) {
        drawBars(p, area);
    } else if (chart == ReportCode::LineChart) {
        drawLineChart(p, area);
    } else {
        // Each column gives up 3 at the centre, which leaves a gap of 6.
        drawLines(p, QRectF(area.x(), area.y(), area.width() / 2 - 3, area.height()), 12, true);
        drawLines(p, QRectF(area.center().x() + 3, area.y(), area.width() / 2 - 3, area.height()), 12, true);
    }
    return picture;
}

} // namespace wf
