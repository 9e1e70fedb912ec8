/*
 * Keeps paper, margins and orientation in points and converts them to and from Qt's page layout.
 * The paper is stored as it lies, so the setters and both conversions must agree on when width and
 * height swap.
 */
#include "platform/desktop/PrintInfo.h"

#include <QPageSize>
#include <QPrinter>
#include <cmath>

namespace wf {

PrintInfo::PrintInfo() : m_paperSize(612, 792), m_margins(72, 90, 72, 90) {}

void PrintInfo::setOrientation(Orientation orientation) {
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    // Reached only on a real change: 612 x 792 becomes 792 x 612, while the margins keep their
    // sides.
    m_paperSize.transpose();
}

void PrintInfo::setScalingFactor(double factor) {
    m_scalingFactor = std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

// The defaults give 468 x 612 points at (72, 90).
QRectF PrintInfo::imageableBounds() const { return QRectF(QPointF(0, 0), m_paperSize).marginsRemoved(m_margins); }

QPageLayout PrintInfo::pageLayout() const {
    // Qt sizes paper as it stands upright; the orientation turns it.
    const QSizeF upright = m_orientation == Landscape ? m_paperSize.transposed() : m_paperSize;
    // A landscape paper of 792 x 612 is passed as 612 x 792, and the layout's orientation turns it
    // back.
    const QPageSize size(upright, QPageSize::Point, QString(), QPageSize::FuzzyOrientationMatch);
    QPageLayout layout(size, m_orientation == Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point);
    // Margins the paper cannot take are clamped by Qt; set them only once the paper is known.
    layout.setMode(QPageLayout::FullPageMode);
    layout.setMargins(m_margins);
    return layout;
}

void PrintInfo::setPageLayout(const QPageLayout& layout) {
    m_orientation = layout.orientation() == QPageLayout::Landscape ? Landscape : Portrait;
    // The full rectangle is already turned for the orientation, so it is stored without another
    // swap.
    m_paperSize = layout.fullRect(QPageLayout::Point).size();
    m_margins = layout.margins(QPageLayout::Point);
}

void PrintInfo::applyToPrinter(QPrinter& printer) const {
    if (!m_printerName.isEmpty())
        printer.setPrinterName(m_printerName);
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout());
}

PrintInfo PrintInfo::fromPrinter(const QPrinter& printer) {
    PrintInfo info;
    info.setPageLayout(printer.pageLayout());
    info.setPrinterName(printer.printerName());
    return info;
}

} // namespace wf
