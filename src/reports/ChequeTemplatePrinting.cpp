/*
 * Builds print settings from a cheque template, going from paper to orientation to printer
 * margins, since the margins are computed from the paper finally in force.
 */
#include "reports/ChequeTemplatePrinting.h"

#include "model/ChequeTemplate.h"

namespace wf::ChequeTemplatePrinting {

PrintInfo printInfo(const ChequeTemplate& chequeTemplate, const Printers& printers) {
    PrintInfo info;
    const QSizeF paper = chequeTemplate.size();
    info.setPaperSize(paper);
    // The size is read back because the settings may have kept their own paper; only an accepted
    // one is turned.
    if (info.paperSize() == paper && paper.width() > paper.height()) {
        // Turned, the paper as the template lies: a page holds the whole sheet as the preview shows it.
        info.setOrientation(PrintInfo::Landscape);
        info.setPaperSize(paper);
    }
    const QString name = chequeTemplate.printerName();
    if (name.isEmpty() || !printers.printerNames().contains(name))
        return info;
    const std::optional<QRectF> area = printers.imageableArea(name, info.paperSize());
    info.setPrinterName(name);
    if (!area)
        return info;
    const QSizeF size = info.paperSize();
    // Right and bottom are what the area leaves over: on 612 × 792 paper, an area at (18, 36)
    // sized 576 × 720 leaves 18 and 36.
    info.setMargins(QMarginsF(area->x(), area->y(), size.width() - (area->x() + area->width()),
                              size.height() - (area->y() + area->height())));
    return info;
}

} // namespace wf::ChequeTemplatePrinting
