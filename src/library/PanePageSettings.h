#pragma once

#include "platform/core/PrintInfo.h"

#include <QString>
#include <functional>

namespace wf {

class PaneSettings;

// A pane's own page settings, kept in its settings beside the document's print info: margins, orientation,
// paper size (width and height only together), printer name and scaling factor. Stored values come from
// outside: one of the wrong type, a width without a height or an unknown printer is ignored key by key, and
// PrintInfo holds the rest within its bounds.
class PanePageSettings {
public:
    static inline const QString TopMarginKey = QStringLiteral("PrintInfoTopMargin");
    static inline const QString LeftMarginKey = QStringLiteral("PrintInfoLeftMargin");
    static inline const QString BottomMarginKey = QStringLiteral("PrintInfoBottomMargin");
    static inline const QString RightMarginKey = QStringLiteral("PrintInfoRightMargin");
    static inline const QString OrientationKey = QStringLiteral("PrintInfoOrientation");
    static inline const QString PaperWidthKey = QStringLiteral("PrintInfoPaperWidth");
    static inline const QString PaperHeightKey = QStringLiteral("PrintInfoPaperHeight");
    static inline const QString PrinterNameKey = QStringLiteral("PrintInfoPrinterName");
    static inline const QString ScalingFactorKey = QStringLiteral("PrintInfoScalingFactor");

    using PrinterKnown = std::function<bool(const QString& name)>;

    // The document's print info with the pane's stored settings over it; never centred, paginated automatically.
    static PrintInfo printInfo(const PrintInfo& documentInfo, const PaneSettings& settings,
                               const PrinterKnown& printerKnown);
    // What the page layout panel answered with OK.
    static void store(const PrintInfo& info, PaneSettings& settings);
};

} // namespace wf
