#pragma once

#include <memory>

namespace wf {

class Report;

// What the main window asks of a report pane.
class ReportPane {
public:
    virtual ~ReportPane() = default;
    virtual std::shared_ptr<Report> report() const = 0;
    virtual void setReport(std::shared_ptr<Report> report) = 0;
};

} // namespace wf
