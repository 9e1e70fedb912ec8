/*
 * Puts a landscape PrintInfo onto a PDF printer with the free functions and reads the same paper,
 * margins and orientation back.
 */
#include "platform/desktop/PrinterSettings.h"

#include <QPrinter>
#include <gtest/gtest.h>

using namespace wf;

TEST(PrinterSettings, PrintInfoGoesOntoAPrinterAndBack) {
    PrintInfo info;
    info.setOrientation(PrintInfo::Landscape);
    info.setMargins(QMarginsF(36, 18, 36, 18));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    applyPrintInfoToPrinter(info, printer);
    // In full page mode the painter's origin is the paper's corner, not the corner of the
    // printable area.
    EXPECT_TRUE(printer.fullPage());
    const PrintInfo fromPrinter = printInfoFromPrinter(printer);
    EXPECT_EQ(fromPrinter.paperSize(), info.paperSize());
    EXPECT_EQ(fromPrinter.margins(), info.margins());
    EXPECT_EQ(fromPrinter.orientation(), PrintInfo::Landscape);
}
