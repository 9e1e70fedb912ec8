#include "library/ui/PaneInspectorPanels.h"

#include "library/InspectorPanels.h"
#include "library/ui/AccountingLibraryViewController.h"

namespace wf {

PaneInspectorPanels::PaneInspectorPanels(const AccountingLibraryViewController* pane, const InspectorPanels& info,
                                         std::function<QWidget*(const QString&)> viewForOutlet)
    : m_pane(pane), m_info(info), m_viewForOutlet(std::move(viewForOutlet)) {}

QStringList PaneInspectorPanels::order() const {
    return m_info.order(m_pane->userDefaultsValueForKey(InspectorPanels::OrderKey));
}

int PaneInspectorPanels::numberOfSegmentsForStackedView(StackedView&) { return int(order().size()); }

QString PaneInspectorPanels::titleForSegment(StackedView&, int segment) { return m_info.title(order().value(segment)); }

QWidget* PaneInspectorPanels::viewForSegment(StackedView&, int segment) {
    const QString outlet = m_info.outlet(order().value(segment));
    return outlet.isEmpty() ? nullptr : m_viewForOutlet(outlet);
}

} // namespace wf
