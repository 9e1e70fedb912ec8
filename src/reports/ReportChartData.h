#pragma once

#include "reports/ChartView.h"

#include <memory>
#include <vector>

namespace wf {

class QueryRecordGroup;
class ReportChartOutlet;

// The data source of a report's charts: for each chart made, its outlet and the group that was current, index
// for index; a chart's tag is its index. The groups stay alive here until the lists are emptied for the next
// layout.
class ReportChartData : public ChartViewDataSource {
public:
    // Appends the pair and answers the tag the chart is to carry.
    int newChartForOutlet(const ReportChartOutlet* outlet, std::shared_ptr<const QueryRecordGroup> group);
    void clear();
    size_t count() const { return m_outlets.size(); }

    const ReportChartOutlet* chartOutletForChartView(const ChartView& chart) const;
    const QueryRecordGroup* queryRecordGroupForChartView(const ChartView& chart) const;

    // The colour of index i on the wheel: hue steps of 41 degrees from 19.
    static QColor hueColour(quint32 index);

    quint32 numberOfSeries(const ChartView& chart) const override;
    QString labelForSeries(const ChartView& chart, quint32 series) const override;
    quint32 numberOfCategories(const ChartView& chart) const override;
    QString labelForCategory(const ChartView& chart, quint32 category) const override;
    QVariant valueForCategory(const ChartView& chart, quint32 category, quint32 series) const override;
    quint32 numberOfDataValuesInSeries(const ChartView& chart, quint32 series) const override;
    QVariant independentValue(const ChartView& chart, quint32 index, quint32 series) const override;
    QVariant dependentValue(const ChartView& chart, quint32 index, quint32 series) const override;
    QColor fillColorForCategory(const ChartView& chart, quint32 category) const override;
    QColor strokeColorForCategory(const ChartView& chart, quint32 category) const override;
    QColor fillColorForSeries(const ChartView& chart, quint32 series) const override;
    QColor strokeColorForSeries(const ChartView& chart, quint32 series) const override;

private:
    const QueryRecordGroup* seriesGroup(const ChartView& chart, quint32 series) const;
    // A record's value of the chart's category or value identifier. A line chart reads two values of every
    // record of its series: the identifiers are read from the outlet once per reload (each reload asks for the
    // number of series first) and their positions once per list of identifiers.
    QVariant recordValue(const ChartView& chart, quint32 index, quint32 series, bool category) const;
    struct Lookup {
        int tag = -1;
        QString identifier[2]; // value, category
        const QStringList* list[2] = {nullptr, nullptr};
        qsizetype position[2] = {-1, -1};
    };

    std::vector<const ReportChartOutlet*> m_outlets;
    std::vector<std::shared_ptr<const QueryRecordGroup>> m_groups;
    mutable Lookup m_lookup;
};

} // namespace wf
