#pragma once

#include "uikit/ui/StackedView.h"

#include <QPointer>
#include <QStringList>
#include <functional>

class QPlainTextEdit;

namespace wf {

class AccountingLibraryViewController;
class InspectorPanels;

// A list pane's inspector: the StackedView's data source over the panels a resource names, in the order of the
// pane's "InspectorPanelOrder" setting; each panel's view comes from the pane by its outlet's name.
class PaneInspectorPanels : public StackedViewDataSource {
public:
    PaneInspectorPanels(const AccountingLibraryViewController* pane, const InspectorPanels& info,
                        std::function<QWidget*(const QString& outlet)> viewForOutlet);

    // The "Comments" panel: one text field of 120 points, its events seen by the pane.
    static QWidget* makeCommentsPanel(const QString& objectName, int width, QObject* eventFilter,
                                      QPointer<QPlainTextEdit>& field);

    QStringList order() const;
    int numberOfSegmentsForStackedView(StackedView& view) override;
    QString titleForSegment(StackedView& view, int segment) override;
    QWidget* viewForSegment(StackedView& view, int segment) override;

private:
    const AccountingLibraryViewController* m_pane;
    const InspectorPanels& m_info;
    std::function<QWidget*(const QString&)> m_viewForOutlet;
};

} // namespace wf
