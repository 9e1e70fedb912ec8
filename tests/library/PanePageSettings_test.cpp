/*
 * Checks that page settings saved for a pane survive storing and reading, and that each stored
 * value replaces the document's only when it is usable. The printer check is passed in as a
 * function, so no real printer is needed.
 */
#include "document/PaneSettings.h"
#include "library/PanePageSettings.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

TEST(PanePageSettings, StoredSettingsGoOverTheDocumentsKeyByKey) {
    PaneSettings settings(QStringLiteral("PageSettingsTest"));
    PrintInfo mine;
    mine.setOrientation(PrintInfo::Landscape);
    mine.setMargins(QMarginsF(30, 40, 50, 60));
    mine.setPrinterName(QStringLiteral("Office"));
    mine.setScalingFactor(0.5);
    PanePageSettings::store(mine, settings);
    auto known = [](const QString& name) { return name == QStringLiteral("Office"); };
    const PrintInfo back = PanePageSettings::printInfo(PrintInfo(), settings, known);
    EXPECT_EQ(back.orientation(), PrintInfo::Landscape);
    EXPECT_EQ(back.paperSize(), mine.paperSize());
    EXPECT_EQ(back.margins(), mine.margins());
    EXPECT_EQ(back.printerName(), "Office");
    EXPECT_EQ(back.scalingFactor(), 0.5);
    EXPECT_FALSE(back.isHorizontallyCentered());
    EXPECT_FALSE(back.isVerticallyCentered());

    // Values of the wrong type, a width without a height and an unknown printer are each ignored.
    settings.setValue(QStringLiteral("wide"), PanePageSettings::LeftMarginKey);
    settings.setValue({}, PanePageSettings::PaperHeightKey);
    settings.setValue(900.0, PanePageSettings::PaperWidthKey);
    settings.setValue(QStringLiteral("Basement"), PanePageSettings::PrinterNameKey);
    const PrintInfo document;
    const PrintInfo mixed = PanePageSettings::printInfo(document, settings, known);
    // Only the left margin falls back; the top margin of 40 stored earlier still applies, so one
    // bad side does not discard the others.
    EXPECT_EQ(mixed.margins().left(), document.margins().left());
    EXPECT_EQ(mixed.margins().top(), 40);
    // The lone width of 900 is dropped and the document's paper is used, but the stored landscape
    // orientation still holds, so its width and height change places.
    EXPECT_EQ(mixed.paperSize(), QSizeF(document.paperSize().height(), document.paperSize().width()));
    EXPECT_TRUE(mixed.printerName().isEmpty());
}

} // namespace
