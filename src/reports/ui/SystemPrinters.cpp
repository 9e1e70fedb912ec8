/*
 * Answers questions about the installed printers through Qt, looking a printer up by name afresh
 * on every call, so no state is kept and an unknown name gives an empty answer.
 */
#include "reports/ui/SystemPrinters.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace wf {

QStringList SystemPrinters::printerNames() const { return QPrinterInfo::availablePrinterNames(); }

std::optional<QRectF> SystemPrinters::imageableArea(const QString& printerName, const QSizeF& paper) const {
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return std::nullopt;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setPageSize(QPageSize(paper, QPageSize::Point));
    printer.setFullPage(false);
    printer.setResolution(72);
    const QRectF paperRect = printer.paperRect(QPrinter::Point);
    const QRectF pageRect = printer.pageRect(QPrinter::Point);
    // Both rectangles are in points; subtracting the paper's corner makes the result relative to
    // the paper's top left, whatever origin Qt reports.
    return pageRect.translated(-paperRect.topLeft());
}

std::shared_ptr<QPrinter> SystemPrinters::printer(const QString& printerName) const {
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return nullptr;
    return std::make_shared<QPrinter>(info, QPrinter::HighResolution);
}

} // namespace wf
