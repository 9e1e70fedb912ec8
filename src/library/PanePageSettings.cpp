/*
 * Lays a pane's stored page settings over a copy of the document's print info, and writes a print
 * info back under the same keys. Each stored value is checked by itself before it is applied, so
 * an unusable one leaves the document's value in place without affecting the others, except that
 * paper width and height depend on each other.
 */
#include "library/PanePageSettings.h"

#include "document/PaneSettings.h"
#include "platform/core/VariantNumber.h"

#include <optional>

namespace wf {

namespace {

std::optional<double> number(const PaneSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    if (!isNumberVariant(value))
        return std::nullopt;
    return value.toDouble();
}

} // namespace

PrintInfo PanePageSettings::printInfo(const PrintInfo& documentInfo, const PaneSettings& settings,
                                      const PrinterKnown& printerKnown) {
    PrintInfo info = documentInfo;
    // Only exactly 0 (portrait) and 1 (landscape) count; a stored 2 or 0.5 keeps the document's
    // orientation.
    if (const auto orientation = number(settings, OrientationKey);
        orientation && (*orientation == 0 || *orientation == 1))
        info.setOrientation(*orientation == 1 ? PrintInfo::Landscape : PrintInfo::Portrait);
    const auto width = number(settings, PaperWidthKey), height = number(settings, PaperHeightKey);
    if (width && height)
        info.setPaperSize(QSizeF(*width, *height));
    // The sides are changed on a copy that starts from the document's margins, so a side with no
    // stored number keeps the document's value.
    QMarginsF margins = info.margins();
    if (const auto v = number(settings, LeftMarginKey))
        margins.setLeft(*v);
    if (const auto v = number(settings, TopMarginKey))
        margins.setTop(*v);
    if (const auto v = number(settings, RightMarginKey))
        margins.setRight(*v);
    if (const auto v = number(settings, BottomMarginKey))
        margins.setBottom(*v);
    info.setMargins(margins);
    const QVariant printer = settings.value(PrinterNameKey);
    // Calling an empty std::function would throw, so without a printerKnown callback no stored
    // printer is accepted and the document's stays.
    if (printer.metaType() == QMetaType::fromType<QString>() && printerKnown && printerKnown(printer.toString()))
        info.setPrinterName(printer.toString());
    if (const auto scaling = number(settings, ScalingFactorKey))
        info.setScalingFactor(*scaling);
    info.setHorizontallyCentered(false);
    info.setVerticallyCentered(false);
    info.setHorizontalPagination(PrintInfo::AutoPagination);
    info.setVerticalPagination(PrintInfo::AutoPagination);
    return info;
}

void PanePageSettings::store(const PrintInfo& info, PaneSettings& settings) {
    settings.setValue(info.margins().top(), TopMarginKey);
    settings.setValue(info.margins().left(), LeftMarginKey);
    settings.setValue(info.margins().bottom(), BottomMarginKey);
    settings.setValue(info.margins().right(), RightMarginKey);
    settings.setValue(int(info.orientation()), OrientationKey);
    settings.setValue(info.paperSize().width(), PaperWidthKey);
    settings.setValue(info.paperSize().height(), PaperHeightKey);
    // An empty name is not written, so a printer name stored earlier stays in the settings.
    if (!info.printerName().isEmpty())
        settings.setValue(info.printerName(), PrinterNameKey);
    settings.setValue(info.scalingFactor(), ScalingFactorKey);
}

} // namespace wf
