#pragma once

#include "reports/ReportLayout.h"

#include <QGraphicsItem>
#include <memory>
#include <vector>

namespace wf {

// What one report page shows: its placed segments, each painting its outlets from the layout's drawings
// (texts made as they paint), and its empty-report labels. One item per page, the segments held as plain
// placements: a big book places hundreds of thousands of them.
class PendingCharts;

class PageContentView : public QGraphicsItem {
public:
    // Charts are loaded as they are made, or later through the pending list when one is given.
    PageContentView(std::shared_ptr<const ReportLayout> layout, ReportLayout::Page page,
                    QGraphicsItem* parent = nullptr, PendingCharts* pendingCharts = nullptr);

    const std::vector<ReportLayout::PlacedSegment>& segments() const { return m_segments; }
    const std::vector<ReportLayout::Label>& labels() const { return m_labels; }
    // The texts one segment shows, in outlet order; and those of the page, segment by segment, then its labels
    // (for tests and printing checks).
    QStringList textsOfSegment(size_t index) const;
    QStringList texts() const;

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF segmentBounds(const ReportLayout::PlacedSegment& placed) const;
    void paintSegment(QPainter* painter, const ReportLayout::PlacedSegment& placed) const;

    std::shared_ptr<const ReportLayout> m_layout;
    std::vector<ReportLayout::PlacedSegment> m_segments;
    std::vector<ReportLayout::Label> m_labels;
    quint32 m_pageNumber;
    QRectF m_bounds;
};

} // namespace wf
