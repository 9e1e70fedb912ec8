#pragma once

#include "model/ReportOutlet.h"

namespace wf {

// A chart outlet: the kind of chart and the projections that give its categories, series and values.
class ReportChartOutlet : public ReportOutlet {
public:
    using ReportOutlet::ReportOutlet;
    static inline const QString EntityName = QStringLiteral("ReportChartOutlet");

    // 'PiCh' pie, 'LnCh' line, 'BrCh' bar.
    FourCharCode chartType() const { return primitive<FourCharCode>(QStringLiteral("chartType")); }
    void setChartType(FourCharCode type);
    QString categoryIdentifier() const { return primitive<QString>(QStringLiteral("categoryIdentifier")); }
    void setCategoryIdentifier(const QString& identifier);
    QString seriesIdentifier() const { return primitive<QString>(QStringLiteral("seriesIdentifier")); }
    void setSeriesIdentifier(const QString& identifier);
    QString valueIdentifier() const { return primitive<QString>(QStringLiteral("valueIdentifier")); }
    void setValueIdentifier(const QString& identifier);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
