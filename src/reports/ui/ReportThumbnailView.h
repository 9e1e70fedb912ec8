#pragma once

#include "platform/core/FourCharCode.h"

#include <QLabel>
#include <functional>
#include <memory>

namespace wf {

class Report;

// The clickable picture of one report in the report library. A press sends the action with the view; nothing
// else happens on a press (no selection, no dragging).
class ReportThumbnailView : public QLabel {
public:
    using Action = std::function<void(ReportThumbnailView*)>;
    explicit ReportThumbnailView(QWidget* parent = nullptr);

    std::shared_ptr<Report> representedObject() const { return m_report; }
    void setRepresentedObject(std::shared_ptr<Report> report) { m_report = std::move(report); }
    void setAction(Action action) { m_action = std::move(action); }

    // "<name> Report Thumbnail", drawn in code for the built-in reports; a null picture for any other name.
    static QPixmap thumbnailImage(const QString& reportName, const QSize& size);
    // The chart a built-in report's picture shows, the one its template draws ('PiCh', 'LnCh', 'BrCh'); 0 for a
    // report drawn without a chart.
    static FourCharCode thumbnailChart(const QString& reportName);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<Report> m_report;
    Action m_action;
};

} // namespace wf
