/*
 * Holds print settings in a state where paper, margins and orientation agree. Changes to paper,
 * margins or orientation pass through cutMargins(), which shrinks opposite margins in proportion
 * when they leave too little paper between them. pageLayout() and setPageLayout() translate to and
 * from Qt, which describes paper upright with a separate orientation.
 */
#include "platform/core/PrintInfo.h"

#include <QPageSize>
#include <algorithm>
#include <cmath>

namespace wf {

namespace {
// Cuts a pair of margins in proportion so that at least the minimum extent of the paper is left between them.
void cutPair(double extent, double& first, double& second) {
    // With an extent of 200 the room is 128, so margins of 100 and 100 become 64 and 64. Paper of
    // 72 points or less has no room and both become 0. The early return also keeps a sum of 0 from
    // reaching the division.
    const double room = std::max(0.0, extent - PrintInfo::MinimumPrintableExtent);
    const double sum = first + second;
    if (sum <= room)
        return;
    first = room * first / sum;
    second = room - first;
}
} // namespace

PrintInfo::PrintInfo() : m_paperSize(612, 792), m_margins(72, 90, 72, 90) {}

void PrintInfo::setPaperSize(const QSizeF& size) {
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0)
        return;
    m_paperSize = size;
    cutMargins();
}

void PrintInfo::setMargins(const QMarginsF& margins) {
    auto side = [](double value, double old) { return std::isfinite(value) ? std::max(0.0, value) : old; };
    m_margins = QMarginsF(side(margins.left(), m_margins.left()), side(margins.top(), m_margins.top()),
                          side(margins.right(), m_margins.right()), side(margins.bottom(), m_margins.bottom()));
    cutMargins();
}

void PrintInfo::cutMargins() {
    double left = m_margins.left(), right = m_margins.right(), top = m_margins.top(), bottom = m_margins.bottom();
    cutPair(m_paperSize.width(), left, right);
    cutPair(m_paperSize.height(), top, bottom);
    m_margins = QMarginsF(left, top, right, bottom);
}

// Margins stay with their sides while the paper turns, so they are cut again against the swapped
// extents.
void PrintInfo::setOrientation(Orientation orientation) {
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    m_paperSize.transpose();
    cutMargins();
}

void PrintInfo::setScalingFactor(double factor) {
    if (std::isfinite(factor) && factor > 0)
        m_scalingFactor = std::clamp(factor, MinimumScalingFactor, MaximumScalingFactor);
}

QRectF PrintInfo::imageableBounds() const { return QRectF(QPointF(0, 0), m_paperSize).marginsRemoved(m_margins); }

QPageLayout PrintInfo::pageLayout() const {
    // Qt sizes paper as it stands upright; the orientation turns it.
    const QSizeF upright = m_orientation == Landscape ? m_paperSize.transposed() : m_paperSize;
    // Landscape paper of 792 by 612 arrives here as 612 by 792.
    const QPageSize size(upright, QPageSize::Point, QString(), QPageSize::FuzzyOrientationMatch);
    QPageLayout layout(size, m_orientation == Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point);
    // Margins the paper cannot take are clamped by Qt; set them only once the paper is known.
    layout.setMode(QPageLayout::FullPageMode);
    layout.setMargins(m_margins);
    return layout;
}

void PrintInfo::setPageLayout(const QPageLayout& layout) {
    if (!layout.isValid())
        return;
    // Assigned directly because fullRect() already gives the paper as it lies. The paper is set
    // before the margins so that the new margins are cut against the new size.
    m_orientation = layout.orientation() == QPageLayout::Landscape ? Landscape : Portrait;
    setPaperSize(layout.fullRect(QPageLayout::Point).size());
    setMargins(layout.margins(QPageLayout::Point));
}

} // namespace wf
