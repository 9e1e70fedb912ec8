#pragma once

#include "platform/core/PrintInfo.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPrinter;

class QWidget;

namespace wf {

// How a print run ended. Only Printed means every page went out; a cancelled or failed PDF is removed.
struct PrintResult {
    enum Status { Printed, Cancelled, Failed };
    Status status = Failed;
    QString reason; // why it failed
    QString path;   // the PDF written or attempted; empty for a printer
    int pagesPrinted = 0;
};

// Prints pages to a printer or PDF, one painter unit per point, page by page: the print panel first when
// shown, then a window-modal progress panel brought up to date every 0.33 seconds, whose Cancel stops the run
// between pages. Held by a shared pointer while it runs.
class PrintOperation : public QObject, public std::enable_shared_from_this<PrintOperation> {
    Q_OBJECT
public:
    using DrawPage = std::function<void(QPainter& painter, int page)>; // page from 1
    using Completion = std::function<void(const PrintResult& result)>;

    static constexpr double ProgressInterval = 0.33;

    PrintOperation(int pageCount, DrawPage drawPage, const PrintInfo& info);
    ~PrintOperation() override;

    int pageCount() const { return m_pageCount; }
    bool showsPrintPanel() const { return m_showsPrintPanel; }
    void setShowsPrintPanel(bool shows) { m_showsPrintPanel = shows; }
    bool showsProgressPanel() const { return m_showsProgressPanel; }
    void setShowsProgressPanel(bool shows) { m_showsProgressPanel = shows; }
    // Without the panel, the run writes a PDF here.
    void setOutputFileName(const QString& path) { m_outputFileName = path; }
    // A printer chosen beforehand: without the panel the pages go to it instead of a PDF.
    void setPrinter(std::shared_ptr<QPrinter> printer) { m_printer = std::move(printer); }

    // The panel (when shown) on the window, then the pages; the completion may run before this returns.
    void run(QWidget* window, Completion completion);
    // The same run for pages shown to the user: a failure is told in an alert on the window, with its reason and
    // the file, before the completion.
    void runTellingFailure(QWidget* window, Completion completion);
    // Stops the run before its next page.
    void cancel() { m_cancelled = true; }
    // Ends the run for good, because what the pages show went away: an answer of the panel still to come prints
    // nothing, a run under way stops before its next page, and the run fails with the reason (a PDF begun is
    // removed), which runTellingFailure tells.
    void abandon(const QString& reason);
    bool isAbandoned() const { return m_abandoned.has_value(); }
    // The object the pages are drawn from: the run is abandoned when it goes away before the last page.
    void setSource(QObject* source) {
        m_source = source;
        m_hasSource = source != nullptr;
    }

    QProgressDialog* progressPanel() const { return m_progress; }

signals:
    // After each page went out, before the run looks for a cancel.
    void pagePrinted(int page, int pageCount);

private:
    PrintResult printPages(QPrinter& printer, QWidget* window);
    // Whether the run must end here: abandoned, or its source gone.
    bool abandoned();

    int m_pageCount;
    DrawPage m_drawPage;
    PrintInfo m_info;
    bool m_showsPrintPanel = true;
    bool m_showsProgressPanel = true;
    bool m_cancelled = false;
    std::optional<QString> m_abandoned; // why, once abandoned
    QPointer<QObject> m_source;
    bool m_hasSource = false;
    QString m_outputFileName;
    std::shared_ptr<QPrinter> m_printer;
    QPointer<QProgressDialog> m_progress;
};

} // namespace wf
