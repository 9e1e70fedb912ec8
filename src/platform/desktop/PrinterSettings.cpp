/*
 * Carries a print info to a printer and back; an empty name keeps the printer's own, and the
 * layout is set after the printer is chosen.
 */
#include "platform/desktop/PrinterSettings.h"

#include <QPrinter>

namespace wf {

void applyPrintInfoToPrinter(const PrintInfo& info, QPrinter& printer) {
    if (!info.printerName().isEmpty())
        printer.setPrinterName(info.printerName());
    printer.setFullPage(true);
    printer.setPageLayout(info.pageLayout());
}

PrintInfo printInfoFromPrinter(const QPrinter& printer) {
    PrintInfo info;
    info.setPageLayout(printer.pageLayout());
    info.setPrinterName(printer.printerName());
    return info;
}

} // namespace wf
