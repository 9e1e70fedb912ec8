#pragma once

#include "reports/ReportLayout.h"

#include <QGraphicsItem>
#include <memory>

namespace wf {

// One placed segment of a report page: paints its outlets from the layout's drawings, texts made as it paints.
// A big book places hundreds of thousands of these, so it holds the placement and nothing else.
class PageSegmentView : public QGraphicsItem {
public:
    PageSegmentView(std::shared_ptr<const ReportLayout> layout, const ReportLayout::PlacedSegment& placed,
                    quint32 pageNumber, QGraphicsItem* parent = nullptr);

    const ReportLayout::PlacedSegment& placed() const { return m_placed; }
    // The texts this segment shows, in outlet order (for tests and printing checks).
    QStringList texts() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    std::shared_ptr<const ReportLayout> m_layout;
    ReportLayout::PlacedSegment m_placed;
    quint32 m_pageNumber;
};

// The empty-report labels of a page.
class PageLabelsView : public QGraphicsItem {
public:
    PageLabelsView(std::vector<ReportLayout::Label> labels, QGraphicsItem* parent = nullptr);
    const std::vector<ReportLayout::Label>& labels() const { return m_labels; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    std::vector<ReportLayout::Label> m_labels;
};

} // namespace wf
