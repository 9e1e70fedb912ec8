/*
 * Checks PrintInfo's defaults, then carries a landscape layout with changed margins through a
 * QPageLayout and a PDF QPrinter and back. Sizes and margins are in points throughout.
 */
#include "platform/desktop/PrintInfo.h"

#include <QPageSize>
#include <QPrinter>
#include <gtest/gtest.h>

using namespace wf;

TEST(PrintInfo, PageLayoutsAndPrintersRoundTrip) {
    PrintInfo info;
    EXPECT_EQ(info.paperSize(), QSizeF(612, 792));
    // Margins of 72 at the sides and 90 at top and bottom leave 612 - 144 = 468 by 792 - 180 =
    // 612.
    EXPECT_EQ(info.imageableBounds(), QRectF(72, 90, 468, 612));

    info.setOrientation(PrintInfo::Landscape);
    EXPECT_EQ(info.paperSize(), QSizeF(792, 612)) << "the paper turns";
    info.setMargins(QMarginsF(36, 18, 36, 18));
    const QPageLayout layout = info.pageLayout();
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(layout.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(layout.fullRect(QPageLayout::Point).size(), QSizeF(792, 612));
    EXPECT_EQ(layout.margins(QPageLayout::Point), QMarginsF(36, 18, 36, 18));

    PrintInfo back;
    back.setPageLayout(layout);
    EXPECT_EQ(back.paperSize(), info.paperSize());
    EXPECT_EQ(back.margins(), info.margins());
    EXPECT_EQ(back.orientation(), PrintInfo::Landscape);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    info.applyToPrinter(printer);
    const PrintInfo fromPrinter = PrintInfo::fromPrinter(printer);
    EXPECT_EQ(fromPrinter.paperSize(), info.paperSize());
    EXPECT_EQ(fromPrinter.margins(), info.margins());

    // NaN compares false with every number, so a bare "less than or equal to zero" test would let
    // it through.
    for (double bad : {0.0, -2.0, std::nan("")}) {
        info.setScalingFactor(bad);
        EXPECT_EQ(info.scalingFactor(), 1.0);
    }
    info.setScalingFactor(0.5);
    EXPECT_EQ(info.scalingFactor(), 0.5);
}
