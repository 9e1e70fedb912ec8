#include "reports/ReportChartData.h"

#include "model/ReportChartOutlet.h"
#include "platform/core/Decimal.h"
#include "reports/QueryRecord.h"
#include "reports/QueryRecordGroup.h"

namespace wf {

namespace {

QString labelText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    return value.toString();
}

} // namespace

int ReportChartData::newChartForOutlet(const ReportChartOutlet* outlet, std::shared_ptr<const QueryRecordGroup> group) {
    m_outlets.push_back(outlet);
    m_groups.push_back(std::move(group));
    return int(m_outlets.size() - 1);
}

void ReportChartData::clear() {
    m_outlets.clear();
    m_groups.clear();
    m_lookup = Lookup();
}

const ReportChartOutlet* ReportChartData::chartOutletForChartView(const ChartView& chart) const {
    const int tag = chart.tag();
    return tag >= 0 && size_t(tag) < m_outlets.size() ? m_outlets[size_t(tag)] : nullptr;
}

const QueryRecordGroup* ReportChartData::queryRecordGroupForChartView(const ChartView& chart) const {
    const int tag = chart.tag();
    return tag >= 0 && size_t(tag) < m_groups.size() ? m_groups[size_t(tag)].get() : nullptr;
}

QColor ReportChartData::hueColour(quint32 index) {
    const quint32 step = index * 41u; // unsigned 32-bit, wrapping as it does
    // 19 degrees on from a step past 341 goes round the wheel again; Qt takes hues below one turn only.
    return QColor::fromHsvF(float(((step % 360) + 19) % 360) / 360.0f, 0.38f, 0.79f, 1.0f);
}

quint32 ReportChartData::numberOfCategories(const ChartView& chart) const {
    const QueryRecordGroup* g = queryRecordGroupForChartView(chart);
    return g ? quint32(g->subgroups().size()) : 0;
}

quint32 ReportChartData::numberOfSeries(const ChartView& chart) const {
    // A reload begins here: the outlet's identifiers are read again.
    m_lookup = Lookup();
    const QueryRecordGroup* g = queryRecordGroupForChartView(chart);
    if (!g || g->subgroups().isEmpty())
        return 1;
    quint32 n = 1;
    const FourCharCode type = chart.chartType();
    if (type == ChartView::LineChart)
        n = quint32(g->subgroups().size());
    else if (type == ChartView::PieChart || type == ChartView::BarChart)
        n = quint32(g->subgroups().first()->subgroups().size());
    return n == 0 ? 1 : n;
}

QVariant ReportChartData::valueForCategory(const ChartView& chart, quint32 category, quint32 series) const {
    const QueryRecordGroup* g = queryRecordGroupForChartView(chart);
    const ReportChartOutlet* outlet = chartOutletForChartView(chart);
    if (!g || !outlet || category >= quint32(g->subgroups().size()))
        return {};
    const QueryRecordGroup* c = g->subgroups()[category].get();
    if (!c->subgroups().isEmpty()) {
        if (series >= quint32(c->subgroups().size()))
            return {};
        c = c->subgroups()[series].get();
    }
    return c->projectedValueForIdentifier(outlet->valueIdentifier());
}

QString ReportChartData::labelForCategory(const ChartView& chart, quint32 category) const {
    const QueryRecordGroup* g = queryRecordGroupForChartView(chart);
    const ReportChartOutlet* outlet = chartOutletForChartView(chart);
    if (!g || !outlet || category >= quint32(g->subgroups().size()))
        return {};
    return labelText(g->subgroups()[category]->projectedValueForIdentifier(outlet->categoryIdentifier()));
}

QString ReportChartData::labelForSeries(const ChartView& chart, quint32 series) const {
    const QueryRecordGroup* g = queryRecordGroupForChartView(chart);
    const ReportChartOutlet* outlet = chartOutletForChartView(chart);
    if (!g || !outlet || g->subgroups().isEmpty())
        return {};
    const QueryRecordGroup* parent = nullptr;
    const FourCharCode type = chart.chartType();
    if (type == ChartView::LineChart)
        parent = g;
    else if (type == ChartView::PieChart || type == ChartView::BarChart)
        parent = g->subgroups().first().get();
    if (!parent || series >= quint32(parent->subgroups().size()))
        return {};
    return labelText(parent->subgroups()[series]->projectedValueForIdentifier(outlet->seriesIdentifier()));
}

const QueryRecordGroup* ReportChartData::seriesGroup(const ChartView& chart, quint32 series) const {
    const QueryRecordGroup* g = queryRecordGroupForChartView(chart);
    if (!g)
        return nullptr;
    if (g->subgroups().isEmpty())
        return g;
    return series < quint32(g->subgroups().size()) ? g->subgroups()[series].get() : nullptr;
}

quint32 ReportChartData::numberOfDataValuesInSeries(const ChartView& chart, quint32 series) const {
    const QueryRecordGroup* s = seriesGroup(chart, series);
    return s ? quint32(s->records().size()) : 0;
}

QVariant ReportChartData::independentValue(const ChartView& chart, quint32 index, quint32 series) const {
    return recordValue(chart, index, series, true);
}

QVariant ReportChartData::dependentValue(const ChartView& chart, quint32 index, quint32 series) const {
    return recordValue(chart, index, series, false);
}

QVariant ReportChartData::recordValue(const ChartView& chart, quint32 index, quint32 series, bool category) const {
    const QueryRecordGroup* s = seriesGroup(chart, series);
    if (!s || index >= quint32(s->records().size()))
        return {};
    if (m_lookup.tag != chart.tag()) {
        const ReportChartOutlet* outlet = chartOutletForChartView(chart);
        if (!outlet)
            return {};
        m_lookup = Lookup();
        m_lookup.tag = chart.tag();
        m_lookup.identifier[0] = outlet->valueIdentifier();
        m_lookup.identifier[1] = outlet->categoryIdentifier();
    }
    const QueryRecord& record = *s->records()[index];
    const int which = category ? 1 : 0;
    if (record.identifierList() != m_lookup.list[which]) {
        m_lookup.list[which] = record.identifierList();
        m_lookup.position[which] = record.indexOfIdentifier(m_lookup.identifier[which]);
    }
    return record.valueAt(m_lookup.position[which]);
}

QColor ReportChartData::fillColorForCategory(const ChartView&, quint32 category) const { return hueColour(category); }

QColor ReportChartData::fillColorForSeries(const ChartView&, quint32 series) const { return hueColour(series); }

QColor ReportChartData::strokeColorForCategory(const ChartView& chart, quint32) const {
    if (chart.chartType() == ChartView::BarChart)
        return QColor::fromRgbF(1, 1, 1, 0.33f);
    if (chart.chartType() == ChartView::PieChart)
        return Qt::white;
    return {};
}

QColor ReportChartData::strokeColorForSeries(const ChartView&, quint32) const { return {}; }

} // namespace wf
