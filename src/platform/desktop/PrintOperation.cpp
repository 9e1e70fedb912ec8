#include "platform/desktop/PrintOperation.h"

#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/ModalDepth.h"
#include "platform/desktop/PrinterSettings.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/desktop/WindowController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <cstdio>
#include <optional>

namespace wf {

PrintOperation::PrintOperation(int pageCount, DrawPage drawPage, const PrintInfo& info)
    : m_pageCount(std::max(0, pageCount)), m_drawPage(std::move(drawPage)), m_info(info) {}

PrintOperation::~PrintOperation() { delete m_progress.data(); }

void PrintOperation::run(QWidget* window, Completion completion) {
    auto printer = m_printer ? m_printer : std::make_shared<QPrinter>(QPrinter::HighResolution);
    // A given printer keeps where it prints to: the settings' printer name must not turn it into another.
    const QPrinter::OutputFormat format = printer->outputFormat();
    const QString file = printer->outputFileName();
    applyPrintInfoToPrinter(m_info, *printer);
    if (m_printer && printer->outputFormat() != format) {
        printer->setOutputFormat(format);
        printer->setOutputFileName(file);
    }
    printer->setFromTo(1, std::max(1, m_pageCount));
    QPointer<QWidget> owner(window);
    auto self = shared_from_this();
    auto print = [self, printer, owner, completion](bool accepted) {
        PrintResult result;
        if (!accepted) {
            result.status = PrintResult::Cancelled;
        } else if (self->abandoned()) {
            result.reason = *self->m_abandoned;
            if (printer->outputFormat() == QPrinter::PdfFormat)
                result.path = printer->outputFileName();
        } else {
            result = self->printPages(*printer, owner);
        }
        if (completion)
            completion(result);
    };
    if (!m_showsPrintPanel) {
        if (!m_printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(m_outputFileName);
        }
        print(true);
        return;
    }
    SheetPresenter::current().beginPrintPanel(printer.get(), window, print);
}

void PrintOperation::runTellingFailure(QWidget* window, Completion completion) {
    QPointer<QWidget> alertWindow(window);
    run(window, [alertWindow, completion](const PrintResult& result) {
        if (result.status == PrintResult::Failed) {
            Alert alert;
            alert.title = tr("The pages could not be printed.");
            alert.message = result.path.isEmpty() ? result.reason : result.reason + QLatin1Char(' ') + result.path;
            SheetPresenter::current().beginAlert(alert, alertWindow, {});
        }
        if (completion)
            completion(result);
    });
}

void PrintOperation::abandon(const QString& reason) {
    if (!m_abandoned)
        m_abandoned = reason;
}

bool PrintOperation::abandoned() {
    if (m_hasSource && !m_source)
        abandon(tr("The pages were closed before they were printed."));
    return isAbandoned();
}

namespace {

// The whole file takes the chosen name at once (a rename within one folder), with the permissions a file written
// there would have had: those of the file it replaces, else readable by all and written by its owner.
bool putInPlace(QTemporaryFile& whole, const QString& path) {
    const QFileDevice::Permissions permissions =
        QFile::exists(path) ? QFile::permissions(path)
                            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                  QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    whole.setPermissions(permissions);
    if (std::rename(QFile::encodeName(whole.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    whole.setAutoRemove(false);
    return true;
}

} // namespace

PrintResult PrintOperation::printPages(QPrinter& printer, QWidget* window) {
    PrintResult result;
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    result.path = toFile ? printer.outputFileName() : QString();
    if (m_pageCount == 0) {
        result.reason = tr("There are no pages to print.");
        return result;
    }
    // The panel's page range, held within the pages there are.
    int first = 1, last = m_pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage(), 1, m_pageCount);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() : m_pageCount, first, m_pageCount);
    }
    // One device unit per point: text goes out as runs of glyphs that PDF readers take as words.
    printer.setResolution(72);
    // A file is written beside the one chosen and put in its place only when whole: a cancelled or failed print
    // leaves a file already there (last month's report, say) as it was.
    std::optional<QTemporaryFile> partial;
    if (toFile && !result.path.isEmpty()) {
        const QFileInfo target(result.path);
        partial.emplace(
            target.absoluteDir().filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".XXXXXX")));
        if (!partial->open()) {
            result.reason = tr("The file could not be written.");
            return result;
        }
        partial->close();
        printer.setOutputFileName(partial->fileName());
    }
    // The printer names the chosen file again whatever comes of the print.
    const auto restoreName = qScopeGuard([&] {
        if (partial)
            printer.setOutputFileName(result.path);
    });
    QPainter painter;
    if (!painter.begin(&printer)) {
        result.reason = toFile ? tr("The file could not be written.") : tr("The printer could not be opened.");
        return result;
    }
    ModalSession session(WindowController::documentOfWindow(window));
    m_cancelled = false;
    // The progress panel runs the event loop, in which the window printed from may close: the pages after that
    // would come from what is gone.
    const QPointer<QWidget> owner(window);
    if (m_showsProgressPanel) {
        m_progress = new QProgressDialog(tr("Printing..."), tr("Cancel"), 0, last - first + 1, window);
        m_progress->setObjectName(QStringLiteral("PrintProgress"));
        m_progress->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumDuration(0);
        connect(m_progress, &QProgressDialog::canceled, this, [this] { m_cancelled = true; });
        m_progress->show();
        m_progress->setValue(0);
    }
    const double scale = printer.resolution() / 72.0;
    double lastUpdate = Clock::current().now();
    bool drawn = true;
    for (int page = first; page <= last; ++page) {
        // Never a page drawn from what has gone.
        if (abandoned())
            break;
        if (page > first && !printer.newPage()) {
            drawn = false;
            break;
        }
        painter.save();
        painter.scale(scale, scale);
        guarded([&] { m_drawPage(painter, page); }, "PrintOperation::drawPage");
        painter.restore();
        ++result.pagesPrinted;
        emit pagePrinted(page, m_pageCount);
        const double now = Clock::current().now();
        if (m_progress && now - lastUpdate >= ProgressInterval) {
            lastUpdate = now;
            m_progress->setValue(page - first + 1);
            QCoreApplication::processEvents();
            if (window && !owner)
                m_cancelled = true;
        }
        if (m_cancelled && page < last)
            break;
    }
    const bool ended = painter.end();
    delete m_progress.data();
    const bool complete = result.pagesPrinted == last - first + 1;
    bool placed = complete && drawn && ended && printer.printerState() != QPrinter::Error;
    if (placed && partial)
        placed = putInPlace(*partial, result.path);
    if (placed) {
        result.status = PrintResult::Printed;
        return result;
    }
    if (!toFile)
        printer.abort();
    if (isAbandoned()) {
        result.status = PrintResult::Failed;
        result.reason = *m_abandoned;
    } else if (m_cancelled && drawn) {
        result.status = PrintResult::Cancelled;
    } else {
        result.status = PrintResult::Failed;
        result.reason = toFile ? tr("The file could not be written.") : tr("The printer reported an error.");
    }
    return result;
}

} // namespace wf
