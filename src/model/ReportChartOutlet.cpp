/*
 * Stores a chart's type and the identifiers of its category, series and value projections, on top
 * of what a report outlet already keeps.
 */
#include "model/ReportChartOutlet.h"

#include "model/ReportCodes.h"

namespace wf {

void ReportChartOutlet::setChartType(FourCharCode type) { setValue(QStringLiteral("chartType"), qint32(type)); }
void ReportChartOutlet::setCategoryIdentifier(const QString& identifier) {
    setValue(QStringLiteral("categoryIdentifier"), identifier);
}
void ReportChartOutlet::setSeriesIdentifier(const QString& identifier) {
    setValue(QStringLiteral("seriesIdentifier"), identifier);
}
void ReportChartOutlet::setValueIdentifier(const QString& identifier) {
    setValue(QStringLiteral("valueIdentifier"), identifier);
}

const KeyValueTable& ReportChartOutlet::staticKeyTable() {
    using C = ReportChartOutlet;
    // Chained to the outlet's table, so the inherited keys stay reachable through this one.
    static const KeyTable<C> table =
        KeyTable<C>(&ReportOutlet::staticKeyTable())
            .property(QStringLiteral("chartType"), &C::chartType, &C::setChartType, KeyNotification::Manual);
    return table;
}

const EntityConventions& ReportChartOutlet::conventions() const {
    static const EntityConventions c = [] {
        // Starts from a copy of the shared outlet conventions, so the pie chart default added next
        // applies to chart outlets without touching those of other outlets.
        EntityConventions c = outletConventions();
        c.nilDefault(QStringLiteral("chartType"), qint64(ReportCode::PieChart));
        return c;
    }();
    return c;
}

} // namespace wf
