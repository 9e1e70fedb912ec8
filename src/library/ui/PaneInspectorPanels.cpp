/*
 * Answers a StackedView's questions about inspector panels. The segment count, a segment's title
 * and its view are all looked up in the list order() returns, and order() reads the pane's setting
 * anew at each call, so nothing is cached here.
 */
#include "library/ui/PaneInspectorPanels.h"

#include "document/ui/AccountingLibraryViewController.h"
#include "library/InspectorPanels.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace wf {

PaneInspectorPanels::PaneInspectorPanels(const AccountingLibraryViewController* pane, const InspectorPanels& info,
                                         std::function<QWidget*(const QString&)> viewForOutlet)
    : m_pane(pane), m_info(info), m_viewForOutlet(std::move(viewForOutlet)) {}

QWidget* PaneInspectorPanels::makeCommentsPanel(const QString& objectName, int width, QObject* eventFilter,
                                                QPointer<QPlainTextEdit>& field) {
    auto* comments = new QWidget;
    comments->setObjectName(objectName);
    auto* box = new QVBoxLayout(comments);
    field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("commentField"));
    field->setFixedHeight(120);
    field->installEventFilter(eventFilter);
    box->addWidget(field);
    // The size hint counts the field's fixed 120 points plus the layout's margins, so this has to
    // follow addWidget().
    comments->resize(width, comments->sizeHint().height());
    return comments;
}

QStringList PaneInspectorPanels::order() const {
    return m_info.order(m_pane->userDefaultsValueForKey(InspectorPanels::OrderKey));
}

int PaneInspectorPanels::numberOfSegmentsForStackedView(StackedView&) { return int(order().size()); }

// QStringList::value() turns a segment outside the list into an empty name instead of failing.
QString PaneInspectorPanels::titleForSegment(StackedView&, int segment) { return m_info.title(order().value(segment)); }

QWidget* PaneInspectorPanels::viewForSegment(StackedView&, int segment) {
    const QString outlet = m_info.outlet(order().value(segment));
    // A panel without an outlet gets no view, and the pane is not asked.
    return outlet.isEmpty() ? nullptr : m_viewForOutlet(outlet);
}

} // namespace wf
