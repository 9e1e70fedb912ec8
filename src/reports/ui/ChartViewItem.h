#pragma once

#include "reports/ChartView.h"

#include <QGraphicsItem>
#include <deque>

namespace wf {

class PendingCharts;

// A chart on a report page: one chart view in the outlet's frame, loaded and fitted when made, painted on
// screen and when printing. Goes with its page. A chart made for a list of pending charts reads its data when
// the list gets to it, or at its first paint, whichever comes first.
class ChartViewItem : public QGraphicsItem {
public:
    ChartViewItem(const QRectF& frame, FourCharCode chartType, const ChartViewDataSource* source, int tag,
                  QGraphicsItem* parent = nullptr, PendingCharts* pending = nullptr);
    ~ChartViewItem() override;

    const ChartView& chart() const { return m_chart; }
    ChartView& chart() { return m_chart; }
    bool isLoaded() const { return !m_chart.isReloading(); }
    // Reads up to count more of the chart's values, fitting and repainting it after the last; answers whether
    // any remain.
    bool loadSome(quint32 count);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    friend class PendingCharts;
    // Reads what is left at once and fits the chart; no repaint is asked for.
    void loadRest();
    void finishLoading();

    ChartView m_chart;
    PendingCharts* m_pending = nullptr;
};

// Charts whose data is still to be read, oldest first: a chart that holds every record of a long report reads
// them in the slices of the pane's background work. A chart leaves the list when loaded or deleted.
class PendingCharts {
public:
    PendingCharts() = default;
    PendingCharts(const PendingCharts&) = delete;
    PendingCharts& operator=(const PendingCharts&) = delete;
    ~PendingCharts();

    bool isEmpty() const { return m_charts.empty(); }
    // Reads a step of values, and more until the check says to stop; answers whether charts remain.
    template <typename StopCheck> bool loadSome(StopCheck shouldStop) {
        while (!m_charts.empty()) {
            m_charts.front()->loadSome(ValuesPerStep);
            if (shouldStop())
                break;
        }
        return !m_charts.empty();
    }
    void loadAll();

private:
    friend class ChartViewItem;
    // Between two looks at the clock: a few hundred microseconds of reading.
    static constexpr quint32 ValuesPerStep = 512;
    void remove(ChartViewItem* item);

    std::deque<ChartViewItem*> m_charts;
};

} // namespace wf
